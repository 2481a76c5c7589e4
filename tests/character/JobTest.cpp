// The player's job: the record, the names and index, the crafting slots with their stacking
// rules, the drags into and out of the crafting window and their count answers, and the
// changes of job, grade and tool. Whatever moves, every item stays in exactly one place.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svJob.h"
#include "harness/ClientMessages.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemKey;
using harness::ItemLedger;

std::string ItemTable() {
    return "Name,ViewName,Kind,WearPos,HitType,boDouble,MaxUpgrade,boNotSkill,SoundEvent,Grade,Shape\r\n"
           "GOLD,Gold,0,0,0,TRUE,0,FALSE,,1,1\r\n"
           "IRONORE,Ore,13,0,0,TRUE,0,FALSE,,5,2\r\n"
           "HERB,Herb,13,0,0,TRUE,0,FALSE,,5,3\r\n"
           "SWORD,Sword,6,9,1,FALSE,3,FALSE,,3,4\r\n"
           "STICK,Stick,6,9,1,FALSE,0,FALSE,,3,5\r\n"
           "PICK,Pick,27,9,7,FALSE,0,FALSE,,5,6\r\n"
           "SEAL,Seal,13,0,0,TRUE,0,TRUE,,1,7\r\n"
           "HAMMER,Hammer,13,0,0,FALSE,0,FALSE,9301:0,1,8\r\n"
           "BIGHAMMER,Big hammer,13,0,0,FALSE,0,FALSE,9306:0,1,9\r\n";
}

// Every grade row names the craftsman's tool: HAMMER below the top grade, BIGHAMMER at it.
std::string GradeTable() {
    std::vector<FixtureRow> rows;
    for (int g = 1; g <= 6; ++g)
        rows.push_back(
            {std::to_string(g),
             {{"Grade", std::to_string(g)}, {"MaxItemGrade", "10"}, {"Craftsman", g == 6 ? "BIGHAMMER" : "HAMMER"}}});
    return MakeTable("Index", TJobClass::GradeColumns(), rows);
}

constexpr uint32_t kConn = 7;

struct JobPlayer {
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TJobClass> jobs{JobClass, std::make_unique<TJobClass>()};
    TUser* user = nullptr;
    THaveJobClass* job = nullptr;
    THaveItemClass* inv = nullptr;
    TShowWindowClass* win = nullptr;
    std::vector<harness::ServerRecord> loginSent;

    explicit JobPlayer(harness::FullCharacter c) {
        items->LoadItemsFromBytes(ItemTable());
        jobs->LoadFromBytes(GradeTable(), MakeTable("Index", TJobClass::TalentColumns(), {}),
                            MakeTable("Index", TJobClass::UpgradeColumns(), {}));
        world.AddMap(1);
        c.Login.Name = "Doyun";
        c.Login.ServerId = 1;
        user = world.Login(kConn, harness::BuildFullRecord(c));
        if (!user) return;
        job = user->HaveJob.get();
        inv = user->HaveItem.get();
        win = user->ShowWindowClass.get();
        loginSent = world.Records(kConn);
    }

    void Send(const harness::Body& body) {
        TickClock::Advance(100);
        user->MessageProcess(body.data(), body.size());
    }
    std::vector<harness::ServerRecord> Sent() { return world.Records(kConn); }
    std::vector<std::string> Chats() {
        std::vector<std::string> out;
        for (const auto& r : Sent())
            if (const auto* m = As<harness::SmChatMessage>(r)) out.push_back(m->Text);
        return out;
    }
    // The inventory and the five crafting slots.
    ItemLedger Holdings() const {
        std::array<TItemData, THaveJobClass::kSlotCount> slots{};
        for (int32_t i = 0; i < THaveJobClass::kSlotCount; ++i) job->ViewSlot(i, slots[size_t(i)]);
        ItemLedger l;
        l.AddInventory(*inv).AddSlots(slots.data(), slots.size());
        return l;
    }
    TItemData Item(const char* name, int32_t count = 1, uint8_t color = 0, int32_t upgrade = 0, uint8_t addAttrib = 0) {
        TItemData item;
        EXPECT_TRUE(ItemClass->GetItemData(name, item)) << name;
        item.Count = count;
        item.Color = color;
        item.Upgrade = upgrade;
        item.AddAttrib = addAttrib;
        return item;
    }
    std::string SlotName(int32_t slot) const {
        TItemData item;
        job->ViewSlot(slot, item);
        return item.Name.Str();
    }
    int32_t SlotCount(int32_t slot) const {
        TItemData item;
        job->ViewSlot(slot, item);
        return item.Count;
    }
};

