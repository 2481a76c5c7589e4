#pragma once
// The client message writer of one player.
#include <cstdint>
#include <string_view>

class TConnector;

class TSendClass {
public:
    explicit TSendClass(TConnector* connector) : connector_(connector) {}

    // One chat line in the colour pair of the style (0 plain system colour, 2 refusals and
    // warnings). Nothing is written while the player has no connector.
    void SendChatMessage(std::string_view text, uint8_t style);

    TConnector* Connector() const { return connector_; }

private:
    TConnector* connector_;
};
