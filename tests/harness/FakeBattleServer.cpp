/*
 * Sends one player a message as a kind 3 packet and picks the packets of one kind and player out
 * of everything received.
 */
#include "FakeBattleServer.h"

namespace harness {

void FakeBattleServer::SendData(uint32_t id, const std::vector<uint8_t>& body) {
    // Low byte first: a 300-byte body gets the prefix 2C 01.
    std::vector<uint8_t> com{uint8_t(body.size()), uint8_t(body.size() >> 8)};
    com.insert(com.end(), body.begin(), body.end());
    Send(id, kData, 0, com.data(), com.size());
}

std::vector<LinkPacket> FakeBattleServer::Of(uint8_t msg, uint32_t id) const {
    std::vector<LinkPacket> out;
    for (const LinkPacket& p : Received())
        if (p.Msg == msg && p.Id == id) out.push_back(p);
    return out;
}

}  // namespace harness