std::string Text(const char* utf8) { return TranslateText(Cp949FromUtf8(utf8)); }

std::vector<int> JobItemSlots(const std::vector<harness::ServerRecord>& rs) {
    std::vector<int> out;
    for (const auto& r : rs)
        if (const auto* m = As<harness::SmJobItem>(r)) out.push_back(m->Slot);
    return out;
}

harness::DragData Drag(uint8_t from, uint8_t to, uint16_t source, uint16_t target) {
    harness::DragData d;
    d.SourceWindow = from;
    d.TargetWindow = to;
    d.SourceSlot = source;
    d.TargetSlot = target;
    return d;
}

harness::FullCharacter Crafter(uint8_t kind) {
    harness::FullCharacter c;
    c.JobKind = kind;
    return c;
}

}  // namespace

// A character without a job keeps its crafting slots through load and save but is not sent
// them; with a job every slot is sent. A stored kind outside 1..4 is no job but is saved back.
// A name the item table lacks and a count above the stack limit show an empty slot and are
// saved back as they came.
TEST(JobRecord, SlotsAndKindSurviveLoadAndSave) {
    struct Case {
        uint8_t kind;
        bool sent;
    } cases[] = {{0, false}, {4, true}, {5, false}, {255, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.kind));
        harness::FullCharacter c = Crafter(k.kind);
        c.Job[0] = {"IRONORE", 3};
        c.Job[4] = {"SWORD", 1, 0, 0, 0, 2, 0};
        c.Job[2] = {"UNKNOWN", 5};
        c.Job[3] = {"IRONORE", 100'000'001};
        ScopedLogCapture log;
        JobPlayer p(c);
        ASSERT_NE(p.user, nullptr);
        EXPECT_TRUE(log.Contains("IRONORE with count 100000001 above the stack limit is kept as it came"));
        EXPECT_EQ(p.SlotName(3), "");
        EXPECT_EQ(JobItemSlots(p.loginSent), k.sent ? (std::vector<int>{0, 1, 2, 3, 4}) : std::vector<int>{});
        EXPECT_EQ(p.SlotName(0), "IRONORE");
        EXPECT_EQ(p.SlotCount(0), 3);
        EXPECT_EQ(p.SlotName(2), "");  // a name the item table does not know shows empty
        // and takes nothing: the entry stays in the record as it came.
        TItemData herb;
        ASSERT_TRUE(ItemClass->GetItemData("HERB", herb));
        herb.Count = 1;
        EXPECT_FALSE(p.job->PutToSlot(2, herb));
        p.user->SaveToRecord();
        TDBRecordAccess r(p.user->Connector->Record());
        EXPECT_EQ(r.JobKind(), k.kind);
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 0).Name, "IRONORE");
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 0).Count, 3);
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 4).Upgrade, 2);
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 2).Name, "UNKNOWN");
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 2).Count, 5);
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 3).Name, "IRONORE");
        EXPECT_EQ(r.Item(TRecordItemArr::Job, 3).Count, 100'000'001);
    }
}

