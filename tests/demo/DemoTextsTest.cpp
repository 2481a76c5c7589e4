// The demo world's texts for players: the login notice and the help texts its guide item opens.
#include "character/uUserSub.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "gamedata/svSystemAlert.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

TEST(DemoData, HelpTextsAndTheLoginNoticeLoad) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    // An agreement would hold every bot at its window.
    ASSERT_FALSE(dir.Exists("GameAgree.TXT"));
    ClearDataFaults();
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_TRUE(log.Alerts().empty());
    EXPECT_EQ(SystemAlert->AlertMode(), 0);
    EXPECT_EQ(SystemAlert->Caption(), K("한빛 골짜기"));
    EXPECT_EQ(SystemAlert->AlertLines().size(), 3u);
    // The guide is a help item, and each job kind the demo has finds its page.
    TItemData guide;
    ASSERT_TRUE(ItemClass->GetItemData("ANNAESEO", guide));
    EXPECT_EQ(guide.Kind, 33);
    EXPECT_EQ(HelpFiles->Count(), 2);
    for (int32_t jobKind : {0, 4}) {
        const std::string text = HelpFiles->GetHelpText(ItemHelpFileName("ANNAESEO", jobKind));
        EXPECT_GT(text.size(), 20u) << jobKind;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
    EXPECT_FALSE(log.Contains("Not Found"));
    GameDataShutdown(tables);
    GameIni() = TGameIni();
}
