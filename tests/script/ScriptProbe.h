/*
 * Gives script tests an object whose answers reveal which slot was asked and which object was
 * asked for it. Each override first passes its slot name and arguments to Record, which appends a
 * line to the test's log. Getters then build a result from the slot number and the object's
 * identity, while commands stop after the logging. Several probes may share one log, so the order
 * of its lines is the order of calls across objects. The log has to be attached before the calls a
 * test wants to see.
 */
#pragma once
// A map object that overrides every script slot whose base answer is a constant: each call
// is written to a shared log as "<name>:<slot>(<arguments>)", numbers answer slot x 1000 +
// the last digit of the id, texts "<name>.<slot>". The slots with a real base behaviour
// (name, id, position, map, cells, race, state, view search, counts, map time and entry)
// keep it.
#include "common/world/WorldFixture.h"

#include <string>
#include <vector>

namespace scripttest {

// The constructors are inherited, so a probe is created just like a TestObject and gets its log
// afterwards. The slot numbers given to Number and Answer are all different, so an answer that
// came through the wrong slot can't match the expected one. A new getter needs a number that isn't
// used yet.
class RecordingProbe : public TestObject {
public:
    using TestObject::TestObject;
    // Not owned: the vector belongs to the test and has to outlive the last call on the probe.
    // While the pointer is null the slots still answer, but nothing is logged.
    std::vector<std::string>* Calls = nullptr;

