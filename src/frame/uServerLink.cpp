#include "frame/uServerLink.h"

#include "frame/uVyrString.h"

TServerLink::TServerLink(TServerLinkConfig config) : config_(std::move(config)) {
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

void TServerLink::Connect() {
    if (socket_) {
        // The old socket goes silently: its link objects are put down here, not by its events.
        socket_->SetEvents({});
        socket_->Close();
        const bool wasUp = attached_;
        attached_ = false;
        FreeObjects();
        if (wasUp && OnDown) OnDown();
    }
    socket_ = NewLinkSocket();
    socket_->SetEvents({[this] { SocketConnect(); }, [this] { SocketDisconnect(); }, [this] { SocketRead(); },
                        [this] { SocketWrite(); }, [this](int& code) { SocketError(code); }});
    if (port_ <= 0 || port_ > 65535) return;  // no connect can start; the timer tries again
    socket_->Open(host_, uint16_t(port_));
}

void TServerLink::ReconnectIfInactive() {
    if (!SocketActive()) Connect();
}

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
    attached_ = true;
    sender_->SetSocket(socket_.get());
    receiver_->SetSocket(socket_.get());
    if (OnUp) OnUp();
}

void TServerLink::SocketDisconnect() {
    const bool wasUp = attached_;
    attached_ = false;
    FreeObjects();
    if (wasUp && OnDown) OnDown();
}

void TServerLink::SocketError(int& code) {
    if (!config_.ErrorFormat.empty() && code != kSockErrConnRefused && code != kSockErrNotSocket && config_.Log)
        config_.Log(FormatText(config_.ErrorFormat, {code}));
    // Any connect that failed leaves the socket closed, so the reconnect timer sees it inactive.
    if (socket_ && (code == kSockErrConnAborted || code == kSockErrConnRefused || !socket_->Connected()))
        socket_->Close();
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
    while (receiver_ && receiver_->Count() > 0) {
        int32_t size = 0;
        if (!receiver_->GetPacket(packet, sizeof packet, &size)) break;
        TPacketView view;
        if (ReadPacket(packet, size, view) && dispatch) dispatch(view);
    }
}
