// The storage file: its layout at the named offsets, the owner index and the free list, page
// allocation, passwords and the export.
#include "common/character/ItemLogFiles.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using itemlogtest::FailNext;
using itemlogtest::Page;
using itemlogtest::PutRecord;
using itemlogtest::StorageBytes;

// Both constants name one file: kFile, with backslashes, is what TItemLog is given, and kPath is
// what stat, chmod and the TempDir helpers use. Change them together, or the tests would prepare
// one file and open another.
constexpr const char* kFile = ".\\ItemLog\\ItemLog.BIN";
constexpr const char* kPath = "ItemLog/ItemLog.BIN";

// Puts the number together from little-endian bytes, whatever the host's byte order: 200000 is
// 0x030D40 and lies in the file as 40 0D 03 00. Each char passes through uint8_t first, since a
// signed char above 0x7F would otherwise spread ones over the higher bytes.
int32_t I32At(const std::string& b, size_t at) {
    return int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24);
}
// Record n starts after the 18 header bytes and n records of 410 bytes, so record 4 starts at
// 1658.
std::string Record(const std::string& b, int32_t n) { return b.substr(18 + size_t(n) * 410, 410); }
// Reads a fixed-width field up to its first zero byte, or to its full width if it has none, so a
// full field does not run on into the next.
std::string Text(const std::string& rec, size_t at, size_t width) {
    return std::string(rec.c_str() + at, strnlen(rec.c_str() + at, width));
}

// Eight records: Sojin owns 1 and 3, Hanul 2; record 5 has another in-use mark and is free.
struct ItemLogFile : ::testing::Test {
    testsupport::TempDir dir{true};
    // The image stays in memory after it is written, so a test can change it and write it again,
    // or compare the file with it afterwards. Its size is 18 + 8 * 410 = 3298 bytes.
    std::string bytes = StorageBytes(8, 8);
    ItemLogFile() {
        PutRecord(bytes, 1, Page("Sojin"));
        PutRecord(bytes, 2, Page("Hanul"));
        PutRecord(bytes, 3, Page("Sojin"));
        TItemLogData odd = Page("Ghost");
        odd.InUse = 2;
        PutRecord(bytes, 5, odd);
        dir.Write(kPath, bytes);
        // The fault list outlives a single test, so it is emptied here; tests that count fault
        // lines then see their own.
        ClearDataFaults();
    }
};

TEST(ItemLogNew, AFreshStartMakesTheFullOwnerOnlyFileWithEveryRecordFree) {
    testsupport::TempDir dir(true);
    {
        // The inner scope closes the storage before the file is examined, because the header's
        // free count is written back at close.
        TItemLog log(kFile);
        ASSERT_TRUE(log.IsOpen());
        EXPECT_EQ(log.RecordCount(), 200000);
        EXPECT_EQ(log.FreeCount(), 200000);
    }
    struct stat st {};
    ASSERT_EQ(::stat(kPath, &st), 0);
    // 18 header bytes and 200000 records of 410 bytes.
    EXPECT_EQ(st.st_size, 82000018);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string head = dir.Read(kPath).substr(0, 18);
    // The length is given because the ident is padded with zero bytes, and a string built from the
    // bare literal would stop at the first of them.
    EXPECT_EQ(head.substr(0, 10), std::string("ITEMLOG\0\0\0", 10));
    EXPECT_EQ(I32At(head, 10), 200000);
    EXPECT_EQ(I32At(head, 14), 200000);
}