    // One slot to a line, a table the formatter leaves alone.
    // clang-format off
    int32_t GetAge() const override { Record("GetAge", ""); return int32_t(Number(1)); }
    int32_t GetSex() const override { Record("GetSex", ""); return int32_t(Number(2)); }
    int32_t GetMaxLife() const override { Record("GetMaxLife", ""); return int32_t(Number(10)); }
    int32_t GetMaxInPower() const override { Record("GetMaxInPower", ""); return int32_t(Number(11)); }
    int32_t GetMaxOutPower() const override { Record("GetMaxOutPower", ""); return int32_t(Number(12)); }
    int32_t GetMaxMagic() const override { Record("GetMaxMagic", ""); return int32_t(Number(13)); }
    int32_t GetLife() const override { Record("GetLife", ""); return int32_t(Number(14)); }
    int32_t GetHeadLife() const override { Record("GetHeadLife", ""); return int32_t(Number(15)); }
    int32_t GetArmLife() const override { Record("GetArmLife", ""); return int32_t(Number(16)); }
    int32_t GetLegLife() const override { Record("GetLegLife", ""); return int32_t(Number(17)); }
    int32_t GetPower() const override { Record("GetPower", ""); return int32_t(Number(18)); }
    int32_t GetInPower() const override { Record("GetInPower", ""); return int32_t(Number(19)); }
    int32_t GetOutPower() const override { Record("GetOutPower", ""); return int32_t(Number(20)); }
    int32_t GetMagic() const override { Record("GetMagic", ""); return int32_t(Number(21)); }
    int32_t GetVirtue() const override { Record("GetVirtue", ""); return int32_t(Number(22)); }
    int32_t GetTalent() const override { Record("GetTalent", ""); return int32_t(Number(23)); }
    int32_t GetMoveSpeed() const override { Record("GetMoveSpeed", ""); return int32_t(Number(24)); }
    // Text slots go through Answer instead of Number, so an object named SELF gives "SELF.25"
    // here, with no digit of the id in it.
    std::string GetUseAttackMagic() const override { Record("GetUseAttackMagic", ""); return Answer(25); }
    int32_t GetUseAttackSkillLevel() const override { Record("GetUseAttackSkillLevel", ""); return int32_t(Number(26)); }
    // The argument goes only into the log and never changes the answer. Tests therefore check the
    // passing of arguments through the log and the choice of object through the result.
    int32_t GetUseMagicSkillLevel(int32_t p0) const override { Record("GetUseMagicSkillLevel", std::to_string(p0)); return int32_t(Number(27)); }
    // The view is copied into a string for the log, so the entry stays valid after the caller's
    // text is gone.
    int32_t GetMagicSkillLevel(std::string_view p0) const override { Record("GetMagicSkillLevel", std::string(p0)); return int32_t(Number(28)); }
    std::string GetUseProtectMagic() const override { Record("GetUseProtectMagic", ""); return Answer(29); }
    int32_t GetCompleteQuest() const override { Record("GetCompleteQuest", ""); return int32_t(Number(31)); }
    int32_t GetCurrentQuest() const override { Record("GetCurrentQuest", ""); return int32_t(Number(32)); }
    std::string GetQuestStr() const override { Record("GetQuestStr", ""); return Answer(33); }
    int32_t GetFirstQuest() const override { Record("GetFirstQuest", ""); return int32_t(Number(34)); }
    std::string GetItemExistence(std::string_view p0) const override { Record("GetItemExistence", std::string(p0)); return Answer(35); }
    std::string CheckEnoughSpace(int32_t p0) const override { Record("CheckEnoughSpace", std::to_string(p0)); return Answer(36); }
    // The slot returns one byte, so the number is cut to its low 8 bits: for id 5002, 39002 - 152
    // * 256 = 90. A test has to apply the same cast to the value it expects.
    uint8_t GetJobKind() const override { Record("GetJobKind", ""); return uint8_t(Number(39)); }
    // Cut to a byte as well: 40002 - 156 * 256 = 66, which still differs from the 90 of
    // GetJobKind, so the two byte slots can be told apart.
    uint8_t GetJobGrade() const override { Record("GetJobGrade", ""); return uint8_t(Number(40)); }
    int32_t GetTalentLevel() const override { Record("GetTalentLevel", ""); return int32_t(Number(41)); }
    int32_t GetItemCurDurability(int32_t p0) const override { Record("GetItemCurDurability", std::to_string(p0)); return int32_t(Number(42)); }
    int32_t GetItemMaxDurability(int32_t p0) const override { Record("GetItemMaxDurability", std::to_string(p0)); return int32_t(Number(43)); }
    std::string GetWearItemName(int32_t p0) const override { Record("GetWearItemName", std::to_string(p0)); return Answer(44); }
    // Arguments are joined by a bare comma without a blank, so 1 and 2 are logged as
    // "GetMagicCountBySkill(1,2)". Expected lines have to use the same spacing.
    std::string GetMagicCountBySkill(int32_t p0, int32_t p1) const override { Record("GetMagicCountBySkill", std::to_string(p0) + "," + std::to_string(p1)); return Answer(45); }
    int32_t GetRepairItem(int32_t p0, int32_t p1) const override { Record("GetRepairItem", std::to_string(p0) + "," + std::to_string(p1)); return int32_t(Number(46)); }
    std::string GetItemCountByName(std::string_view p0) const override { Record("GetItemCountByName", std::string(p0)); return Answer(47); }
    int32_t CheckPowerWearItem() const override { Record("CheckPowerWearItem", ""); return int32_t(Number(48)); }
    std::string CheckCurUseMagic(int32_t p0) const override { Record("CheckCurUseMagic", std::to_string(p0)); return Answer(49); }
    std::string GetCurPowerLevel() const override { Record("GetCurPowerLevel", ""); return Answer(50); }
    int32_t GetCurDuraWaterCase() const override { Record("GetCurDuraWaterCase", ""); return int32_t(Number(51)); }
    // A command has no answer, so its log line is the only trace it leaves. The base version isn't
    // called, which means that no command recorded here is carried out.
    void CommandSay(std::string_view p0) override { Record("CommandSay", std::string(p0)); }
    void CommandGotoXY(int32_t p0, int32_t p1) override { Record("CommandGotoXY", std::to_string(p0) + "," + std::to_string(p1)); }
    void CommandAttack(int32_t p0) override { Record("CommandAttack", std::to_string(p0)); }
    // std::to_string promotes the byte to an int, so state 2 is logged as the digit 2 and not as
    // the character with that code.
    void CommandChangeState(uint8_t p0) override { Record("CommandChangeState", std::to_string(p0)); }
    void CommandSelfKill() override { Record("CommandSelfKill", ""); }
    // The object is logged by name through Who, which also covers a null pointer. The text p1 goes
    // in unquoted, so a comma inside it looks just like the comma between two arguments.
    void ShowWindow(TBasicObject* p0, std::string_view p1, int32_t p2) override { Record("ShowWindow", Who(p0) + "," + std::string(p1) + "," + std::to_string(p2)); }
    void ShowWindow2(TBasicObject* p0, std::string_view p1, int32_t p2) override { Record("ShowWindow2", Who(p0) + "," + std::string(p1) + "," + std::to_string(p2)); }
    void TradeWindow(std::string_view p0, uint8_t p1) override { Record("TradeWindow", std::string(p0) + "," + std::to_string(p1)); }
    void LogItemWindow(TBasicObject* p0) override { Record("LogItemWindow", Who(p0)); }
    void SetAutoMode() override { Record("SetAutoMode", ""); }
    void PutMagicItem(std::string_view p0, std::string_view p1, int32_t p2) override { Record("PutMagicItem", std::string(p0) + "," + std::string(p1) + "," + std::to_string(p2)); }
    void GetItem(std::string_view p0) override { Record("GetItem", std::string(p0)); }
    void GetAllItem(std::string_view p0) override { Record("GetAllItem", std::string(p0)); }
    void DeleteQuestItem() override { Record("DeleteQuestItem", ""); }
    void ChangeCompleteQuest(int32_t p0) override { Record("ChangeCompleteQuest", std::to_string(p0)); }
    void ChangeCurrentQuest(int32_t p0) override { Record("ChangeCurrentQuest", std::to_string(p0)); }
    void ChangeQuestStr(std::string_view p0) override { Record("ChangeQuestStr", std::string(p0)); }
    void ChangeFirstQuest(int32_t p0) override { Record("ChangeFirstQuest", std::to_string(p0)); }
    void SelfChangeDynObjState(uint8_t p0) override { Record("SelfChangeDynObjState", std::to_string(p0)); }
    void ChangeDynObjState(std::string_view p0, uint8_t p1) override { Record("ChangeDynObjState", std::string(p0) + "," + std::to_string(p1)); }
    void SendZoneEffectMsg(std::string_view p0) override { Record("SendZoneEffectMsg", std::string(p0)); }
    void SendChatMessage(std::string_view p0, int32_t p1) override { Record("SendChatMessage", std::string(p0) + "," + std::to_string(p1)); }
    // The values are logged in parameter order, so a caller that swaps two of the numbers gives a
    // different line whenever their values differ.
    void MoveSpace(std::string_view p0, std::string_view p1, int32_t p2, int32_t p3, int32_t p4) override { Record("MoveSpace", std::string(p0) + "," + std::string(p1) + "," + std::to_string(p2) + "," + std::to_string(p3) + "," + std::to_string(p4)); }
    void SetAllowHit(std::string_view p0) override { Record("SetAllowHit", std::string(p0)); }
    void SetAllowDelete(std::string_view p0, std::string_view p1) override { Record("SetAllowDelete", std::string(p0) + "," + std::string(p1)); }
    void ShowEffect(uint16_t p0, uint8_t p1) override { Record("ShowEffect", std::to_string(p0) + "," + std::to_string(p1)); }
    void CommandIce(int32_t p0) override { Record("CommandIce", std::to_string(p0)); }
    void CommandIceByName(std::string_view p0, std::string_view p1, int32_t p2) override { Record("CommandIceByName", std::string(p0) + "," + std::string(p1) + "," + std::to_string(p2)); }
    void SetAllowHitByName(std::string_view p0, std::string_view p1, std::string_view p2) override { Record("SetAllowHitByName", std::string(p0) + "," + std::string(p1) + "," + std::string(p2)); }
    void SayByName(std::string_view p0, std::string_view p1, std::string_view p2, int32_t p3) override { Record("SayByName", std::string(p0) + "," + std::string(p1) + "," + std::string(p2) + "," + std::to_string(p3)); }
    // The list is folded with '|' because ',' already separates the arguments: the names a and b,
    // the texts x and y and the number 3 give "MoveSpaceByName(a|b,x,y,3)". With an empty list the
    // arguments start with the comma.
    void MoveSpaceByName(const std::vector<std::string>& p0, std::string_view p1, std::string_view p2, int32_t p3) override { Record("MoveSpaceByName", Join(p0) + "," + std::string(p1) + "," + std::string(p2) + "," + std::to_string(p3)); }
    void SetJobKind(int32_t p0) override { Record("SetJobKind", std::to_string(p0)); }
    void SetVirtueMan() override { Record("SetVirtueMan", ""); }
    void SmeltItem(std::string_view p0) override { Record("SmeltItem", std::string(p0)); }
    void SmeltItem2(std::string_view p0) override { Record("SmeltItem2", std::string(p0)); }
    void QuestComplete(std::string_view p0, std::string_view p1) override { Record("QuestComplete", std::string(p0) + "," + std::string(p1)); }
    void SendItemMoveInfo(std::string_view p0) override { Record("SendItemMoveInfo", std::string(p0)); }
    void ChangeCurDuraByName(std::string_view p0, int32_t p1) override { Record("ChangeCurDuraByName", std::string(p0) + "," + std::to_string(p1)); }
    void BoMapEnter(int32_t p0, std::string_view p1) override { Record("BoMapEnter", std::to_string(p0) + "," + std::string(p1)); }
    void DecreasePrisonTime(int32_t p0) override { Record("DecreasePrisonTime", std::to_string(p0)); }
    // clang-format on

private:
    // Const so that the const getters can call it: the vector behind the pointer changes, the
    // probe itself doesn't. GetName must not get a recording override, because Record calls it to
    // start the line and the two would then call each other without end.
    void Record(const char* slot, const std::string& args) const {
        if (Calls) Calls->push_back(GetName() + ":" + slot + "(" + args + ")");
    }
    // Slot 14 on id 5001 gives 14 * 1000 + 1 = 14001. Only the last digit of the id survives, so
    // probes with ids such as 5001 and 5011 give equal numbers and can't be told apart by them.
    int32_t Number(int32_t slot) const { return slot * 1000 + BasicData.Id % 10; }
    // Uses the whole name, so two objects give different texts even when their ids end in the same
    // digit, as long as their names differ.
    std::string Answer(int32_t slot) const { return GetName() + "." + std::to_string(slot); }
    // A null pointer becomes the text "null" instead of being dereferenced, so a test can expect a
    // missing object in the log.
    static std::string Who(const TBasicObject* o) { return o ? o->GetName() : "null"; }
    // Puts '|' before each element except the first: a, b and c become "a|b|c", a single element
    // stays bare and an empty list gives an empty string.
    static std::string Join(const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
        return s;
    }
};

}  // namespace scripttest
