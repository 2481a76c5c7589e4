#include "creatures/uGuild.h"

#include "frame/SVMain.h"

TGuildList* GuildList = nullptr;

TGuildList::TGuildList() = default;

void TGuildList::Update(uint32_t curTick) {
    (void)curTick;
    rotation_.Run(Count(), ProcessListCount, [](int32_t) {});
}

void TGuildList::SaveToFile(std::string_view fileName) { (void)fileName; }

void TGuildList::CompactGuild() {}