// Names and index by kind and grade; a kind outside 1..4 has none of them, and the job
// information says so with index 0.
TEST(JobNames, IndexNamesAndTheJobInformation) {
    struct Case {
        uint8_t storedKind;
        int32_t chosenKind;
        bool virtue;
        int index;
        std::string job, grade, tool;
    } cases[] = {
        {0, 4, true, 23, "DRAFTSMAN", "VIRTUEMAN", "BIGHAMMER"},
        {0, 1, false, 0, "ALCHEMIST", "NAMELESSWORKER", ""},
        {0, 4, false, 18, "DRAFTSMAN", "NAMELESSWORKER", "HAMMER"},
        {5, 0, false, 0, "", "", ""},
        {255, 0, false, 0, "", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        JobPlayer p(Crafter(k.storedKind));
        ASSERT_NE(p.user, nullptr);
        p.job->SetJobKind(k.chosenKind);
        if (k.virtue) p.job->SetVirtueMan();
        EXPECT_EQ(p.job->GetJobIndex(), k.index);
        EXPECT_EQ(p.job->GetJobName(), k.job);
        EXPECT_EQ(p.job->GetJobGradeName(), k.grade);
        EXPECT_EQ(p.job->GetJobToolName(), k.tool);
        p.Sent();
        p.Send(harness::WriteJobInfo());
        const auto sent = p.Sent();
        const harness::SmJobInfo* info = nullptr;
        for (const auto& r : sent)
            if (const auto* m = As<harness::SmJobInfo>(r)) info = m;
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->Failed);
        EXPECT_EQ(info->Index, k.index);
        EXPECT_EQ(info->Job, k.job);
        EXPECT_EQ(info->Grade, k.grade);
        EXPECT_EQ(info->Tool, k.tool);
    }
}

TEST(JobNames, JobInformationWithoutAJobOrBehindTheLock) {
    JobPlayer p(Crafter(0));
    ASSERT_NE(p.user, nullptr);
    p.Send(harness::WriteJobInfo());
    EXPECT_EQ(p.Chats(), std::vector<std::string>{Text("직업을 먼저 선택해야 합니다")});
    p.job->SetJobKind(2);
    p.user->LockPassword = "1234";
    p.Send(harness::WriteJobInfo());
    EXPECT_EQ(p.Chats(), std::vector<std::string>{Text("비밀번호가 설정되어 있습니다")});
}

// Choosing a job starts the talent from the beginning, also for the same kind; the virtue
// title needs a job; the game master's changes; the click line shows the job.
TEST(JobChanges, KindTalentGradeAndToolSound) {
    harness::FullCharacter c = Crafter(4);
    c.Exp[REC_TALENTEXP] = 5'000'000;
    JobPlayer p(c);
    ASSERT_NE(p.user, nullptr);
    const int32_t loadedTalent = p.user->Attrib->GetTalentLevel();
    EXPECT_GT(loadedTalent, 100);
    EXPECT_EQ(p.job->GetJobGrade(), TJobClass::GetGradeBySkill(loadedTalent));
    EXPECT_EQ(p.job->GetToolSound(), 9301);

    for (int32_t bad : {0, 5, -1, 300}) p.job->SetJobKind(bad);
    EXPECT_EQ(p.job->GetJobKind(), 4);
    EXPECT_EQ(p.user->Attrib->GetTalentLevel(), loadedTalent);

    p.job->SetJobKind(4);
    EXPECT_EQ(p.user->Attrib->GetTalentLevel(), 100);
    EXPECT_EQ(p.job->GetJobGrade(), 1);

    p.Sent();
    p.job->SetVirtueMan();
    EXPECT_EQ(p.user->Attrib->GetTalentLevel(), 9999);
    EXPECT_EQ(p.job->GetJobGrade(), 6);
    EXPECT_EQ(p.job->GetToolSound(), 9301);  // the title does not change the sound
    bool congratulated = false;
    for (const auto& r : p.Sent())
        if (const auto* m = As<harness::SmKindText>(r); m && m->Code == harness::sm::Congratulation)
            congratulated = m->Text == TranslateFormat(K("%s님 축하합니다"), {std::string("Doyun")}) + "," +
                                           Text("대인이 되었습니다");
    EXPECT_TRUE(congratulated);

    p.job->SetTalent(0);
    EXPECT_EQ(p.job->GetJobGrade(), 1);
    TSubData click;
    p.user->FieldProc(p.user->BasicData.Id, FM_CLICK, p.user->BasicData, click);
    EXPECT_TRUE(click.Text.ends_with(Text("직종: ") + "DRAFTSMAN  " + Text("직급: ") + "NAMELESSWORKER\r"));

    p.job->ResetJob();
    EXPECT_EQ(p.job->GetJobKind(), 0);
    EXPECT_EQ(p.job->GetJobGrade(), 0);
    p.job->SetTalent(5'000'000);
    EXPECT_EQ(p.user->Attrib->GetTalentLevel(), 100);  // nothing without a job
    p.job->SetVirtueMan();
    EXPECT_EQ(p.job->GetJobGrade(), 0);
    TSubData noJob;
    p.user->FieldProc(p.user->BasicData.Id, FM_CLICK, p.user->BasicData, noJob);
    EXPECT_EQ(noJob.Text.find(Text("직종: ")), std::string::npos);
}

