// The spoken guild commands at a stone and the alliances between stones.
#include "creatures/uGuild.h"

int32_t TGuildObject::HearSay(TBasicData&, TSubData&) { return -1; }

std::string TGuildObject::RequestAlly(std::string_view) { return {}; }

std::string TGuildObject::BreakAlly(std::string_view) { return {}; }
