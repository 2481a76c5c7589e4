// A scripted gate server for manual runs and load tests: connects to the game server's gate
// port, logs in N characters, optionally sends each a client message, stays a while
// answering close requests, then logs them out.
//
//   fakegate [--host 127.0.0.1] [--port 3052] [--count 10] [--prefix Bot] [--first-id 1]
//            [--data 0a0102] [--stay SECONDS] [--no-logout]
//
// Bot mode: N bots through G gates walk and talk in map 1's town for S seconds, then log
// out; it prints what the server sent them and how long its answers took.
//
//   fakegate --bots N [--gates G] [--stay S] [--step-ms MIN:MAX] [--say-s MIN:MAX] [--seed N]
//            [--host ADDR] [--port N] [--prefix NAME] [--first-id N]
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerMessages.h"
#include "world/Geometry.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

bool ParseHex(const std::string& hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string two = hex.substr(i, 2);
        long v = std::strtol(two.c_str(), &end, 16);
        if (*end) return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fakegate [--host ADDR] [--port N] [--count N] [--prefix NAME] [--first-id N]\n"
                 "                [--data HEX] [--stay SECONDS] [--no-logout]\n"
                 "       fakegate --bots N [--gates G] [--stay SECONDS] [--step-ms MIN:MAX] [--say-s MIN:MAX]\n"
                 "                [--seed N] [--host ADDR] [--port N] [--prefix NAME] [--first-id N]\n");
    return 2;
}


// ---------------------------------------------------------------------------------------
// Bot mode

using Clock = std::chrono::steady_clock;

struct BotOptions {
    std::string host = "127.0.0.1", prefix = "Bot";
    long port = 3052, bots = 0, gates = 1, stay = 60, firstId = 1;
    long stepMinMs = 300, stepMaxMs = 700, sayMinS = 10, sayMaxS = 20;
    uint32_t seed = 1;
};

// Map 1's town, where the bots log in and stay.
constexpr uint16_t kTownLow = 420, kTownHigh = 579;
constexpr auto kProbeInterval = std::chrono::seconds(5);
// An answer that has not come by then is counted as missing and no longer waited for.
constexpr auto kAnswerWait = std::chrono::seconds(5);
constexpr auto kLoginWait = std::chrono::seconds(60);
constexpr uint8_t kGateLoginOk = 0, kGateClose = 1, kGateData = 3, kGateRefused = 4, kGateToAll = 5;

enum class Kind { Say, Step, Time };
constexpr std::array<const char*, 3> kKindNames = {"say", "step", "server time"};

struct Pending {
    Clock::time_point sent;
    uint16_t x = 0, y = 0;  // a step's target cell
    std::string text;       // a line said
};

struct Bot {
    enum class State { Waiting, In, Out, Refused } state = State::Waiting;
    uint32_t conn = 0;
    size_t gate = 0;
    std::string name;
    int64_t id = -1;  // known from its SM_NEWMAP
    uint16_t x = 0, y = 0;
    Clock::time_point nextStep, nextSay, nextProbe, leaveAt;
    std::array<std::optional<Pending>, 3> pending;
    int32_t lines = 0;
};

struct Latency {
    std::vector<double> ms;
    size_t missing = 0;
};

class BotRun {
public:
    explicit BotRun(const BotOptions& o) : o_(o), rnd_(o.seed), start_(Clock::now()) {}
    int Run();

private:
    long Between(long lo, long hi) { return lo + long(rnd_() % uint32_t(std::max(1L, hi - lo + 1))); }
    std::chrono::milliseconds StepWait() { return std::chrono::milliseconds(Between(o_.stepMinMs, o_.stepMaxMs)); }
    std::chrono::milliseconds SayWait() { return std::chrono::milliseconds(1000 * Between(o_.sayMinS, o_.sayMaxS)); }
    void Send(Bot& b, const harness::Body& body) { gates_[b.gate]->SendData(b.conn, body); }
    void Answered(Bot& b, Kind k, Clock::time_point at);
    void Expire(Bot& b, Kind k, Clock::time_point now);
    void OnPacket(size_t gate, const harness::GatePacket& p);
    void OnMessage(Bot& b, const harness::ServerRecord& m, Clock::time_point at);
    void Act(Bot& b, Clock::time_point now);
    void Report() const;
    static uint64_t CellKey(int64_t id, uint16_t x, uint16_t y) {
        return uint64_t(uint32_t(id)) << 32 | uint32_t(x) << 16 | y;
    }

