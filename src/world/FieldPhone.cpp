#include "world/FieldPhone.h"

#include "frame/SVLog.h"
#include "platform/Prefetch.h"
#include "world/DepthGuards.h"
#include "world/MapUnit.h"
#include "world/uManager.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

int32_t gSendDepth = 0;

constexpr size_t kPrefetchAhead = 4;
constexpr size_t kHandlerHeadBytes = 192;

struct DepthGuard {
    DepthGuard() { ++gSendDepth; }
    ~DepthGuard() { --gSendDepth; }
};

}  // namespace

void ResetSendDepth() { gSendDepth = 0; }

TFieldPhone::TFieldPhone(TManager* manager, const TMaper& maper, std::string mapTitle)
    : manager_(manager), mapTitle_(std::move(mapTitle)), width_(maper.Width()), height_(maper.Height()) {
    columns_ = width_ / kSectorSize + 1;
    rows_ = height_ / kSectorSize + 1;
    sectors_.resize(size_t(columns_) * size_t(rows_));
    snapshots_.resize(size_t(kMaxSendDepth) + 1);
}

int32_t TFieldPhone::SectorAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0) return -1;
    int32_t c = x / kSectorSize, r = y / kSectorSize;
    if (c >= columns_ || r >= rows_) return -1;
    return c + r * columns_;
}

void TFieldPhone::Around(int32_t x, int32_t y, int32_t out[9]) const {
    int32_t own = SectorAt(x, y);
    for (int i = 0; i < 9; ++i) out[i] = -1;
    if (own < 0) return;
    int32_t c = own % columns_, r = own / columns_;
    for (int i = 0; i < 9; ++i) {
        int32_t cc = c + i % 3 - 1, rr = r + i / 3 - 1;
        if (cc >= 0 && rr >= 0 && cc < columns_ && rr < rows_) out[i] = cc + rr * columns_;
    }
}

bool TFieldPhone::IsNear(int32_t sector, int32_t x, int32_t y) const {
    int32_t own = SectorAt(x, y);
    if (own < 0 || sector < 0) return false;
    return std::abs(own % columns_ - sector % columns_) <= 1 && std::abs(own / columns_ - sector / columns_) <= 1;
}

void TFieldPhone::Entry::StandAt(int32_t x, int32_t y, int32_t nextX, int32_t nextY) {
    auto cell = [](int32_t v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); };
    left = cell(std::min(x, nextX));
    right = cell(std::max(x, nextX));
    top = cell(std::min(y, nextY));
    bottom = cell(std::max(y, nextY));
}

int32_t TFieldPhone::SectorOf(int32_t id) const {
    const Where* where = index_.Find(id);
    return where ? where->sector : -1;
}

void TFieldPhone::RegisterUser(int32_t id, int32_t x, int32_t y, TFieldHandler* handler) {
    int32_t sector = SectorAt(x, y);
    if (sector < 0 || handler == nullptr) return;
    // A duplicate is refused wherever the old entry stands, so no stale entry can outlive its object.
    if (index_.Find(id)) {
        WriteLogInfo("TFieldPhone.RegisterUser () failed");
        return;
    }
    // An object registered as 0 is addressed by every broadcast (its own id is the address).
    Entry entry{handler, id, id != 0 && handler->HearsOnlyItsView(), 0, 0, 0, 0};
    entry.StandAt(x, y, x, y);
    sectors_[size_t(sector)].push_back(entry);
    index_.Set(id, Where{sector, handler});
    ++relocations_;
}

void TFieldPhone::RemoveFromSector(int32_t sector, int32_t id) {
    auto& list = sectors_[size_t(sector)];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->id == id) {
            list.erase(it);
            return;
        }
}

void TFieldPhone::UnRegisterUser(int32_t id, int32_t /*x*/, int32_t /*y*/) {
    const Where* where = index_.Find(id);
    if (!where) {
        WriteLogInfo("TFieldPhone.UnRegisterUser (" + std::to_string(id) + ") failed");
        return;
    }
    RemoveFromSector(where->sector, id);
    index_.Erase(id);
    ++unregisters_;
}

int32_t TFieldPhone::Deliver(TFieldHandler* handler, int32_t receiver, uint16_t msg, TBasicData& senderInfo,
                             TSubData& subData) {
    // One failing receiver must not keep the others from the message.
    try {
        return handler->FieldProc(receiver, msg, senderInfo, subData);
    } catch (const std::exception& e) {
        WriteLogInfo("TFieldPhone.SendMessage (" + handler->HandlerName() + ") failed, msg: " + std::to_string(msg) +
                     " (" + e.what() + ")");
    } catch (...) {
        WriteLogInfo("TFieldPhone.SendMessage (" + handler->HandlerName() + ") failed, msg: " + std::to_string(msg));
    }
    return -1;
}

bool TFieldPhone::TooDeep(uint16_t msg, const TBasicData& senderInfo) const {
    if (gSendDepth < kMaxSendDepth) return false;
    WriteLogInfo("TFieldPhone.SendMessage nested too deep, msg: " + std::to_string(msg) +
                 " sender: " + GetFixedText(senderInfo.Name));
    return true;
}

int32_t TFieldPhone::Reach(uint16_t msg, const TBasicData& s, int32_t out[18]) const {
    int32_t n = 0, around[9];
    Around(s.X, s.Y, around);
    for (int32_t a : around)
        if (a >= 0) out[n++] = a;
    if (msg != FM_MOVE && msg != FM_REPOSITION) return n;
    // A jump may land in view of objects beyond the old cell's sectors; those hear it too.
    // A step never does: the old sectors reach 16 cells past the old cell on every side.
    int32_t own = SectorAt(s.X, s.Y);
    if (own >= 0) {
        int32_t left = (own % columns_ - 1) * kSectorSize, top = (own / columns_ - 1) * kSectorSize;
        int32_t nx = s.NextX, ny = s.NextY;
        if (nx - kViewRangeX >= left && nx + kViewRangeX < left + 3 * kSectorSize && ny - kViewRangeY >= top &&
            ny + kViewRangeY < top + 3 * kSectorSize)
            return n;
    }
    Around(s.NextX, s.NextY, around);
    for (int32_t a : around)
        if (a >= 0 && std::find(out, out + n, a) == out + n) out[n++] = a;
    return n;
}

