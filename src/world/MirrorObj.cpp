/*
 * Creates mirrors from table rows, places them on their maps and relays what each one hears to the
 * players watching it. A message passes through the base handling first and then goes to each
 * viewer in turn. Attaching through the list keeps a player on one mirror at a time, while
 * TMirrorObject::AddViewer alone checks just its own viewers. The viewer pointers are not owned,
 * so a player must be detached before he is destroyed.
 */
#include "world/MirrorObj.h"

#include "gamedata/svTableReader.h"
#include "gamedata/svTypes.h"
#include "player/uUserServices.h"

#include <algorithm>
#include <memory>

TMirrorList* MirrorList = nullptr;

const std::vector<std::string_view>& TMirrorList::Columns() {
    static const std::vector<std::string_view> columns{"Name", "X", "Y", "MapID", "boActive"};
    return columns;
}

void TMirrorObject::Initial(const TCreateMirrorData& data) {
    data_ = data;
    boActive_ = data.boActive ? 1 : 0;
    InitialHidden(data.Name, data.Name, uint16_t(data.X), uint16_t(data.Y));
}

int32_t TMirrorObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    if (!IsMessageForMe(receiver, msg, senderInfo)) return -1;
    const int32_t result = TBasicObject::FieldProc(receiver, msg, senderInfo, subData);
    if (ViewerList.empty()) return result;
    // A viewer's handler may end a viewer (his own end detaches him): walk a copy and skip
    // whoever has left meanwhile.
    const std::vector<TBasicObject*> viewers = ViewerList;
    const uint64_t before = viewerChanges_;
    for (TBasicObject* viewer : viewers) {
        // The counter saves a search per viewer as long as nobody has come or gone. After a
        // change, HasViewer compares addresses only, so even a pointer to a destroyed player can
        // be tested. A viewer added during the walk is not in the copy and starts with the next
        // message.
        if (viewerChanges_ != before && !HasViewer(*viewer)) continue;
        UserMirrorFieldProc(*viewer, receiver, msg, senderInfo, subData);
    }
    return result;
}

bool TMirrorObject::HasViewer(const TBasicObject& player) const {
    return std::find(ViewerList.begin(), ViewerList.end(), &player) != ViewerList.end();
}

bool TMirrorObject::AddViewer(TBasicObject& player) {
    // The player must already be registered on a map, because RemoveViewer later sends him his own
    // view again.
    if (player.BasicData.Race != RACE_USER || !player.boReg || HasViewer(player)) return false;
    ViewerList.push_back(&player);
    ++viewerChanges_;
    return true;
}

bool TMirrorObject::RemoveViewer(TBasicObject& player) {
    auto it = std::find(ViewerList.begin(), ViewerList.end(), &player);
    if (it == ViewerList.end()) return false;
    SendUserOwnView(player);
    // The resend cannot touch this list, but look again rather than trust the iterator.
    ViewerList.erase(std::remove(ViewerList.begin(), ViewerList.end(), &player), ViewerList.end());
    ++viewerChanges_;
    return true;
}

void TMirrorList::LoadRows(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        TCreateMirrorData d;
        FixedText<33> name;
        t.SetText(name, row, "Name");
        d.Name = name.Str();
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.MapID = t.Int(row, "MapID");
        d.boActive = t.Bool(row, "boActive");
        auto mirror = std::make_unique<TMirrorObject>();
        mirror->Initial(d);
        Place(std::move(mirror), d.MapID, d.X, d.Y, t.Name() + " row " + row);
    });
}

bool TMirrorList::AddViewer(std::string_view mirrorName, TBasicObject& player) {
    TMirrorObject* target = nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        TMirrorObject* m = MirrorAt(i);
        if (m->HasViewer(player)) return false;
        // The first mirror of that name wins, but the loop goes on: a later mirror may already
        // hold the player, and then nothing may be attached.
        if (!target && m->GetCreateData().Name == mirrorName) target = m;
    }
    return target && target->AddViewer(player);
}

TMirrorObject* TMirrorList::Holding(const TBasicObject& player) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (MirrorAt(i)->HasViewer(player)) return MirrorAt(i);
    return nullptr;
}

bool TMirrorList::RemoveViewer(TBasicObject& player) {
    for (int32_t i = 0; i < Count(); ++i)
        if (MirrorAt(i)->RemoveViewer(player)) return true;
    return false;
}
