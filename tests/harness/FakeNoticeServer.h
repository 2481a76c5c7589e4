#pragma once
// A fake notice server: keeps the login and logout records it is told, and orders kicks
// and full lists.
#include "FakeLinkPeer.h"

#include <string>
#include <vector>

namespace harness {

struct NoticeRecord {
    uint8_t Kind = 0;
    std::string MasterName, Name, IpText;
    uint8_t PayKind = 0;
};
NoticeRecord ReadNoticeRecord(const std::vector<uint8_t>& data);
std::vector<uint8_t> MakeNoticeRecord(uint8_t kind, const std::string& master, const std::string& name,
                                      const std::string& ip, uint8_t payKind);

class FakeNoticeServer : public FakeLinkPeer {
public:
    using FakeLinkPeer::FakeLinkPeer;
    static constexpr uint8_t kUserInfo = 1, kCommand = 7;
    static constexpr uint8_t kLogin = 1, kLogout = 2, kReset = 3, kKick = 1, kRequestList = 2;

    void Kick(const std::string& name) { Command(kKick, name); }
    void RequestList() { Command(kRequestList, ""); }
    void Command(uint8_t kind, const std::string& name);

    // Every NOTICE_USERINFO record received, in order.
    std::vector<NoticeRecord> Notices() const;
    // The characters online by the records so far (a reset empties the list).
    std::vector<std::string> Online() const;
};

}  // namespace harness
