// Arbitrary gate streams into one gate connector. Besides the sanitizers, the target checks
// that nothing the stream says reaches the players of another gate.
#include "FuzzPlayers.h"

#include "common/LoginTables.h"
#include "frame/ProcessState.h"
#include "platform/SocketEvents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class FuzzSocket final : public StreamSocket {
public:
    explicit FuzzSocket(uint64_t id) : id_(id) {}
    uint64_t Id() const override { return id_; }
    bool Connected() const override { return !closed; }
    int32_t Send(const void*, int32_t n) override { return closed ? -1 : n; }
    int32_t Receive(void* dest, int32_t n) override {
        int32_t take = std::min<int32_t>(n, int32_t(in.size() - pos));
        if (take > 0) std::memcpy(dest, in.data() + pos, size_t(take));
        pos += size_t(std::max(take, 0));
        return take;
    }
    void SetBufferSizes(int32_t) override {}
    void SetReadPaused(bool) override {}
    void Close() override { closed = true; }
    std::string RemoteAddress() const override { return "127.0.0.1"; }

    std::vector<uint8_t> in;
    size_t pos = 0;
    bool closed = false;

private:
    uint64_t id_;
};

std::vector<uint8_t> Packet(uint32_t id, uint8_t msg, const uint8_t* data, size_t size) {
    std::vector<uint8_t> p(8 + size);
    uint16_t len = uint16_t(8 + size);
    std::memcpy(&p[0], &len, 2);
    std::memcpy(&p[2], &id, 4);
    p[6] = msg;
    if (size) std::memcpy(&p[8], data, size);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    ScopedManualClock clock(1);
    ScopedArtsTable arts;  // the arts every logged-in player reads
    ScopedLoginTables loginTables;
    TWaitPlayerList waits;
    TWaitPlayerList* previousWaits = WaitPlayerList;
    WaitPlayerList = &waits;
    // Small rings keep each run fast; the gate still sees every byte (no drops on a raw link).
    ServerSettings.BufferSizeS2S = 65536;
    // Map 1, where the guarded players start; built once, every run leaves it empty again.
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, 64, 64));
        return list;
    }();
    ScopedManagerList mapScope(maps);
    {
        TUserList users;
        UserList = &users;
        TGateConnectorList gates;
        TConnectorList connectors;
        GateConnectorList = &gates;
        ConnectorList = &connectors;

        FuzzSocket guarded(1), fuzzed(2);
        gates.AddGate(&guarded);
        gates.AddGate(&fuzzed);
        // Two players on the guarded gate, with ids the stream may well name.
        for (uint32_t id : {0u, 1u}) {
            std::vector<uint8_t> record(kDBRecordSize, 0);
            record[0] = uint8_t('A' + id);
            record[kPayDataOffset + 60] = 1;
            std::vector<uint8_t> p = Packet(id, GATE_CREATECONNECT, record.data(), record.size());
            guarded.in.insert(guarded.in.end(), p.begin(), p.end());
        }
        gates.Update(CurTick());

        fuzzed.in.assign(data, data + size);
        for (int pass = 0; pass < 4; ++pass) {
            gates.Update(CurTick());
            connectors.Update(CurTick());
            TickClock::Advance(10);
        }
        for (uint32_t id : {0u, 1u}) {
            TConnector* c = connectors.GetConnectorById(id);
            Check(c && c->GateSlot() == 0 && c->ReceiveCount() == 0);
        }
        // Every player of the run logs out and leaves the graveyard: the next run finds the
        // map as empty as this one did.
        connectors.EndAllConnectors();
        EmptyGraveyard();
        Check(maps->GetManagerByIndex(0)->Users().empty() && GraveyardCount() == 0);
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
    }
    WaitPlayerList = previousWaits;
    // What the run left in the shared state goes: nobody holds a piece any more, and the data
    // warnings of the run's files are gone; whatever one input leaves behind is then a leak.
    ResetCharacterProcessState();
    ClearDataFaults();
    return 0;
}
