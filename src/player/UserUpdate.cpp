// The player's per-tick update: its own object, the client messages the gate delivered, the
// keep-alive, pending moves, the save into the record and the timed effects.
#include "frame/uConnect.h"
#include "player/UUser.h"

#include <vector>

void TUser::Update(uint32_t curTick) {
    if (boUpdateFailed) return;
    TUserObject::Update(curTick);
    if (!Connector) return;
    std::vector<uint8_t> entry;
    while (Connector->BattleState() == 0 && Connector->GetReceiveData(entry)) {
        if (entry.size() < 2) continue;
        MessageProcess(entry.data() + 2, entry.size() - 2);
    }
}
