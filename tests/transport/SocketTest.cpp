/*
 * Tests the TCP client, the listener with its connections, and the UDP sender over real loopback
 * sockets. Everything runs on one thread: RunUntil turns the shared EventLoop until a condition
 * holds, and the handlers called from it record events and bytes that the test then checks. Server
 * and Client bundle a socket with such recording handlers, while other tests set their own.
 * Listeners mostly open port 0, so the system picks a free port that LocalPort gives to the
 * client. The packet tests join TPacketSender and TPacketReceiver to these sockets.
 */
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uPackets.h"
#include "platform/EventLoop.h"
#include "platform/TcpClient.h"
#include "platform/TcpListener.h"
#include "platform/UdpSender.h"

#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {
// Runs the loop until done() holds; false when it did not within the bound.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    auto& ctx = EventLoop::Context();
    // The steady clock cannot be set back or forward, so the bound holds whatever happens to the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // An asio context that ran out of work is stopped, and run_one_for would return at once
        // without waiting. Restarting clears that state.
        ctx.restart();
        // The short wait brings done() and the deadline round again even when no event comes.
        ctx.run_one_for(std::chrono::milliseconds(2));
    }
    // Runs the handlers that are ready already, so events following closely on the awaited one are
    // seen by the caller's checks. The last restart leaves the context usable for the next run.
    ctx.restart();
    ctx.poll();
    ctx.restart();
    return true;
}

// A listener that records its events and keeps its accepted sockets.
struct Server {
    TcpListener listener;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<TcpConnection>> accepted;
    std::string received;
    bool connectedAtDisconnect = false;

    // The handlers capture this, so a Server must stay at its address while the loop can still
    // call them; the same holds for Client.
    Server() {
        SocketHandlers h;
        h.onRead = [this](StreamSocket& s) {
            char buf[4096];
            // Reads until Receive gives no more, so one event takes everything that waits.
            for (int32_t n; (n = s.Receive(buf, sizeof buf)) > 0;) received.append(buf, size_t(n));
        };
        h.onWrite = [this](StreamSocket&) { events.push_back("write"); };
        h.onDisconnect = [this](StreamSocket& s) {
            events.push_back("disconnect");
            // Noted inside the handler because the connected state is different once the close is
            // complete.
            connectedAtDisconnect = s.Connected();
        };
        h.onError = [this](StreamSocket&, int code) { events.push_back("error " + std::to_string(code)); };
        listener.SetHandlers(h, [this](const std::shared_ptr<TcpConnection>& c) {
            events.push_back("accept");
            accepted.push_back(c);
        });
        EXPECT_EQ(listener.Open("127.0.0.1", 0), 0);
    }
    size_t Count(const std::string& e) const { return size_t(std::count(events.begin(), events.end(), e)); }
};

// The connecting side, with the same recording as Server plus the connect event. The constructor
// only sets the handlers; a test calls Open itself.
struct Client {
    TcpClient socket;
    std::vector<std::string> events;
    std::string received;
    bool connectedAtDisconnect = false;

    Client() {
        SocketHandlers h;
        h.onConnect = [this](StreamSocket&) { events.push_back("connect"); };
        h.onWrite = [this](StreamSocket&) { events.push_back("write"); };
        h.onRead = [this](StreamSocket& s) {
            char buf[4096];
            for (int32_t n; (n = s.Receive(buf, sizeof buf)) > 0;) received.append(buf, size_t(n));
        };
        h.onDisconnect = [this](StreamSocket& s) {
            events.push_back("disconnect");
            connectedAtDisconnect = s.Connected();
        };
        h.onError = [this](StreamSocket&, int code) { events.push_back("error " + std::to_string(code)); };
        socket.SetHandlers(h);
    }
    size_t Count(const std::string& e) const { return size_t(std::count(events.begin(), events.end(), e)); }
};
}  // namespace

