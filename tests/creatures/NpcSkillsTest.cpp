/*
 * Checks the skills an NPC or selling monster takes from its setting files and book tables: trade
 * lists, shop stock, timed speech and dealer rows. Most tests build a small world with one trader,
 * write text files into its temporary folder, turn a file name into a path with NpcSettingPath and
 * load the skill from it. The file contents pass through a cache shared by the process, so the
 * world clears it first and file times matter where a file changes. The speech tests move the tick
 * clock by hand and collect what a nearby observer hears.
 */
#include "creatures/uNpcSkills.h"

#include "common/creatures/CreatureFixture.h"
#include "common/TestSupport.h"
#include "creatures/uMonster.h"
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMonster.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A working folder of its own, an item table and one trader standing on a map.
struct TraderWorld {
    TraderWorld() {
        NpcSettingCache::Clear();  // shared by the whole process: each world starts it empty
        // The trade and sale lists are checked against this table, so a setting line naming an
        // item outside these three adds nothing. Tests that expect a name in a list must use one
        // of them.
        items->LoadItemsFromBytes(
            MakeTable("Name", TItemClass::ItemColumns(), {{"POTION", {}}, {"ROPE", {}}, {"SWORD", {}}}));
        // The name TRADER shows up in results later: it is the title when a file gives none, and
        // the prefix of each spoken line, as in "TRADER: one".
        trader = world.AddCreature(10, 10, RACE_NPC, "TRADER");
    }
    // Writes a setting file; with `lf` false its lines end with CR LF.
    void WriteLines(const std::string& rel, const std::vector<std::string>& lines, bool lf = true) {
        std::string bytes;
        for (const std::string& l : lines) bytes += l + (lf ? "\n" : "\r\n");
        dir.Write(rel, bytes);
    }
    // Moves a file's or folder's time an hour back, so that the shared cache keeps what it read.
    void MakeOld(const std::string& rel, int seconds = 0) {
        // `seconds` moves the time forward from that hour-old point. Two writes of one file can so
        // get different times, both still old: 0 for the first and 1 for the second leaves them at
        // least a second apart.
        fs::last_write_time(dir.File(rel),
                            fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(seconds));
    }

    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // constructor body runs and outlives the world and the item table.
    testsupport::TempDir dir{true};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    CreatureWorld world;
    TestCreature* trader = nullptr;
};

// What the owner says as it is said: (tick, text).
using Sayings = std::vector<std::pair<uint32_t, std::string>>;

// Builds a book table in memory from rows in the column order of the header. "1,TRUE,one,300,,,"
// is a self-said line "one" with a delay of 300 and empty HearString, NeedItem and GiveItem.
std::unique_ptr<TUserStringDb> Book(const std::vector<std::string>& rows) {
    std::string bytes = "Index,boSelfSay,SayString,DelayTime,HearString,NeedItem,GiveItem,\r\n";
    for (const std::string& r : rows) bytes += r + "\r\n";
    auto table = std::make_unique<TUserStringDb>();
    table->LoadFromBytes(bytes, "BOOK.sdb");
    return table;
}

}  // namespace

// The parameter is handed to WriteLines as `lf`: true writes LF line ends, false CR LF. Both must
// give the same values, so no CR may stay at the end of an item name or caption.
class NpcSettingReader : public ::testing::TestWithParam<bool> {};

// Keys match in any case, but values are taken as they stand: " ROPE" with its leading space is no
// known item, while "We buy " keeps its trailing space. A value ends at the next colon, so
// "SWORD:5" gives SWORD and "Fine:wares" gives Fine. A line with an empty key is skipped, and an
// image that is no number reads 0.
TEST_P(NpcSettingReader, ReadsKeysAndValuesAsWrittenWithEitherLineEnd) {
    TraderWorld w;
    w.WriteLines("NpcSetting/TRADER.txt",
                 {"selltitle:Goods", "SELLITEM:POTION", "SELLITEM: ROPE", "SELLITEM:SWORD:5", "sellitem:NOSUCH",
                  ":SELLITEM:ROPE", "", "COLOR:red", "SELLCAPTION:Fine:wares", "SELLIMAGE:12", "BUYITEM:ROPE",
                  "BuyImage:x", "BUYCAPTION:We buy ", "SALEITEM:POTION", "SALETITLE:Shop"},
                 GetParam());
    TBuySellSkill trade(w.trader);
    // Both skills read the same file and each picks out its own keys: SELL and BUY lines go to the
    // trade skill, SALE lines to the shop.
    TSaleSkill sale(w.trader);
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("TRADER.txt")));
    ASSERT_TRUE(sale.LoadFromFile(NpcSettingPath("TRADER.txt")));

    EXPECT_EQ(trade.GetSellItemNames(), "POTION,SWORD");
    EXPECT_EQ(trade.GetBuyItemNames(), "ROPE");
    EXPECT_EQ(trade.SellTitle(), "Goods");
    EXPECT_EQ(trade.SellCaption(), "Fine");
    EXPECT_EQ(trade.SellImage(), 12);
    EXPECT_EQ(trade.BuyTitle(), "TRADER");  // the owner's ViewName, the file has none
    EXPECT_EQ(trade.BuyCaption(), "We buy ");
    EXPECT_EQ(trade.BuyImage(), 0);
    EXPECT_EQ(sale.GetSaleItemNames(), "POTION");
    EXPECT_EQ(sale.SaleTitle(), "Shop");
    EXPECT_FALSE(trade.ProcessMessage("hello", nullptr));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, NpcSettingReader, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LF" : "CRLF"; });

