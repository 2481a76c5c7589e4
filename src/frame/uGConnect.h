#pragma once
// The gate link: one TGateConnector per gate server socket, with its slot, packet sender and
// receiver and the dispatcher of gate messages; the list routes messages to the gate of a
// slot and removes a lost gate together with all its players.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Gate message kinds from the gate.
constexpr uint8_t GATE_CREATECONNECT = 0, GATE_DELETECONNECT = 1;
// To the gate.
constexpr uint8_t GATE_CONNECTOK = 0, GATE_CLOSECONNECT = 1, GATE_CONNECTFAIL = 4, GATE_SENDTOALL = 5;
// Both directions.
constexpr uint8_t GATE_DATA = 3, GATE_KEEPALIVE = 6;

constexpr int32_t kMaxGates = 10;
// A gate packet carries at most this many bytes; bigger messages are not sent.
constexpr size_t kMaxGateMessage = 8200;

// A line for the gate window's log.
void GateWindowLog(const std::string& text);
// Where gate window lines go (the gate window installs itself; until then the log window).
void SetGateWindowLogSink(std::function<void(const std::string&)> sink);

// The bytes a gate connector writes towards its gate.
using TGateWriter = std::function<void(const uint8_t* bytes, size_t size)>;

class TGateConnector;

class TGateConnectorList {
public:
    TGateConnectorList();
    ~TGateConnectorList();
    TGateConnectorList(const TGateConnectorList&) = delete;
    TGateConnectorList& operator=(const TGateConnectorList&) = delete;

    // GATE_DATA to the gate of a slot; nothing when no gate holds the slot.
    void AddSendData(int32_t slot, uint32_t connectionId, size_t size, const uint8_t* bytes);
    // Any message kind to the gate of a slot.
    void SendGateMessage(int32_t slot, uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size);
};
extern TGateConnectorList* GateConnectorList;