TEST_F(ItemLogFile, OpenIndexesOwnersInFileOrderAndAllocationTakesTheLowestFreeRecord) {
    // ReadStorage hides entries whose name the item table does not know, so GOLD has to be loaded
    // for the entry written below to be read back.
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,\r\nGOLD,gold,\r\n");
    {
        TItemLog log(kFile);
        ASSERT_TRUE(log.IsOpen());
        EXPECT_EQ(log.RecordCount(), 8);
        EXPECT_EQ(log.FreeCount(), 5);  // 0, 4, 5, 6, 7
        EXPECT_EQ(log.GetStorageCount("Sojin"), 2);
        EXPECT_EQ(log.GetStorageCount("Ghost"), 0);
        ASSERT_TRUE(log.AllocStorage("Bora"));   // record 0
        ASSERT_TRUE(log.AllocStorage("Sojin"));  // record 4, Sojin's page 2
        EXPECT_EQ(log.GetStorageCount("Sojin"), 3);
        EXPECT_EQ(log.FreeCount(), 3);
        // Page 2 is the new record; writing it reaches record 4 and no other.
        TItemLogData page;
        ASSERT_TRUE(log.ReadStorage("Sojin", 2, page));
        page.Items[9].Name = "GOLD";
        page.Items[9].Count = 77;
        page.InUse = 0;  // written as in use whatever the caller says
        ASSERT_TRUE(log.WriteStorage("Sojin", 2, page));
        // Sojin has pages 0 to 2 by now. Page 3 is one past the last, and a write does not
        // allocate it.
        EXPECT_FALSE(log.WriteStorage("Sojin", 3, page));
        EXPECT_FALSE(log.AllocStorage(""));
    }
    const std::string after = dir.Read(kPath);
    EXPECT_EQ(I32At(after, 14), 3) << "the free count goes back at close";
    // Bora's name sorts nowhere near the front of the file by chance: record 0 was simply the
    // lowest free one.
    const std::string bora = Record(after, 0);
    EXPECT_EQ(bora[0], 1);
    EXPECT_EQ(bora[1], 0);
    EXPECT_EQ(Text(bora, 2, 20), "Bora");
    // The date text is cut to 10 characters, which leaves room for a closing zero in the 11-byte
    // field.
    EXPECT_EQ(Text(bora, 31, 11), ShortDateText(LocalNow()).substr(0, 10));
    const std::string sojin = Record(after, 4);
    EXPECT_EQ(Text(sojin, 2, 20), "Sojin");
    // Entries are 32 bytes each from offset 42, so entry 9 starts at 330, with its name in the
    // first 20 bytes and its count at 350.
    EXPECT_EQ(Text(sojin, 42 + 9 * 32, 20), "GOLD");
    EXPECT_EQ(I32At(sojin, 42 + 9 * 32 + 20), 77);
    // Record 5 is among those compared: its unusual in-use mark makes it free, but opening and
    // closing the storage does not tidy it.
    for (int32_t n : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(Record(after, n), Record(bytes, n)) << n;

    // Reopened, the pages are found in file order: record 4 is Sojin's third page.
    TItemLog again(kFile);
    EXPECT_EQ(again.FreeCount(), 3);
    TItemLogData page;
    ASSERT_TRUE(again.ReadStorage("Sojin", 2, page));
    EXPECT_EQ(page.Items[9].Count, 77);
}

// A record whose write failed is not put back on the free list while the storage stays open, so
// the second try takes record 4 rather than 0. Opening again rebuilds the list from the marks in
// the file, where record 0 still reads as free.
TEST_F(ItemLogFile, AFailedAllocationWriteKeepsItsRecordOutUntilTheNextOpen) {
    TItemLog log(kFile);
    FailNext(log, 1, 0);
    EXPECT_FALSE(log.AllocStorage("Bora"));
    EXPECT_EQ(log.GetStorageCount("Bora"), 0);
    ASSERT_TRUE(log.AllocStorage("Bora"));
    log.Close();
    // Record 0 was never written; record 4 holds Bora's page, and 0 is free again.
    const std::string after = dir.Read(kPath);
    // Offset 18 is the first byte of record 0, its in-use mark.
    EXPECT_EQ(after[18], 0);
    EXPECT_EQ(Text(Record(after, 4), 2, 20), "Bora");
    ASSERT_TRUE(log.Open(kFile));
    // Records 0, 5, 6 and 7 are free; 1 to 4 have owners.
    EXPECT_EQ(log.FreeCount(), 4);
    ASSERT_TRUE(log.AllocStorage("Hanul"));
    // Hanul's new page is record 0, beside the old one in record 2.
    EXPECT_EQ(log.GetStorageCount("Hanul"), 2);
}

// A file cut short (one byte, or in the middle of a record), grown, or with another ident is no
// storage: storage stays off, one fault line names it, and the file is left as it was (its
// header is not written back with the records it still holds, nor its mode changed).
TEST_F(ItemLogFile, AFileOfAnotherSizeOrIdentLeavesStorageOffWithOneFaultLineAndIsNotWritten) {
    // The sizes are 3297, 1348, 3708, 3298 and 10 bytes. The fourth has the right size and differs
    // just in its ident; the last is shorter than the header itself.
    for (const std::string& bad :
         {bytes.substr(0, bytes.size() - 1), bytes.substr(0, 18 + 3 * 410 + 100), bytes + std::string(410, '\0'),
          std::string("ITEMLOX") + bytes.substr(7), bytes.substr(0, 10)}) {
        ClearDataFaults();
        dir.Write(kPath, bad);
        ::chmod(kPath, 0644);
        {
            TItemLog log(kFile);
            EXPECT_FALSE(log.IsOpen());
            EXPECT_EQ(log.GetStorageCount("Sojin"), 0);
            EXPECT_FALSE(log.AllocStorage("Sojin"));
            TItemLogData page;
            EXPECT_FALSE(log.ReadStorage("Sojin", 0, page));
            // An owner without pages reads as locked, so with the storage off the answer is 1 and
            // not 0.
            EXPECT_EQ(log.IsLocked("Sojin"), 1);
            ASSERT_EQ(DataFaults().size(), 1u) << bad.size();
            EXPECT_NE(DataFaults()[0].find("the item storage is off"), std::string::npos);
        }
        // Compared after the storage object is gone, so a header written at close would show up
        // here.
        EXPECT_EQ(dir.Read(kPath), bad) << bad.size();
        struct stat st {};
        ASSERT_EQ(::stat(kPath, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << bad.size();
    }
    // The list still holds the fault of the last round, the 10-byte file.
    EXPECT_NE(DataFaults()[0].find("it is no item storage file"), std::string::npos);
    ClearDataFaults();
    dir.Write(kPath, bytes.substr(0, bytes.size() - 1));
    TItemLog log(kFile);
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("it holds 3297 bytes, not the 3298 of its header and its 8 records"),
              std::string::npos)
        << DataFaults()[0];
}

TEST_F(ItemLogFile, PasswordsTakeFourToEightLettersOrDigitsAndLockEveryPage) {
    TItemLog log(kFile);
    // One answer serves both a wrong length and a character that is neither letter nor digit.
    const std::string lengthText = TranslateText(K("비빌번호는 4-8자리까지로 해 주세요"));
    struct Case {
        std::string given;
        bool taken;
    };
    // The accepted text has to come last: once a password is set, a further set is refused with
    // another answer, and the check that the page is still unlocked would fail. Blanks around the
    // text are trimmed before the length is judged, while a blank inside it is refused.
    const std::vector<Case> cases = {
        {"abc", false},   {"abcdefghi", false}, {"ab,12", false}, {"ab\r12", false},
        {"ab 12", false}, {K("비밀번"), false}, {"ab:12", false}, {std::string("\t ab12 \n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string answer;
        const TPasswordResult r = log.SetPassword("Hanul", c.given, answer);
        if (!c.taken) {
            EXPECT_EQ(r, TPasswordResult::Refused);
            EXPECT_EQ(answer, lengthText);
            EXPECT_EQ(log.IsLocked("Hanul"), 0);
            continue;
        }
        EXPECT_EQ(r, TPasswordResult::Done);
        EXPECT_EQ(answer, TranslateText(K("쌈지에 비밀번호가 설정되었습니다")));
    }
    TItemLogData first;
    ASSERT_TRUE(log.ReadStorageRecord("Hanul", 0, first));
    EXPECT_EQ(first.Password, "ab12");
    EXPECT_EQ(first.boPassword, 1);

    std::string answer;
    // A set password is not overwritten, even by a valid one; it has to be freed first.
    EXPECT_EQ(log.SetPassword("Hanul", "wxyz", answer), TPasswordResult::Refused);
    EXPECT_EQ(answer, TranslateText(K("이미 비밀번호가 설정되어 있습니다")));
    EXPECT_EQ(log.SetPassword("Bora", "wxyz", answer), TPasswordResult::Refused);
    EXPECT_EQ(answer, "Bora" + TranslateText(K("님에게 할당된 쌈지가 없습니다")));

    // Sojin's lock on her first page locks her second as well; no pages reads as locked.
    EXPECT_EQ(log.SetPassword("Sojin", "1234", answer), TPasswordResult::Done);
    EXPECT_EQ(log.IsLocked("Sojin"), 1);
    EXPECT_EQ(log.IsLocked("Bora"), 1);

    // Clearing: the given text is trimmed as when it was set.
    EXPECT_EQ(log.FreePassword("Hanul", " \t", answer), TPasswordResult::Refused);
    EXPECT_EQ(answer, TranslateText(K("설정된 비밀번호를 입력해야만 합니다")));
    EXPECT_EQ(log.FreePassword("Bora", "ab12", answer), TPasswordResult::Refused);
    EXPECT_EQ(answer, "Bora" + TranslateText(K("님에게 할당된 보관공간이 없습니다")));
    EXPECT_EQ(log.FreePassword("Hanul", "ab13", answer), TPasswordResult::Wrong);
    EXPECT_EQ(answer, TranslateText(K("입력한 비밀번호가 일치하지 않습니다")));
    EXPECT_EQ(log.FreePassword("Hanul", " ab12 ", answer), TPasswordResult::Done);
    EXPECT_EQ(answer, TranslateText(K("쌈지의 비밀번호를 해제 하였습니다")));
    EXPECT_EQ(log.IsLocked("Hanul"), 0);
    EXPECT_EQ(log.FreePassword("Hanul", "ab12", answer), TPasswordResult::Refused);
    EXPECT_EQ(answer, TranslateText(K("비밀번호가 설정되어 있지 않습니다")));
    ASSERT_TRUE(log.ReadStorageRecord("Hanul", 0, first));
    EXPECT_EQ(first.Password, "");

    // A set whose write fails says so and leaves the page as it was.
    FailNext(log, 1, 0);
    EXPECT_EQ(log.SetPassword("Hanul", "9999", answer), TPasswordResult::Failed);
    EXPECT_EQ(log.IsLocked("Hanul"), 0);
}

TEST_F(ItemLogFile, TheExportShowsWhetherAPasswordIsSetButNeverItsText) {
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,\r\nGOLD,gold,\r\n");
    TItemLogData sojin = Page("Sojin");
    sojin.boPassword = 1;
    sojin.Password = "1234";
    // The values all differ, so a swapped column would show: the export writes the third value
    // before the second and the fifth before the fourth, giving GOLD:2:100:3:9:1:4.
    sojin.Items[1] = {"GOLD", 100, 2, 9, 3, 1, 4};
    sojin.Items[2] = {"LOST", 5, 0, 0, 0, 0, 0};  // not in the item table: exported as it stands
    PutRecord(bytes, 1, sojin);
    dir.Write(kPath, bytes);
    TItemLog log(kFile);
    // An older export with wider rights is already there. The export has to replace its text and
    // also bring its mode from 0644 down to 0600.
    dir.Write("ItemLog/Backup/day.SDB", "old");
    ::chmod(dir.File("ItemLog/Backup/day.SDB").c_str(), 0644);
    ASSERT_TRUE(log.SaveToSdb(".\\ItemLog\\Backup\\day.SDB"));
    // Rows come by owner name and not in file order: Hanul's record 2 stands before Sojin's record
    // 1. Free records, Ghost's among them, give no row.
    EXPECT_EQ(dir.Read("ItemLog/Backup/day.SDB"),
              "Name,PassWord,ITEM0,ITEM1,ITEM2,ITEM3,ITEM4,ITEM5,ITEM6,ITEM7,ITEM8,ITEM9,\r\n"
              "Hanul,,,,,,,,,,,\r\n"
              "Sojin,*,,GOLD:2:100:3:9:1:4,LOST:0:5:0:0:0:0,,,,,,,\r\n"
              "Sojin,,,,,,,,,,,\r\n");
    struct stat st {};
    ASSERT_EQ(::stat("ItemLog/Backup/day.SDB", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ItemLogFile, ReadingHidesEntriesTheItemTableDoesNotKnowAndSaysWhich) {
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,\r\nGOLD,gold,\r\n");
    TItemLogData hanul = Page("Hanul");
    hanul.Items[0] = {"GOLD", 5, 0, 0, 0, 0, 0};
    hanul.Items[3] = {"LOST", 7, 0, 0, 0, 0, 0};
    PutRecord(bytes, 2, hanul);
    dir.Write(kPath, bytes);
    TItemLog log(kFile);
    TItemLogData read;
    // Starts with all bits set, so the check below shows that the call writes the whole mask and
    // does not just add bits to it.
    uint16_t hidden = 0xFFFF;
    ASSERT_TRUE(log.ReadStorage("Hanul", 0, read, &hidden));
    // Bit i stands for entry i, so the unknown piece in entry 3 gives 8.
    EXPECT_EQ(hidden, 1u << 3);
    EXPECT_EQ(read.Items[0].Count, 5);
    EXPECT_TRUE(read.Items[3].Name.empty());
    // The raw read still shows the piece: hiding affects the copy handed out, and the file keeps
    // the entry.
    ASSERT_TRUE(log.ReadStorageRecord("Hanul", 0, read));
    EXPECT_EQ(read.Items[3].Name, "LOST");
}

}  // namespace
