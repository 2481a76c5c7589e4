#pragma once
// The battle link: players handed over to the battle server with their records, their
// traffic relayed, and their return. A link that drops sends every player it held back
// into this world, or asks the gate to close those that cannot come back.
#include "frame/uServerLink.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

constexpr uint8_t BATTLE_RETURN = 2;  // from the battle server (BATTLE_ENTER, _LEAVE, _DATA: uConnect.h)

class TBattleLink {
public:
    TBattleLink(int32_t senderSize, int32_t receiverSize, std::function<void(const std::string&)> windowLog);
    ~TBattleLink();

    TServerLink& Link() { return link_; }
    bool Up() const { return link_.Up(); }

    // Queues a packet when the link is up; false otherwise.
    bool AddSendBattleServerData(uint32_t id, uint8_t msg, uint8_t retCode, const uint8_t* bytes, size_t size);
    void Pump();
    void BattleMessageProcess(const TPacketView& packet);

    // The world's battle gates: open only while the link is up.
    std::function<void(bool open)> SetBattleGateOpen;

    size_t InBattleCount() const { return inBattle_.size(); }

private:
    void LinkDown();
    void ReturnToWorld(uint32_t id);

    std::function<void(const std::string&)> log_;
    TServerLink link_;
    std::set<uint32_t> inBattle_;        // connections whose traffic went to the battle server
    std::vector<uint32_t> returnLater_;  // to bring back at the next pump
};
