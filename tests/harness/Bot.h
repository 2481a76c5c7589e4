#pragma once
// Bots: scripted clients on fake gate connections. A bot logs in, keeps what its client would
// know (its object id and cell, the objects it sees, the chat it hears), answers keep-alives
// at once, counts every server code it gets and how many were malformed, and times its sends
// to the first server message each one causes. A BotNet routes the packets of one or more
// fake gates to their bots by connection id and holds what the bots share.
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerMessages.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace harness {

using BotTime = std::chrono::steady_clock::time_point;
using BotClock = std::function<BotTime()>;

// What a latency sample times: say (to the speaker's own SM_SAY of that text), step (to the
// first SM_MOVE of that id, cell and direction at any bot, or the mover's SM_SETPOSITION),
// server time (a CM_SERVERTIME probe to its SM_SERVERTIME). A step no bot saw gets no sample:
// the mover is never sent its own moves, and a later step from the same cell in the same
// direction, or the next refusal, answers the latest step that fits, not that old one.
enum class LatencyKind { Say, Step, ServerTime };
constexpr size_t kLatencyKinds = 3;
const char* LatencyKindName(LatencyKind kind);

struct LatencySummary {
    size_t Count = 0;
    int64_t P50 = 0, P99 = 0, Max = 0;  // microseconds; nearest rank
};

class LatencySamples {
public:
    void Add(LatencyKind kind, std::chrono::microseconds sample);
    const std::vector<int64_t>& Samples(LatencyKind kind) const { return samples_[size_t(kind)]; }
    LatencySummary Summary(LatencyKind kind) const;

private:
    std::array<std::vector<int64_t>, kLatencyKinds> samples_;
};

// A character for a bot of its own: a demo character's kit under a new name and account,
// without a guild, standing on (x, y) of map 1.
FullCharacter GeneratedCharacter(std::string name, uint16_t x, uint16_t y);

class BotNet;

class Bot {
public:
    enum class State { Idle, LoggingIn, LoggedIn, InGame, Refused, Closed, LoggedOut };
    struct SeenObject {
        uint32_t Id = 0;
        uint8_t Code = 0;  // the show message that added it
        std::string Name;
        uint16_t Dir = 0, X = 0, Y = 0;
        uint8_t Race = 0;
    };
    struct HeardLine {
        uint8_t Code = 0;        // SM_SAY or SM_CHATMESSAGE
        uint32_t SpeakerId = 0;  // 0 for a chat message
        std::string Text;
    };

    Bot(BotNet& net, FakeGate& gate, uint32_t connectionId);
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // Script steps. Each sends at once; the answers come in through the net's pumping.
    void Login(const FullCharacter& character);
    void LoginDemo(std::string_view name);
    // A login with a whole record as it stands, such as one the database saved before.
    void LoginRecord(const std::vector<uint8_t>& record);
    void Logout();
    // CM_MOVE from the cell the bot believes it stands on; the bot takes the next cell at once,
    // as a client does, and a SM_SETPOSITION puts it back. False for a direction above 7 or
    // before the bot knows its id.
    bool Step(uint8_t dir);
    void Turn(uint8_t dir);
    void Say(std::string_view text);
    void AskServerTime();
    void Send(const Body& body);
    // Pumps every gate of the net until pred() holds or the timeout passes.
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
    bool WaitInGame(std::chrono::milliseconds timeout);

    uint32_t ConnectionId() const { return connectionId_; }
    FakeGate& Gate() const { return gate_; }
    State CurrentState() const { return state_; }
    bool InGame() const { return state_ == State::InGame; }
    // The gate heard GATE_CONNECTOK for this bot's login (its welcome may come before it).
    bool LoginAccepted() const { return loginAccepted_; }
    uint32_t ObjectId() const { return objectId_; }
    uint16_t X() const { return x_; }
    uint16_t Y() const { return y_; }
    uint16_t Dir() const { return dir_; }
    const std::map<uint32_t, SeenObject>& Seen() const { return seen_; }
    const SeenObject* Sees(uint32_t id) const;
    const std::deque<HeardLine>& Heard() const { return heard_; }
    bool HeardText(std::string_view part) const;
    // The records received, oldest first, up to RecordLimit (the oldest go first).
    const std::deque<ServerRecord>& Records() const { return records_; }
    size_t CountOf(uint8_t code) const { return received_[code]; }
    size_t MalformedOf(uint8_t code) const { return malformed_[code]; }
    const std::array<size_t, 256>& ReceivedCounts() const { return received_; }
    const std::array<size_t, 256>& MalformedCounts() const { return malformed_; }
    size_t MalformedTotal() const;
    size_t KeepAlivesAnswered() const { return keepAlivesAnswered_; }
    // The client tick sent with keep-alive answers: 10 ms steps since the bot was made.
    int32_t ClientTick() const;

    // Answer the login notice (confirm kind 8: the agreement, sub-kind 3, or the information
    // text, sub-kind 2) with OK, as a player would.
    bool AcceptAgreement = true;
    // How many of the latest records and chat lines are kept; 0 keeps none (long runs).
    size_t RecordLimit = 256;
    size_t HeardLimit = 256;

private:
    friend class BotNet;
    void OnGatePacket(const GatePacket& packet);
    void OnServerMessage(const std::vector<uint8_t>& payload);
    void Apply(const ServerRecord& record, BotTime now);
    void Hear(uint8_t code, uint32_t speaker, const std::string& text);

    struct PendingSay {
        std::string Text;
        BotTime Sent;
    };

    BotNet& net_;
    FakeGate& gate_;
    uint32_t connectionId_;
    BotTime created_;
    State state_ = State::Idle;
    bool loginAccepted_ = false;
    uint32_t objectId_ = 0;
    uint16_t x_ = 0, y_ = 0, dir_ = 0;
    std::map<uint32_t, SeenObject> seen_;
    std::deque<HeardLine> heard_;
    std::deque<ServerRecord> records_;
    std::array<size_t, 256> received_{}, malformed_{};
    size_t keepAlivesAnswered_ = 0;
    std::deque<PendingSay> pendingSays_;
    std::deque<BotTime> pendingServerTimes_;
};

// The kept records of one code read as the shape T, oldest first.
template <class T>
std::vector<T> RecordsOf(const Bot& bot, uint8_t code) {
    std::vector<T> out;
    for (const auto& r : bot.Records())
        if (CodeOf(r) == code)
            if (const T* t = As<T>(r)) out.push_back(*t);
    return out;
}

class BotNet {
public:
    // The clock times the latency samples and the client ticks; steady_clock by default.
    explicit BotNet(BotClock clock = {});
    // Takes the hooks off the gates, which must still be alive.
    ~BotNet();
    BotNet(const BotNet&) = delete;
    BotNet& operator=(const BotNet&) = delete;

    // Routes the gate's packets to its bots from now on.
    void AddGate(FakeGate& gate);
    // A bot on the connection id of that gate (the gate is added when it is new).
    Bot& AddBot(FakeGate& gate, uint32_t connectionId);
    Bot* Find(const FakeGate& gate, uint32_t connectionId) const;
    const std::vector<std::unique_ptr<Bot>>& Bots() const { return bots_; }

    void Pump();
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

    BotTime Now() const { return clock_(); }
    LatencySamples& Latency() { return latency_; }
    const LatencySamples& Latency() const { return latency_; }
    // Data packets for connection ids without a bot.
    size_t Unrouted() const { return unrouted_; }
    // Sums over every bot.
    std::array<size_t, 256> ReceivedCounts() const;
    std::array<size_t, 256> MalformedCounts() const;
    // A run's report: per server code received, the count and the malformed count, then the
    // count, p50, p99 and max of each latency kind.
    std::vector<std::string> ReportLines() const;

private:
    friend class Bot;
    void Route(FakeGate& gate, const GatePacket& packet);
    void ExpectStep(uint32_t id, uint16_t x, uint16_t y, uint8_t dir, BotTime sent);
    // The first SM_MOVE of that id, start cell and direction, at whichever bot.
    void SawMove(uint32_t id, uint16_t x, uint16_t y, uint8_t dir, BotTime at);
    // The mover was put back: its latest step is answered.
    void SawSetPosition(uint32_t id, BotTime at);

    struct PendingStep {
        uint16_t X = 0, Y = 0;  // the cell the step starts from
        uint8_t Dir = 0;
        BotTime Sent;
    };

    BotClock clock_;
    std::vector<FakeGate*> gates_;
    std::vector<std::unique_ptr<Bot>> bots_;
    std::unordered_map<const FakeGate*, std::unordered_map<uint32_t, Bot*>> byGate_;
    std::unordered_map<uint32_t, std::deque<PendingStep>> pendingSteps_;
    LatencySamples latency_;
    size_t unrouted_ = 0;
};

}  // namespace harness
