/*
 * Relays players to the battle server and keeps two lists: the connections handed over, and those
 * to bring back. A player joins the first only once a packet is queued; a lost link moves that
 * whole list to the second, and the next Pump returns those players before it handles packets.
 */
#include "frame/uBattleLink.h"

#include "frame/SVLog.h"
#include "frame/uConnect.h"

TBattleLink::TBattleLink(int32_t senderSize, int32_t receiverSize, std::function<void(const std::string&)> windowLog)
    : log_(std::move(windowLog)),
      link_(TServerLinkConfig{"Battle_SENDER", "Battle_RECEIVER", senderSize, receiverSize,
                              "BattleConnect Socket Error (%s)", log_, false, "Battle"}) {
    link_.OnUp = [this] {
        if (SetBattleGateOpen) SetBattleGateOpen(true);
    };
    link_.OnDown = [this] { LinkDown(); };
    link_.Watch().LostDetail = [this] {
        return returnLater_.empty() ? std::string() : ": " + std::to_string(returnLater_.size()) + " players come back";
    };
}

TBattleLink::~TBattleLink() {
    // The callbacks capture this object, and the two lists are destroyed before link_, so they are
    // unhooked while everything still exists.
    link_.OnUp = nullptr;
    link_.OnDown = nullptr;
    link_.Watch().LostDetail = nullptr;
}

bool TBattleLink::AddSendBattleServerData(uint32_t id, uint8_t msg, uint8_t retCode, const uint8_t* bytes,
                                          size_t size) {
    TPacketSender* sender = link_.Sender();
    // A refused BATTLE_DATA lists the player for return only when there is no sender; otherwise
    // the player stays as before.
    const bool handedOver = msg == BATTLE_ENTER || msg == BATTLE_DATA;
    if (!sender || size > size_t(kMaxPacketData) || !sender->PutPacket(id, msg, retCode, bytes, int32_t(size))) {
        // A player whose hand-over cannot go out must not stay relayed to nowhere.
        if (msg == BATTLE_ENTER || (handedOver && !sender)) returnLater_.push_back(id);
        return false;
    }
    // A set, so repeated data packets list a player once.
    if (handedOver) inBattle_.insert(id);
    else if (msg == BATTLE_LEAVE) inBattle_.erase(id);
    return true;
}

void TBattleLink::LinkDown() {
    if (SetBattleGateOpen) SetBattleGateOpen(false);
    returnLater_.insert(returnLater_.end(), inBattle_.begin(), inBattle_.end());
    inBattle_.clear();
}

void TBattleLink::ReturnToWorld(uint32_t id) {
    TConnector* c = ConnectorList->GetConnectorById(id);
    if (!c || c->BattleState() == 0) return;
    if (c->BattleState() == 1) {
        c->SetBattleState(0);  // its player object has not left this world yet
        return;
    }
    ConnectorList->BattleReturn(id);
    // The return did not succeed, and with the link gone the player cannot stay relayed, so the
    // connection is closed.
    if (c->BattleState() != 0) {
        WriteLogInfo("Battle link lost, closing " + c->Name());
        ConnectorList->CloseByName(c->Name());
    }
}

void TBattleLink::Pump() {
    if (!returnLater_.empty()) {
        std::vector<uint32_t> ids;
        // Swapped out first, so that an id added during the returns waits for the next pump and
        // does not disturb the loop.
        ids.swap(returnLater_);
        for (uint32_t id : ids) ReturnToWorld(id);
    }
    link_.Pump([this](const TPacketView& p) { BattleMessageProcess(p); });
}

void TBattleLink::BattleMessageProcess(const TPacketView& packet) {
    switch (packet.Header.Msg) {
    case BATTLE_RETURN: {
        const uint32_t id = packet.Header.Id;
        ConnectorList->BattleReturn(id);
        // A player whose return failed is still relayed: it stays listed, so that the
        // loss of this link still brings it back.
        const TConnector* c = ConnectorList->GetConnectorById(id);
        if (!c || c->BattleState() == 0) {
            inBattle_.erase(id);
        } else if (c->BattleState() == 2) {
            WriteLogInfo("Battle return of " + c->Name() + " failed; the player stays relayed");
        }
        break;
    }
    case BATTLE_DATA: ConnectorList->BattleData(packet.Header.Id, packet.Data, size_t(packet.DataSize)); break;
    default: break;
    }
}
