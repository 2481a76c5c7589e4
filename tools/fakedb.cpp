// A stand-in database server for demos: stores every character record the game server
// saves as <folder>/<name>.rec and confirms each save.
//   fakedb [--port 3051] [--dir run/db] [--settings svZelk.Ini]
// The settings file gives the link codec (section LINK_CODEC), which must match the server's.
#include "frame/uCodec.h"
#include "harness/FakeDbServer.h"
#include "platform/EventLoop.h"
#include "platform/Settings.h"

#include <asio/signal_set.hpp>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int port = 3051;
    std::string dir = "db", settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--port") port = std::atoi(argv[i + 1]);
        else if (a == "--dir") dir = argv[i + 1];
        else if (a == "--settings") settings = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: fakedb [--port N] [--dir FOLDER] [--settings svZelk.Ini]\n");
            return 2;
        }
    }
    if (port <= 0 || port > 65535) return 2;
    std::signal(SIGPIPE, SIG_IGN);
    if (!settings.empty()) InitLinkCodec(ReadLinkCodecSettings(SettingsFile(settings)));
    ::mkdir(dir.c_str(), 0700);
    harness::FakeDbServer db(uint16_t(port), dir);
    if (!db.Start()) {
        std::fprintf(stderr, "fakedb: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("fakedb listening on 127.0.0.1:%d, records in %s\n", port, dir.c_str());
    std::fflush(stdout);
    asio::signal_set stop(EventLoop::Context(), SIGTERM, SIGINT);
    stop.async_wait([](const std::error_code&, int) { EventLoop::Stop(); });
    EventLoop::Run();
    std::printf("fakedb: %d saves\n", db.Saves());
    return 0;
}
