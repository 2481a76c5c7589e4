#pragma once
// The guilds: the list of guild stones, their members and guards.
#include "frame/uListRotation.h"

#include <cstdint>
#include <string_view>

class TGuildList {
public:
    // Loads the guilds.
    TGuildList();

    int32_t Count() const { return 0; }
    // At most ProcessListCount guild updates a call, in rotation; the slowest update is
    // kept as a maximum that the console's click resets.
    void Update(uint32_t curTick);
    // Rewrites the guild file and every guild's member file from the live guilds.
    void SaveToFile(std::string_view fileName);
    // Archives and removes every guild whose durability is 0 or less.
    void CompactGuild();

private:
    TListRotation rotation_;
};

extern TGuildList* GuildList;
