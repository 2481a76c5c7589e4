// The console's reloads of the login notice and of the help texts read the files as they are now.
#include "frame/FrameFixture.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svSystemAlert.h"

// The notice file is written before SystemAlert is made, so its first line is the caption from the
// start. The help folder is missing at first, which gives an answer and no failure.
TEST_F(FrameTest, TheReloadsPickUpChangedNoticeAndHelpFiles) {
    dir_.Write("Information.TXT", "Before\r\n");
    ScopedGlobal<TSystemAlert> alert{SystemAlert, std::make_unique<TSystemAlert>()};
    ScopedGlobal<THelpFiles> help{HelpFiles, std::make_unique<THelpFiles>()};
    Start();
    ASSERT_EQ(alert->Caption(), "Before");
    dir_.Write("Information.TXT", "After\r\nline\r\n");
    const std::string answer = frm_->LoadBadIpAndNotice1Click();
    EXPECT_NE(answer.find("game.ini read again, .\\Information.TXT 2 lines"), std::string::npos) << answer;
    EXPECT_EQ(alert->Caption(), "After");

    EXPECT_EQ(console_->RunCommand("helpreload"), "help files reloaded: no help texts: no .\\help\\ folder");
    dir_.Write("help/a0.txt", "a");
    dir_.Write("help/b0.txt", "b");
    EXPECT_EQ(console_->RunCommand("helpreload"), "help files reloaded: 2 help texts from .\\help\\");
    // The lookup ignores the case of the file name, as b0.txt is found under B0.txt, and the line
    // comes back with a line end the file does not have.
    EXPECT_EQ(help->GetHelpText(".\\help\\B0.txt"), "b\r\n");
}