TEST(NpcTradeLists, AReloadRebuildsTheListsAndKeepsWhatTheFileLacks) {
    TraderWorld w;
    w.WriteLines("NpcSetting/A.txt", {"SELLTITLE:First", "BUYCAPTION:Cap", "SELLITEM:POTION", "BUYITEM:ROPE"});
    w.WriteLines("NpcSetting/B.txt", {"SELLITEM:SWORD"});
    TBuySellSkill trade(w.trader);
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("A.txt")));
    // B.txt has one SELLITEM line and nothing else. The item lists are emptied before they are
    // filled, so ROPE leaves the buy list, while the title and caption stay because no line
    // replaces them.
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("B.txt")));
    EXPECT_EQ(trade.GetSellItemNames(), "SWORD");
    EXPECT_EQ(trade.GetBuyItemNames(), "");
    EXPECT_EQ(trade.SellTitle(), "First");
    EXPECT_EQ(trade.BuyCaption(), "Cap");

    // A missing file changes nothing.
    EXPECT_FALSE(trade.LoadFromFile(NpcSettingPath("NONE.txt")));
    // The empty path matters because NpcSettingPath returns it for a refused name; loading it must
    // fail without touching the lists or the remembered file name.
    EXPECT_FALSE(trade.LoadFromFile(""));
    EXPECT_EQ(trade.GetSellItemNames(), "SWORD");
    EXPECT_EQ(trade.FileName(), NpcSettingPath("B.txt"));
}

TEST(NpcTradeLists, ATestListInTheWorkingFolderGoesIntoEveryNewListAndIsLoggedOnce) {
    TraderWorld w;
    w.WriteLines("test.txt", {"SELLTITLE:Test", "SELLITEM:ROPE"});
    w.WriteLines("NpcSetting/TRADER.txt", {"SELLITEM:POTION"});
    // The capture has to stand before the first list is made, because test.txt is read while a
    // list is constructed.
    ScopedLogCapture log;
    TBuySellSkill first(w.trader);
    TBuySellSkill second(w.trader);
    EXPECT_EQ(second.GetSellItemNames(), "ROPE");
    // The load replaces the test items with POTION, but the title "Test" survives since TRADER.txt
    // has no SELLTITLE line.
    ASSERT_TRUE(second.LoadFromFile(NpcSettingPath("TRADER.txt")));
    EXPECT_EQ(second.SellTitle(), "Test");
    EXPECT_EQ(second.GetSellItemNames(), "POTION");
    EXPECT_EQ(log.Count("test.txt"), 1u);
    EXPECT_EQ(first.SellTitle(), "Test");
}

