#pragma once
// Small helpers for tests over in-memory script units.
#include "script/ScriptCls.h"

#include <memory>
#include <string>
#include <string_view>

namespace scripttest {

// Interface lines declaring every built-in.
inline const char* kBuiltins =
    "  procedure print(s: string);\n"
    "  procedure inc(i: integer);\n"
    "  procedure dec(i: integer);\n"
    "  procedure exit;\n"
    "  function callfunc(s: string): string;\n"
    "  function gettoken(a, b, c: string): string;\n"
    "  function comparestr(a, b: string): boolean;\n"
    "  function inttostr(i: integer): string;\n"
    "  function strtoint(s: string): integer;\n"
    "  function random(i: integer): integer;\n"
    "  function length(s: string): integer;\n";

inline std::unique_ptr<TScriptClass> LoadUnit(std::string_view text) {
    auto unit = std::make_unique<TScriptClass>();
    unit->LoadFromStream(text);
    return unit;
}

// A unit "t" with the built-ins, one function "t(s: string): string" with the given
// locals and body, and whatever else the caller adds to the interface and implementation.
inline std::string UnitWithBody(std::string_view locals, std::string_view body, std::string_view moreInterface = "",
                                std::string_view moreFunctions = "") {
    std::string s = "unit t;\ninterface\n";
    s += kBuiltins;
    s += moreInterface;
    s += "implementation\n";
    s += moreFunctions;
    s += "function t(s: string): string;\n";
    if (!locals.empty()) s += "var " + std::string(locals) + "\n";
    s += "begin\n" + std::string(body) + "\nend;\nend.\n";
    return s;
}

}  // namespace scripttest
