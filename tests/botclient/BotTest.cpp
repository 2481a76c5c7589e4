// Bots against a scripted server end on loopback: login, keep-alive answers, what a bot keeps
// of the world, two bots on one gate, script steps and their latency samples (timed by a clock
// the test drives).
#include "harness/Bot.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;
using harness::Body;
using harness::RawBody;
namespace sm = harness::sm;
namespace cm = harness::cm;

// The server end of one gate link: listens on a free loopback port, takes the fake gate's
// connection and trades raw gate packets with it.
class ScriptedServer {
public:
    ScriptedServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~ScriptedServer() {
        if (conn_ >= 0) ::close(conn_);
        ::close(listen_);
    }
    uint16_t Port() const { return port_; }
    bool Accept() {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        conn_ = ::accept(listen_, nullptr, nullptr);
        return conn_ >= 0;
    }
    void Send(uint32_t id, uint8_t msg, const Body& payload = {}) {
        auto bytes = harness::EncodeGatePacket(id, msg, payload.data(), payload.size());
        ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // A server message as gate data: [u16 size][body].
    void Message(uint32_t id, const Body& body, uint8_t msg = 3) {
        Body payload = {uint8_t(body.size()), uint8_t(body.size() >> 8)};
        payload.insert(payload.end(), body.begin(), body.end());
        Send(id, msg, payload);
    }
    // Everything the gate sent so far (without waiting).
    std::vector<harness::GatePacket>& Received() {
        uint8_t buf[65536];
        pollfd p{conn_, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
            if (n <= 0) break;
            in_.insert(in_.end(), buf, buf + n);
        }
        for (auto& pkt : harness::CutGatePackets(in_)) got_.push_back(std::move(pkt));
        return got_;
    }
    // The client bodies the gate passed on for that connection, oldest first.
    std::vector<Body> Bodies(uint32_t id) {
        std::vector<Body> out;
        for (const auto& p : Received())
            if (p.Msg == 3 && p.Id == id) out.push_back(p.Data);
        return out;
    }

private:
    int listen_ = -1, conn_ = -1;
    uint16_t port_ = 0;
    std::vector<uint8_t> in_;
    std::vector<harness::GatePacket> got_;
};

Body NewMap(uint32_t id, uint16_t x, uint16_t y) {
    return RawBody(sm::NewMap).Bytes("town").Fill(15).Bytes("Hanul").Fill(14).U32(id).U16(x).U16(y).Fill(59).Take();
}
Body Position(uint8_t code, uint32_t id, uint16_t dir, uint16_t x, uint16_t y) {
    return RawBody(code).U32(id).U16(dir).U16(x).U16(y).Take();
}
Body Show(uint32_t id, const std::string& name, uint16_t x, uint16_t y, uint8_t race = 1) {
    return RawBody(sm::Show)
        .U32(id)
        .Bytes(name)
        .Fill(60 - name.size())
        .U16(4)
        .U16(x)
        .U16(y)
        .U8(race)
        .Fill(50)
        .U16(0)
        .Take();
}
Body Say(uint32_t id, const std::string& text) {
    return RawBody(sm::Say).U32(id).U8(0).WordString(uint16_t(text.size()), text).Take();
}

struct BotFixture : ::testing::Test {
    ScriptedServer server;
    harness::FakeGate gate;
    harness::BotTime now = harness::BotTime{} + 1000s;
    std::unique_ptr<harness::BotNet> net;
    BotFixture() {
        net = std::make_unique<harness::BotNet>([this] { return now; });
        EXPECT_TRUE(gate.Connect(server.Port(), 5s));
        EXPECT_TRUE(server.Accept());
        gate.KeepReceived = false;
    }
    ~BotFixture() override { net.reset(); }
    bool Wait(const std::function<bool()>& pred) { return net->WaitUntil(pred, 5s); }
    bool WaitBodies(uint32_t id, size_t n) {
        return Wait([&] { return server.Bodies(id).size() >= n; });
    }
    // Logs the bot in as the server would: login answer, the map, the own show.
    void Enter(harness::Bot& bot, uint32_t objectId, uint16_t x, uint16_t y) {
        bot.LoginDemo("Hanul");
        server.Send(bot.ConnectionId(), 0);
        server.Message(bot.ConnectionId(), RawBody(sm::SoundBase).U16(100).U16(0).Take());
        server.Message(bot.ConnectionId(), NewMap(objectId, x, y));
        ASSERT_TRUE(bot.WaitInGame(5s));
    }
};

TEST_F(BotFixture, LogsInAndAnswersKeepAlivesAtOnce) {
    harness::Bot& bot = net->AddBot(gate, 7);
    bot.LoginDemo("Hanul");
    ASSERT_TRUE(Wait([&] { return !server.Received().empty(); }));
    const auto& login = server.Received().front();
    EXPECT_EQ(login.Msg, 0);
    EXPECT_EQ(login.Id, 7u);
    ASSERT_EQ(login.Data.size(), harness::kRecordSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.Data.data())), "Hanul");
    EXPECT_EQ(bot.CurrentState(), harness::Bot::State::LoggingIn);

    server.Send(7, 0);
    server.Message(7, NewMap(10007, 500, 501));
    ASSERT_TRUE(bot.WaitInGame(5s));
    EXPECT_EQ(bot.ObjectId(), 10007u);
    EXPECT_EQ(bot.X(), 500);
    EXPECT_EQ(bot.Y(), 501);

    // Two keep-alives 5 s apart: each echoed, the client tick moving by the 500 steps between.
    const int32_t tick0 = bot.ClientTick();
    server.Message(7, RawBody(sm::KeepAlive).U32(1).U32(0x00012345).Take());
    ASSERT_TRUE(WaitBodies(7, 1));
    now += 5s;
    server.Message(7, RawBody(sm::KeepAlive).U32(2).U32(0x00012345 + 500).Take());
    ASSERT_TRUE(WaitBodies(7, 2));
    const auto answers = server.Bodies(7);
    EXPECT_EQ(answers[0], harness::WriteKeepAlive(1, 0x00012345, tick0));
    EXPECT_EQ(answers[1], harness::WriteKeepAlive(2, 0x00012345 + 500, tick0 + 500));
    EXPECT_EQ(bot.KeepAlivesAnswered(), 2u);

    // The login notice is accepted, the information and the agreement alike; another window
    // is left alone.
    server.Message(7, RawBody(sm::ShowWindow).U8(7).U8(0).Fill(19).U16(0).Take());
    server.Message(7, RawBody(sm::ShowWindow).U8(8).U8(2).Fill(19).U16(0).Take());
    server.Message(7, RawBody(sm::ShowWindow).U8(8).U8(3).Fill(19).U16(0).Take());
    ASSERT_TRUE(WaitBodies(7, 4));
    EXPECT_EQ(server.Bodies(7)[2], harness::WriteWindowConfirm(8, 2, 1));
    EXPECT_EQ(server.Bodies(7)[3], harness::WriteWindowConfirm(8, 3, 1));
    EXPECT_EQ(server.Bodies(7).size(), 4u);

    bot.Logout();
    ASSERT_TRUE(Wait([&] { return server.Received().back().Msg == 1; }));
    EXPECT_EQ(server.Received().back().Id, 7u);

    // A generated character: its own name and account, on the cell asked for.
    harness::Bot& other = net->AddBot(gate, 8);
    other.Login(harness::GeneratedCharacter("bot0001", 420, 579));
    ASSERT_TRUE(Wait([&] { return server.Received().back().Id == 8u; }));
    const Body record = server.Received().back().Data;
    ASSERT_EQ(record.size(), harness::kRecordSize);
    auto field = [&](const char* name) {
        const size_t at = harness::RecordOffset(name);
        return std::string(reinterpret_cast<const char*>(&record[at]));
    };
    EXPECT_EQ(field("Name"), "bot0001");
    EXPECT_EQ(field("MasterName"), "botbot0001");
    EXPECT_EQ(field("GuildName"), "");
    EXPECT_EQ(record[harness::RecordOffset("X")] | (record[harness::RecordOffset("X") + 1] << 8), 420);
    EXPECT_EQ(record[harness::RecordOffset("Y")] | (record[harness::RecordOffset("Y") + 1] << 8), 579);
}