// An item listed twice keeps both entries, and stock goes to the first of them. Names must match
// exactly, so "potion" adds nothing, and SWORD is unknown here because it is a SELLITEM and not a
// SALEITEM. The stock list shows entries with stock above 0, as in "POTION:2".
TEST(NpcShop, StockActsOnTheFirstEntryAndRefusesCountsBelowOne) {
    TraderWorld w;
    w.WriteLines("NpcSetting/SHOP.txt", {"SALEITEM:POTION", "SALEITEM:POTION", "SALEITEM:ROPE", "SELLITEM:SWORD"});
    TSaleSkill sale(w.trader);
    ASSERT_TRUE(sale.LoadFromFile(NpcSettingPath("SHOP.txt")));
    EXPECT_EQ(sale.GetSaleItemNames(), "POTION,POTION,ROPE");
    EXPECT_EQ(sale.GetStockList(), "");
    EXPECT_EQ(sale.SaleTitle(), "TRADER");

    sale.AddStock("POTION", 2);
    sale.AddStock("ROPE", 0);
    sale.AddStock("ROPE", -1);
    sale.AddStock("potion", 5);
    EXPECT_EQ(sale.SaleList()[0].Stock, 2);
    EXPECT_EQ(sale.SaleList()[1].Stock, 0);
    EXPECT_EQ(sale.GetStockList(), "POTION:2");

    // Taking is all or nothing: asking for 3 with 2 in stock fails and leaves the 2 in place.
    EXPECT_FALSE(sale.TakeStock("POTION", 3));
    EXPECT_FALSE(sale.TakeStock("POTION", 0));
    EXPECT_FALSE(sale.TakeStock("POTION", -1));
    EXPECT_FALSE(sale.TakeStock("ROPE", 1));
    EXPECT_FALSE(sale.TakeStock("SWORD", 1));
    EXPECT_EQ(sale.SaleList()[0].Stock, 2);
    EXPECT_TRUE(sale.TakeStock("POTION", 2));
    EXPECT_EQ(sale.SaleList()[0].Stock, 0);
    EXPECT_EQ(sale.GetStockList(), "");

    // A load starts every stock again at 0.
    sale.AddStock("ROPE", 4);
    ASSERT_TRUE(sale.LoadFromFile(NpcSettingPath("SHOP.txt")));
    EXPECT_EQ(sale.GetStockList(), "");
}

// Slashes become backslashes and subfolders are allowed. Names that are empty, climb with "..",
// begin at a root or carry a drive give an empty string, which callers must treat as no file.
TEST(NpcSettingPath, StaysInsideTheSettingFolder) {
    EXPECT_EQ(NpcSettingPath("JANGSA.txt"), ".\\NpcSetting\\JANGSA.txt");
    EXPECT_EQ(NpcSettingPath("sub/JANGSA.sdb"), ".\\NpcSetting\\sub\\JANGSA.sdb");
    for (const char* refused : {"", "..", "../Init/Item.SDB", "a\\..\\..\\x", "/etc/passwd", "\\x", "C:\\x.txt"})
        EXPECT_EQ(NpcSettingPath(refused), "") << refused;
}

TEST(NpcSettingCache, SeesAChangedFileAndAFileThatAppears) {
    TraderWorld w;
    NpcSettingCache::Clear();
    w.WriteLines("NpcSetting/A.txt", {"BUYITEM:SWORD"});
    w.MakeOld("NpcSetting/A.txt");
    // The folder's time is set back too, after A.txt was created in it, since creating or removing
    // a file changes the folder's time and B.txt is looked up while it is missing.
    w.MakeOld("NpcSetting");
    TBuySellSkill trade(w.trader);
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("A.txt")));
    // Each load is done twice, so that the second can be answered from the cache and must give the
    // same result, for the missing B.txt as well.
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("A.txt")));
    EXPECT_EQ(trade.GetBuyItemNames(), "SWORD");
    EXPECT_FALSE(trade.LoadFromFile(NpcSettingPath("B.txt")));
    EXPECT_FALSE(trade.LoadFromFile(NpcSettingPath("B.txt")));

    // "BUYITEM:SWORD" and "SELLITEM:ROPE" are both 13 characters long, so the size cannot reveal
    // the change and the file time has to.
    w.WriteLines("NpcSetting/A.txt", {"SELLITEM:ROPE"});  // the same size, a later time
    w.MakeOld("NpcSetting/A.txt", 1);
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("A.txt")));
    EXPECT_EQ(trade.GetSellItemNames(), "ROPE");

    w.WriteLines("NpcSetting/B.txt", {"SELLITEM:SWORD"});
    ASSERT_TRUE(trade.LoadFromFile(NpcSettingPath("B.txt")));
    EXPECT_EQ(trade.GetSellItemNames(), "SWORD");

    // A file that was read before and is then removed must count as missing, not be served from
    // the cache; the failed load leaves the list as it was.
    fs::remove(w.dir.File("NpcSetting/B.txt"));
    EXPECT_FALSE(trade.LoadFromFile(NpcSettingPath("B.txt")));
    EXPECT_EQ(trade.GetSellItemNames(), "SWORD");
}