    BotOptions o_;
    std::mt19937 rnd_;
    Clock::time_point start_;
    std::vector<std::unique_ptr<harness::FakeGate>> gates_;
    std::vector<Bot> bots_;
    std::map<uint32_t, size_t> byConn_;
    std::map<uint64_t, size_t> stepsByCell_;  // pending steps by mover id and target cell
    std::array<Latency, 3> latency_;
    std::map<uint8_t, std::pair<size_t, size_t>> codes_;  // received, malformed
};

void BotRun::Answered(Bot& b, Kind k, Clock::time_point at) {
    auto& p = b.pending[size_t(k)];
    if (!p) return;
    latency_[size_t(k)].ms.push_back(std::chrono::duration<double, std::milli>(at - p->sent).count());
    if (k == Kind::Step) stepsByCell_.erase(CellKey(b.id, p->x, p->y));
    p.reset();
}

void BotRun::Expire(Bot& b, Kind k, Clock::time_point now) {
    auto& p = b.pending[size_t(k)];
    if (!p || now - p->sent < kAnswerWait) return;
    ++latency_[size_t(k)].missing;
    if (k == Kind::Step) stepsByCell_.erase(CellKey(b.id, p->x, p->y));
    p.reset();
}

void BotRun::OnMessage(Bot& b, const harness::ServerRecord& m, Clock::time_point at) {
    namespace sm = harness::sm;
    const uint8_t code = harness::CodeOf(m);
    auto& counts = codes_[code];
    ++counts.first;
    if (harness::Failed(m)) {
        ++counts.second;
        return;
    }
    if (const auto* map = harness::As<harness::SmNewMap>(m)) {
        b.id = map->Id;
        b.x = map->X;
        b.y = map->Y;
    } else if (const auto* k = harness::As<harness::SmKeepAlive>(m)) {
        const auto clientTick = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count() / 10;
        Send(b, harness::WriteKeepAlive(int32_t(k->Sequence), int32_t(k->ServerTick), int32_t(clientTick)));
    } else if (const auto* w = harness::As<harness::SmShowWindow>(m)) {
        if (w->ConfirmKind == 8 && w->SubKind == 3) Send(b, harness::WriteWindowConfirm(8, 3, 1));  // the agreement
    } else if (const auto* pos = harness::As<harness::SmPosition>(m)) {
        if (code == sm::SetPosition && pos->Id == b.id) {
            b.x = pos->X;
            b.y = pos->Y;
            Answered(b, Kind::Step, at);
        } else if (code == sm::Move) {
            auto mover = stepsByCell_.find(CellKey(pos->Id, pos->X, pos->Y));
            if (mover != stepsByCell_.end()) Answered(bots_[mover->second], Kind::Step, at);
        }
    } else if (const auto* say = harness::As<harness::SmSay>(m)) {
        auto& p = b.pending[size_t(Kind::Say)];
        if (code == sm::Say && say->Id == b.id && p && say->Text.find(p->text) != std::string::npos)
            Answered(b, Kind::Say, at);
    } else if (code == sm::ServerTime) {
        Answered(b, Kind::Time, at);
    }
}

void BotRun::OnPacket(size_t gate, const harness::GatePacket& p) {
    if (p.Msg == kGateToAll) {
        // One message for every player of the gate: each bot in reads it, as each client would.
        const harness::ServerRecord m = harness::ReadFramedServerMessage(p.Data);
        for (Bot& b : bots_)
            if (b.gate == gate && b.state == Bot::State::In) OnMessage(b, m, p.At);
        return;
    }
    auto it = byConn_.find(p.Id);
    if (it == byConn_.end()) return;
    Bot& b = bots_[it->second];
    const auto now = p.At;
    if (p.Msg == kGateLoginOk && b.state == Bot::State::Waiting) {
        b.state = Bot::State::In;
        b.leaveAt = now + std::chrono::seconds(o_.stay);
        b.nextStep = now + StepWait();
        b.nextSay = now + SayWait();
        b.nextProbe = now + std::chrono::milliseconds(Between(0, 4999));
    } else if (p.Msg == kGateRefused && b.state == Bot::State::Waiting) {
        b.state = Bot::State::Refused;
    } else if (p.Msg == kGateClose) {
        if (b.state == Bot::State::In || b.state == Bot::State::Waiting) b.state = Bot::State::Out;  // the gate answered it
    } else if (p.Msg == kGateData) {
        OnMessage(b, harness::ReadFramedServerMessage(p.Data), p.At);
    }
}

