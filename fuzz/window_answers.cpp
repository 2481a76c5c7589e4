// A hostile client answering windows: a player with a window open (an exchange, the storage,
// an NPC's trade list or a shopkeeper's shop, the guild form, an agreement alert or a count
// window) gets arbitrary counts, confirmations, guild forms, passwords, clicks and drags, the
// tick advancing between them. After every body the target checks that the inventory is locked
// exactly while a window's work copy exists, and that exactly while a storage, trade or shop
// window is open; and that no piece was made or lost over both players' inventories, their worn
// items, the ground and the shop's stock, but for the pieces a trade or shop window bought or
// sold at its list's prices against exactly that money.
//
// Input: [u8 window to open] then records of [u8 ticks to advance][u8 message kind, taken
// modulo the six kinds][u8 size][size body bytes behind the kind byte]; a size past the end
// takes what is left.
#include "FuzzPlayers.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "creatures/uNpc.h"
#include "creatures/uNpcSkills.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svNpc.h"
#include "gamedata/svTableReader.h"
#include "world/MapUnit.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapSize = 64;
// The count answer, the confirmation, the guild form, the password, the click and the drag.
constexpr std::array<uint8_t, 6> kKinds = {27, 30, 35, 40, 20, 22};
constexpr std::string_view kListed = "HERB,SHIRT,STONE,GOLD";

// The pieces the players carry, with what the lists pay for them.
void InstallTables() {
    static TItemClass items;
    items.LoadItemsFromBytes(
        "Name,ViewName,Kind,boDouble,Price,BuyPrice,Shape,Color\r\n"
        "GOLD,GOLD,0,TRUE,1,1,1,1\r\n"
        "SHIRT,SHIRT,6,FALSE,120,45,2,1\r\n"
        "STONE,STONE,0,TRUE,7,3,3,1\r\n"
        "HERB,HERB,13,TRUE,30,11,4,1\r\n");
    ItemClass = &items;
    // A shopkeeper's row: every cell empty but its life and its shop.
    std::string row = "KEEPER,";
    for (std::string_view column : TNpcClass::Columns()) {
        if (column == "Name") continue;
        row += column == "boSale" ? "TRUE," : column == "Life" ? "1000," : ",";
    }
    static TNpcClass npcs;
    npcs.LoadFromBytes(TableHeader("Name", TNpcClass::Columns()) + "\r\n" + row + "\r\n");
    NpcClass = &npcs;
}

void Equip(TUser& user) {
    const std::pair<const char*, int32_t> pieces[] = {{"GOLD", 500}, {"SHIRT", 1}, {"STONE", 5}, {"HERB", 3}};
    int32_t slot = 0;
    for (auto [name, count] : pieces) {
        TItemData item;
        Check(ItemClass->GetItemData(name, item));
        item.Count = count;
        user.HaveItem->AddItemAt(slot++, item);
    }
}

using TPieces = std::map<std::string, int64_t>;

TPieces CountPieces(const std::vector<TUser*>& users, TManager& map) {
    TPieces t;
    ForEachPiece(users, map, [&](const TItemData& item) { t[std::string(item.Name.View())] += item.Count; });
    return t;
}

TPieces CountStock(const TNpc* keeper) {
    TPieces t;
    if (keeper && keeper->SaleSkill())
        for (const TSaleEntry& e : keeper->SaleSkill()->SaleList()) t[std::string(e.Item.Name.View())] += e.Stock;
    return t;
}

int64_t Change(const TPieces& before, const TPieces& after, const std::string& name) {
    const auto count = [&](const TPieces& t) {
        const auto it = t.find(name);
        return it == t.end() ? 0 : it->second;
    };
    return count(after) - count(before);
}

// The window the run was opened with, as far as its prices go.
struct TOpened {
    bool priced = false;  // a trade or shop window
    bool buying = false;  // its list sells to the player, at Price; else it buys, at BuyPrice
    TNpc* keeper = nullptr;
};

// Pieces bought or sold through a priced window are paid for exactly; a shop's pieces come out
// of or go into its stock; anything else only moves between the counted places.
bool Balanced(const TPieces& held0, const TPieces& stock0, const TPieces& held, const TPieces& stock,
              const TOpened& w) {
    const std::string& gold = GameIni().GOLD;
    int64_t paid = 0;
    TPieces names = held0;
    for (const auto& [name, n] : held) names.emplace(name, n);
    for (const auto& [name, n] : stock) names.emplace(name, n);
    for (const auto& entry : names) {
        const std::string& name = entry.first;
        if (name == gold) continue;
        const int64_t change = Change(held0, held, name);
        if (!w.priced && change != 0) return false;
        if (w.keeper && change + Change(stock0, stock, name) != 0) return false;
        TItemData item;
        if (change != 0 && !ItemClass->GetItemData(name, item)) return false;
        paid += change * (w.buying ? item.Price : item.BuyPrice);
    }
    return Change(held0, held, gold) == -paid;
}

