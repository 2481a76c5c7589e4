/*
 * Keeps one outgoing connection alive, hands its packets to a dispatcher and tells the operator of
 * losses and returns without flooding the log. Socket events attach the sender and receiver to a
 * connected socket or take them away, and report to the watch, which turns them into outages and
 * log lines. An address has to be set before Connect, and ReconnectIfInactive has to run again and
 * again, since a failed connect is not retried by the error event itself. attached_ decides
 * whether the link counts as up, and is cleared before OnDown runs.
 */
#include "frame/uServerLink.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"

#include <fmt/format.h>

#include <chrono>

namespace {
int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TLinkWatch::TLinkWatch(std::string name)
    : name_(std::move(name)), downTick_(CurTick()), downMs_(WallClockMs()), downAt_(LocalNow()) {}

// Takes the tick for durations and the wall clock for the texts, and replaces failed_ so that
// failures of an earlier outage are not counted in this one. told_ and quiet_ are left to the
// caller.
void TLinkWatch::StartOutage() {
    up_ = false;
    downTick_ = CurTick();
    downMs_ = WallClockMs();
    downAt_ = LocalNow();
    failed_ = TDropCount{};
    uint32_t ended = 0;
    failed_.Due(downTick_, ended);  // the first minute of counting failed connects starts now
}

std::string TLinkWatch::DownSinceText() const { return GetDateStr(downAt_) + " " + GetTimeStr(downAt_); }

std::string TLinkWatch::StateText() const {
    if (up_) return name_ + " link up";
    // Ticks are 10 ms: 4200 elapsed ticks read as 42 s.
    return fmt::format("{} link down since {} ({} s)", name_, DownSinceText(), TickElapsed(CurTick(), downTick_) / 100);
}

void TLinkWatch::Back(const std::string& where) {
    if (up_) return;
    if (quiet_) {
        // Its loss was counted: so is its return.
        quiet_ = false;
        up_ = true;
        told_ = false;
        return;
    }
    const uint32_t seconds = TickElapsed(CurTick(), downTick_) / 100;
    std::string line;
    // Only a link that was up before is "up again". A first connect names the wait only when a
    // failure was told, so a start that connects at once gets the plain line.
    if (everUp_) line = fmt::format("{} link up again after {} s", name_, seconds);
    else if (told_) line = fmt::format("{} link up after {} s ({})", name_, seconds, where);
    else line = fmt::format("{} link up ({})", name_, where);
    if (everUp_ && BackDetail) line += BackDetail();
    up_ = true;
    everUp_ = true;
    told_ = false;
    WriteLogInfo(line);
}

void TLinkWatch::Connected(const std::string& where) {
    socketUp_ = true;
    // A silent peer's return counts when it answers.
    if (!held_) Back(where);
}

void TLinkWatch::Lost() {
    socketUp_ = false;
    if (!up_) return;  // this outage is told already
    StartOutage();
    told_ = true;
    uint32_t ended = 0;
    // A loss that is not due for a line is only counted, and quiet_ keeps its return silent too.
    // When an ended minute left a count, LogLosses clears quiet_, so this loss gets its own line
    // after all.
    quiet_ = !losses_.Due(downTick_, ended);
    if (ended > 0) LogLosses(ended);
    if (!quiet_) WriteLogInfo(name_ + " link lost" + (LostDetail ? LostDetail() : std::string()));
}

void TLinkWatch::LogLosses(uint32_t count) {
    WriteLogInfo(fmt::format("{} link lost {} more times in the last minute; {}", name_, count, StateText()));
    quiet_ = false;  // an outage told as down has its return told
}

void TLinkWatch::ConnectFailed(const std::string& where, const std::string& reason) {
    socketUp_ = false;
    if (up_) return;
    if (!told_) {
        // The first failure of an outage not yet told restarts the clock, so the time down runs
        // from here and not from construction or Restart.
        StartOutage();
        told_ = true;
        WriteLogInfo(
            fmt::format("{} link down: no connection to {}{}", name_, where, reason.empty() ? "" : ": " + reason));
        return;
    }
    uint32_t ended = 0;
    // The failure at hand is not in `ended`: with 11 held back before it, the line says 12.
    if (failed_.Due(CurTick(), ended)) LogFailedConnects(ended + 1);
}

// Counted losses are told even when the link is up again; failed connects only during an outage
// that was told.
void TLinkWatch::Update(uint32_t tick) {
    if (const uint32_t ended = losses_.TakeEnded(tick)) LogLosses(ended);
    if (up_ || !told_) return;
    if (const uint32_t ended = failed_.TakeEnded(tick)) LogFailedConnects(ended);
}

void TLinkWatch::LogFailedConnects(uint32_t count) {
    quiet_ = false;
    WriteLogInfo(fmt::format("{} link still down since {}: {} connects failed in the last minute{}", name_,
                             DownSinceText(), count, LostDetail ? LostDetail() : std::string()));
}

// Clears a Hold as well, so the next Connected brings the link up and is told as a first one.
// losses_ is kept: losses already counted still get their line.
void TLinkWatch::Restart() {
    StartOutage();
    socketUp_ = held_ = everUp_ = told_ = quiet_ = false;
}

void TLinkWatch::Hold(const std::string& line) {
    // Set even when the link is down already, so that a later Connected does not pass for a
    // return.
    held_ = true;
    if (!up_) return;
    StartOutage();
    told_ = true;
    WriteLogInfo(line);
}

// With the socket down nothing is told here; the next Connected brings the link up.
void TLinkWatch::Release(const std::string& where) {
    if (!held_) return;
    held_ = false;
    if (socketUp_) Back(where);
}

// config_ is declared before watch_, so it is filled by the time WatchName is read; the parameter
// itself is moved from by then.
TServerLink::TServerLink(TServerLinkConfig config) : config_(std::move(config)), watch_(config_.WatchName) {
    if (config_.KeepObjects) MakeObjects();
}

TServerLink::~TServerLink() { Shutdown(); }

void TServerLink::SetAddress(std::string host, int32_t port) {
    host_ = std::move(host);
    port_ = port;
}

void TServerLink::MakeObjects() {
    sender_ = std::make_unique<TPacketSender>(config_.SenderName, config_.SenderSize, nullptr, true, true);
    receiver_ = std::make_unique<TPacketReceiver>(config_.ReceiverName, config_.ReceiverSize, true);
}

// Kept objects are emptied and cut from the socket, and sending stays barred until the next
// SocketWrite, so KeptSender can go on queueing. Objects not kept are destroyed, and pointers to
// them taken from Sender or Receiver dangle.
void TServerLink::FreeObjects() {
    if (config_.KeepObjects) {
        if (sender_) {
            sender_->SetSocket(nullptr);
            sender_->Clear();
            sender_->SetWriteAllow(false);
        }
        if (receiver_) {
            receiver_->SetSocket(nullptr);
            receiver_->Clear();
        }
    } else {
        sender_.reset();
        receiver_.reset();
    }
}

void TServerLink::Connect(bool restart) {
    bool wasUp = false;
    if (socket_) {
        // The old socket goes silently: its link objects are put down here, not by its events.
        socket_->SetEvents({});
        socket_->Close();
        wasUp = attached_;
        attached_ = false;
        FreeObjects();
        // Up() is false by now. The watch is told after this call, so LostDetail describes what
        // OnDown left behind.
        if (wasUp && OnDown) OnDown();
    }
    if (restart) watch_.Restart();
    else if (wasUp) watch_.Lost();
    socket_ = NewLinkSocket();
    socket_->SetEvents({[this] { SocketConnect(); }, [this] { SocketDisconnect(); }, [this] { SocketRead(); },
                        [this] { SocketWrite(); }, [this](int& code) { SocketError(code); }});
    // Checked before the cast to 16 bits, which would turn port 70000 into 4464.
    if (port_ <= 0 || port_ > 65535) {
        watch_.ConnectFailed(Where(), "no such port");  // no connect can start; the timer tries again
        return;
    }
    socket_->Open(host_, uint16_t(port_));
}

void TServerLink::ReconnectIfInactive() {
    watch_.Update(CurTick());
    if (const uint32_t ended = errors_.TakeEnded(CurTick()); ended > 0 && config_.Log)
        config_.Log(FormatText(config_.ErrorFormat, {fmt::format("{} more in the last minute", ended)}));
    if (!SocketActive()) Connect();
}

// Kept objects are destroyed too, unlike at a disconnect, and the watch is told nothing. The
// destructor runs this, so whatever OnDown uses must still exist then.
void TServerLink::Shutdown() {
    const bool wasUp = attached_;
    attached_ = false;
    if (socket_) {
        socket_->SetEvents({});
        socket_->Close();
        socket_.reset();
    }
    if (config_.KeepObjects) {
        sender_.reset();
        receiver_.reset();
    } else {
        FreeObjects();
    }
    if (wasUp && OnDown) OnDown();
}

void TServerLink::SocketConnect() {
    if (config_.KeepObjects) {
        FreeObjects();  // records queued while the link was down are dropped here
    } else {
        FreeObjects();
        MakeObjects();
    }
    // Set before OnUp, so that Sender() already works in there; the watch comes last, so
    // BackDetail runs after OnUp has done its work.
    attached_ = true;
    sender_->SetSocket(socket_.get());
    receiver_->SetSocket(socket_.get());
    if (OnUp) OnUp();
    watch_.Connected(Where());
}

void TServerLink::SocketDisconnect() {
    const bool wasUp = attached_;
    attached_ = false;
    FreeObjects();
    if (wasUp && OnDown) OnDown();
    if (wasUp) watch_.Lost();
}

void TServerLink::SocketError(int& code) {
    // A peer whose network is gone fails every retry: one line, then a count a minute.
    if (!config_.ErrorFormat.empty() && code != kSockErrConnRefused && code != kSockErrNotSocket && config_.Log) {
        uint32_t ended = 0;
        const bool due = errors_.Due(CurTick(), ended);
        if (ended > 0) config_.Log(FormatText(config_.ErrorFormat, {fmt::format("{} more in the last minute", ended)}));
        if (due) config_.Log(FormatText(config_.ErrorFormat, {SocketErrorText(code)}));
    }
    // Any connect that failed leaves the socket closed, so the reconnect timer sees it inactive.
    if (socket_ && (code == kSockErrConnAborted || code == kSockErrConnRefused || !socket_->Connected())) {
        // Only a socket that was not attached counts as a failed connect; the end of an attached
        // one is a loss, told through Lost.
        if (!attached_) watch_.ConnectFailed(Where(), SocketErrorText(code));
        socket_->Close();
    }
    code = 0;
}

void TServerLink::SocketRead() {
    if (receiver_ && attached_) {
        receiver_->ReadSocket();
        return;
    }
    // Nobody to take the bytes: read them away so the level-triggered event stops.
    uint8_t scratch[4096];
    while (socket_ && socket_->Receive(scratch, sizeof scratch) > 0) {
    }
}

void TServerLink::SocketWrite() {
    if (sender_ && attached_) sender_->SetWriteAllow(true);
}

void TServerLink::Pump(const std::function<void(const TPacketView&)>& dispatch) {
    if (!sender_ || !receiver_) return;
    sender_->Update();
    receiver_->Update();
    uint8_t packet[kMaxPacketLen];
    // receiver_ is tested on each round because a dispatched packet may lead to Connect or
    // Shutdown, which can free it. A packet ReadPacket rejects is skipped, while a failed
    // GetPacket ends the loop until the next Pump.
    while (receiver_ && receiver_->Count() > 0) {
        int32_t size = 0;
        if (!receiver_->GetPacket(packet, sizeof packet, &size)) break;
        TPacketView view;
        if (ReadPacket(packet, size, view) && dispatch) dispatch(view);
    }
}
