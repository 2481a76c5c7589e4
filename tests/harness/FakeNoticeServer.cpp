/*
 * Packs and unpacks notice records and works out who is online. Online replays the list from
 * Notices, which decodes the base peer's stored packets afresh on each call, so no state is kept
 * here.
 */
#include "FakeNoticeServer.h"

#include "frame/uConnect.h"
#include "frame/uReadCursor.h"

#include <algorithm>

namespace harness {

// Each read moves the cursor on, so the order here is the record's layout.
NoticeRecord ReadNoticeRecord(const std::vector<uint8_t>& data) {
    TReadCursor r(data.data(), data.size());
    NoticeRecord n;
    n.Kind = r.U8();
    n.MasterName = r.ShortText(20);
    n.Name = r.ShortText(20);
    n.IpText = r.ShortText(20);
    n.PayKind = r.U8();
    return n;
}

std::vector<uint8_t> MakeNoticeRecord(uint8_t kind, const std::string& master, const std::string& name,
                                      const std::string& ip, uint8_t payKind) {
    TNoticeData d = MakeNoticeData(kind, master, name, ip, payKind);
    return std::vector<uint8_t>(d.begin(), d.end());
}

void FakeNoticeServer::Command(uint8_t kind, const std::string& name) {
    std::vector<uint8_t> d = MakeNoticeRecord(kind, "", name, "", 0);
    Send(0, kCommand, 0, d.data(), d.size());
}

std::vector<NoticeRecord> FakeNoticeServer::Notices() const {
    std::vector<NoticeRecord> out;
    for (const LinkPacket& p : Received())
        if (p.Msg == kUserInfo) out.push_back(ReadNoticeRecord(p.Data));
    return out;
}

std::vector<std::string> FakeNoticeServer::Online() const {
    std::vector<std::string> online;
    for (const NoticeRecord& n : Notices()) {
        // Records apply in arrival order: logins of A and B, then a logout of A, leave B. A name
        // logged in twice is listed twice, and one logout removes both entries.
        if (n.Kind == kReset) online.clear();
        else if (n.Kind == kLogin) online.push_back(n.Name);
        else if (n.Kind == kLogout) online.erase(std::remove(online.begin(), online.end(), n.Name), online.end());
    }
    return online;
}

}  // namespace harness
