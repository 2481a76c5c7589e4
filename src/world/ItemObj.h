#pragma once
// Items lying on a map: ground items (anyone may pick them up once the dropper's guard is
// over; they vanish after three minutes) and static items (placed as fixed objects; struck
// away or expired after ten minutes).
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <string_view>

class TManager;

class TItemObject : public TBasicObject {
public:
    static constexpr uint32_t kOwnerGuardTicks = 500;
    static constexpr uint32_t kLifeTicks = 18000;

    void Initial(const TItemData& item, int32_t dropperId, int32_t ownerId, uint16_t x, uint16_t y);
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    const TItemData& Item() const { return item_; }
    int32_t OwnerId() const { return ownerId_; }

private:
    int32_t AddToItem(TBasicData& senderInfo, TSubData& subData);

    TItemData item_;
    int32_t dropperId_ = 0;
    int32_t ownerId_ = 0;
};

class TStaticItem : public TBasicObject {
public:
    static constexpr int32_t kLifeTicks = 60000;
    static constexpr int32_t kHitCost = 500;

    void Initial(const TItemData& item, int32_t dropperId, uint16_t x, uint16_t y);
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    int32_t Life() const { return life_; }

private:
    int32_t life_ = kLifeTicks;
    TItemData item_;
    int32_t dropperId_ = 0;
};

class TItemList : public TObjectList {
public:
    // The list never holds more than 3001 items.
    static constexpr int32_t kFullAbove = 3000;

    explicit TItemList(TManager* manager) : TObjectList("TItemList"), manager_(manager) {}
    // False when nothing was created (the list is full), so that the dropper keeps the item.
    bool AddItemObject(const TSubData& subData, int32_t dropperId, int32_t ownerId, uint16_t x, uint16_t y);
    void RegenItem(std::string_view name, int32_t x, int32_t y, int32_t range, int32_t max);
    void Update(uint32_t curTick) { UpdateRotating(curTick, ProcessListBudget()); }

private:
    TManager* manager_;
};

class TStaticItemList : public TObjectList {
public:
    static constexpr int32_t kFullAbove = 3000;

    explicit TStaticItemList(TManager* manager) : TObjectList("TStaticItemList"), manager_(manager) {}
    int32_t AddStaticItem(const TItemData& item, int32_t dropperId, uint16_t x, uint16_t y);
    void Update(uint32_t curTick) { UpdateAll(curTick); }

private:
    TManager* manager_;
};

// Stamps an item with who dropped it, where and why.
void SetItemDropInfo(TItemData& item, int32_t serverId, const TBasicData& dropper, std::string_view text);
