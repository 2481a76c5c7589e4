#pragma once
// The arts table every player reads (MagicClass), for a world a test makes without the server's
// tables: an empty one for the scope, unless the test put its own in place first.
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"

#include <memory>

class ScopedArtsTable {
public:
    ScopedArtsTable() : previous_(MagicClass) {
        if (MagicClass) return;
        own_ = std::make_unique<TMagicClass>();
        own_->LoadAllFromSources(TMagicSources{});
        MagicClass = own_.get();
    }
    ~ScopedArtsTable() {
        if (own_) MagicClass = previous_;
    }
    ScopedArtsTable(const ScopedArtsTable&) = delete;
    ScopedArtsTable& operator=(const ScopedArtsTable&) = delete;

private:
    TMagicClass* previous_;
    std::unique_ptr<TMagicClass> own_;
};
