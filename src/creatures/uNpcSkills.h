#pragma once
// The lists and talk of NPCs (and the trade lists monsters carry): the trade lists the NPC
// sells and buys, the shop with its stock, the timed speech lines and the dealer rows of
// its book. Trade lists come from KEY:value text files, the book from a table file, both
// under ".\NpcSetting\".
#include "creatures/uCreatureServices.h"
#include "gamedata/svItem.h"
#include "gamedata/svTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TBasicObject;
class TUserStringDb;

// The KEY:value lines of one setting file as read: keys upper-cased, values as written,
// empty lines and empty keys dropped.
using TNpcSettingLines = std::vector<std::pair<std::string, std::string>>;
TNpcSettingLines ParseNpcSettingText(std::string_view bytes);

// Parsed setting files shared by every trade list of every map (one for the process: its keys
// are paths under the one working directory), by path, so that the many objects that
// read the same file (a monster at each start) read and parse it once. An entry is read
// again when the file's size, change time or inode differs; a missing file is looked for
// again when its folder has changed. A file or folder changed in the last two seconds is
// not kept. Off, every load reads the file. The cache also holds whether the working
// directory's test list was reported; Clear forgets that with the files. ResetProcessState
// clears it and turns it on.
namespace NpcSettingCache {
void SetEnabled(bool enabled);
bool Enabled();
void Clear();
}  // namespace NpcSettingCache

class TBuySellSkill {
public:
    // Titles start as the owner's ViewName (empty without an owner); then "test.txt" of the
    // working directory, when there is one, is loaded.
    explicit TBuySellSkill(TBasicObject* owner);

    // False, and nothing changes, when the file does not exist. Otherwise both lists are
    // rebuilt from it; titles, captions and images the file lacks keep their values.
    bool LoadFromFile(std::string_view fileName);
    // The same from lines already read (tests, fuzzing).
    void LoadFromLines(const TNpcSettingLines& lines, std::string_view fileName);
    void Clear();

    std::string GetSellItemNames() const;
    std::string GetBuyItemNames() const;
    // A heard text: the trade lists do not answer talk; false for every text.
    bool ProcessMessage(std::string_view text, TBasicObject* speaker);

    TBasicObject* Owner() const { return owner_; }
    const std::string& FileName() const { return fileName_; }
    const std::vector<TItemData>& SellList() const { return sellList_; }
    const std::vector<TItemData>& BuyList() const { return buyList_; }
    const std::string& SellTitle() const { return sellTitle_; }
    const std::string& SellCaption() const { return sellCaption_; }
    int32_t SellImage() const { return sellImage_; }
    const std::string& BuyTitle() const { return buyTitle_; }
    const std::string& BuyCaption() const { return buyCaption_; }
    int32_t BuyImage() const { return buyImage_; }

private:
    TBasicObject* owner_;
    std::string fileName_;
    std::vector<TItemData> sellList_;
    std::vector<TItemData> buyList_;
    std::string sellTitle_;
    std::string sellCaption_;
    int32_t sellImage_ = 0;
    std::string buyTitle_;
    std::string buyCaption_;
    int32_t buyImage_ = 0;
};

struct TSaleEntry {
    TItemData Item;
    int32_t Stock = 0;
};

class TSaleSkill {
public:
    explicit TSaleSkill(TBasicObject* owner);

    // As for the trade lists, with the SALE keys; every stock starts at 0.
    bool LoadFromFile(std::string_view fileName);
    void LoadFromLines(const TNpcSettingLines& lines, std::string_view fileName);
    void Clear();

    // "name:stock" of every entry with stock, joined by ",".
    std::string GetStockList() const;
    std::string GetSaleItemNames() const;
    // Both act on the first entry of that exact Name and refuse a count of 0 or less: the
    // counts come from players' window answers.
    void AddStock(std::string_view name, int32_t n);
    bool TakeStock(std::string_view name, int32_t n);

    TBasicObject* Owner() const { return owner_; }
    const std::string& FileName() const { return fileName_; }
    const std::vector<TSaleEntry>& SaleList() const { return saleList_; }
    const std::string& SaleTitle() const { return saleTitle_; }
    const std::string& SaleCaption() const { return saleCaption_; }
    int32_t SaleImage() const { return saleImage_; }

private:
    TBasicObject* owner_;
    std::string fileName_;
    std::vector<TSaleEntry> saleList_;
    std::string saleTitle_;
    std::string saleCaption_;
    int32_t saleImage_ = 0;
};

// One timed line of an NPC's book.
struct TSpeechData {
    std::string SayString;
    int32_t DelayTime = 0;  // ticks
};

class TSpeechSkill {
public:
    explicit TSpeechSkill(TBasicObject* owner);

    // The book's self-speech rows (boSelfSay exactly TRUE), in table order, replace the
    // lines; a missing file or an empty name changes nothing. False then.
    bool LoadFromFile(std::string_view fileName);
    void LoadFromTable(TUserStringDb& table);
    // No lines; the next line is the first, the last speech at tick 0.
    void Clear();
    // While the NPC is idle: the current line is said once more than its DelayTime ticks
    // have passed since the previous line, and the next line becomes current.
    void Update(uint32_t curTick);

    TBasicObject* Owner() const { return owner_; }
    const std::vector<TSpeechData>& Lines() const { return lines_; }
    int32_t CurrentLine() const { return current_; }
    uint32_t LastSpeechTick() const { return lastTick_; }

private:
    TBasicObject* owner_;
    std::vector<TSpeechData> lines_;
    int32_t current_ = 0;
    uint32_t lastTick_ = 0;
};

// One dealer row: what the NPC hears, says, needs and gives. Item places without a pair
// are empty.
struct TDeallerData {
    static constexpr int kItemPlaces = 5;
    std::string HearString;
    std::string SayString;
    TCheckItem NeedItem[kItemPlaces];
    TCheckItem GiveItem[kItemPlaces];
};

// A dealer item list "name:count:name:count...": up to five pairs, stopping at an empty name
// or count; a count below 1 is 1; a name over 18 bytes is cut at a character boundary.
// Returns the places filled.
int ReadDeallerItems(std::string_view text, TCheckItem (&items)[TDeallerData::kItemPlaces]);

class TDeallerSkill {
public:
    explicit TDeallerSkill(TBasicObject* owner);

    // The book's rows that are not self-speech replace the rows; a missing file or an empty
    // name changes nothing. False then.
    bool LoadFromFile(std::string_view fileName);
    void LoadFromTable(TUserStringDb& table);
    void Clear();

    TBasicObject* Owner() const { return owner_; }
    const std::vector<TDeallerData>& Rows() const { return rows_; }

private:
    TBasicObject* owner_;
    std::vector<TDeallerData> rows_;
};
