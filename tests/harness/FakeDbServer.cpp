/*
 * Plays the database end of the link: the base class cuts packets from the stream and hands them
 * to OnPacket, which logs hellos, logouts and saves, keeps accepted records and answers saves. A
 * countdown set by StallAfterSaves stops the reading after a save, and the timer's callback later
 * resets the link. Storage queries and updates go out on request; their answers stay in the base
 * class's received list until Answers picks them.
 */
#include "FakeDbServer.h"

#include "platform/Paths.h"

#include <cstdio>

namespace harness {

namespace {
constexpr uint8_t kSave = 3, kLogout = 5, kHello = 6, kQuery = 7, kUpdate = 8;
// The record's name field is 20 bytes with its zero: the name is at most 19 bytes.
constexpr size_t kNameTextMax = 19;
}  // namespace

std::string RecordFileName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-') {
            out += char(c);
        } else {
            // A percent sign is itself escaped, to %25, so an escape such as %20 for a space
            // cannot be mistaken for literal text.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out.empty() ? "%00" : out;
}

FakeDbServer::FakeDbServer(uint16_t port, std::string folder)
    : FakeLinkPeer(port), folder_(std::move(folder)), stallTimer_("FakeDbStall", [this] {
          // Stopped first, so that one stall gives one reset.
          stallTimer_.Stop();
          events_.push_back("reset");
          ++resets_;
          ResetConnection();
      }) {}

void FakeDbServer::StallAfterSaves(int32_t saves, uint32_t holdMs) {
    stallAfter_ = saves;
    stallTimer_.SetInterval(holdMs);
}

void FakeDbServer::OnPacket(const LinkPacket& p) {
    switch (p.Msg) {
    case kHello: {
        ++hellos_;
        events_.push_back("hello");
        break;
    }
    case kLogout: events_.push_back("logout " + ZeroText(p.Data, 0, kNameTextMax)); break;
    case kSave: {
        const std::string name = ZeroText(p.Data, 0, kNameTextMax);
        ++saves_;
        events_.push_back("save " + name);
        // A refused record is not kept: the database holds the last one it saved.
        const bool refused = SaveAnswer && *SaveAnswer != 0;
        if (!refused) records_[name] = p.Data;
        if (!refused && !folder_.empty()) {
            std::string path = folder_ + "/" + RecordFileName(name) + ".rec";
            WriteFileReplacing(path, std::string(p.Data.begin(), p.Data.end()), 0600);
        }
        if (SaveAnswer) {
            std::vector<uint8_t> answer(name.begin(), name.end());
            answer.push_back(0);
            Send(0, kSave, *SaveAnswer, answer.data(), answer.size());
        }
        // With a count of 2, the second save is still stored and its answer queued before the
        // count reaches 0 and reading stops. At 0 the countdown is off.
        if (stallAfter_ > 0 && --stallAfter_ == 0) {
            events_.push_back("stall");
            HoldReading();
            stallTimer_.SetEnabled(true);
        }
        break;
    }
    default: break;
    }
}

void FakeDbServer::SendStorageQuery(uint32_t id, const std::string& owner) {
    std::string payload = owner + std::string(1, '\0');
    Send(id, kQuery, 0, payload.data(), payload.size());
}

void FakeDbServer::SendStorageUpdate(uint32_t id, const std::string& text) {
    std::string payload = text + std::string(1, '\0');
    Send(id, kUpdate, 0, payload.data(), payload.size());
}

std::vector<LinkPacket> FakeDbServer::Answers(uint8_t msg) const {
    std::vector<LinkPacket> out;
    // Kinds other than 7 and 8 give an empty list, even when such packets were received.
    for (const LinkPacket& p : Received())
        if (p.Msg == msg && (msg == kQuery || msg == kUpdate)) out.push_back(p);
    return out;
}

}  // namespace harness