// The boSeller cell decides whether a monster gets a trade skill: PLAIN has a setting file as well
// but no skill. The file is found by the monster's table name, while the title falls back to its
// ViewName, "Seller".
TEST(SellingMonster, ReadsItsListsAtEveryStart) {
    TraderWorld w;
    ScopedGlobal<TMonsterClass> table{MonsterClass, std::make_unique<TMonsterClass>()};
    table->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(),
                                   {{"SELLER", {{"ViewName", "Seller"}, {"Life", "100"}, {"boSeller", "TRUE"}}},
                                    {"PLAIN", {{"ViewName", "Plain"}, {"Life", "100"}}}}));
    w.WriteLines("NpcSetting/SELLER.txt", {"SELLITEM:POTION"});
    w.WriteLines("NpcSetting/PLAIN.txt", {"SELLITEM:POTION"});
    TMonster seller, plain;
    for (TMonster* m : {&seller, &plain}) {
        m->SetManagerClass(w.world.map.get());
        ASSERT_TRUE(m->Initial(m == &seller ? "SELLER" : "PLAIN", m == &seller ? 30 : 40, 30, 0));
        ASSERT_TRUE(m->Start());
    }
    EXPECT_EQ(plain.BuySellSkill(), nullptr);
    ASSERT_NE(seller.BuySellSkill(), nullptr);
    EXPECT_EQ(seller.BuySellSkill()->GetSellItemNames(), "POTION");
    EXPECT_EQ(seller.BuySellSkill()->SellTitle(), "Seller");

    // The same object is ended and started again, and the second start must pick up the rewritten
    // file.
    seller.EndProcess();
    w.WriteLines("NpcSetting/SELLER.txt", {"SELLITEM:POTION", "SELLITEM:ROPE"});
    ASSERT_TRUE(seller.Start());
    EXPECT_EQ(seller.BuySellSkill()->GetSellItemNames(), "POTION,ROPE");
    seller.EndProcess();
    plain.EndProcess();
}

// Self-said rows are those with exactly TRUE, so "deal" and the lower-case "true" row are left out
// and three lines remain. A line's delay is the wait before that line, counted from the previous
// one, and must be exceeded: "two" with delay 100 comes at 101, "three" with 200 at 101 + 201 =
// 302, and "one" with 300 at 302 + 301 = 603.
TEST(NpcSpeech, SaysEachLineOnceItsDelayHasPassedAndWraps) {
    TraderWorld w;
    Sayings said;
    TestObject* listener = w.world.AddObserver(12, 10);
    listener->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SAY) said.emplace_back(w.world.Now(), sub.Text);
    };
    TSpeechSkill speech(w.trader);
    auto book = Book(
        {"1,TRUE,one,300,,,", "2,TRUE,two,100,,,", "3,FALSE,deal,5,hi,,", "4,TRUE,three,200,,,", "5,true,lower,0,,,"});
    speech.LoadFromTable(*book);
    ASSERT_EQ(speech.Lines().size(), 3u);
    const uint32_t start = w.world.Now();  // tick 1000: the first line is due at once
    for (uint32_t t = start; t <= start + 710; ++t) {
        // The clock moves along with the tick passed to Update, because the listener stamps each
        // saying from the clock.
        TickClock::SetTicks(t);
        speech.Update(t);
    }
    EXPECT_EQ(said, (Sayings{{start, "TRADER: one"},
                             {start + 101, "TRADER: two"},
                             {start + 302, "TRADER: three"},
                             {start + 603, "TRADER: one"},
                             {start + 704, "TRADER: two"}}));

    // A missing book changes nothing; a load starts again from the first line.
    EXPECT_FALSE(speech.LoadFromFile(NpcSettingPath("NONE.sdb")));
    // "two" was said last, at 704, so the index already points at "three", which is not due until
    // 905.
    EXPECT_EQ(speech.CurrentLine(), 2);
    speech.LoadFromTable(*book);
    EXPECT_EQ(speech.CurrentLine(), 0);
    EXPECT_EQ(speech.LastSpeechTick(), 0u);
}

// The delay is counted across the wrap of the tick counter: the speech goes on after it.
TEST(NpcSpeech, TheLinesGoOnAcrossTheTickWrap) {
    TraderWorld w;
    Sayings said;
    TestObject* listener = w.world.AddObserver(12, 10);
    listener->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SAY) said.emplace_back(TickClock::Ticks(), sub.Text);
    };
    TSpeechSkill speech(w.trader);
    auto book = Book({"1,TRUE,one,100,,,"});
    speech.LoadFromTable(*book);
    // The counter passes 0 at i = 51. The second saying falls on tick 50, and unsigned subtraction
    // still gives 101 ticks since the first; the expected `start + 101` wraps the same way.
    const uint32_t start = 0xFFFFFFFFu - 50;
    for (uint32_t i = 0; i <= 210; ++i) {
        TickClock::SetTicks(start + i);
        speech.Update(start + i);
    }
    EXPECT_EQ(said, (Sayings{{start, "TRADER: one"}, {start + 101, "TRADER: one"}, {start + 202, "TRADER: one"}}));
}