// Two bots share one gate: each keeps only what was sent to its own connection, a message
// to all reaches both, and malformed messages are counted but change nothing.
TEST_F(BotFixture, KeepsWhatItSeesAndHearsPerConnection) {
    harness::Bot& a = net->AddBot(gate, 1);
    harness::Bot& b = net->AddBot(gate, 2);
    Enter(a, 10007, 500, 500);
    Enter(b, 10017, 502, 500);

    server.Message(1, Show(10017, "Doyun", 502, 500));
    server.Message(1, Show(10027, "Sojin", 510, 510));
    server.Message(1, Position(sm::Move, 10017, 6, 502, 500));  // a step west from 502
    server.Message(1, Position(sm::Turn, 10027, 2, 510, 510));
    server.Message(1, RawBody(sm::Hide).U32(10027).Take());
    server.Message(1, Say(10017, "Doyun: hello"));
    server.Message(1, RawBody(sm::ChatMessage).U16(1).U16(2).WordString(6, "notice").Take());
    server.Message(1, RawBody(sm::Move).U32(10017).U16(0).U16(9).Take());  // one word short
    server.Message(1, {14, 0});                                            // no such code
    server.Message(0, RawBody(sm::ChatMessage).U16(0).U16(0).WordString(3, "all").Take(), 5);
    ASSERT_TRUE(Wait([&] { return a.CountOf(sm::ChatMessage) == 2 && b.CountOf(sm::ChatMessage) == 1; }));

    ASSERT_NE(a.Sees(10017), nullptr);
    EXPECT_EQ(a.Sees(10017)->Name, "Doyun");
    EXPECT_EQ(a.Sees(10017)->X, 501);  // the malformed move did not count
    EXPECT_EQ(a.Sees(10017)->Dir, 6);
    EXPECT_EQ(a.Sees(10027), nullptr);
    EXPECT_TRUE(a.HeardText("Doyun: hello"));
    EXPECT_TRUE(a.HeardText("notice"));
    EXPECT_EQ(a.Heard().front().SpeakerId, 10017u);
    EXPECT_EQ(a.CountOf(sm::Move), 2u);
    EXPECT_EQ(a.MalformedOf(sm::Move), 1u);
    EXPECT_EQ(a.MalformedOf(14), 1u);
    EXPECT_EQ(a.MalformedTotal(), 2u);

    EXPECT_TRUE(b.Seen().empty());
    EXPECT_FALSE(b.HeardText("hello"));
    EXPECT_TRUE(b.HeardText("all"));
    EXPECT_EQ(b.MalformedTotal(), 0u);
    EXPECT_EQ(net->MalformedCounts()[sm::Move], 1u);

    // A new map forgets the old one's objects; a refused login is told.
    server.Message(1, NewMap(10007, 100, 100));
    harness::Bot& c = net->AddBot(gate, 3);
    c.LoginDemo("Bora");
    server.Send(3, 4);
    EXPECT_FALSE(c.WaitInGame(5s));
    EXPECT_EQ(c.CurrentState(), harness::Bot::State::Refused);
    ASSERT_TRUE(Wait([&] { return a.X() == 100; }));
    EXPECT_TRUE(a.Seen().empty());
}