int32_t TFieldPhone::Broadcast(uint16_t msg, TSubData& subData, TBasicData& senderInfo) {
    int32_t senderId = senderInfo.Id;
    int32_t reach[18];
    int32_t n = Reach(msg, senderInfo, reach);
    const Where* self = index_.Find(senderId);
    if (!self || std::find(reach, reach + n, self->sector) == reach + n) return -1;
    TFieldHandler* selfHandler = self->handler;
    // Receivers are fixed when the broadcast starts; whoever leaves meanwhile is skipped and
    // whoever arrives meanwhile waits for the next message. Each nesting depth has its own
    // buffer (only one broadcast runs at a depth), so a broadcast allocates nothing once warm.
    std::vector<Entry>& snapshot = snapshots_[size_t(gSendDepth)];
    snapshot.clear();
    for (int32_t i = 0; i < n; ++i)
        for (const Entry& e : sectors_[size_t(reach[i])])
            if (e.id != senderId) snapshot.push_back(e);
    // Only a receiver that left can be stale: while nobody has left, nobody needs looking up.
    const uint64_t leftBefore = unregisters_, placedBefore = relocations_;
    // A receiver out of view would refuse the message itself; the test here spares the call.
    // The sender's cells are read at each delivery, as the receivers read them. Once anyone
    // has moved or registered meanwhile, the cells copied into the snapshot may be old, and
    // the receivers alone decide.
    const bool everywhere = msg == FM_NOTICE;
    const bool moving = msg == FM_MOVE || msg == FM_REPOSITION;
    int32_t result = Deliver(selfHandler, 0, msg, senderInfo, subData);
    const auto outOfView = [&](const Entry& e) {
        return e.viewed && !everywhere && relocations_ == placedBefore && !e.Sees(senderInfo.X, senderInfo.Y) &&
               !(moving && e.Sees(senderInfo.NextX, senderInfo.NextY));
    };
    const size_t count = snapshot.size();
    for (size_t i = 0; i < count; ++i) {
        // A receiver's handler is mostly out of the cache: the one a few turns on is asked for
        // meanwhile (its table and the first fields behind it, where objects keep their cell),
        // unless the view test will spare its call.
        if (i + kPrefetchAhead < count && !outOfView(snapshot[i + kPrefetchAhead]))
            PrefetchBytes(snapshot[i + kPrefetchAhead].handler, kHandlerHeadBytes);
        const Entry& e = snapshot[i];
        if (outOfView(e)) continue;
        if (unregisters_ != leftBefore) {
            const Where* where = index_.Find(e.id);
            if (!where || where->handler != e.handler) continue;
        }
        result = Deliver(e.handler, 0, msg, senderInfo, subData);
    }
    return result;
}

void TFieldPhone::MoveEntry(uint16_t msg, const TBasicData& s) {
    Where* where = index_.Find(s.Id);
    if (!where) return;
    auto& from = sectors_[size_t(where->sector)];
    auto entry = std::find_if(from.begin(), from.end(), [&](const Entry& e) { return e.id == s.Id; });
    if (entry == from.end()) return;
    entry->StandAt(s.X, s.Y, s.NextX, s.NextY);
    ++relocations_;
    int32_t to = SectorAt(s.NextX, s.NextY);
    if (to < 0) {
        // Dropping the entry would leave the mover deaf and mute for good; kept, it is heard
        // again once back on the grid, and its end finds it.
        WriteLogInfo("TFieldPhone.SendMessage (" + GetFixedText(s.Name) + ") target " + std::to_string(s.NextX) + "," +
                     std::to_string(s.NextY) + " lies in no sector, msg: " + std::to_string(msg));
        return;
    }
    if (to == where->sector) return;
    const Entry moved = *entry;
    from.erase(entry);
    sectors_[size_t(to)].push_back(moved);
    where->sector = to;
}

int32_t TFieldPhone::SendToObject(TFieldHandler* handler, int32_t receiver, uint16_t msg, TSubData& subData,
                                  TBasicData& senderInfo) {
    if (TooDeep(msg, senderInfo)) return -1;
    DepthGuard guard;
    const Where* where = index_.Find(receiver);
    if (!where || (handler && where->handler != handler)) return -1;
    return Deliver(where->handler, receiver, msg, senderInfo, subData);
}

int32_t TFieldPhone::SendMessage(int32_t receiver, uint16_t msg, TSubData& subData, TBasicData& senderInfo) {
    if (TooDeep(msg, senderInfo)) return -1;
    DepthGuard guard;
    if (msg == FM_MOVE || msg == FM_REPOSITION) MoveEntry(msg, senderInfo);
    if (receiver == 1) {
        return ManagerList->FieldProc(receiver, msg, senderInfo, subData);
    }
    if (receiver != 0) {
        const Where* where = index_.Find(receiver);
        if (!where || !IsNear(where->sector, senderInfo.X, senderInfo.Y)) return -1;
        return Deliver(where->handler, receiver, msg, senderInfo, subData);
    }
    int32_t result = Broadcast(msg, subData, senderInfo);
    if (msg == FM_CREATE) Broadcast(FM_ONCREATE, subData, senderInfo);
    return result;
}