void BotRun::Act(Bot& b, Clock::time_point now) {
    for (Kind k : {Kind::Say, Kind::Step, Kind::Time}) Expire(b, k, now);
    if (now >= b.leaveAt) {
        gates_[b.gate]->Logout(b.conn);
        b.state = Bot::State::Out;
        return;
    }
    if (b.id < 0) return;  // not placed yet
    if (now >= b.nextStep) {
        b.nextStep = now + StepWait();
        // A direction that keeps the bot in town, if one of a few tries finds it.
        for (int tries = 0; tries < 8; ++tries) {
            const int32_t dir = int32_t(rnd_() % 8);
            uint16_t nx = b.x, ny = b.y;
            GetNextPosition(dir, nx, ny);
            if (nx < kTownLow || nx > kTownHigh || ny < kTownLow || ny > kTownHigh) continue;
            Expire(b, Kind::Step, now + kAnswerWait);  // a step still unanswered is given up
            Send(b, harness::WriteMove(uint16_t(dir), b.x, b.y));
            b.pending[size_t(Kind::Step)] = Pending{now, nx, ny, {}};
            stepsByCell_[CellKey(b.id, nx, ny)] = size_t(&b - bots_.data());
            b.x = nx;
            b.y = ny;
            break;
        }
    }
    if (now >= b.nextSay) {
        b.nextSay = now + SayWait();
        Expire(b, Kind::Say, now + kAnswerWait);
        Pending p{now, 0, 0, b.name + " line " + std::to_string(++b.lines)};
        Send(b, harness::WriteSay(p.text));
        b.pending[size_t(Kind::Say)] = std::move(p);
    }
    if (now >= b.nextProbe) {
        b.nextProbe = now + kProbeInterval;
        Expire(b, Kind::Time, now + kAnswerWait);
        Send(b, harness::WriteServerTime());
        b.pending[size_t(Kind::Time)] = Pending{now, 0, 0, {}};
    }
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void BotRun::Report() const {
    std::printf("server messages: code name received malformed\n");
    for (const auto& [code, counts] : codes_) {
        const harness::ServerCodeInfo* info = harness::FindServerCode(code);
        std::printf("  %3d %-20s %10zu %6zu\n", code, info ? info->Name : "unknown", counts.first, counts.second);
    }
    for (size_t k = 0; k < latency_.size(); ++k) {
        const Latency& l = latency_[k];
        const double max = l.ms.empty() ? 0 : *std::max_element(l.ms.begin(), l.ms.end());
        std::printf("latency %s (ms): answered %zu, p50 %.2f, p99 %.2f, max %.2f, unanswered %zu\n", kKindNames[k],
                    l.ms.size(), Percentile(l.ms, 0.5), Percentile(l.ms, 0.99), max, l.missing);
    }
    std::fflush(stdout);
}

int BotRun::Run() {
    using namespace std::chrono;
    for (long g = 0; g < o_.gates; ++g) {
        gates_.push_back(std::make_unique<harness::FakeGate>());
        if (!gates_.back()->Connect(uint16_t(o_.port), seconds(10), o_.host)) {
            std::fprintf(stderr, "cannot connect to %s:%ld\n", o_.host.c_str(), o_.port);
            return 1;
        }
    }
    bots_.resize(size_t(o_.bots));
    for (size_t i = 0; i < bots_.size(); ++i) {
        Bot& b = bots_[i];
        b.conn = uint32_t(o_.firstId) + uint32_t(i);
        b.gate = i % gates_.size();
        b.name = o_.prefix + std::to_string(i);
        byConn_[b.conn] = i;
        harness::CharacterSpec spec;
        spec.Name = b.name;
        spec.Account = "acct" + std::to_string(i);
        spec.ServerId = 1;
        spec.X = uint16_t(Between(kTownLow, kTownHigh));
        spec.Y = uint16_t(Between(kTownLow, kTownHigh));
        gates_[b.gate]->Login(b.conn, spec);
    }
    const auto loginStart = Clock::now();
    bool allAnswered = false, lost = false;
    for (;;) {
        bool busy = false;
        for (size_t g = 0; g < gates_.size(); ++g) {
            harness::FakeGate& gate = *gates_[g];
            gate.Pump();
            if (!gate.Connected()) lost = true;
            busy = busy || !gate.Received().empty();
            for (const auto& p : gate.Received()) OnPacket(g, p);
            gate.ClearReceived();
        }
        const auto now = Clock::now();
        size_t waiting = 0, in = 0;
        for (Bot& b : bots_) {
            if (b.state == Bot::State::In) Act(b, now);
            waiting += b.state == Bot::State::Waiting;
            in += b.state == Bot::State::In;
        }
        if (!allAnswered && (waiting == 0 || now - loginStart > kLoginWait)) {
            allAnswered = true;
            size_t refused = 0;
            for (const Bot& b : bots_) refused += b.state == Bot::State::Refused;
            std::printf("logins answered: in %zu, refused %zu, unanswered %zu, in %.3f s\n", in, refused, waiting,
                        duration<double>(now - loginStart).count());
            std::fflush(stdout);
        }
        if (lost) {
            std::printf("the server closed a gate link\n");
            break;
        }
        if (allAnswered && in == 0) break;
        if (!busy) std::this_thread::sleep_for(microseconds(200));
    }
    // The last answers of the logouts.
    for (auto& gate : gates_) gate->WaitUntil([] { return false; }, milliseconds(300));
    Report();
    return lost ? 1 : 0;
}

bool ParseRange(const std::string& text, long& lo, long& hi) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    lo = std::atol(text.substr(0, colon).c_str());
    hi = std::atol(text.substr(colon + 1).c_str());
    return lo >= 0 && hi >= lo;
}

