#pragma once
// The part every outgoing server link shares: a client socket, an encoded packet sender
// and receiver, the connect, disconnect, error, read and write events, the 10 ms pump and
// the reconnect of an inactive socket.
#include "frame/uDropCount.h"
#include "frame/uLinkSocket.h"
#include "frame/uPackets.h"
#include "platform/DateTime.h"

#include <functional>
#include <memory>
#include <string>

// What the operator is told of one link, in the server log: its loss and its return once
// each (losses within a minute of a told one are counted, their count told as the minute
// ends), and a link that cannot be made one line, then a line a minute at most while it
// stays down. A peer that takes messages and never answers can hold the link down although
// its socket is connected (Hold), until it answers again (Release).
class TLinkWatch {
public:
    // `name` starts every line ("DB", "Battle", "Notice"). The link counts as down from here.
    explicit TLinkWatch(std::string name);
    // Texts behind the lines: what waits while the link is down, what goes again at its return.
    std::function<std::string()> LostDetail, BackDetail;

    void Connected(const std::string& where);
    void Lost();
    // `reason`: the system's text, when there is one.
    void ConnectFailed(const std::string& where, const std::string& reason = {});
    // The link is made again on purpose (new settings): no loss to tell, a fresh start.
    void Restart();
    // The peer keeps silent: down until Release, whatever the socket does; `line` is logged
    // when this starts an outage.
    void Hold(const std::string& line);
    void Release(const std::string& where);
    // Writes the count of failed connects once their minute is over (called by the reconnect
    // timer, so the line does not wait for the next failure).
    void Update(uint32_t tick);

    bool IsUp() const { return up_; }
    bool Held() const { return held_; }
    // Wall-clock milliseconds since the epoch when the link went down; 0 while it is up.
    int64_t DownSinceMs() const { return up_ ? 0 : downMs_; }
    // "DB link up" or "DB link down since 2026-12-16 06:40:01 (42 s)".
    std::string StateText() const;

private:
    void Back(const std::string& where);
    void LogFailedConnects(uint32_t count);
    void LogLosses(uint32_t count);
    void StartOutage();
    std::string DownSinceText() const;

    std::string name_;
    bool up_ = false, everUp_ = false, socketUp_ = false, held_ = false;
    bool told_ = false;   // a line about this outage was written
    bool quiet_ = false;  // this loss came within the minute of a told one: counted, its return not told
    TDropCount losses_;
    uint32_t downTick_;
    int64_t downMs_;
    LocalDateTime downAt_;
    TDropCount failed_;
};

struct TServerLinkConfig {
    std::string SenderName, ReceiverName;
    int32_t SenderSize = 0, ReceiverSize = 0;
    // Window log line of a socket error ("DBConnect Socket Error (%s)", the system's text);
    // empty: never logged.
    std::string ErrorFormat;
    // Where those lines go.
    std::function<void(const std::string&)> Log;
    // Sender and receiver live as long as the link (emptied at connect and disconnect)
    // instead of being made at each connect and freed at each disconnect.
    bool KeepObjects = false;
    // The link's name in the operator's lines about its loss and return ("DB").
    std::string WatchName;
};

class TServerLink {
public:
    explicit TServerLink(TServerLinkConfig config);
    ~TServerLink();
    TServerLink(const TServerLink&) = delete;
    TServerLink& operator=(const TServerLink&) = delete;

    void SetAddress(std::string host, int32_t port);
    const std::string& Host() const { return host_; }
    int32_t Port() const { return port_; }
    // Closes the socket when it is open and starts a new connect. `restart`: made again on
    // purpose (new settings), not lost.
    void Connect(bool restart = false);
    // The reconnect timer: a socket that is not active is closed and connected again (and a
    // minute of failed connects that is over gets its line).
    void ReconnectIfInactive();
    // Closes the socket and frees the link objects.
    void Shutdown();

    // Sender update, receiver update, then every complete packet to the dispatcher.
    void Pump(const std::function<void(const TPacketView&)>& dispatch);

    // Up exactly while the link objects exist and hold the connected socket.
    bool Up() const { return sender_ && attached_; }
    TPacketSender* Sender() const { return Up() ? sender_.get() : nullptr; }
    TPacketReceiver* Receiver() const { return Up() ? receiver_.get() : nullptr; }
    // The sender even while the link is down (kept objects only), for queueing.
    TPacketSender* KeptSender() const { return sender_.get(); }
    bool SocketActive() const { return socket_ && socket_->Active(); }
    TLinkWatch& Watch() { return watch_; }
    const TLinkWatch& Watch() const { return watch_; }
    std::string Where() const { return host_ + ":" + std::to_string(port_); }

    // Run after the link objects are made at a connect and after they are freed.
    std::function<void()> OnUp, OnDown;

    // The socket events (public for tests that drive a link by hand).
    void SocketConnect();
    void SocketDisconnect();
    void SocketError(int& code);
    void SocketRead();
    void SocketWrite();

private:
    void MakeObjects();
    void FreeObjects();

    TServerLinkConfig config_;
    std::string host_ = "127.0.0.1";
    int32_t port_ = 0;
    std::unique_ptr<TLinkSocket> socket_;
    std::unique_ptr<TPacketSender> sender_;
    std::unique_ptr<TPacketReceiver> receiver_;
    bool attached_ = false;
    TLinkWatch watch_;
    TDropCount errors_;  // socket error lines
};
