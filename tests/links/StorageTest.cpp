#include "LinkTestSupport.h"
#include "common/character/ItemLogFiles.h"
#include "character/uItemLog.h"
#include "common/TestSupport.h"
#include "frame/uReadCursor.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <unistd.h>

using harness::RunLoopUntil;

namespace {

// An item storage file holding the given owners' storages, in order.
void WriteItemLog(const testsupport::TempDir& dir, const std::vector<TItemLogData>& storages) {
    std::string bytes(TItemLog::kHeaderSize, '\0');
    std::memcpy(bytes.data(), "ITEMLOG", 7);
    TWriteCursor h(bytes.data() + 10, 8);
    h.I32(int32_t(storages.size()));
    h.I32(0);
    for (const TItemLogData& s : storages) {
        uint8_t rec[TItemLogData::kSize];
        TItemLogData copy = s;
        copy.InUse = 1;
        copy.Write(rec);
        bytes.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    dir.Write("ItemLog/ItemLog.BIN", bytes);
}

TItemLogData Storage(const std::string& owner, const std::string& password) {
    TItemLogData s;
    s.OwnerName = owner;
    s.Password = password;
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0, cr;
    while ((cr = text.find('\r', start)) != std::string::npos) {
        out.push_back(text.substr(start, cr - start));
        start = cr + 1;
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a whole line";
    return out;
}

struct StorageFixture : ::testing::Test {
    void Open(const std::vector<TItemLogData>& storages) {
        WriteItemLog(dir, storages);
        log = std::make_unique<TItemLog>(".\\ItemLog\\ItemLog.BIN", 0);
        ASSERT_TRUE(log->IsOpen());
    }
    testsupport::TempDir dir{true};
    std::unique_ptr<TItemLog> log;
    // The item table a read checks the stored items against: it knows every item stored here.
    ScopedGlobal<TItemClass> items{ItemClass, [] {
                                       auto table = std::make_unique<TItemClass>();
                                       table->LoadItemsFromBytes(
                                           "Name,ViewName,\r\nSword,s,\r\nKnife,k,\r\nHERB,h,\r\nGOLD,g,\r\n"
                                           "item_name_18_bytes,i,\r\n");
                                       return table;
                                   }()};
};

TEST_F(StorageFixture, QueryAnswers) {
    std::vector<TItemLogData> s;
    for (int i = 0; i < 6; ++i) s.push_back(Storage("six", "pw" + std::to_string(i)));
    s[0].Items[0] = TDBItemData{"Sword", 3, 2, 900, 450, 1, 4};
    s.push_back(Storage("one", "secret"));
    Open(s);

    TStorageAnswer none = AnswerStorageQuery(log.get(), "nobody");
    EXPECT_EQ(none.RetCode, 1);
    EXPECT_EQ(none.Text, FormatText(K("%s님에게 할당된 보관공간이 없습니다"), {"nobody"}));

    TStorageAnswer six = AnswerStorageQuery(log.get(), "six");
    EXPECT_EQ(six.RetCode, 0);
    std::vector<std::string> lines = Lines(six.Text);
    ASSERT_EQ(lines.size(), 4u);
    // Current durability (450) before maximum (900); empty slots as six zeros.
    std::string empties;
    for (int i = 0; i < 9; ++i) empties += ",:0:0:0:0:0:0";
    EXPECT_EQ(lines[0], "six,0,pw0,Sword:2:3:450:900:1:4" + empties);
    EXPECT_EQ(lines[3].substr(0, 10), "six,3,pw3,");
    EXPECT_EQ(AnswerStorageQuery(nullptr, "six").RetCode, 1);
}

TEST_F(StorageFixture, LongAnswerEndsAtAWholeLine) {
    std::vector<TItemLogData> s(4, Storage("owner_with_19_bytes", "12345678"));
    for (auto& st : s)
        for (auto& it : st.Items) it = TDBItemData{"item_name_18_bytes", 2000000000, 255, 65535, 65535, 255, 255};
    Open(s);
    TStorageAnswer a = AnswerStorageQuery(log.get(), "owner_with_19_bytes");
    EXPECT_EQ(a.RetCode, 0);
    EXPECT_LE(a.Text.size(), kStorageAnswerSize - 1);
    EXPECT_EQ(Lines(a.Text).size(), 3u);
    std::vector<uint8_t> payload = StorageAnswerPayload(a.Text);
    ASSERT_EQ(payload.size(), kStorageAnswerSize);
    EXPECT_EQ(payload[a.Text.size()], 0);
}

TEST_F(StorageFixture, QueryOfAStorageThatCannotBeRead) {
    Open({Storage("ann", "x")});
    ASSERT_EQ(::truncate(dir.File("ItemLog/ItemLog.BIN").c_str(), TItemLog::kHeaderSize + 10), 0);
    TStorageAnswer a = AnswerStorageQuery(log.get(), "ann");
    EXPECT_EQ(a.RetCode, 1);
    EXPECT_EQ(a.Text, K("보관창 오류로 취소되었습니다"));
}

TEST_F(StorageFixture, Updates) {
    Open({Storage("ann", "old"), Storage("bob", "old")});
    const std::string ok = K("정상적으로 처리되었습니다"), failed = K("보관창 오류로 취소되었습니다");
    // Long texts cut to their widths, numbers up to the top of their fields, missing parts
    // empty or 0.
    TStorageAnswer a = ApplyStorageUpdate(
        log.get(), "ann,0,password_too_long,a_very_long_item_name_here:255:10000:65535:12:255:255,Knife:1:1:0,\r");
    EXPECT_EQ(a.RetCode, 0);
    EXPECT_EQ(a.Text, ok);
    TItemLogData st;
    // Read as recorded: the item table holds no name of 19 bytes, so a checked read empties that slot.
    ASSERT_TRUE(log->ReadStorageRecord("ann", 0, st));
    EXPECT_EQ(st.Password, "password");
    EXPECT_EQ(st.Items[0].Name, "a_very_long_item_na");
    EXPECT_EQ(st.Items[0].Color, 255);
    EXPECT_EQ(st.Items[0].Count, 10000);
    EXPECT_EQ(st.Items[0].CurDurability, 65535);
    EXPECT_EQ(st.Items[0].MaxDurability, 12);
    EXPECT_EQ(st.Items[0].Upgrade, 255);
    EXPECT_EQ(st.Items[0].AddAttrib, 255);
    EXPECT_EQ(st.Items[1].Name, "Knife");
    EXPECT_EQ(st.Items[1].Color, 1);
    EXPECT_EQ(st.Items[1].Count, 1);
    EXPECT_EQ(st.Items[1].CurDurability, 0);
    EXPECT_EQ(st.Items[1].MaxDurability, 0);
    EXPECT_TRUE(st.Items[2].Name.empty());

    // The second line names a storage that does not exist: the first stays written.
    a = ApplyStorageUpdate(log.get(), "bob,0,new\rbob,1,new\rann,0,never");
    EXPECT_EQ(a.RetCode, 1);
    EXPECT_EQ(a.Text, failed);
    ASSERT_TRUE(log->ReadStorageRecord("bob", 0, st));
    EXPECT_EQ(st.Password, "new");
    ASSERT_TRUE(log->ReadStorageRecord("ann", 0, st));
    EXPECT_EQ(st.Password, "password");
    // The round trip: a queried line written back leaves the storage as it was.
    std::string line = StorageLine("ann", 0, st);
    EXPECT_EQ(ApplyStorageUpdate(log.get(), line).RetCode, 0);
    TItemLogData again;
    ASSERT_TRUE(log->ReadStorageRecord("ann", 0, again));
    EXPECT_EQ(StorageLine("ann", 0, again), line);
}

// An entry the item table lacks is queried as empty; the queried line written back keeps the
// entry's bytes, while a line that puts an item there replaces it.
TEST_F(StorageFixture, AnEntryTheItemTableLacksSurvivesTheRoundTrip) {
    TItemLogData ann = Storage("ann", "pw");
    ann.Items[0] = TDBItemData{"LOST", 2, 7, 30, 40, 1, 0};
    ann.Items[1] = TDBItemData{"Sword", 1, 0, 0, 0, 0, 0};
    ann.Items[2] = TDBItemData{"OLD", 3, 0, 0, 0, 0, 0};
    Open({ann});
    const TStorageAnswer q = AnswerStorageQuery(log.get(), "ann");
    ASSERT_EQ(q.RetCode, 0);
    EXPECT_EQ(q.Text.substr(0, 38), "ann,0,pw,:0:0:0:0:0:0,Sword:0:1:0:0:0:");
    std::string line = q.Text;
    line.replace(line.find(",Sword:0:1:0:0:0:0,:0:0:0:0:0:0,"), 32, ",Sword:0:1:0:0:0:0,HERB:0:2:0:0:0:0,");
    ASSERT_EQ(ApplyStorageUpdate(log.get(), line).RetCode, 0);
    TItemLogData st;
    ASSERT_TRUE(log->ReadStorageRecord("ann", 0, st));
    EXPECT_EQ(StorageItemText(st.Items[0]), "LOST:7:2:40:30:1:0");
    EXPECT_EQ(StorageItemText(st.Items[1]), "Sword:0:1:0:0:0:0");
    EXPECT_EQ(StorageItemText(st.Items[2]), "HERB:0:2:0:0:0:0");
    EXPECT_TRUE(st.Items[3].Name.empty());
}

// A line that cannot be written, or with a field outside its range (an item of no count, or of
// more than the 10000 an entry holds, a colour, upgrade or attribute past its byte, a
// durability past its 16 bits, a number that is none, a page that is no number), ends the update with the error answer;
// the lines before it stay written and its page stays as it was.
TEST_F(StorageFixture, UpdateRefusedByAFailedWriteOrAFieldOutsideItsRange) {
    struct Case {
        const char* name;
        int failWrite, failFlush;
        const char* bobLine;
        bool bobKept;  // a failed flush comes after the bytes reached the file
    };
    const Case cases[] = {
        {"failed write", 2, 0, "bob,0,new,HERB:0:5:0:0:0:0", true},
        {"failed flush", 0, 2, "bob,0,new,HERB:0:5:0:0:0:0", false},
        {"negative count", 0, 0, "bob,0,new,HERB:0:-5:0:0:0:0", true},
        {"count 0", 0, 0, "bob,0,new,GOLD:0:1:0:0:0:0,HERB:0:0:0:0:0:0", true},
        {"count above 10000", 0, 0, "bob,0,new,HERB:0:20000:0:0:0:0", true},
        {"colour 300", 0, 0, "bob,0,new,HERB:300:5:0:0:0:0", true},
        {"colour -1", 0, 0, "bob,0,new,HERB:-1:5:0:0:0:0", true},
        {"upgrade 300", 0, 0, "bob,0,new,HERB:0:5:0:0:300:0", true},
        {"attribute 256", 0, 0, "bob,0,new,HERB:0:5:0:0:0:256", true},
        {"durability 70000", 0, 0, "bob,0,new,HERB:0:5:70000:0:0:0", true},
        {"durability -5", 0, 0, "bob,0,new,HERB:0:5:0:-5:0:0", true},
        {"colour no number", 0, 0, "bob,0,new,HERB:red:5:0:0:0:0", true},
        {"page no number", 0, 0, "bob,x,new,HERB:0:5:0:0:0:0", true},
        {"page a number and more", 0, 0, "bob,0x,new,HERB:0:5:0:0:0:0", true},
        {"page empty", 0, 0, "bob,,new,HERB:0:5:0:0:0:0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Storage("ann", "old"), Storage("bob", "old")});
        if (c.failWrite || c.failFlush) itemlogtest::FailNext(*log, c.failWrite, c.failFlush);
        const TStorageAnswer a = ApplyStorageUpdate(log.get(), std::string("ann,0,new\r") + c.bobLine + "\r");
        EXPECT_EQ(a.RetCode, 1);
        EXPECT_EQ(a.Text, K("보관창 오류로 취소되었습니다"));
        log.reset();
        log = std::make_unique<TItemLog>(".\\ItemLog\\ItemLog.BIN", 0);
        TItemLogData st;
        ASSERT_TRUE(log->ReadStorageRecord("ann", 0, st));
        EXPECT_EQ(st.Password, "new");
        ASSERT_TRUE(log->ReadStorageRecord("bob", 0, st));
        if (c.bobKept) {
            EXPECT_EQ(st.Password, "old");
            EXPECT_TRUE(st.Items[0].Name.empty());
        }
        log.reset();
    }
}

// Over the database link: the answers carry the request's id and 2048 bytes.
TEST_F(StorageFixture, AnsweredOverTheLink) {
    Open({Storage("ann", "pw")});
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    {
        ScopedGlobal<TItemLog> itemLog{ItemLog, *log};
        linktest::GateWorld w(db.Port(), 0);
        ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
        db.SendStorageQuery(42, "ann");
        db.SendStorageUpdate(43, "ann,0,pw2\r");
        ASSERT_TRUE(RunLoopUntil([&] { return db.Answers(7).size() == 1 && db.Answers(8).size() == 1; }));
    }
    harness::LinkPacket q = db.Answers(7)[0], u = db.Answers(8)[0];
    EXPECT_EQ(q.Id, 42u);
    EXPECT_EQ(q.RetCode, 0);
    ASSERT_EQ(q.Data.size(), kStorageAnswerSize);
    EXPECT_EQ(harness::ZeroText(q.Data).substr(0, 9), "ann,0,pw,");
    EXPECT_EQ(u.Id, 43u);
    EXPECT_EQ(u.RetCode, 0);
    EXPECT_EQ(u.Data.size(), kStorageAnswerSize);
}

}  // namespace
