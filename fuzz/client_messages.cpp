// A hostile client: arbitrary bodies dispatched to a logged-in player standing next to
// another, the tick advancing between them. Besides the sanitizers, the target checks after
// every body that the player is still listed, indexed and on the grid once, that nothing but
// ground items was created, that the other player is untouched and that neither record
// changed; that the inventory is locked exactly while a window's work copy exists, and that
// exactly while a storage, trade or shop window is open; and that no piece was made or lost
// over both players' inventories, their worn items and the ground (only drugs may be used up).
//
// Every third input (by its length) the player is a game master: his words may move, kill or
// strip the players and set any window of his own, so the checks of the other player, of the
// pieces and of his window are left out then;
// the server-wide switches they flip are put back after the input.
//
// Input: records of [u8 ticks to advance][u16 size][size body bytes]; a size past the end
// takes what is left.
#include "FuzzPlayers.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "player/ServerSwitches.h"
#include "world/MapUnit.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapSize = 64;

std::vector<uint8_t> BasicBytes(const TUser& u) {
    std::vector<uint8_t> b(BasicDataLayout::kSize);
    WriteBasicData(u.BasicData, b.data(), b.size());
    return b;
}

constexpr uint8_t kDrugKind = 13;

// Something to drag, wear, drop, give and use.
void Equip(TUser& user) {
    const TItemData pieces[] = {FuzzPiece("SHIRT", 6, 1, 2), FuzzPiece("STONE", 0, 5), FuzzPiece("HERB", kDrugKind, 3),
                                FuzzPiece("ROPE", 0, 2), FuzzPiece("DYE", 1, 2)};
    int32_t slot = 0;
    for (const TItemData& p : pieces) user.HaveItem->AddItemAt(slot++, p);
}

struct TPieces {
    std::map<std::string, int64_t> Kept, Drugs;
};

TPieces CountPieces(const std::vector<TUser*>& users, TManager& map) {
    TPieces t;
    ForEachPiece(users, map, [&](const TItemData& item) {
        (item.Kind == kDrugKind ? t.Drugs : t.Kept)[std::string(item.Name.View())] += item.Count;
    });
    return t;
}

// The inventory is locked exactly while the window has a work copy, and that exactly while a
// storage, trade or shop window is open.
bool WorkCopyRule(TUser& u) {
    const uint8_t kind = u.ShowWindowClass->GetWindowKind();
    const bool workKind = kind == WK_ITEMLOG || kind == WK_TRADE || kind == WK_SHOP;
    const bool copy = u.ShowWindowClass->WorkCopy() != nullptr;
    return u.HaveItem->IsLocked() == copy && copy == workKind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A blocked cell beside the player; built once, every run leaves the map empty again.
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, kMapSize, kMapSize, [](int x, int y) { return uint8_t(x == 30 && y == 29 ? 1 : 0); }));
        return list;
    }();
    FuzzPlayers run(maps);
    TManager* map = maps->GetManagerByServerId(1);
    // Drops reach the ground here.
    map->boItemDrop = 1;
    TUser* hanul = run.Login(1, "Hanul", 30, 30);
    TUser* doyun = run.Login(2, "Doyun", 33, 30);
    Check(hanul && doyun);
    const ScopedServerSwitches switches;
    const bool gameMaster = size % 3 == 0;
    if (gameMaster) hanul->SysopLevel = 100;
    TUserList& users = run.Users();
    TConnector* hanulLink = run.Connectors().GetConnectorById(1);
    TConnector* doyunLink = run.Connectors().GetConnectorById(2);
    const TDBRecord hanulRecord = hanulLink->Record(), doyunRecord = doyunLink->Record();
    Equip(*hanul);
    Equip(*doyun);
    const TPieces start = CountPieces({hanul, doyun}, *map);
    const std::vector<uint8_t> doyunBasic = BasicBytes(*doyun);
    const int32_t liveIds = LiveObjectIdCount();
    const int32_t id = hanul->BasicData.Id;

    for (size_t pos = 0; pos + 3 <= size;) {
        TickClock::Advance(data[pos]);
        size_t n = size_t(data[pos + 1]) | (size_t(data[pos + 2]) << 8);
        pos += 3;
        n = std::min(n, size - pos);
        // A body of exactly its size: a read past it is the sanitizer's to see.
        const std::vector<uint8_t> body(data + pos, data + pos + n);
        pos += n;
        hanul->MessageProcess(body.data(), body.size());

        Check(users.Count() == 2 && users.GetUserByName("Hanul") == hanul && users.GetUserById(id) == hanul);
        Check(hanul->BasicData.Id == id && hanul->Manager == map);
        Check(map->GetMaper()->GetUser(hanul->BasicData.X, hanul->BasicData.Y) == id);
        const int32_t ground = map->ItemList()->Count();
        Check(hanul->Phone && hanul->Phone->RegisteredCount() == size_t(2 + ground));
        Check(LiveObjectIdCount() == liveIds + ground);
        Check(WorkCopyRule(*doyun));
        Check(hanulLink->Record() == hanulRecord && doyunLink->Record() == doyunRecord);
        // A game master may set any window kind of his own.
        if (gameMaster) continue;
        Check(WorkCopyRule(*hanul));
        const TPieces now = CountPieces({hanul, doyun}, *map);
        Check(now.Kept == start.Kept);
        for (const auto& [name, count] : now.Drugs) Check(count <= start.Drugs.at(name));
        Check(BasicBytes(*doyun) == doyunBasic);
    }
    int32_t cells = 0;
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x) cells += map->GetMaper()->GetUser(x, y) == id;
    Check(cells == 1);
    return 0;
}