// The worn weapon names the gathering tool whenever the worn totals are made; each strike
// at a gathering spot plays the job's tool sound to those around.
TEST(JobChanges, OnlyAWornGatheringToolNamesTheTool) {
    harness::FullCharacter c = Crafter(4);
    c.Wear[7] = {"PICK", 1, 0, 100, 100};
    c.Login.X = 100;
    c.Login.Y = 100;
    JobPlayer p(c);
    ASSERT_NE(p.user, nullptr);
    EXPECT_EQ(p.job->GetToolName(), "PICK");
    TestObject* spot = p.world.AddObject(p.user->Manager, 10005, 101, 100, RACE_DYNAMICOBJECT);
    spot->BasicData.ClassKind = CLASS_MINE;
    std::vector<std::string> heard;
    spot->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SOUND) heard.push_back(sub.Text);
    };
    p.user->SetTargetId(spot->BasicData.Id);
    TickClock::Advance(500);
    p.user->Update(CurTick());
    EXPECT_EQ(heard, std::vector<std::string>{"9301.wav"});
    p.job->SetJobTool(p.Item("SWORD"));
    EXPECT_EQ(p.job->GetToolName(), "");
    p.job->SetJobTool(p.Item("PICK"));
    p.job->SetJobTool(TItemData{});
    EXPECT_EQ(p.job->GetToolName(), "");
}

