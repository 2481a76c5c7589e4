// The demo world's NPC setting files: trade lists that name real items and books whose rows
// have every column the speech and dealer lists read.
#include "common/TestSupport.h"
#include "creatures/uNpcSkills.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/UserSdb.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// Checks the NPC setting folder in two passes, first the .txt trade lists and then the .sdb speech
// books, both listed by FilesWithExtension. Files are read raw to check names, line ends and
// columns, and also loaded through the skill classes that use them. The folder is given by a
// relative path, so the listing is right only while the test's copy is the working directory.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        // Only the extension is lowered, for the comparison: DOIN.SDB would match ".sdb" and still
        // be returned as DOIN.SDB, the name it must be opened by. The caller gives ext in lower
        // case with its dot.
        std::string lower = e.path().extension().string();
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower == ext) out.push_back(name);
    }
    // A directory is listed in no fixed order; sorting lets the caller compare the whole list of
    // books.
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST(DemoNpcSetting, TradeListsNameItemsAndBooksHaveTheirSevenColumns) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    if (!dir.Exists("DontChar.TXT")) dir.Write("DontChar.TXT", "GM\r\n");
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_FALSE(dir.Exists("test.txt")) << "a test list would go into every trade list";

    const std::vector<std::string> lists = FilesWithExtension("NpcSetting", ".txt");
    EXPECT_NE(std::find(lists.begin(), lists.end(), "JANGSA.txt"), lists.end());
    for (const std::string& file : lists) {
        const std::string bytes = dir.Read("NpcSetting/" + file);
        if (bytes.find('@') != std::string::npos) continue;  // the sectioned form of other objects
        for (const auto& [key, value] : ParseNpcSettingText(bytes)) {
            if (key != "SELLITEM" && key != "BUYITEM" && key != "SALEITEM") continue;
            TItemData item;
            // A failed lookup does not end the test, so one run names every missing item with its
            // file and key.
            EXPECT_TRUE(ItemClass->GetItemData(value, item)) << file << " " << key << ":" << value;
        }
    }
    TBuySellSkill jangsa(nullptr);
    ASSERT_TRUE(jangsa.LoadFromFile(NpcSettingPath("JANGSA.txt")));
    EXPECT_EQ(jangsa.GetSellItemNames(), K("약초환,목검,무명옷,통행증,물통,쌈지,곡괭이,흰물감,문파초석,금화"));
    EXPECT_EQ(jangsa.GetBuyItemNames(), K("철광석,산삼"));
    EXPECT_EQ(jangsa.SellTitle(), K("잡화점"));
    EXPECT_EQ(jangsa.BuyTitle(), K("매입"));
    // The broker buys what a new character gathers and finds.
    TBuySellSkill geogan(nullptr);
    ASSERT_TRUE(geogan.LoadFromFile(NpcSettingPath("GEOGAN.txt")));
    EXPECT_EQ(geogan.GetBuyItemNames(), K("철광석,산삼,약초환,부적"));

    const std::vector<std::string> columns = {"Index",      "boSelfSay", "SayString", "DelayTime",
                                              "HearString", "NeedItem",  "GiveItem"};
    const std::vector<std::string> books = FilesWithExtension("NpcSetting", ".sdb");
    EXPECT_EQ(books, (std::vector<std::string>{"DOIN.sdb", "HUNJANG.sdb", "JANGSA.sdb", "YEOMSAEK.sdb"}));
    for (const std::string& file : books) {
        const std::string bytes = dir.Read("NpcSetting/" + file);
        // The first LF must come right after the first CR: with CR LF found at 9, LF must be at
        // 10. In a file with no line end, npos + 1 wraps to 0, which is not npos, so it fails too.
        EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << file << " has CR LF line ends";
        TUserStringDb book;
        book.LoadFromFile(NpcSettingPath(file));
        // This has to stop the test: the next loop indexes columns by field number, and a book
        // with more fields would read past its end.
        ASSERT_EQ(book.FieldCount(), int32_t(columns.size())) << file;
        for (int32_t i = 0; i < book.FieldCount(); ++i) EXPECT_EQ(book.GetFieldName(i), columns[size_t(i)]) << file;
        // Without a row the loop below would check nothing and pass.
        ASSERT_GT(book.Count(), 0) << file;
        for (int32_t r = 0; r < book.Count(); ++r) {
            const std::string row = book.GetIndexName(r);
            const std::string text = book.GetRowText(row);
            // Seven commas for seven columns: a comma follows each value, the last one included,
            // so a row one column short has six.
            EXPECT_EQ(std::count(text.begin(), text.end(), ','), std::ptrdiff_t(columns.size())) << file << " " << text;
        }
        TSpeechSkill speech(nullptr);
        ASSERT_TRUE(speech.LoadFromFile(NpcSettingPath(file)));
        EXPECT_FALSE(speech.Lines().empty()) << file;
        for (const TSpeechData& line : speech.Lines()) EXPECT_EQ(line.DelayTime, 3000) << file;
    }
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    GameDataShutdown(tables);
    GameIni() = TGameIni();
}
