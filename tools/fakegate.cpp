// A scripted gate server for manual runs and load tests: connects to the game server's gate
// port, logs in N characters, optionally sends each a client message, stays a while
// answering close requests, then logs them out.
//
//   fakegate [--host 127.0.0.1] [--port 3052] [--count 10] [--prefix Bot] [--first-id 1]
//            [--data 0a0102] [--stay SECONDS] [--no-logout]
//
// Bot mode: N bots through G gates walk and talk in an area of a map (map 1's town unless
// told otherwise) for S seconds, then log out; it prints what the server sent them and how
// long its answers took.
//
//   fakegate --bots N [--gates G] [--stay S] [--step-ms MIN:MAX] [--say-s MIN:MAX] [--seed N]
//            [--host ADDR] [--port N] [--prefix NAME] [--first-id N] [--login-ms GAP]
//            [--map ID] [--area X1:Y1:X2:Y2]
#include "harness/Bot.h"
#include "harness/FakeGate.h"
#include "harness/ServerMessages.h"
#include "world/Geometry.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
                 "                [--seed N] [--host ADDR] [--port N] [--prefix NAME] [--first-id N]\n"
                 "                [--login-ms GAP] [--map ID] [--area X1:Y1:X2:Y2] [--guilds N]\n");
    return 2;
}

// ---------------------------------------------------------------------------------------
// Bot mode

using Clock = std::chrono::steady_clock;

struct BotOptions {
    std::string host = "127.0.0.1", prefix = "Bot";
    long port = 3052, bots = 0, gates = 1, stay = 60, firstId = 1;
    long stepMinMs = 300, stepMaxMs = 700, sayMinS = 10, sayMaxS = 20;
    long loginGapMs = 0;  // between two logins; 0 logs every bot in at once
    // Every third bot (0, 3, 6 ...) is a member of guild "LoadGuild<k>", k = (bot / 3) mod N.
    long guilds = 0;
    uint32_t seed = 1;
    // The map and the area (inclusive) the bots log in on and keep to: map 1's town by default.
    long map = 1;
    long areaX1 = 420, areaY1 = 420, areaX2 = 579, areaY2 = 579;
};
constexpr auto kProbeInterval = std::chrono::seconds(5);
constexpr auto kLoginWait = std::chrono::seconds(60);

// When each bot acts next; the bot itself keeps what its client knows.
struct Schedule {
    Clock::time_point nextStep, nextSay, nextProbe, leaveAt;
    bool started = false, left = false;
    int32_t lines = 0;
};

class BotRun {
public:
    explicit BotRun(const BotOptions& o) : o_(o), rnd_(o.seed) {}
    int Run();

private:
    long Between(long lo, long hi) { return lo + long(rnd_() % uint32_t(std::max(1L, hi - lo + 1))); }
    std::chrono::milliseconds StepWait() { return std::chrono::milliseconds(Between(o_.stepMinMs, o_.stepMaxMs)); }
    std::chrono::milliseconds SayWait() { return std::chrono::milliseconds(1000 * Between(o_.sayMinS, o_.sayMaxS)); }
    void Act(harness::Bot& b, Schedule& s, Clock::time_point now);
    void Report() const;

    BotOptions o_;
    std::mt19937 rnd_;
    std::vector<std::unique_ptr<harness::FakeGate>> gates_;
    harness::BotNet net_;
    std::vector<Schedule> schedules_;
    std::array<size_t, harness::kLatencyKinds> sent_{};
};

void BotRun::Act(harness::Bot& b, Schedule& s, Clock::time_point now) {
    if (!s.started) {
        s.started = true;
        s.leaveAt = now + std::chrono::seconds(o_.stay);
        s.nextStep = now + StepWait();
        s.nextSay = now + SayWait();
        s.nextProbe = now + std::chrono::milliseconds(Between(0, 4999));
    }
    if (now >= s.leaveAt) {
        b.Logout();
        s.left = true;
        return;
    }
    if (now >= s.nextStep) {
        s.nextStep = now + StepWait();
        // A direction that keeps the bot in its area, if one of a few tries finds it.
        for (int tries = 0; tries < 8; ++tries) {
            const uint8_t dir = uint8_t(rnd_() % 8);
            uint16_t x = b.X(), y = b.Y();
            GetNextPosition(dir, x, y);
            if (x < o_.areaX1 || x > o_.areaX2 || y < o_.areaY1 || y > o_.areaY2) continue;
            sent_[size_t(harness::LatencyKind::Step)] += b.Step(dir);
            break;
        }
    }
    if (now >= s.nextSay) {
        s.nextSay = now + SayWait();
        b.Say(o_.prefix + " line " + std::to_string(++s.lines) + " of connection " + std::to_string(b.ConnectionId()));
        ++sent_[size_t(harness::LatencyKind::Say)];
    }
    if (now >= s.nextProbe) {
        s.nextProbe = now + kProbeInterval;
        b.AskServerTime();
        ++sent_[size_t(harness::LatencyKind::ServerTime)];
    }
}

