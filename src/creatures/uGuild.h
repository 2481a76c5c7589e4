#pragma once
// The guilds: the list of guild stones, their members and guards.
#include "frame/uListRotation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TSubData;

// What a guild's stone answers of itself to a member's request.
class TGuildStone {
public:
    virtual ~TGuildStone() = default;
    virtual bool IsGuildSysop(std::string_view userName) const = 0;
    // The guild's own martial art; empty while it has none.
    virtual std::string GetGuildMagicName() const = 0;
    virtual void SetGuildMagic(std::string_view magicName) = 0;
};

class TGuildList {
public:
    // Loads the guilds.
    TGuildList();
    virtual ~TGuildList() = default;
    TGuildList(const TGuildList&) = delete;
    TGuildList& operator=(const TGuildList&) = delete;

    int32_t Count() const { return 0; }
    // At most ProcessListCount guild updates a call, in rotation; the slowest update is
    // kept as a maximum that the console's click resets.
    void Update(uint32_t curTick);
    // Rewrites the guild file and every guild's member file from the live guilds.
    void SaveToFile(std::string_view fileName);
    // Archives and removes every guild whose durability is 0 or less.
    void CompactGuild();
    // False when a guild already has the name or the would-be master leads a guild.
    bool CheckGuildName(std::string_view guildName, std::string_view masterName) const;
    // Names the freshly placed nameless guild stone with that object id; false when none.
    bool SetGuildName(int32_t objectId, int32_t flag, std::string_view guildName, std::string_view masterName);
    // The name of a guild chosen at random; empty when there is none.
    std::string GetRandomGuildName() const;
    // The guild exists and lists the player as a member.
    bool IsGuildUser(std::string_view guildName, std::string_view userName) const;
    // The name of the first guild whose guild martial art has exactly this name; none when
    // no guild owns it.
    std::optional<std::string> GetGuildByMagicName(std::string_view magicName) const;
    // The stone of the guild of that name, or none.
    virtual TGuildStone* GetGuildByName(std::string_view guildName) const;
    // A field message delivered straight to the stone of the guild of that name; false when
    // there is none.
    virtual bool SendGuildMessage(std::string_view guildName, uint16_t msg, TSubData& subData);

private:
    TListRotation rotation_;
};

extern TGuildList* GuildList;