// Two bots in the game: a (10007) on 500,500 and b (10017) five cells east of it.
struct TwoBotFixture : BotFixture {
    harness::Bot& a = net->AddBot(gate, 1);
    harness::Bot& b = net->AddBot(gate, 2);
    void SetUp() override {
        Enter(a, 10007, 500, 500);
        Enter(b, 10017, 505, 500);
    }
};

TEST_F(TwoBotFixture, ScriptStepsAndTheirLatency) {
    using K = harness::LatencyKind;

    // A step goes out from the believed cell; the bot takes the next cell at once.
    ASSERT_TRUE(a.Step(3));
    EXPECT_EQ(a.X(), 501);
    EXPECT_EQ(a.Y(), 501);
    EXPECT_FALSE(a.Step(8));
    ASSERT_TRUE(WaitBodies(1, 1));
    EXPECT_EQ(server.Bodies(1)[0], harness::WriteMove(3, 500, 500));
    // Timed to the first SM_MOVE of that id and cell at any bot.
    now += 7ms;
    server.Message(2, Position(sm::Move, 10007, 3, 500, 500));
    ASSERT_TRUE(Wait([&] { return net->Latency().Samples(K::Step).size() == 1; }));
    now += 1ms;
    server.Message(1, Position(sm::Move, 10007, 3, 500, 500));
    server.Message(2, Position(sm::Move, 10007, 3, 500, 500));

    // A refused step: the mover's SM_SETPOSITION answers it and puts the bot back.
    ASSERT_TRUE(a.Step(4));
    now += 3ms;
    server.Message(1, Position(sm::SetPosition, 10007, 3, 501, 501));
    ASSERT_TRUE(Wait([&] { return net->Latency().Samples(K::Step).size() == 2; }));
    EXPECT_EQ(net->Latency().Samples(K::Step), (std::vector<int64_t>{7000, 3000}));
    EXPECT_EQ(a.Y(), 501);

    // Say: timed to the speaker's own SM_SAY of that text; another speaker's line is not it.
    a.Say("hi there");
    now += 12ms;
    server.Message(1, Say(10017, "Doyun: hi there"));
    server.Message(1, Say(10007, "Hanul: hi there"));
    ASSERT_TRUE(Wait([&] { return net->Latency().Samples(K::Say).size() == 1; }));
    a.AskServerTime();
    now += 2ms;
    server.Message(1, RawBody(sm::ServerTime).WordString(8, "d t     ").Take());
    ASSERT_TRUE(Wait([&] { return net->Latency().Samples(K::ServerTime).size() == 1; }));
    EXPECT_EQ(net->Latency().Samples(K::Say), (std::vector<int64_t>{12000}));
    EXPECT_EQ(net->Latency().Samples(K::ServerTime), (std::vector<int64_t>{2000}));

    a.Turn(6);
    EXPECT_EQ(a.Dir(), 6);
    ASSERT_TRUE(WaitBodies(1, 5));
    const auto sent = server.Bodies(1);
    EXPECT_EQ(sent[1], harness::WriteMove(4, 501, 501));
    EXPECT_EQ(sent[2], harness::WriteSay("hi there"));
    EXPECT_EQ(sent[3], harness::WriteServerTime());
    EXPECT_EQ(sent[4], harness::WriteTurn(6));
    EXPECT_EQ(net->Unrouted(), 0u);

    const auto report = net->ReportLines();
    auto has = [&](const std::string& line) { return std::find(report.begin(), report.end(), line) != report.end(); };
    EXPECT_TRUE(has("SM_SETPOSITION (16): 1 received, 0 malformed"));
    EXPECT_TRUE(has("SM_MOVE (13): 3 received, 0 malformed"));
    EXPECT_TRUE(has("latency step: 2 samples, p50 3000 us, p99 7000 us, max 7000 us"));
    EXPECT_TRUE(has("latency server time: 1 samples, p50 2000 us, p99 2000 us, max 2000 us"));
}