TEST(Sockets, ErrnoMapsToWindowSocketNumbers) {
    // The listed errors need a table because their numbers do not match: refused is 111 on Linux
    // but 10061 here. EACCES shows the other way, the errno plus 10000, and 0 stays 0 for no
    // error.
    const std::pair<int, int> cases[] = {
        {ECONNABORTED, 10053}, {ECONNREFUSED, 10061}, {EBADF, 10038},           {ENOTSOCK, 10038},
        {ECONNRESET, 10054},   {EPIPE, 10054},        {ETIMEDOUT, 10060},       {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},  {EADDRINUSE, 10048},   {EACCES, 10000 + EACCES}, {0, 0},
    };
    for (auto [err, code] : cases) EXPECT_EQ(SocketErrorFromErrno(err), code) << err;
}

TEST(Sockets, EventsComeInOrderAndEachCloseGivesOneDisconnect) {
    Server server;
    Client a, b;
    a.socket.Open("127.0.0.1", server.listener.LocalPort());
    EXPECT_TRUE(a.socket.Active());
    // Waits for both sides, since the client's events and the accept come from separate handlers
    // and can arrive in either order.
    ASSERT_TRUE(RunUntil([&] { return a.events.size() >= 2 && server.accepted.size() == 1; }));
    EXPECT_EQ(a.events, (std::vector<std::string>{"connect", "write"}));
    EXPECT_EQ(server.events, (std::vector<std::string>{"accept", "write"}));
    const uint64_t firstId = server.accepted[0]->Id();

    // The peer's close: every byte first, then one disconnect while still connected.
    ASSERT_EQ(server.accepted[0]->Send("bye", 3), 3);
    server.accepted[0]->Close();
    ASSERT_TRUE(RunUntil([&] { return a.Count("disconnect") == 1; }));
    EXPECT_EQ(a.received, "bye");
    EXPECT_TRUE(a.connectedAtDisconnect);
    EXPECT_FALSE(a.socket.Active());
    EXPECT_FALSE(a.socket.Connected());
    // The side that calls Close gets its own disconnect event too, and still counts as connected
    // inside that handler.
    EXPECT_EQ(server.Count("disconnect"), 1u);
    EXPECT_TRUE(server.connectedAtDisconnect);

    // Our own close of a client: the server side sees one disconnect.
    b.socket.Open("127.0.0.1", server.listener.LocalPort());
    ASSERT_TRUE(RunUntil([&] { return b.Count("write") == 1 && server.accepted.size() == 2; }));
    EXPECT_GT(server.accepted[1]->Id(), firstId) << "ids are never reused";
    ASSERT_EQ(b.socket.Send("hello", 5), 5);
    b.socket.Close();
    ASSERT_TRUE(RunUntil([&] { return server.Count("disconnect") == 2; }));
    EXPECT_EQ(server.received, "hello");
    EXPECT_EQ(b.Count("disconnect"), 1u);
    // The condition never holds, so this just runs the loop for 100 ms to give a wrong second
    // disconnect the time to appear. The false it returns is expected.
    RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.Count("disconnect"), 2u);
    EXPECT_EQ(b.Count("disconnect"), 1u);
    // The accepted vector still owns both connections, so the listener must stop counting them at
    // the close and not when the objects die.
    EXPECT_EQ(server.listener.ConnectionCount(), 0u);
}

TEST(Sockets, ReadIsLevelTriggeredAndHeldWhilePaused) {
    TcpListener listener;
    std::shared_ptr<TcpConnection> peer;
    std::string got;
    int reads = 0;
    SocketHandlers h;
    h.onRead = [&](StreamSocket& s) {
        ++reads;
        char ch;
        if (s.Receive(&ch, 1) == 1) got += ch;  // one byte per event: the rest must fire again
        // Pauses from inside the read handler, with six bytes still waiting. After the resume the
        // size goes on from 5, so this does not pause again.
        if (got.size() == 4) s.SetReadPaused(true);
    };
    listener.SetHandlers(h, [&](const std::shared_ptr<TcpConnection>& c) { peer = c; });
    ASSERT_EQ(listener.Open("127.0.0.1", 0), 0);
    Client c;
    c.socket.Open("127.0.0.1", listener.LocalPort());
    ASSERT_TRUE(RunUntil([&] { return c.Count("write") == 1 && peer; }));
    ASSERT_EQ(c.socket.Send("0123456789", 10), 10);
    c.socket.Close();  // the close waits behind the unread bytes
    ASSERT_TRUE(RunUntil([&] { return got.size() == 4; }));
    RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(got, "0123") << "nothing while paused";
    // The client has closed already, but the close must not be reported before the unread bytes
    // were taken.
    EXPECT_TRUE(peer->Connected());
    // The six bytes left must raise events again although nothing new arrives on the wire.
    peer->SetReadPaused(false);
    ASSERT_TRUE(RunUntil([&] { return !peer->Connected(); }));
    EXPECT_EQ(got, "0123456789");
    // Ten bytes at one per event make exactly ten events, so neither the pause nor the peer's
    // close added an empty one.
    EXPECT_EQ(reads, 10);
}

