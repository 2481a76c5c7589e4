/*
 * Owns a list of creatures, indexes them by id and gives them their update turns. Members come in
 * through AppendIndexed and go out through Remove, which clears the index entry while the object
 * still exists. UpdateBudgeted hands turns to Visit, which removes a marked member or updates it;
 * the pass stops as soon as epoch_ differs from its value at the start.
 */
#include "creatures/uCreatureList.h"

#include "frame/SVLog.h"
#include "frame/uListRotation.h"
#include "world/uManager.h"

TCreatureList::~TCreatureList() { Clear(); }

void TCreatureList::Clear() {
    byId_.clear();
    TObjectList::Clear();
}

TBasicObject* TCreatureList::AppendIndexed(std::unique_ptr<TBasicObject> member) {
    if (!member) return nullptr;
    TBasicObject* raw = member.get();
    members_.push_back(std::move(member));
    // A second member with the same id takes over the entry; the first stays in the list but
    // FindById no longer returns it.
    byId_[raw->BasicData.Id] = raw;
    return raw;
}

TBasicObject* TCreatureList::FindById(int32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

std::string TCreatureList::MemberName(const TBasicObject& member) const { return GetFixedText(member.BasicData.Name); }

void TCreatureList::Remove(size_t i) {
    TBasicObject* m = members_[i].get();
    auto it = byId_.find(m->BasicData.Id);
    // The pointer is compared because a newer member may hold this id by now, and its entry must
    // survive.
    if (it != byId_.end() && it->second == m) byId_.erase(it);
    m->EndProcess();
    RemoveAt(i);
}

bool TCreatureList::Visit(size_t i, uint32_t curTick, TMemberTimer& timer) {
    TBasicObject* m = members_[i].get();
    if (m->boAllowDelete) {
        Remove(i);
        timer.Restart();
        return false;
    }
    try {
        const int64_t took = timer.Run(slowest_, [&] { m->Update(curTick); });
        if (took >= 0) {
            WriteLog(slowTag_ + ":" + MemberName(*m) + "(" + (manager_ ? manager_->MapTitle : std::string()) + "," +
                     std::to_string(m->BasicData.X) + "," + std::to_string(m->BasicData.Y) + ") " +
                     std::to_string(took));
            timer.Restart();
        }
    } catch (...) {
        m->boAllowDelete = 1;
        // Retired members are freed only after the main loop's pass: m is still there.
        WriteLogInfo(logName_ + ".Update (" + MemberName(*m) + ") failed");
        timer.Restart();
        return false;
    }
    return true;
}

void TCreatureList::UpdateBudgeted(uint32_t curTick, bool advanceAfterRemoval) {
    const int32_t budget = ProcessListBudget();
    const uint64_t epoch = epoch_;
    TMemberTimer timer;
    if (budget < int32_t(members_.size())) {
        for (int32_t turn = 0; turn < budget && !members_.empty() && epoch == epoch_; ++turn) {
            if (position_ >= members_.size()) position_ = 0;
            PrefetchMember(position_ + kPrefetchAhead);
            const bool kept = Visit(position_, curTick, timer);
            // A failed update also counts as not kept: with the cursor left in place, the next
            // turn meets the same member, now marked, and removes it.
            if ((kept || advanceAfterRemoval) && epoch == epoch_) ++position_;
        }
        return;
    }
    // Going down from the end keeps the indices still to come valid when the current member is
    // removed.
    for (size_t i = members_.size(); i-- > 0 && epoch == epoch_;)
        if (i < members_.size()) {
            // The index is unsigned: at i = 3, subtracting 4 would wrap to a huge number.
            if (i >= kPrefetchAhead) PrefetchMember(i - kPrefetchAhead);
            Visit(i, curTick, timer);
        }
}

void TCreatureList::PrefetchMember(size_t i) const {
    // A member's update mostly waits for its object: the one a few turns on is asked for
    // meanwhile (wrapping like the rotation).
    if (members_.empty()) return;
    members_[i % members_.size()]->PrefetchHead();
}