// The material search leaves the added attribute out, the stacking does not; the product
// slot takes only what can be upgraded; no stack passes 100,000,000.
TEST(CraftSlots, StackingRulesAndTheirQuirks) {
    JobPlayer p(Crafter(4));
    ASSERT_NE(p.user, nullptr);
    THaveJobClass& job = *p.job;

    // Materials full, slot 2 holds HERB with added attribute 0: a HERB with attribute 1 finds
    // slot 2, does not stack there, and lands in the product slot.
    ASSERT_TRUE(job.AddMaterial(p.Item("IRONORE", 3)));
    ASSERT_TRUE(job.AddMaterial(p.Item("SWORD")));
    ASSERT_TRUE(job.AddMaterial(p.Item("HERB", 2)));
    ASSERT_TRUE(job.AddMaterial(p.Item("STICK")));
    EXPECT_EQ(job.FindMaterialSlot(p.Item("HERB", 1, 0, 0, 1)), 2);
    EXPECT_TRUE(job.AddMaterial(p.Item("HERB", 1, 0, 0, 1)));
    EXPECT_EQ(p.SlotCount(2), 2);
    EXPECT_EQ(p.SlotName(4), "HERB");
    // A stack like the product's joins the product when no material slot holds it.
    EXPECT_EQ(job.FindMaterialSlot(p.Item("HERB", 4, 0, 0, 1)), 2);
    EXPECT_TRUE(job.AddMaterial(p.Item("HERB", 4, 0, 0, 1)));
    EXPECT_EQ(p.SlotCount(4), 5);
    // Full: a new material, a non-stackable one, another colour.
    EXPECT_FALSE(job.AddMaterial(p.Item("GOLD", 1)));
    EXPECT_FALSE(job.AddMaterial(p.Item("SWORD")));
    EXPECT_FALSE(job.PutToSlot(1, p.Item("GOLD", 1)));
    EXPECT_FALSE(job.PutToSlot(1, p.Item("IRONORE", 1, 2)));
    // A matching stack anywhere takes the piece, whatever slot was named.
    EXPECT_TRUE(job.PutToSlot(1, p.Item("IRONORE", 2)));
    EXPECT_EQ(p.SlotCount(0), 5);
    EXPECT_EQ(p.SlotName(1), "SWORD");

    job.ClearSlots();
    EXPECT_FALSE(job.PutToSlot(4, p.Item("STICK")));  // MaxUpgrade 0
    EXPECT_TRUE(job.PutToSlot(4, p.Item("SWORD")));
    EXPECT_FALSE(job.PutToSlot(4, p.Item("SWORD")));  // taken, not stackable
    EXPECT_FALSE(job.PutToSlot(5, p.Item("IRONORE")));
    EXPECT_FALSE(job.PutToSlot(0, TItemData{}));

    // The stack limit, for both ways in.
    ASSERT_TRUE(job.PutToSlot(0, p.Item("IRONORE", 99'999'999)));
    EXPECT_FALSE(job.AddMaterial(p.Item("IRONORE", 2)));
    EXPECT_FALSE(job.PutToSlot(0, p.Item("IRONORE", 2)));
    EXPECT_EQ(job.FindMaterialSlot(p.Item("IRONORE", 100'000'001)), -1);
    EXPECT_EQ(p.SlotCount(0), 99'999'999);
    EXPECT_TRUE(job.AddMaterial(p.Item("IRONORE", 1)));
    EXPECT_EQ(p.SlotCount(0), 100'000'000);

    EXPECT_EQ(job.FindSlotByName("SWORD"), 4);
    EXPECT_EQ(job.FindSlotByName(""), -1);
    EXPECT_TRUE(job.TakeFromSlot(0, 100'000'000));
    EXPECT_EQ(p.SlotName(0), "");
    EXPECT_FALSE(job.TakeFromSlot(5, 1));
    EXPECT_FALSE(job.DeleteSlot(-1));
}

// Crafting slot to inventory: the whole stack into the named slot or anywhere; a full
// inventory keeps it where it was.
TEST(CraftSlots, MoveToItemWindow) {
    harness::FullCharacter c = Crafter(4);
    c.Job[0] = {"IRONORE", 3};
    c.Job[4] = {"SWORD", 1};
    c.Have[0] = {"IRONORE", 2};
    JobPlayer p(c);
    ASSERT_NE(p.user, nullptr);
    const ItemLedger before = p.Holdings();
    harness::DragData drag = Drag(WINDOW_JOB, WINDOW_ITEMS, 0, 7);
    p.Send(harness::WriteDragDrop(drag));
    EXPECT_EQ(p.SlotName(0), "");
    TItemData held;
    ASSERT_TRUE(p.inv->ViewItem(0, held));
    EXPECT_EQ(held.Count, 5);  // onto the matching stack
    EXPECT_EQ(p.Holdings(), before);

    for (int i = 1; i < THaveItemClass::kSlotCount; ++i) ASSERT_TRUE(p.inv->AddItemAt(i, p.Item("STICK")));
    const ItemLedger full = p.Holdings();
    p.Sent();
    drag.SourceSlot = 4;
    p.Send(harness::WriteDragDrop(drag));
    EXPECT_EQ(p.Chats(), std::vector<std::string>{Text("가진 물건이 너무 많습니다")});
    EXPECT_EQ(p.SlotName(4), "SWORD");
    EXPECT_EQ(p.Holdings(), full);

    for (uint16_t source : {uint16_t(5), uint16_t(1)}) {
        drag.SourceSlot = source;
        p.Send(harness::WriteDragDrop(drag));
    }
    EXPECT_EQ(p.Holdings(), full);
    EXPECT_TRUE(p.Chats().empty());
}