TEST(Sockets, PolledSocketIsReadOnlyByItsOwnerAndStillEndsOnThePeersClose) {
    TcpListener listener;
    std::shared_ptr<TcpConnection> peer;
    std::string got;
    int reads = 0, disconnects = 0;
    SocketHandlers h;
    h.onRead = [&](StreamSocket& s) {
        ++reads;
        char buf[64];
        for (int32_t n; (n = s.Receive(buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    };
    h.onDisconnect = [&](StreamSocket&) { ++disconnects; };
    // Polling is switched on in the accept handler, before the client's first bytes can raise a
    // read event.
    listener.SetHandlers(h, [&](const std::shared_ptr<TcpConnection>& c) {
        peer = c;
        c->SetBufferSizes(65536);
        c->SetReadPolled(true);
    });
    ASSERT_EQ(listener.Open("127.0.0.1", 0), 0);
    Client c;
    c.socket.Open("127.0.0.1", listener.LocalPort());
    ASSERT_TRUE(RunUntil([&] { return c.Count("write") == 1 && peer; }));

    // Polled: no event reads what comes; the owner's own reads take it.
    ASSERT_EQ(c.socket.Send("abc", 3), 3);
    RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(reads, 0);
    char buf[16];
    EXPECT_EQ(peer->Receive(buf, sizeof buf), 3);
    // A result of 0 means only that nothing waits at this moment; the connection goes on and
    // carries more bytes below.
    EXPECT_EQ(peer->Receive(buf, sizeof buf), 0) << "nothing more waits";

    // Back to events: bytes that came while polled are read by the next event.
    ASSERT_EQ(c.socket.Send("def", 3), 3);
    RunUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(reads, 0);
    peer->SetReadPolled(false);
    // Exactly "def": the owner's own read took "abc" earlier, so the handler must not see it
    // again.
    ASSERT_TRUE(RunUntil([&] { return got == "def"; }));

    // Polled again, the peer's close is seen by the owner's read after the last bytes.
    peer->SetReadPolled(true);
    const int readsBefore = reads;
    ASSERT_EQ(c.socket.Send("gh", 2), 2);
    c.socket.Close();
    RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(reads, readsBefore);
    EXPECT_EQ(disconnects, 0) << "the close waits behind the unread bytes";
    EXPECT_EQ(peer->Receive(buf, sizeof buf), 2);
    // The owner's second read finds the end of the stream. The disconnect then comes through the
    // loop, so the test has to run it before checking.
    EXPECT_EQ(peer->Receive(buf, sizeof buf), 0);
    ASSERT_TRUE(RunUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(peer->Connected());
}

TEST(Sockets, RefusedConnectGives10061AndARetryLaterSucceeds) {
    const uint16_t port = testsupport::FreeTcpPort();
    Client c;
    c.socket.Open("127.0.0.1", port);
    ASSERT_TRUE(RunUntil([&] { return !c.events.empty(); }));
    // A failed connect reports one error and nothing else, and leaves the socket inactive, so the
    // same object can be opened again.
    EXPECT_EQ(c.events, (std::vector<std::string>{"error 10061"}));
    EXPECT_FALSE(c.socket.Active());

    // A host that is not a numeric address gives 11001, the number for an unknown host.
    c.socket.Open("not-an-address", port);
    ASSERT_TRUE(RunUntil([&] { return c.events.size() == 2; }));
    EXPECT_EQ(c.events[1], "error 11001");
    EXPECT_FALSE(c.socket.Active());

    TcpListener listener;
    int accepted = 0;
    listener.SetHandlers({}, [&](const std::shared_ptr<TcpConnection>&) { ++accepted; });
    // A listener now opens the very port that refused before, and the client object that failed
    // twice must reach it.
    ASSERT_EQ(listener.Open("127.0.0.1", port), 0);
    c.socket.Open("127.0.0.1", port);
    ASSERT_TRUE(RunUntil([&] { return c.Count("connect") == 1 && accepted == 1; }));
    EXPECT_TRUE(c.socket.Active());
    EXPECT_EQ(c.Count("disconnect"), 0u) << "a connect that never succeeded has no disconnect";

    TcpListener second;
    // 10048 is the number for an address in use, returned straight from Open. The line below shows
    // that a listener refuses names too, even localhost.
    EXPECT_EQ(second.Open("127.0.0.1", port), 10048);
    EXPECT_EQ(second.Open("localhost", 0), 11001);
}

TEST(Sockets, AcceptFilterClosesRefusedPeersWithoutEvents) {
    Server server;
    std::vector<std::string> asked;
    server.listener.SetAcceptFilter([&](const std::string& address) {
        asked.push_back(address);
        return false;
    });
    Client c;
    c.socket.Open("127.0.0.1", server.listener.LocalPort());
    // The refused client may see an orderly close or a reset, depending on timing, so either one
    // ends the wait.
    ASSERT_TRUE(RunUntil([&] { return c.Count("disconnect") == 1 || c.Count("error 10054") == 1; }));
    // The filter is asked once and gets the bare address without a port.
    EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_TRUE(server.events.empty());
    EXPECT_EQ(server.listener.ConnectionCount(), 0u);
}

// A slow reader behind a small ring and a sender with a tiny socket buffer: every byte
// arrives in order, the sender meets short writes and the receiver pauses its reading.
TEST(Sockets, TinyBuffersAndASlowReaderLoseNothing) {
    for (bool encoded : {false, true}) {
        TcpListener listener;
        std::shared_ptr<TcpConnection> peer;
        // 9000 bytes hold two packets but not three: a raw one takes 4008, and an encoded one 4014
        // (3008 bytes make 1003 groups, plus the brackets).
        TPacketReceiver rx("RX", 9000, encoded);
        SocketHandlers sh;
        sh.onRead = [&](StreamSocket&) { rx.ReadSocket(); };
        listener.SetHandlers(sh, [&](const std::shared_ptr<TcpConnection>& c) {
            // The receiver gets a plain pointer, so the test keeps the shared pointer to hold the
            // connection alive.
            peer = c;
            rx.SetSocket(c.get());
        });
        ASSERT_EQ(listener.Open("127.0.0.1", 0), 0);

        TcpClient client;
        // The sender starts without a socket; packets wait in its ring until the connect handler
        // hands one over.
        TPacketSender tx("TX", 65536, nullptr, encoded, false);
        SocketHandlers ch;
        ch.onConnect = [&](StreamSocket& s) {
            // Small socket buffers make the short writes likely that the test demands at the end.
            s.SetBufferSizes(4096);
            tx.SetSocket(&s);
        };
        ch.onWrite = [&](StreamSocket&) { tx.SetWriteAllow(true); };
        client.SetHandlers(ch);
        client.Open("127.0.0.1", listener.LocalPort());

        const int kPackets = encoded ? 400 : 800;
        const int32_t kSize = encoded ? 3000 : 4000;
        std::vector<uint8_t> data(static_cast<size_t>(kSize));
        int sent = 0, received = 0;
        bool inOrder = true, sawPause = false;
        std::vector<uint8_t> buf(kMaxPacketLen);
        ASSERT_TRUE(RunUntil(
            [&] {
                // Fills the sender's ring until a packet is refused. The counter moves only on
                // success, so the refused packet is built again and offered in the next pass.
                while (sent < kPackets) {
                    for (int32_t i = 0; i < kSize; ++i) data[size_t(i)] = uint8_t(sent + i);
                    if (!tx.PutPacket(uint32_t(sent), 3, 0, data.data(), kSize)) break;
                    ++sent;
                }
                tx.Update();
                // The pause comes and goes as the ring fills and empties, so it is looked at in
                // every pass and remembered.
                sawPause = sawPause || rx.ReadPaused();
                rx.Update();
                // The slow reader: at most two packets per pass.
                int32_t size = 0;
                for (int k = 0; k < 2 && rx.GetPacket(buf.data(), int32_t(buf.size()), &size); ++k) {
                    TPacketView v;
                    const bool whole = ReadPacket(buf.data(), size, v) && v.DataSize == kSize;
                    // The bytes repeat every 256 packets, so the id is needed to tell packet 256
                    // from packet 0.
                    bool bytes = whole && v.Header.Id == uint32_t(received);
                    for (int32_t i = 0; bytes && i < kSize; ++i) bytes = v.Data[i] == uint8_t(received + i);
                    inOrder = inOrder && bytes;
                    // Wrong packets count as well, so damaged data ends the loop and fails the
                    // order check instead of running into the time limit.
                    ++received;
                }
                return received == kPackets;
            },
            std::chrono::seconds(60)))
            << "encoded " << encoded << ": received " << received << " of " << kPackets << " queued " << tx.Queued()
            << " allow " << tx.WriteAllow() << " stored " << rx.Stored() << " count " << rx.Count() << " paused "
            << rx.ReadPaused() << " sent " << sent;
        EXPECT_TRUE(inOrder);
        // Without a blocked write and a pause the run would not have tested the full-buffer paths,
        // whatever arrived.
        EXPECT_GT(tx.WouldBlockCount(), 0);
        EXPECT_TRUE(sawPause);
        EXPECT_EQ(rx.Dropped(), 0);
    }
}

TEST(Sockets, ProtocolErrorClosesTheLink) {
    ScopedLogCapture log;
    TcpListener listener;
    TPacketReceiver rx("Gate", 0, false);
    int disconnects = 0;
    SocketHandlers sh;
    sh.onRead = [&](StreamSocket&) {
        rx.ReadSocket();
        // Update runs inside the read event, so the receiver closes the socket while its own
        // handler is still on the stack.
        rx.Update();
    };
    sh.onDisconnect = [&](StreamSocket&) { ++disconnects; };
    listener.SetHandlers(sh, [&](const std::shared_ptr<TcpConnection>& c) { rx.SetSocket(c.get()); });
    ASSERT_EQ(listener.Open("127.0.0.1", 0), 0);
    Client c;
    c.socket.Open("127.0.0.1", listener.LocalPort());
    ASSERT_TRUE(RunUntil([&] { return c.Count("write") == 1; }));
    // The first two bytes are Len 3, less than the 8-byte header.
    ASSERT_EQ(c.socket.Send("\x03\x00\x01\x02\x03\x04", 6), 6);
    // The close must reach both ends, once on the receiving side and once at the client.
    ASSERT_TRUE(RunUntil([&] { return disconnects == 1 && c.Count("disconnect") == 1; }));
    EXPECT_TRUE(log.Contains("Gate protocol error: packet length 3, link closed"));
}

TEST(Sockets, UdpSenderDeliversAndNeverBlocks) {
    asio::ip::udp::socket collector(EventLoop::Context(),
                                    asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    UdpSender udp;
    EXPECT_FALSE(udp.Send("x", 1)) << "no target yet";
    // Only a numeric address is taken as a target; a host name gives false.
    EXPECT_FALSE(udp.SetRemote("collector.example", 1));
    ASSERT_TRUE(udp.SetRemote("127.0.0.1", collector.local_endpoint().port()));
    ASSERT_TRUE(udp.Send("\x01report", 7));
    char buf[64];
    asio::ip::udp::endpoint from;
    // This plain receive blocks without a time limit, so a datagram that was never sent would hang
    // the test here.
    const size_t n = collector.receive_from(asio::buffer(buf), from);
    EXPECT_EQ(std::string(buf, n), "\x01report");
    // Far more than any socket buffer holds, to a port nobody reads: returns at once each time.
    ASSERT_TRUE(udp.SetRemote("127.0.0.1", testsupport::FreeUdpPort()));
    const std::string big(60000, 'u');
    // Results are ignored because datagrams may be dropped; only the return matters. 200 times
    // 60000 bytes are 12 MB, and a Send that waits for room would show as a hang.
    for (int i = 0; i < 200; ++i) udp.Send(big.data(), int32_t(big.size()));
    SUCCEED();
}
