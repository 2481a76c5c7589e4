// The query words a running function asks through callfunc, answered from the running
// event's self object and sender.
#include "script/uScriptManager.h"

#include "creatures/uGuild.h"
#include "player/UUser.h"
#include "world/BasicObj.h"
#include "world/uManager.h"

std::string TScriptManager::GetQueryValue(std::string_view text) {
    if (!currentSelf_ || !ManagerList || !GuildList || !UserList) return {};
    const TPrintedLine line = SplitScriptLine(text, true);
    (void)line;
    return {};
}