// Inventory to crafting by drag: one piece moves at once, a stack asks its count and its
// answer moves it; back by drag, and out with a name removed from everything.
TEST(CraftAnswers, DragsIntoTheCraftingWindow) {
    harness::FullCharacter c = Crafter(4);
    c.Have[0] = {"IRONORE", 3};
    c.Have[1] = {"SWORD", 1};
    c.Have[2] = {"STICK", 1};
    c.Have[3] = {"SEAL", 2};
    JobPlayer p(c);
    ASSERT_NE(p.user, nullptr);
    const ItemLedger before = p.Holdings();
    harness::DragData drag = Drag(WINDOW_ITEMS, WINDOW_JOB, 1, 4);  // one sword into the product slot, at once
    p.Send(harness::WriteDragDrop(drag));
    EXPECT_EQ(p.SlotName(4), "SWORD");
    EXPECT_EQ(p.win->GetWindowKind(), WK_NONE);

    drag.SourceSlot = 2;  // a stick can never be upgraded
    p.Send(harness::WriteDragDrop(drag));
    drag.SourceSlot = 3;
    drag.TargetSlot = 0;
    p.Send(harness::WriteDragDrop(drag));
    EXPECT_EQ(p.Chats(),
              (std::vector<std::string>{Text("넣을 수 없는 아이템입니다"), Text("넣을 수 없는 아이템입니다")}));

    drag.SourceSlot = 0;  // the stack of ore asks
    p.Send(harness::WriteDragDrop(drag));
    const auto asked = p.Sent();
    const harness::SmCountWindow* count = nullptr;
    for (const auto& r : asked)
        if (const auto* m = As<harness::SmCountWindow>(r)) count = m;
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->RequestKind, CR_JOBIN);
    EXPECT_EQ(count->MaxCount, 3u);
    EXPECT_EQ(p.win->GetWindowKind(), WK_COUNT);
    EXPECT_EQ(p.Holdings(), before);

    p.Send(harness::WriteSelectCount({1, 0, 0, CR_JOBIN, 2}));
    EXPECT_EQ(p.SlotCount(0), 2);
    EXPECT_EQ(p.win->GetWindowKind(), WK_NONE);
    EXPECT_EQ(p.Holdings(), before);
    TItemData left;
    ASSERT_TRUE(p.inv->ViewItem(0, left));
    EXPECT_EQ(left.Count, 1);

    // The sword goes back out, and a name removed from everything leaves the crafting slot.
    p.Send(harness::WriteDragDrop(Drag(WINDOW_JOB, WINDOW_ITEMS, 4, 20)));
    TItemData back;
    ASSERT_TRUE(p.inv->ViewItem(20, back));
    EXPECT_EQ(back.Name.Str(), "SWORD");
    EXPECT_EQ(p.Holdings(), before);
    p.user->DeleteItemEverywhere("IRONORE");
    p.user->DeleteItemEverywhere("IRONORE");
    EXPECT_EQ(p.SlotName(0), "");
    EXPECT_EQ(p.Holdings() - before, ItemLedger({{ItemKey{"IRONORE", 0, 0, 0}, -3}}));
}