int RunBots(int argc, char** argv) {
    BotOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--host") o.host = next();
        else if (a == "--port") o.port = std::atol(next().c_str());
        else if (a == "--bots") o.bots = std::atol(next().c_str());
        else if (a == "--gates") o.gates = std::atol(next().c_str());
        else if (a == "--stay") o.stay = std::atol(next().c_str());
        else if (a == "--prefix") o.prefix = next();
        else if (a == "--first-id") o.firstId = std::atol(next().c_str());
        else if (a == "--seed") o.seed = uint32_t(std::atol(next().c_str()));
        else if (a == "--step-ms") {
            if (!ParseRange(next(), o.stepMinMs, o.stepMaxMs)) return Usage();
        } else if (a == "--say-s") {
            if (!ParseRange(next(), o.sayMinS, o.sayMaxS)) return Usage();
        } else return Usage();
    }
    if (o.port <= 0 || o.port > 65535 || o.bots <= 0 || o.gates < 1 || o.gates > 10 || o.stay < 0 || o.prefix.empty())
        return Usage();
    return BotRun(o).Run();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--bots") return RunBots(argc, argv);
    std::string host = "127.0.0.1", prefix = "Bot";
    long port = 3052, count = 10, firstId = 1, stay = 0;
    bool logout = true;
    std::vector<uint8_t> data;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--host") host = next();
        else if (a == "--port") port = std::atol(next().c_str());
        else if (a == "--count") count = std::atol(next().c_str());
        else if (a == "--prefix") prefix = next();
        else if (a == "--first-id") firstId = std::atol(next().c_str());
        else if (a == "--stay") stay = std::atol(next().c_str());
        else if (a == "--no-logout") logout = false;
        else if (a == "--data") {
            if (!ParseHex(next(), data) || data.empty()) return Usage();
        } else return Usage();
    }
    if (port <= 0 || port > 65535 || count < 0 || prefix.empty()) return Usage();

    harness::FakeGate gate;
    if (!gate.Connect(uint16_t(port), seconds(10), host)) {
        std::fprintf(stderr, "cannot connect to %s:%ld\n", host.c_str(), port);
        return 1;
    }
    const auto start = steady_clock::now();
    for (long i = 0; i < count; ++i) {
        harness::CharacterSpec spec;
        spec.Name = prefix + std::to_string(i);
        spec.Account = "acct" + std::to_string(i);
        gate.Login(uint32_t(firstId + i), spec);
    }
    long ok = 0, refused = 0, unanswered = 0;
    for (long i = 0; i < count; ++i) {
        auto answer = gate.WaitForLoginAnswer(uint32_t(firstId + i), seconds(30));
        if (!answer && gate.PeerClosed()) {
            unanswered = count - i;
            break;
        }
        if (answer && *answer == 0) ++ok;
        else ++refused;
    }
    const double took = duration<double>(steady_clock::now() - start).count();
    std::printf("logged in %ld, refused %ld, in %.3f s\n", ok, refused, took);
    if (unanswered > 0) {
        std::printf("the server closed the link; %ld logins got no answer\n", unanswered);
        std::fflush(stdout);
        return 1;
    }

    if (!data.empty())
        for (long i = 0; i < count; ++i) gate.SendData(uint32_t(firstId + i), data);
    if (stay > 0) gate.WaitUntil([] { return false; }, seconds(stay));
    if (logout)
        for (long i = 0; i < count; ++i) gate.Logout(uint32_t(firstId + i));
    gate.WaitUntil([] { return false; }, milliseconds(200));
    std::printf("packets received %zu (close requests %zu)\n", gate.Received().size(), gate.CountOf(1));
    return refused == 0 ? 0 : 1;
}