TEST(LatencySamples, NearestRankSummary) {
    harness::LatencySamples s;
    EXPECT_EQ(s.Summary(harness::LatencyKind::Say).Count, 0u);
    for (int i = 100; i >= 1; --i) s.Add(harness::LatencyKind::Say, std::chrono::microseconds(i));
    s.Add(harness::LatencyKind::Step, std::chrono::microseconds(5));
    const auto say = s.Summary(harness::LatencyKind::Say);
    EXPECT_EQ(say.Count, 100u);
    EXPECT_EQ(say.P50, 50);
    EXPECT_EQ(say.P99, 99);
    EXPECT_EQ(say.Max, 100);
    const auto step = s.Summary(harness::LatencyKind::Step);
    EXPECT_EQ(step.P50, 5);
    EXPECT_EQ(step.P99, 5);
}

}  // namespace

// The mover is never sent its own moves, so a step no other bot sees stays unanswered; a walk
// comes back to its cells, and a later step must not be timed from that old one, neither by
// a move nor by a refusal.
TEST_F(TwoBotFixture, AStepNobodySawDoesNotTimeALaterOne) {
    using K = harness::LatencyKind;
    ASSERT_TRUE(a.Step(2));  // east, seen by nobody
    now += 400ms;
    ASSERT_TRUE(a.Step(6));  // back west, seen by nobody
    now += 400ms;
    ASSERT_TRUE(a.Step(2));  // east again from the same cell
    now += 5ms;
    server.Message(2, Position(sm::Move, 10007, 2, 500, 500));
    ASSERT_TRUE(Wait([&] { return net->Latency().Samples(K::Step).size() == 1; }));

    now += 400ms;
    ASSERT_TRUE(a.Step(4));  // south, seen by nobody
    now += 400ms;
    ASSERT_TRUE(a.Step(4));  // refused
    now += 4ms;
    server.Message(1, Position(sm::SetPosition, 10007, 4, 501, 501));
    ASSERT_TRUE(Wait([&] { return net->Latency().Samples(K::Step).size() == 2; }));
    EXPECT_EQ(net->Latency().Samples(K::Step), (std::vector<int64_t>{5000, 4000}));
}
