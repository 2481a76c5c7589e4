// A scripted gate server for manual runs and load tests: connects to the game server's gate
// port, logs in N characters, optionally sends each a client message, stays a while
// answering close requests, then logs them out.
//
//   fakegate [--host 127.0.0.1] [--port 3052] [--count 10] [--prefix Bot] [--first-id 1]
//            [--data 0a0102] [--stay SECONDS] [--no-logout]
#include "harness/FakeGate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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
                 "                [--data HEX] [--stay SECONDS] [--no-logout]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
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
