// A hostile client answering windows: a player with a window open (an exchange, the storage,
// a trade or shop window, the guild form, an agreement alert or a count window) gets arbitrary
// counts, confirmations, guild forms, passwords and clicks, the tick advancing between them.
// After every body the target checks that the inventory is locked exactly while a window's
// work copy exists, and that exactly while a storage, trade or shop window is open; and that
// no piece was made or lost over both players' inventories, their worn items and the ground.
//
// Input: [u8 window to open] then records of [u8 ticks to advance][u8 message kind, taken
// modulo the five kinds][u8 size][size body bytes behind the kind byte]; a size past the end
// takes what is left.
#include "FuzzPlayers.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "world/MapUnit.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapSize = 64;
// The count answer, the confirmation, the guild form, the password and the click.
constexpr std::array<uint8_t, 5> kKinds = {27, 30, 35, 40, 20};

void Equip(TUser& user) {
    const TItemData pieces[] = {FuzzPiece("GOLD", 0, 500), FuzzPiece("SHIRT", 6, 1), FuzzPiece("STONE", 0, 5),
                                FuzzPiece("HERB", 13, 3)};
    int32_t slot = 0;
    for (const TItemData& p : pieces) user.HaveItem->AddItemAt(slot++, p);
}

using TPieces = std::map<std::string, int64_t>;

TPieces CountPieces(const std::vector<TUser*>& users, TManager& map) {
    TPieces t;
    ForEachPiece(users, map, [&](const TItemData& item) { t[std::string(item.Name.View())] += item.Count; });
    return t;
}

// The window the run starts with; the low bit picks the sub-kind where there are two.
void OpenWindow(uint8_t choice, TUser& user, TUser& partner) {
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
    case 3: w.OpenWorkWindow(WK_TRADE, other ? WS_TRADEBUYS : WS_TRADESELLS); break;
    case 4: w.OpenWorkWindow(WK_SHOP, other ? WS_SHOPSELL : WS_SHOPSTOCK); break;
    case 5: w.ShowGuildMagicWindow(); break;
    case 6: w.SetWindowState(WK_ALERT, other ? WS_ALERTINFO : WS_ALERTAGREE); break;
    case 7: w.RequestCount(CR_DROP, other ? 1 : 0, 0, 500, "GOLD"); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, kMapSize, kMapSize));
        return list;
    }();
    FuzzPlayers run(maps);
    TManager* map = maps->GetManagerByServerId(1);
    map->boItemDrop = 1;
    TUser* hanul = run.Login(1, "Hanul", 30, 30);
    TUser* doyun = run.Login(2, "Doyun", 31, 30);
    Check(hanul && doyun);
    Equip(*hanul);
    Equip(*doyun);
    OpenWindow(data[0], *hanul, *doyun);
    const TPieces start = CountPieces({hanul, doyun}, *map);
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
        Check(CountPieces({hanul, doyun}, *map) == start);
    }
    return 0;
}