// Both "x" and an empty delay act as 0. As the delay must be exceeded, a zero delay still lets one
// tick pass between lines, giving one line per tick.
TEST(NpcSpeech, ADelayThatIsNoNumberReadsZero) {
    TraderWorld w;
    Sayings said;
    TestObject* listener = w.world.AddObserver(12, 10);
    listener->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SAY) said.emplace_back(w.world.Now(), sub.Text);
    };
    TSpeechSkill speech(w.trader);
    w.dir.Write(
        "NpcSetting/TRADER.sdb",
        "Index,boSelfSay,SayString,DelayTime,HearString,NeedItem,GiveItem,\r\n1,TRUE,a,x,,,\r\n2,TRUE,b,,,,\r\n");
    ASSERT_TRUE(speech.LoadFromFile(NpcSettingPath("TRADER.sdb")));
    ASSERT_EQ(speech.Lines().size(), 2u);
    EXPECT_EQ(speech.Lines()[0].DelayTime, 0);
    const uint32_t start = w.world.Now();
    for (uint32_t t = start; t < start + 3; ++t) {
        TickClock::SetTicks(t);
        speech.Update(t);
    }
    EXPECT_EQ(said, (Sayings{{start, "TRADER: a"}, {start + 1, "TRADER: b"}, {start + 2, "TRADER: a"}}));
}

// The flag alone decides: a TRUE row is dropped even when it has a HearString and items, and an
// empty flag counts as not TRUE, so the "bye" row is kept.
TEST(NpcDealer, KeepsTheRowsThatAreNoSpeech) {
    TraderWorld w;
    TDeallerSkill dealer(w.trader);
    auto allSpeech = Book({"1,TRUE,one,300,,,", "2,TRUE,two,100,hi,POTION:1,"});
    dealer.LoadFromTable(*allSpeech);
    EXPECT_TRUE(dealer.Rows().empty());

    auto mixed = Book({"1,TRUE,one,300,,,", "2,FALSE,Thanks,0,hello,POTION:2:ROPE:1,GOLD:10", "3,,Again,0,bye,,"});
    dealer.LoadFromTable(*mixed);
    ASSERT_EQ(dealer.Rows().size(), 2u);
    const TDeallerData& row = dealer.Rows()[0];
    EXPECT_EQ(row.HearString, "hello");
    EXPECT_EQ(row.SayString, "Thanks");
    EXPECT_EQ(row.NeedItem[1].Name.View(), "ROPE");
    EXPECT_EQ(row.NeedItem[0].Count, 2);
    EXPECT_EQ(row.GiveItem[0].Name.View(), "GOLD");
    EXPECT_EQ(row.GiveItem[0].Count, 10);
    EXPECT_TRUE(row.GiveItem[1].Name.Empty());
    EXPECT_EQ(dealer.Rows()[1].HearString, "bye");
}

TEST(NpcDealer, ReadsAtMostFivePairsWithCountsOfAtLeastOne) {
    // The name is cut to its 17 single-byte letters, so no half of a two-byte character is left at
    // its end.
    const std::string longName = std::string(17, 'N') + K("가나다라");  // 25 bytes
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, int32_t>> want;
    };
    // A count that is no number or is below 1 becomes 1, but an empty name or an empty count ends
    // the reading: "A:2::3:C:1" keeps A alone and "A::B:1" gives nothing. A last name without a
    // count is dropped, and pairs after the fifth are ignored.
    const std::vector<Case> cases = {
        {"A:1:B:2:C:3:D:4:E:5:F:6:G:7", {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}}},
        {"A:0:B:x:C:-3", {{"A", 1}, {"B", 1}, {"C", 1}}},
        {"A:2:B", {{"A", 2}}},
        {"A:2::3:C:1", {{"A", 2}}},
        {"A::B:1", {}},
        {"", {}},
        {longName + ":4", {{std::string(17, 'N'), 4}}},
    };
    for (const Case& c : cases) {
        TCheckItem items[TDeallerData::kItemPlaces];
        // Puts an old value in the last place, to show that places left without a pair are reset
        // to an empty name and count 0.
        items[4].Count = 99;
        EXPECT_EQ(ReadDeallerItems(c.text, items), int(c.want.size())) << c.text;
        for (size_t i = 0; i < TDeallerData::kItemPlaces; ++i) {
            const auto want = i < c.want.size() ? c.want[i] : std::pair<std::string, int32_t>{"", 0};
            EXPECT_EQ(items[i].Name.View(), want.first) << c.text << " place " << i;
            EXPECT_EQ(items[i].Count, want.second) << c.text << " place " << i;
        }
    }
}