// The window the run starts with; the low bit picks the sub-kind where there are two.
TOpened OpenWindow(uint8_t choice, TUser& user, TUser& partner) {
    TShowWindowClass& w = *user.ShowWindowClass;
    const bool other = choice & 1;
    switch ((choice >> 1) % 8) {
    case 1:
        for (auto [self, them] : {std::pair{&user, &partner}, std::pair{&partner, &user}}) {
            self->ShowWindowClass->SetWindowState(WK_EXCHANGE, 0);
            self->ShowWindowClass->SetExchangeOpen(1);
            self->ShowWindowClass->ExchangeData().PartnerId = them->BasicData.Id;
            self->ShowWindowClass->ExchangeData().PartnerName = them->Name;
        }
        break;
    case 2: w.OpenWorkWindow(WK_ITEMLOG, 0); break;
    case 3: Check(w.ShowTradeWindow("T", "C", other ? 1 : 0, kListed, 1, 1)); return {true, !other, nullptr};
    case 4: {
        // A shopkeeper by the player, with some of each piece in stock.
        TNpc* keeper = user.Manager->NpcList()->AddNpc("KEEPER", 31, 31, 0, 0, "");
        Check(keeper && keeper->Start() && keeper->SaleSkill());
        TSaleSkill& shop = *keeper->SaleSkill();
        TNpcSettingLines lines;
        for (const char* name : {"HERB", "SHIRT", "STONE", "GOLD"}) lines.emplace_back("SALEITEM", name);
        shop.LoadFromLines(lines, "KEEPER.txt");
        for (const char* name : {"HERB", "SHIRT", "STONE"}) shop.AddStock(name, 4);
        keeper->TradeWindow(user.Name, other ? 4 : 3);
        Check(w.GetWindowKind() == WK_SHOP);
        return {true, !other, keeper};
    }
    case 5: w.ShowGuildMagicWindow(); break;
    case 6: w.SetWindowState(WK_ALERT, other ? WS_ALERTINFO : WS_ALERTAGREE); break;
    case 7: w.RequestCount(CR_DROP, other ? 1 : 0, 0, 500, "GOLD"); break;
    default: break;
    }
    return {};
}

// The run's NPCs leave before the run's lists do.
struct TNpcSweep {
    TManager* map;
    ~TNpcSweep() { map->NpcList()->Clear(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static TManagerList* const maps = [] {
        InstallTables();
        auto* list = new TManagerList();
        list->Add(MakeMap(1, kMapSize, kMapSize));
        return list;
    }();
    FuzzPlayers run(maps);
    TManager* map = maps->GetManagerByServerId(1);
    map->boItemDrop = 1;
    TNpcSweep sweep{map};
    TUser* hanul = run.Login(1, "Hanul", 30, 30);
    TUser* doyun = run.Login(2, "Doyun", 31, 30);
    Check(hanul && doyun);
    Equip(*hanul);
    Equip(*doyun);
    const TOpened opened = OpenWindow(data[0], *hanul, *doyun);
    const TPieces start = CountPieces({hanul, doyun}, *map);
    const TPieces startStock = CountStock(opened.keeper);
    Check(hanul->ShowWindowClass->WorkCopyRuleHolds());

    std::vector<uint8_t> body;
    for (size_t pos = 1; pos + 3 <= size;) {
        TickClock::Advance(data[pos]);
        const uint8_t kind = kKinds[data[pos + 1] % kKinds.size()];
        const size_t n = std::min<size_t>(data[pos + 2], size - pos - 3);
        pos += 3;
        body.assign(1, kind);
        body.insert(body.end(), data + pos, data + pos + n);
        pos += n;
        hanul->MessageProcess(body.data(), body.size());

        Check(hanul->ShowWindowClass->WorkCopyRuleHolds() && doyun->ShowWindowClass->WorkCopyRuleHolds());
        Check(Balanced(start, startStock, CountPieces({hanul, doyun}, *map), CountStock(opened.keeper), opened));
    }
    return 0;
}