void BotRun::Report() const {
    for (const std::string& line : net_.ReportLines()) std::printf("%s\n", line.c_str());
    // What the gates heard, once the run is over: a bot may be in the world and still unknown
    // to its gate (the server sends a player his start before it answers the gate), so a count
    // taken when the last bot came in may miss an answer still on its way.
    size_t accepted = 0, refusedByGate = 0;
    for (const auto& b : net_.Bots()) {
        accepted += b->LoginAccepted();
        refusedByGate += !b->LoginAccepted() && b->CurrentState() == harness::Bot::State::Refused;
    }
    std::printf("login answers at the gates: accepted %zu, refused %zu, none %zu\n", accepted, refusedByGate,
                net_.Bots().size() - accepted - refusedByGate);
    // A bot the server closed after letting it in (a missed keep-alive closes so); the bots'
    // own logouts end them in another state.
    size_t closed = 0;
    for (const auto& b : net_.Bots()) closed += b->LoginAccepted() && b->CurrentState() == harness::Bot::State::Closed;
    std::printf("closed by the server after login: %zu\n", closed);
    // A player let in whose map never came stood in the world blind.
    size_t mapless = 0;
    for (const auto& b : net_.Bots()) mapless += b->LoginAccepted() && b->ReceivedCounts()[harness::sm::NewMap] == 0;
    std::printf("let in without their map: %zu\n", mapless);
    std::printf("sent: say %zu, step %zu, server time %zu\n", sent_[size_t(harness::LatencyKind::Say)],
                sent_[size_t(harness::LatencyKind::Step)], sent_[size_t(harness::LatencyKind::ServerTime)]);
    std::fflush(stdout);
}

int BotRun::Run() {
    using namespace std::chrono;
    for (long g = 0; g < o_.gates; ++g) {
        gates_.push_back(std::make_unique<harness::FakeGate>());
        gates_.back()->KeepReceived = false;
        if (!gates_.back()->Connect(uint16_t(o_.port), seconds(10), o_.host)) {
            std::fprintf(stderr, "cannot connect to %s:%ld\n", o_.host.c_str(), o_.port);
            return 1;
        }
    }
    std::vector<std::pair<uint16_t, uint16_t>> cells;
    for (long i = 0; i < o_.bots; ++i) {
        harness::Bot& b = net_.AddBot(*gates_[size_t(i) % gates_.size()], uint32_t(o_.firstId + i));
        // Long runs keep counts and samples, not every message.
        b.RecordLimit = 0;
        b.HeardLimit = 0;
        cells.emplace_back(uint16_t(Between(o_.areaX1, o_.areaX2)), uint16_t(Between(o_.areaY1, o_.areaY2)));
    }
    schedules_.resize(net_.Bots().size());
    const auto loginStart = Clock::now();
    size_t loggedOn = 0;  // bots whose login has been sent
    bool allAnswered = false, lost = false;
    for (;;) {
        for (; loggedOn < cells.size() && Clock::now() >= loginStart + milliseconds(o_.loginGapMs * long(loggedOn));
             ++loggedOn) {
            harness::FullCharacter c = harness::GeneratedCharacter(o_.prefix + std::to_string(loggedOn),
                                                                   cells[loggedOn].first, cells[loggedOn].second);
            c.Login.ServerId = uint8_t(o_.map);
            if (o_.guilds > 0 && loggedOn % 3 == 0)
                c.GuildName = "LoadGuild" + std::to_string((loggedOn / 3) % size_t(o_.guilds));
            net_.Bots()[loggedOn]->Login(c);
        }
        net_.Pump();
        for (const auto& gate : gates_) lost = lost || !gate->Connected();
        const auto now = Clock::now();
        size_t waiting = 0, in = 0, refused = 0;
        for (size_t i = 0; i < schedules_.size(); ++i) {
            harness::Bot& b = *net_.Bots()[i];
            using State = harness::Bot::State;
            if (b.InGame() && !schedules_[i].left) Act(b, schedules_[i], now);
            const State st = b.CurrentState();
            waiting += st == State::LoggingIn || st == State::LoggedIn;
            in += st == State::InGame;
            refused += st == State::Refused || st == State::Closed;
        }
        if (!allAnswered && loggedOn == cells.size() && (waiting == 0 || now - loginStart > kLoginWait)) {
            allAnswered = true;
            std::printf("logins answered: in %zu, refused %zu, unanswered %zu, in %.3f s\n", in, refused, waiting,
                        duration<double>(now - loginStart).count());
            std::fflush(stdout);
        }
        if (lost) {
            std::printf("the server closed a gate link\n");
            break;
        }
        if (allAnswered && in == 0) break;
        std::this_thread::sleep_for(microseconds(200));
    }
    // The last answers of the logouts.
    net_.WaitUntil([] { return false; }, milliseconds(300));
    Report();
    return lost ? 1 : 0;
}

// "X1:Y1:X2:Y2", each within the grid's coordinates and the second corner not before the first.
bool ParseArea(const std::string& text, BotOptions& o) {
    long v[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t colon = i < 3 ? text.find(':', at) : text.size();
        if (colon == std::string::npos || colon == at) return false;
        char* end = nullptr;
        const std::string part = text.substr(at, colon - at);
        v[i] = std::strtol(part.c_str(), &end, 10);
        if (*end || v[i] < 0 || v[i] > 0xFFFF) return false;
        at = colon + 1;
    }
    if (v[2] < v[0] || v[3] < v[1]) return false;
    o.areaX1 = v[0], o.areaY1 = v[1], o.areaX2 = v[2], o.areaY2 = v[3];
    return true;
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
        } else if (a == "--login-ms") {
            o.loginGapMs = std::atol(next().c_str());
        } else if (a == "--say-s") {
            if (!ParseRange(next(), o.sayMinS, o.sayMaxS)) return Usage();
        } else if (a == "--map") {
            o.map = std::atol(next().c_str());
        } else if (a == "--guilds") {
            o.guilds = std::atol(next().c_str());
        } else if (a == "--area") {
            if (!ParseArea(next(), o)) return Usage();
        } else return Usage();
    }
    if (o.port <= 0 || o.port > 65535 || o.bots <= 0 || o.gates < 1 || o.gates > 10 || o.stay < 0 || o.loginGapMs < 0 ||
        o.guilds < 0 || o.prefix.empty() || o.map <= 0 || o.map > 255)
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
