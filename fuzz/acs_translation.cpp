// Arbitrary bytes as a translation file: loading and looking texts up never crash, and a
// translated format never writes more than its own text and arguments.
#include "frame/SVLog.h"
#include "frame/uVyrString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto table = std::make_unique<TVyrStringClass>();
    table->LoadFromBytes(bytes);
    TVyrStringClass* t = table.get();
    ScopedTranslation installed(std::move(table));
    (void)t->GetString("New Line");
    (void)TranslateFormat("%s : %d", {"name", 42});
    // The fuzz bytes themselves as a format and as a source text.
    (void)FormatText(bytes, {"a", 1, -2, "b"});
    (void)TranslateFormat(bytes, {"a", 1});
    return 0;
}
