#pragma once
// A fake database server: answers the hello-less protocol of the game server's database
// link, stores every record it receives under the character's name (and, with a folder,
// writes it to <folder>/<name>.rec), confirms each save, and sends storage queries and
// updates on request. What it learned survives Stop() and Start().
#include "FakeLinkPeer.h"
#include "platform/WindowTimer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

class FakeDbServer : public FakeLinkPeer {
public:
    explicit FakeDbServer(uint16_t port = 0, std::string folder = "");

    // In arrival order: "hello", "logout <name>", "save <name>".
    const std::vector<std::string>& Events() const { return events_; }
    const std::map<std::string, std::vector<uint8_t>>& Records() const { return records_; }
    int32_t Hellos() const { return hellos_; }
    int32_t Saves() const { return saves_; }

    // Answer saves with this return code (0 saved; a refused record is not stored); nullopt:
    // never answer (a hung server).
    std::optional<uint8_t> SaveAnswer = 0;
    // A server that stalls and then drops: answers `saves` more saves, then stops reading
    // for `holdMs` (on the process clock) and resets the link. After that it is itself
    // again. Events gain "stall" and "reset".
    void StallAfterSaves(int32_t saves, uint32_t holdMs);
    int32_t Resets() const { return resets_; }

    void SendStorageQuery(uint32_t id, const std::string& owner);
    void SendStorageUpdate(uint32_t id, const std::string& text);
    // The answers to queries (Msg 7) and updates (Msg 8), in order.
    std::vector<LinkPacket> Answers(uint8_t msg) const;

protected:
    void OnPacket(const LinkPacket& p) override;

private:
    std::string folder_;
    std::vector<std::string> events_;
    std::map<std::string, std::vector<uint8_t>> records_;
    int32_t hellos_ = 0, saves_ = 0;
    int32_t stallAfter_ = 0, resets_ = 0;
    WindowTimer stallTimer_;
};

// A name safe as a file name: letters, digits and "_-" as they are, other bytes as %XX.
std::string RecordFileName(const std::string& name);

}  // namespace harness
