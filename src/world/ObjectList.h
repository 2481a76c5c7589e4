#pragma once
// The owning list every per-map object list builds on: members are unique_ptr, removal ends
// the object at once and frees it after the main loop's pass, and an update pass survives
// members that throw, end others, or clear the whole list.
#include "world/BasicObj.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Members a budgeted list updates per call: the main window's "Process Count".
int32_t& ProcessListBudget();

class TObjectList {
public:
    explicit TObjectList(std::string logName) : logName_(std::move(logName)) {}
    virtual ~TObjectList();
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    int32_t Count() const { return int32_t(members_.size()); }
    TBasicObject* At(int32_t i) const { return members_[size_t(i)].get(); }
    // Appends an object that its caller has set up and started.
    TBasicObject* Append(std::unique_ptr<TBasicObject> object);
    // Ends and retires every member.
    void Clear();
    // Budgeted rotation: at most min(budget, Count) visits; marked members are removed.
    void UpdateRotating(uint32_t curTick, int32_t budget);
    // Every member, last to first.
    void UpdateAll(uint32_t curTick);

protected:
    // Shared lookups of the creature lists: registered and not dead (State 3) counts as living.
    static bool IsLive(const TBasicObject* o) { return o->boReg && o->BasicData.State != 3; }
    int32_t CountLive(std::string_view name, bool anyName) const;
    TBasicObject* FirstByName(std::string_view name, bool withDead) const;
    void RestartByName(std::string_view name);

    void RemoveAt(size_t i);
    // A member is about to leave the list (removal or Clear): what it holds of others goes now.
    virtual void Leaving(TBasicObject& member) { (void)member; }
    bool UpdateMember(TBasicObject* member, uint32_t curTick);

    std::vector<std::unique_ptr<TBasicObject>> members_;
    size_t position_ = 0;
    uint64_t epoch_ = 0;  // changes whenever the list is rebuilt
    std::string logName_;
};
