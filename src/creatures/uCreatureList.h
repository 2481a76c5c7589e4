#pragma once
// What a map's monster and NPC lists share: their creatures found by id, and the budgeted pass
// that updates them with the millisecond clock and removes those marked for deletion.
#include "world/ObjectList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TManager;
class TMemberTimer;

class TCreatureList : public TObjectList {
public:
    // `slowTag` starts the slowest-update line ("MDMT"), `slowest` is the lists' maximum.
    TCreatureList(std::string logName, std::string slowTag, uint32_t& slowest, TManager* manager)
        : TObjectList(std::move(logName)), slowTag_(std::move(slowTag)), slowest_(slowest), manager_(manager) {}
    ~TCreatureList() override;

    void Clear();
    TManager* Manager() const { return manager_; }

protected:
    // Takes a member set up by its caller; FindById finds it from now on.
    TBasicObject* AppendIndexed(std::unique_ptr<TBasicObject> member);
    TBasicObject* FindById(int32_t id) const;
    // With more members than the budget, budget-many turns from the cursor (a removal takes its
    // turn; the cursor then stays, or with advanceAfterRemoval moves on as after any turn);
    // otherwise every member, last to first.
    void UpdateBudgeted(uint32_t curTick, bool advanceAfterRemoval);
    // The name the log lines give a member.
    virtual std::string MemberName(const TBasicObject& member) const;

private:
    void Remove(size_t i);
    // One turn: false when the member was removed or its update failed.
    bool Visit(size_t i, uint32_t curTick, TMemberTimer& timer);
    static constexpr size_t kPrefetchAhead = 4;
    void PrefetchMember(size_t i) const;

    std::string slowTag_;
    uint32_t& slowest_;
    TManager* manager_;
    std::unordered_map<int32_t, TBasicObject*> byId_;
};
