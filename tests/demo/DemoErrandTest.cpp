// The errand's letter in the demo world: a player cannot put it into the crafting window, where
// the teacher's count of the letters he holds would not see it.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "character/uUserSubWindow.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

// Logs in a demo character with the letter in item slot 7, drags it from the item window to the
// job window, and checks both ends: one refusal in the chat, the letter still in its slot and the
// job window empty. The player world has a block of its own so that it is destroyed before
// GameDataShutdown takes the tables down.
TEST(DemoErrand, TheCraftingWindowRefusesTheLetter) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    {
        PlayerWorld w;
        w.AddMap(1, 600, 600);
        harness::FullCharacter c = harness::DemoCharacter("Sojin");
        constexpr uint16_t kLetterSlot = 7;
        c.Have[kLetterSlot].Name = Cp949FromUtf8("서찰");
        TUser* u = w.Login(1, harness::BuildFullRecord(c));
        ASSERT_NE(u, nullptr);
        w.Messages(1);
        TDragData drag;
        drag.SourceWindow = WINDOW_ITEMS;
        drag.TargetWindow = WINDOW_JOB;
        drag.SourceSlot = kLetterSlot;
        u->HaveItem->DragItemToJob(drag);
        std::vector<std::string> said;
        for (const auto& r : w.Records(1))
            if (const auto* m = harness::As<harness::SmChatMessage>(r)) said.push_back(m->Text);
        // The whole list is compared, so a second chat line or none at all fails just as a wrong
        // text does.
        EXPECT_EQ(said, std::vector<std::string>{Cp949FromUtf8("넣을 수 없는 아이템입니다")});
        EXPECT_EQ(u->HaveItem->Slots()[kLetterSlot].Name.Str(), Cp949FromUtf8("서찰"));
        for (int32_t s = 0; s < THaveJobClass::kSlotCount; ++s) {
            TItemData held;
            EXPECT_FALSE(u->HaveJob->ViewSlot(s, held)) << s;
        }
        w.Logout(1);
    }
    GameDataShutdown(tables);
}
