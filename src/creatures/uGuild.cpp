#include "creatures/uGuild.h"

#include "frame/FrameGlobals.h"

TGuildList* GuildList = nullptr;

TGuildList::TGuildList() = default;

void TGuildList::Update(uint32_t curTick) {
    (void)curTick;
    rotation_.Run(Count(), ProcessListCount, [](int32_t) {});
}

void TGuildList::SaveToFile(std::string_view fileName) { (void)fileName; }

void TGuildList::CompactGuild() {}

// No guild stone is loaded yet, so no name is taken, nobody leads a guild, no stone waits for
// a name and nobody is a member.
bool TGuildList::CheckGuildName(std::string_view, std::string_view) const { return true; }

bool TGuildList::SetGuildName(int32_t, int32_t, std::string_view, std::string_view) { return false; }

bool TGuildList::IsGuildUser(std::string_view, std::string_view) const { return false; }

std::optional<std::string> TGuildList::GetGuildByMagicName(std::string_view) const { return std::nullopt; }

std::string TGuildList::GetRandomGuildName() const { return {}; }

TGuildStone* TGuildList::GetGuildByName(std::string_view) const { return nullptr; }

bool TGuildList::SendGuildMessage(std::string_view, uint16_t, TSubData&) { return false; }
