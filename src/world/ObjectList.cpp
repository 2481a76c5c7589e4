/*
 * Owns a list of world objects and updates them so that a member's update may change the list
 * while a pass runs over it. A pass notes epoch_ at its start and stops once Clear has raised it.
 * A member to be dropped is only marked with boAllowDelete; the next budgeted or full pass that
 * reaches it calls RemoveAt. RemoveAt and Clear take members out of members_ before calling
 * Leaving and RetireObject.
 */
#include "world/ObjectList.h"

#include "frame/SVLog.h"
#include "frame/FrameGlobals.h"

#include <exception>

int32_t& ProcessListBudget() { return ProcessListCount; }

TObjectList::~TObjectList() { Clear(); }

TBasicObject* TObjectList::Append(std::unique_ptr<TBasicObject> object) {
    if (!object) return nullptr;
    members_.push_back(std::move(object));
    return members_.back().get();
}

// The epoch goes up first so that a pass further up the call stack stops. Members move to a local
// vector, so whatever Leaving or RetireObject sets off finds the list already empty.
void TObjectList::Clear() {
    ++epoch_;
    std::vector<std::unique_ptr<TBasicObject>> old;
    old.swap(members_);
    position_ = 0;
    for (auto& member : old) {
        Leaving(*member);
        RetireObject(std::move(member));
    }
}

void TObjectList::RemoveAt(size_t i) {
    std::unique_ptr<TBasicObject> member = std::move(members_[i]);
    members_.erase(members_.begin() + std::ptrdiff_t(i));
    Leaving(*member);
    RetireObject(std::move(member));
}

// An exception ends only this member's turn: it is logged and the member marked for removal, and
// the pass goes on with the others.
bool TObjectList::UpdateMember(TBasicObject* member, uint32_t curTick) {
    try {
        member->Update(curTick);
        return true;
    } catch (const std::exception& e) {
        WriteLogInfo(logName_ + ".Update (" + GetFixedText(member->BasicData.Name) + ") failed: " + e.what());
    } catch (...) {
        WriteLogInfo(logName_ + ".Update (" + GetFixedText(member->BasicData.Name) + ") failed");
    }
    member->boAllowDelete = 1;
    return false;
}

// position_ carries the rotation over to the next call. With 10 members and a budget of 4, calls
// visit 0-3, 4-7, then 8, 9, 0, 1. A removal uses up a visit too, and a budget of 0 or less visits
// nobody.
void TObjectList::UpdateRotating(uint32_t curTick, int32_t budget) {
    uint64_t epoch = epoch_;
    size_t visits = std::min<size_t>(budget > 0 ? size_t(budget) : 0, members_.size());
    for (size_t v = 0; v < visits && !members_.empty() && epoch == epoch_; ++v) {
        if (position_ >= members_.size()) position_ = 0;
        TBasicObject* member = members_[position_].get();
        if (member->boAllowDelete) {
            RemoveAt(position_);  // the next member moves into this place
            continue;
        }
        UpdateMember(member, curTick);
        // Clear has put position_ back to 0; stepping on would skip the first member of a rebuilt
        // list.
        if (epoch != epoch_) break;
        ++position_;
    }
}

// Going backward, a removal at i shifts only members this pass has already dealt with.
void TObjectList::UpdateAll(uint32_t curTick) {
    uint64_t epoch = epoch_;
    for (size_t i = members_.size(); i-- > 0 && epoch == epoch_;) {
        if (i >= members_.size()) continue;  // members removed meanwhile
        TBasicObject* member = members_[i].get();
        if (member->boAllowDelete) {
            RemoveAt(i);
            continue;
        }
        UpdateMember(member, curTick);
    }
}

int32_t TObjectList::CountLive(std::string_view name, bool anyName) const {
    int32_t n = 0;
    for (const auto& m : members_)
        if (IsLive(m.get()) && (anyName || GetFixedText(m->BasicData.Name) == name)) ++n;
    return n;
}

TBasicObject* TObjectList::FirstByName(std::string_view name, bool withDead) const {
    for (const auto& m : members_)
        if (GetFixedText(m->BasicData.Name) == name && (withDead || IsLive(m.get()))) return m.get();
    return nullptr;
}

void TObjectList::RestartByName(std::string_view name) {
    for (size_t i = 0; i < members_.size(); ++i) {
        TBasicObject* m = members_[i].get();
        if (!m->boReg && GetFixedText(m->BasicData.Name) == name) m->StartProcess();
    }
}
