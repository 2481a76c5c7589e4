#pragma once
// The arts table every player reads (MagicClass), for a world a test makes without the server's
// tables: an empty one for the scope, unless the test put its own in place first.
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"

#include <memory>

class ScopedArtsTable : public ScopedDefaultGlobal<TMagicClass> {
public:
    ScopedArtsTable()
        : ScopedDefaultGlobal(MagicClass, [] {
              auto table = std::make_unique<TMagicClass>();
              table->LoadAllFromSources(TMagicSources{});
              return table;
          }) {}
};
