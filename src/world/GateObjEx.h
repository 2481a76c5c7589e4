#pragma once
// Extended gates: gates whose target is chosen as a player steps in, at random from a
// weighted table of targets or by the player's age from two. They keep the look, square,
// timing and the age, item and quest checks of a gate, without its martial-art, energy,
// age-limit, item-taking and clock rules. ".\Setting\CreateGateEx.SDB", one global list.
#include "world/GateObj.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct TGateTarget {
    int32_t TargetServerID = 0, TargetX = 0, TargetY = 0;
};

struct TCreateGateExData {
    static constexpr int32_t kTargetSlots = 12;

    FixedText<65> GateName;
    FixedText<21> ViewName;
    uint8_t Kind = 0;
    int32_t Shape = 0;
    int32_t X = 0, Y = 0, TX = 0, TY = 0, EX = 0, EY = 0;
    int32_t MapID = 0;
    TGateTarget Targets[kTargetSlots];
    uint8_t boRandom = 0;
    int32_t RandomCount = 0, RandomTotal = 0;
    uint8_t boCondition = 0;
    FixedText<21> Condition;
    int32_t ConditionAge = 0;  // the number after the first ":" of Condition
    int32_t Width = 0;
    int32_t NeedAge = 0, AgeNeedItem = 0;
    TCheckItem NeedItem[5];
    int32_t Quest = 0;
    FixedText<129> QuestNotice;
    int32_t RegenInterval = 0, ActiveInterval = 0;
    FixedText<129> EjectNotice;
};

class TGateObjectEx : public TGateCommon {
public:
    TCreateGateExData& GetCreateData() { return data_; }
    const TCreateGateExData& CreateData() const { return data_; }
    TSquare Square() const override;
    void Initial() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

private:
    void OnMove(TBasicObject& user);
    void MoveToSlot(TBasicObject& user, int32_t slot);

    TCreateGateExData data_;
};

class TGateListEx : public TGateTableList {
public:
    static constexpr const char* kFile = ".\\Setting\\CreateGateEx.SDB";
    TGateListEx() : TGateTableList("TGateListEx", kFile, Columns()) {}

    void Update(uint32_t curTick);

    TGateObjectEx* GateAt(int32_t i) const { return static_cast<TGateObjectEx*>(At(i)); }

    static const std::vector<std::string_view>& Columns();
    // The target column set a slot of the table reads.
    static int32_t TargetSetOfSlot(const TCreateGateExData& d, int32_t slot);

private:
    void LoadRows(TTableReader& table) override;
    const TGateTableList* OtherList() const override;
};

extern TGateListEx* GateListEx;