// Hostile count answers at an open crafting count window: an item the product slot refuses,
// a parameter past the slots, a count above the stack, the taking out of a slot the drag did
// not name or at another count window. Nothing is lost or made.
TEST(CraftAnswers, HostileAnswersLoseAndCreateNothing) {
    harness::FullCharacter c = Crafter(4);
    c.Have[0] = {"IRONORE", 3};
    c.Have[1] = {"STICK", 1};
    c.Have[2] = {"HERB", 4};
    c.Job[1] = {"HERB", 5};
    c.Job[3] = {"SWORD", 1};
    JobPlayer p(c);
    ASSERT_NE(p.user, nullptr);
    p.user->BasicData.X = 500;
    p.user->BasicData.Y = 500;
    const ItemLedger before = p.Holdings();
    struct Case {
        const char* what;
        uint32_t askKind;
        uint16_t askSlot, askParameter;
        harness::SelectCountData answer;
        bool stillAsked;
    } cases[] = {
        {"stick into the product slot", CR_JOBIN, 1, 4, {1, 1, 4, CR_JOBIN, 1}, true},
        {"parameter 30", CR_JOBIN, 0, 30, {1, 0, 30, CR_JOBIN, 2}, true},
        {"count above the stack", CR_JOBIN, 0, 0, {1, 0, 0, CR_JOBIN, 4}, false},
        {"another parameter than asked", CR_JOBIN, 0, 0, {1, 0, 4, CR_JOBIN, 1}, true},
        {"out of a slot the drag did not name", CR_JOBIN, 0, 0, {1, 1, 0, CR_JOBOUT, 5}, true},
        {"out at a drop's count window", CR_DROP, 2, 0, {1, 2, 0, CR_JOBOUT, 5}, true},
        {"out, count above the slot", CR_JOBIN, 2, 3, {1, 3, 7, CR_JOBOUT, 2}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        p.win->CloseWindow();
        ASSERT_TRUE(p.win->RequestCount(k.askKind, k.askSlot, k.askParameter, 10, "x"));
        p.Sent();
        p.Send(harness::WriteSelectCount(k.answer));
        EXPECT_EQ(p.Holdings(), before);
        EXPECT_EQ(p.win->CountRequest().Open, k.stillAsked);
    }
    // The answer 21 the drag's own slot names does take the stack out, placed before taken.
    p.win->CloseWindow();
    ASSERT_TRUE(p.win->RequestCount(CR_JOBIN, 2, 1, 10, "x"));
    p.Send(harness::WriteSelectCount({1, 1, 2, CR_JOBOUT, 3}));
    EXPECT_EQ(p.SlotCount(1), 2);
    TItemData herb;
    ASSERT_TRUE(p.inv->ViewItem(2, herb));
    EXPECT_EQ(herb.Count, 7);
    EXPECT_EQ(p.Holdings(), before);
    EXPECT_EQ(p.win->GetWindowKind(), WK_NONE);
}

// The crafting slots' own refusal, which the drag's tests do not foresee, comes before the
// inventory gives anything up: a full crafting window and a stack at the limit.
TEST(CraftAnswers, ACraftingRefusalKeepsTheInventory) {
    harness::FullCharacter c = Crafter(4);
    c.Have[0] = {"IRONORE", 3};
    c.Have[1] = {"HERB", 3};
    c.Job[0] = {"IRONORE", 99'999'999};
    c.Job[1] = {"HERB", 1, 0, 0, 0, 0, 1};
    c.Job[2] = {"SWORD", 1};
    c.Job[3] = {"STICK", 1};
    c.Job[4] = {"SWORD", 1};
    JobPlayer p(c);
    ASSERT_NE(p.user, nullptr);
    const ItemLedger before = p.Holdings();
    for (uint16_t slot : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(slot);
        p.win->CloseWindow();
        ASSERT_TRUE(p.win->RequestCount(CR_JOBIN, slot, 2, 10, "x"));
        p.Sent();
        p.Send(harness::WriteSelectCount({1, slot, 2, CR_JOBIN, 2}));
        EXPECT_EQ(p.Holdings(), before);
        // Not taken and given back: the inventory slot was never touched.
        for (const auto& r : p.Sent()) EXPECT_EQ(As<harness::SmHaveItem>(r), nullptr);
    }
}
