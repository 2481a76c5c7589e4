// A stand-in notice server for demos: prints every login and logout notice it is told and
// asks for the full list at each connect.
//   fakenotice [--port 3020] [--settings svZelk.Ini]
#include "frame/uCodec.h"
#include "harness/FakeNoticeServer.h"
#include "platform/EventLoop.h"
#include "platform/Settings.h"

#include <asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs a notice server on the event loop until SIGTERM or SIGINT and prints what the game server
// reports. main sets up the link codec, starts the listener and then blocks in the loop, while the
// overrides react to the link: a connect triggers the request for the list, and the user packets
// that come in are printed one per line.
class PrintingNoticeServer : public harness::FakeNoticeServer {
public:
    using FakeNoticeServer::FakeNoticeServer;

protected:
    void OnConnect() override {
        std::printf("game server connected\n");
        std::fflush(stdout);
        RequestList();
    }
    void OnPacket(const harness::LinkPacket& p) override {
        if (p.Msg != kUserInfo) return;
        harness::NoticeRecord n = harness::ReadNoticeRecord(p.Data);
        // A kind outside the three known ones still prints, marked with a question mark.
        const char* kind = n.Kind == kLogin ? "login" : n.Kind == kLogout ? "logout" : n.Kind == kReset ? "reset" : "?";
        std::printf("%s %s (%s) %s\n", kind, n.Name.c_str(), n.MasterName.c_str(), n.IpText.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int port = 3020;
    std::string settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--port") port = std::atoi(argv[i + 1]);
        else if (a == "--settings") settings = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: fakenotice [--port N] [--settings svZelk.Ini]\n");
            return 2;
        }
    }
    if (port <= 0 || port > 65535) return 2;
    // Writing to a socket the peer has closed would otherwise raise SIGPIPE and end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!settings.empty()) InitLinkCodec(ReadLinkCodecSettings(SettingsFile(settings)));
    PrintingNoticeServer notice{uint16_t(port)};
    if (!notice.Start()) {
        std::fprintf(stderr, "fakenotice: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("fakenotice listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    asio::signal_set stop(EventLoop::Context(), SIGTERM, SIGINT);
    // The handler runs inside Run, so Stop is called from ordinary code and not from a signal
    // context.
    stop.async_wait([](const std::error_code&, int) { EventLoop::Stop(); });
    EventLoop::Run();
    return 0;
}
