/*
 * Simulates game clients over fake gates and measures how fast the server answers them. A bot logs
 * in with a character record, sends client messages through its gate, and keeps its state,
 * position and seen objects from the packets that come back. The net installs itself as each
 * gate's packet handler, routes packets to bots by gate and connection id, and owns what the bots
 * share: the clock, the pending steps and the latency samples. Steps are matched net-wide because
 * the mover's move is reported by other bots, while says and server time requests are matched
 * inside the bot that sent them.
 */
#include "harness/Bot.h"

#include <algorithm>
#include <thread>

namespace harness {

namespace {

// Pending probes that no answer can match any more (a say the server dropped, a step nobody
// saw) are forgotten past this many, so a long run keeps a bounded memory.
constexpr size_t kPendingLimit = 64;

// Packet kinds on the gate link. Kind 0 serves both ways: LoginRecord sends the character record
// under it, and the accepting answer comes back under it.
constexpr uint8_t kGateLoginOk = 0, kGateClose = 1, kGateData = 3, kGateRefused = 4, kGateToAll = 5;

// The window confirm kind that a bot with AcceptAgreement set answers by itself.
constexpr uint8_t kAlertKind = 8;

// Cell steps of the directions 0 (north) to 7, clockwise.
constexpr int kStepDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Y grows to the south, so direction 3 from (10, 10) leads to (11, 11). Both tables are indexed
// without a check, so callers must first make sure the direction is at most 7.
constexpr int kStepDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Drops from the front, so the oldest probes are given up first.
template <class T>
void Bound(std::deque<T>& q) {
    while (q.size() > kPendingLimit) q.pop_front();
}

}  // namespace

const char* LatencyKindName(LatencyKind kind) {
    switch (kind) {
    case LatencyKind::Say: return "say";
    case LatencyKind::Step: return "step";
    case LatencyKind::ServerTime: return "server time";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about a kind that was added but not named.
    return "?";
}

void LatencySamples::Add(LatencyKind kind, std::chrono::microseconds sample) {
    // A negative difference, possible with a supplied clock that steps back, is stored as 0.
    samples_[size_t(kind)].push_back(std::max<int64_t>(0, sample.count()));
}

LatencySummary LatencySamples::Summary(LatencyKind kind) const {
    // Sorts a copy, so the stored samples keep their order of arrival.
    std::vector<int64_t> s = samples_[size_t(kind)];
    LatencySummary out;
    out.Count = s.size();
    if (s.empty()) return out;
    std::sort(s.begin(), s.end());
    // Nearest rank, rounded up: of 10 samples p50 takes (500 + 99) / 100 = 5, the fifth smallest,
    // and p99 takes (990 + 99) / 100 = 10, the largest. The lower bound of 1 keeps the index from
    // going below zero.
    auto rank = [&](size_t percent) { return s[std::max<size_t>(1, (s.size() * percent + 99) / 100) - 1]; };
    out.P50 = rank(50);
    out.P99 = rank(99);
    out.Max = s.back();
    return out;
}

FullCharacter GeneratedCharacter(std::string name, uint16_t x, uint16_t y) {
    FullCharacter c = DemoCharacter("Hanul");
    // Must come before the next line, which moves the name away.
    c.Login.Account = "bot" + name;
    c.Login.Name = std::move(name);
    c.Login.ServerId = 1;
    c.Login.X = x;
    c.Login.Y = y;
    // The demo character is only a template; its guild must not pass on to every generated bot.
    c.GuildName.clear();
    // A fresh character's pools at the maxima its zero experiences give (energy has none before
    // any martial art), so a bot among monsters lives as a new player would.
    c.Pools = {0, 1100, 1100, 600, 2100, 2100, 2100, 2100, 2100, 2100, 2100};
    return c;
}

Bot::Bot(BotNet& net, FakeGate& gate, uint32_t connectionId)
    : net_(net), gate_(gate), connectionId_(connectionId), created_(net.Now()) {}

void Bot::Login(const FullCharacter& character) { LoginRecord(BuildFullRecord(character)); }

void Bot::LoginRecord(const std::vector<uint8_t>& record) {
    gate_.Send(connectionId_, kGateLoginOk, record.data(), record.size());
    state_ = State::LoggingIn;
}

void Bot::LoginDemo(std::string_view name) { Login(DemoCharacter(name)); }

void Bot::Logout() {
    gate_.Logout(connectionId_);
    state_ = State::LoggedOut;
}

// Moves the bot at once, without waiting for an answer; a later SetPosition for its own id puts it
// back. Returns false and sends nothing for a direction above 7 or before the first map message
// has given the bot an object id.
bool Bot::Step(uint8_t dir) {
    if (dir > 7 || objectId_ == 0) return false;
    Send(WriteMove(dir, x_, y_));
    // Must run before x_ and y_ change, since a move message names the cell the step starts from
    // and SawMove compares against that.
    net_.ExpectStep(objectId_, x_, y_, dir, net_.Now());
    x_ = uint16_t(x_ + kStepDx[dir]);
    y_ = uint16_t(y_ + kStepDy[dir]);
    dir_ = dir;
    return true;
}

void Bot::Turn(uint8_t dir) {
    Send(WriteTurn(dir));
    // Unlike Step, a direction out of range is still sent; only the bot's own dir_ is left as it
    // was.
    if (dir <= 7) dir_ = dir;
}

void Bot::Say(std::string_view text) {
    const Body body = WriteSay(text);
    Send(body);
    // What was sent, after the cut, is what the answer carries.
    pendingSays_.push_back({std::string(body.begin() + 3, body.end()), net_.Now()});
    Bound(pendingSays_);
}

void Bot::AskServerTime() {
    Send(WriteServerTime());
    // The answer is matched by order alone, so only the send time is kept.
    pendingServerTimes_.push_back(net_.Now());
    Bound(pendingServerTimes_);
}

void Bot::Send(const Body& body) { gate_.SendData(connectionId_, body); }

bool Bot::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return net_.WaitUntil(pred, timeout);
}

bool Bot::WaitInGame(std::chrono::milliseconds timeout) {
    // A refusal or a close ends the wait early; the test after it turns those outcomes into false.
    return WaitUntil([this] { return state_ == State::InGame || state_ == State::Refused || state_ == State::Closed; },
                     timeout) &&
           state_ == State::InGame;
}

const Bot::SeenObject* Bot::Sees(uint32_t id) const {
    auto it = seen_.find(id);
    return it == seen_.end() ? nullptr : &it->second;
}

bool Bot::HeardText(std::string_view part) const {
    return std::any_of(heard_.begin(), heard_.end(),
                       [&](const HeardLine& l) { return l.Text.find(part) != std::string::npos; });
}

size_t Bot::MalformedTotal() const {
    size_t n = 0;
    for (size_t m : malformed_) n += m;
    return n;
}

int32_t Bot::ClientTick() const {
    // Counts in units of 10 ms from the bot's creation, starting at 1: after 250 ms it gives 26.
    return int32_t(1 + std::chrono::duration_cast<std::chrono::milliseconds>(net_.Now() - created_).count() / 10);
}

void Bot::OnGatePacket(const GatePacket& packet) {
    switch (packet.Msg) {
    case kGateLoginOk:
        loginAccepted_ = true;
        // Only from LoggingIn, so an acceptance that arrives after the map message cannot take a
        // bot back out of InGame.
        if (state_ == State::LoggingIn) state_ = State::LoggedIn;
        break;
    case kGateClose: state_ = State::Closed; break;
    case kGateRefused: state_ = State::Refused; break;
    case kGateData:
    case kGateToAll: OnServerMessage(packet.Data); break;
    default: break;
    }
}

void Bot::OnServerMessage(const std::vector<uint8_t>& payload) {
    const BotTime now = net_.Now();
    ServerRecord record = ReadFramedServerMessage(payload);
    const uint8_t code = CodeOf(record);
    ++received_[code];
    // A malformed message counts as received too and is still recorded below, but it never changes
    // the bot's state.
    if (Failed(record)) ++malformed_[code];
    else Apply(record, now);
    if (RecordLimit == 0) return;
    // The record is moved from here, so Apply has to be done with it by now.
    records_.push_back(std::move(record));
    while (records_.size() > RecordLimit) records_.pop_front();
}

void Bot::Hear(uint8_t code, uint32_t speaker, const std::string& text) {
    if (HeardLimit == 0) return;
    heard_.push_back({code, speaker, text});
    while (heard_.size() > HeardLimit) heard_.pop_front();
}

void Bot::Apply(const ServerRecord& record, BotTime now) {
    if (const auto* ka = As<SmKeepAlive>(record)) {
        Send(WriteKeepAlive(int32_t(ka->Sequence), int32_t(ka->ServerTick), ClientTick()));
        ++keepAlivesAnswered_;
    } else if (const auto* map = As<SmNewMap>(record)) {
        // A new map: the client forgets what it saw on the old one.
        objectId_ = map->Id;
        x_ = map->X;
        y_ = map->Y;
        seen_.clear();
        // The map may come before or after the gate's acceptance. A bot already closed, refused or
        // logged out is not brought back into the game.
        if (state_ == State::LoggingIn || state_ == State::LoggedIn) state_ = State::InGame;
    } else if (const auto* show = As<SmShow>(record)) {
        seen_[show->Id] = {show->Id, show->Code, show->Name, show->Dir, show->X, show->Y, show->Race()};
    } else if (const auto* item = As<SmShowItem>(record)) {
        seen_[item->Id] = {item->Id, item->Code, item->ViewName, 0, item->X, item->Y, item->Race};
    } else if (const auto* dyn = As<SmShowDynamicObject>(record)) {
        seen_[dyn->Id] = {dyn->Id, dyn->Code, dyn->ViewName, 0, dyn->X, dyn->Y, 5};
    } else if (const auto* hide = As<SmHide>(record)) {
        seen_.erase(hide->Id);
    } else if (const auto* pos = As<SmPosition>(record)) {
        const uint8_t code = pos->Code;
        // Other codes that share this message layout are ignored.
        if (code != sm::Move && code != sm::Turn && code != sm::SetPosition) return;
        // A move names the cell the step starts from and its direction.
        uint16_t x = pos->X, y = pos->Y;
        if (code == sm::Move && pos->Dir <= 7) {
            x = uint16_t(x + kStepDx[pos->Dir]);
            y = uint16_t(y + kStepDy[pos->Dir]);
        }
        // An object that was never shown is not added here, as a position message carries no name
        // or race.
        if (auto it = seen_.find(pos->Id); it != seen_.end()) {
            it->second.Dir = pos->Dir;
            it->second.X = x;
            it->second.Y = y;
        }
        if (pos->Id == objectId_) {
            dir_ = pos->Dir;
            x_ = x;
            y_ = y;
        }
        // Passes the starting cell from the message, not the computed x and y, to match what
        // ExpectStep stored.
        if (code == sm::Move) net_.SawMove(pos->Id, pos->X, pos->Y, uint8_t(pos->Dir), now);
        if (code == sm::SetPosition && pos->Id == objectId_) net_.SawSetPosition(pos->Id, now);
    } else if (const auto* say = As<SmSay>(record)) {
        if (say->Code != sm::Say) return;
        Hear(say->Code, say->Id, say->Text);
        if (say->Id != objectId_) return;
        // The answer may hold more than the words sent, so a pending say fits when its text occurs
        // anywhere in it.
        auto it = std::find_if(pendingSays_.begin(), pendingSays_.end(),
                               [&](const PendingSay& p) { return say->Text.find(p.Text) != std::string::npos; });
        if (it == pendingSays_.end()) return;
        net_.Latency().Add(LatencyKind::Say, std::chrono::duration_cast<std::chrono::microseconds>(now - it->Sent));
        pendingSays_.erase(pendingSays_.begin(), it + 1);  // the ones before it were dropped
    } else if (const auto* chat = As<SmChatMessage>(record)) {
        Hear(chat->Code, 0, chat->Text);
    } else if (const auto* text = As<SmText>(record)) {
        // Answers are paired with requests in order of sending, oldest first; one that nobody
        // asked for gives no sample.
        if (text->Code != sm::ServerTime || pendingServerTimes_.empty()) return;
        net_.Latency().Add(LatencyKind::ServerTime,
                           std::chrono::duration_cast<std::chrono::microseconds>(now - pendingServerTimes_.front()));
        pendingServerTimes_.pop_front();
    } else if (const auto* window = As<SmShowWindow>(record)) {
        if (AcceptAgreement && window->ConfirmKind == kAlertKind)
            Send(WriteWindowConfirm(kAlertKind, window->SubKind, 1));
    }
}

BotNet::BotNet(BotClock clock)
    : clock_(clock ? std::move(clock) : BotClock([] { return std::chrono::steady_clock::now(); })) {}

BotNet::~BotNet() {
    // The handlers capture this net, so they must go with it. The gates are not owned and have to
    // outlive the net.
    for (FakeGate* g : gates_) g->OnPacket = nullptr;
}

void BotNet::AddGate(FakeGate& gate) {
    if (std::find(gates_.begin(), gates_.end(), &gate) != gates_.end()) return;
    gates_.push_back(&gate);
    // Creates the gate's empty connection table, so the gate is known before it has a bot.
    byGate_[&gate];
    gate.OnPacket = [this, &gate](const GatePacket& p) { Route(gate, p); };
}

Bot& BotNet::AddBot(FakeGate& gate, uint32_t connectionId) {
    AddGate(gate);
    bots_.push_back(std::make_unique<Bot>(*this, gate, connectionId));
    // Adding a connection id again on the same gate sends its packets to the new bot; the older
    // one stays in bots_ and in the counts. Bots are held by pointer, so returned references
    // survive later additions.
    byGate_[&gate][connectionId] = bots_.back().get();
    return *bots_.back();
}

Bot* BotNet::Find(const FakeGate& gate, uint32_t connectionId) const {
    auto g = byGate_.find(&gate);
    if (g == byGate_.end()) return nullptr;
    auto b = g->second.find(connectionId);
    return b == g->second.end() ? nullptr : b->second;
}

void BotNet::Route(FakeGate& gate, const GatePacket& packet) {
    auto& bots = byGate_[&gate];
    // A message to all goes to every client of the gate.
    if (packet.Msg == kGateToAll) {
        for (auto& [id, bot] : bots) bot->OnGatePacket(packet);
        return;
    }
    // For an id without a bot only data packets are counted as unrouted; other kinds are passed
    // over.
    auto it = bots.find(packet.Id);
    if (it != bots.end()) it->second->OnGatePacket(packet);
    else if (packet.Msg == kGateData) ++unrouted_;
}

void BotNet::Pump() {
    for (FakeGate* g : gates_) g->Pump();
}

bool BotNet::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    // Bounded by the real clock, whatever clock times the samples.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Pumping and testing come before the deadline check, so even a zero timeout gets one full
        // try.
        Pump();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        bool idled = false;
        for (FakeGate* g : gates_)
            if (g->Idle) {
                g->Idle();
                idled = true;
            }
        // Keeps the loop from spinning when no gate has an Idle hook to call.
        if (!idled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::array<size_t, 256> BotNet::ReceivedCounts() const {
    std::array<size_t, 256> sum{};
    for (const auto& b : bots_)
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += b->ReceivedCounts()[i];
    return sum;
}

std::array<size_t, 256> BotNet::MalformedCounts() const {
    std::array<size_t, 256> sum{};
    for (const auto& b : bots_)
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += b->MalformedCounts()[i];
    return sum;
}

std::vector<std::string> BotNet::ReportLines() const {
    std::vector<std::string> lines;
    const auto received = ReceivedCounts();
    const auto malformed = MalformedCounts();
    for (size_t code = 0; code < received.size(); ++code) {
        // Malformed messages are included in the received count, so skipping zeros here hides none
        // of them.
        if (received[code] == 0) continue;
        const ServerCodeInfo* info = FindServerCode(uint8_t(code));
        lines.push_back(std::string(info ? info->Name : "unknown") + " (" + std::to_string(code) +
                        "): " + std::to_string(received[code]) + " received, " + std::to_string(malformed[code]) +
                        " malformed");
    }
    for (size_t k = 0; k < kLatencyKinds; ++k) {
        const LatencySummary s = latency_.Summary(LatencyKind(k));
        lines.push_back(std::string("latency ") + LatencyKindName(LatencyKind(k)) + ": " + std::to_string(s.Count) +
                        " samples, p50 " + std::to_string(s.P50) + " us, p99 " + std::to_string(s.P99) + " us, max " +
                        std::to_string(s.Max) + " us");
    }
    return lines;
}

void BotNet::ExpectStep(uint32_t id, uint16_t x, uint16_t y, uint8_t dir, BotTime sent) {
    auto& q = pendingSteps_[id];
    q.push_back({x, y, dir, sent});
    Bound(q);
}

// Steps no bot saw stay behind (the mover is not sent its own moves), and a walk comes back to
// the same cells: a move answers the latest step that fits, and the ones before it are done.
void BotNet::SawMove(uint32_t id, uint16_t x, uint16_t y, uint8_t dir, BotTime at) {
    // Looks up without inserting, since moves of objects that are no bot come through here as
    // well.
    auto q = pendingSteps_.find(id);
    if (q == pendingSteps_.end()) return;
    auto& steps = q->second;
    auto it = std::find_if(steps.rbegin(), steps.rend(),
                           [&](const PendingStep& s) { return s.X == x && s.Y == y && s.Dir == dir; });
    if (it == steps.rend()) return;
    latency_.Add(LatencyKind::Step, std::chrono::duration_cast<std::chrono::microseconds>(at - it->Sent));
    // base() points just past the match, so the match goes together with all before it: with steps
    // A, B, C pending and B seen, only C stays. The next bot to report the same step then finds
    // nothing to time, unless the walk has repeated it.
    steps.erase(steps.begin(), it.base());
}

// A refusal answers the step just made; the steps before it were taken or refused already.
void BotNet::SawSetPosition(uint32_t id, BotTime at) {
    auto q = pendingSteps_.find(id);
    if (q == pendingSteps_.end() || q->second.empty()) return;
    latency_.Add(LatencyKind::Step, std::chrono::duration_cast<std::chrono::microseconds>(at - q->second.back().Sent));
    q->second.clear();
}

}  // namespace harness
