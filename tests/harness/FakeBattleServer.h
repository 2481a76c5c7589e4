#pragma once
// A fake battle server: takes players handed over (BATTLE_ENTER with the record), their
// traffic (BATTLE_DATA) and their leave, and can send a player back or send it messages.
#include "FakeLinkPeer.h"

namespace harness {

class FakeBattleServer : public FakeLinkPeer {
public:
    using FakeLinkPeer::FakeLinkPeer;
    static constexpr uint8_t kEnter = 1, kLeave = 2, kData = 3, kReturn = 2;

    void Return(uint32_t id) { Send(id, kReturn, 0, nullptr, 0); }
    // One server message for the player: u16 size and the body.
    void SendData(uint32_t id, const std::vector<uint8_t>& body);
    std::vector<LinkPacket> Of(uint8_t msg, uint32_t id) const;
};

}  // namespace harness
