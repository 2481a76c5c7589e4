/*
 * Runs the maps: a TManager ties a grid, a hub and seven object lists together, and TManagerList
 * walks the maps on each tick. A tick carries out a marked reset first, then the timer script and
 * the countdown, and then either updates the lists or performs the reset that has come due. A
 * reset ordered through Regen while the map is updating is kept as a flag until its next update,
 * so the lists are not rebuilt under their own walk. The map list also answers the hubs' messages
 * about drops and guilds, finding the map of a drop by its server id.
 */
#include "world/uManager.h"

#include "creatures/uGuildServices.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "player/UserListServices.h"
#include "world/BasicObj.h"
#include "world/DynamicObj.h"
#include "world/ItemObj.h"
#include "world/MineObj.h"
#include "world/VirtualObj.h"

TManagerList* ManagerList = nullptr;

// --- one map ---------------------------------------------------------------------------------

TManager::TManager(int32_t serverId, std::string mapTitle, std::unique_ptr<TMaper> maper)
    : ServerId(serverId), MapTitle(std::move(mapTitle)), maper_(std::move(maper)) {
    // The hub below binds a reference to the grid, so a null grid is replaced by a fresh one
    // before it is dereferenced.
    if (!maper_) maper_ = std::make_unique<TMaper>();
    // The three clocks start at the present tick, so a new map waits a full interval before its
    // first timer call, sound or reset.
    RegenTick = MapTimerTick = EffectTick = CurTick();
    // Members are destroyed in reverse order of declaration: the lists go before the hub, and the
    // hub before the grid it refers to. Keep that order in the class.
    phone_ = std::make_unique<TFieldPhone>(this, *maper_, MapTitle);
    monsters_ = CreateMonsterList(*this);
    items_ = std::make_unique<TItemList>(this);
    staticItems_ = std::make_unique<TStaticItemList>(this);
    dynamicObjects_ = std::make_unique<TDynamicObjectList>(this);
    virtualObjects_ = std::make_unique<TVirtualObjectList>(this);
    mines_ = std::make_unique<TMineObjectList>(this);
    npcs_ = CreateNpcList(*this);
}

TManager::~TManager() {
    ClearLists();
    // Comes after ClearLists, so that objects which have just left their lists are freed while the
    // hub and the grid still exist.
    EmptyGraveyard();
}

void TManager::ClearLists() {
    // Objects leave before the hub and grid they stand on.
    ClearMonsters(*monsters_);
    items_->Clear();
    staticItems_->Clear();
    dynamicObjects_->Clear();
    virtualObjects_->Clear();
    mines_->Clear();
    ClearNpcs(*npcs_);
}

void TManager::LoadLists() {
    // Creation order: monsters, ground items, static items (none to load), dynamic, virtual
    // and mine objects, NPCs.
    LoadMonsters(*monsters_);
    dynamicObjects_->LoadFromFile();
    virtualObjects_->LoadFromFile();
    mines_->LoadFromFile();
    LoadNpcs(*npcs_);
}

void TManager::SetScript(int32_t scriptNumber) {
    const TWorldScriptSeam& seam = WorldScriptSeam();
    // Without a check hook the timer script stays 0, and Update then makes no OnTimer call.
    MapTimerScript = seam.checkFunction ? seam.checkFunction(scriptNumber, "OnTimer") : 0;
    CheckScriptBinding("Map " + std::to_string(ServerId), scriptNumber, "OnTimer");
}

// A tick is a hundredth of a second, so an hour has 360000. 1234567 ticks give h = 3 and rest =
// 12345 - 10800 = 1545, which is 25 minutes and 45 seconds.
void TManager::SplitTime(int32_t ticks, uint16_t& hours, uint16_t& minutes, uint16_t& seconds) {
    int32_t h = ticks / 360000;
    int32_t rest = ticks / 100 - h * 3600;
    hours = uint16_t(h);
    minutes = uint16_t(rest / 60);
    seconds = uint16_t(rest % 60);
}

void TManager::Update(uint32_t curTick) {
    // Must stand before the guard below: here no list is being walked and updating_ is still
    // false. The rest of the tick then goes on as usual.
    if (regenPending_) DoRegen();
    // Clears the flag on leaving the scope, also when a list update throws; a flag left set would
    // make Regen postpone its work even outside an update.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(updating_);

    if (TickElapsed(curTick, MapTimerTick) >= 6000) {
        // Set before the call, so a script that throws is tried again after another minute and not
        // on the next tick.
        MapTimerTick = curTick;
        const TWorldScriptSeam& seam = WorldScriptSeam();
        // The map path is the one that carries the map to its script ("checkitemregen").
        if (MapTimerScript != 0 && seam.callMapEvent) {
            try {
                seam.callMapEvent(MapTimerScript, this, "", "OnTimer");
            } catch (...) {
                WriteLogInfo("TManager.Update OnTimer failed: " + MapTitle);
            }
        }
    }
    // Starts one second after a reset, then recomputes the time left on each tick. With an
    // interval of 360000 and 90000 passed, left is 270000, shown as 0:45:00. Once the interval is
    // over it stays at 0, since the unsigned difference must not go below it.
    if (RegenInterval > 0 && TickElapsed(curTick, RegenTick) >= 100) {
        uint32_t passed = TickElapsed(curTick, RegenTick);
        int32_t left = passed >= uint32_t(RegenInterval) ? 0 : RegenInterval - int32_t(passed);
        SplitTime(left, RemainHour, RemainMin, RemainSec);
    }
    // An interval of 0 or less means that the map does not reset by itself. On the tick when a
    // reset falls due, the lists are not updated.
    if (RegenInterval <= 0 || TickElapsed(curTick, RegenTick) < uint32_t(RegenInterval)) {
        UpdateLists(curTick);
        // A negative interval counts as 0; cast directly to unsigned it would become a huge wait.
        if (!SoundEffect.empty() && TickElapsed(curTick, EffectTick) >= uint32_t(std::max(EffectInterval, 0))) {
            EffectTick = curTick;
            userlist::SendSoundEffect(SoundEffect + ".wav", ServerId);
        }
    } else {
        // Called directly although updating_ is set: this branch replaces UpdateLists, so none of
        // the lists is being walked here. Going through Regen would just mark the reset.
        DoRegen();
    }
}

void TManager::UpdateLists(uint32_t curTick) {
    // Order of the lists: dynamic objects, monsters, ground items, static items, virtual
    // objects, NPCs, mine objects.
    dynamicObjects_->Update(curTick);
    UpdateMonsters(*monsters_, curTick);
    items_->Update(curTick);
    staticItems_->Update(curTick);
    virtualObjects_->Update(curTick);
    UpdateNpcs(*npcs_, curTick);
    mines_->Update(curTick);
}

void TManager::Regen() {
    if (updating_) {
        regenPending_ = true;
        return;
    }
    DoRegen();
}

void TManager::RequestRegen() { regenPending_ = true; }

void TManager::DoRegen() {
    // Cleared first, so a RequestRegen made while the reset runs stays marked for the next update.
    regenPending_ = false;
    RegenTick = CurTick();
    // A first entry of 0 means no sub maps, whatever follows it. Their users are sent to this
    // map's target before the lists are loaded again.
    if (SubMap[0] != 0) {
        for (int32_t sub : SubMap) {
            if (sub != 0) userlist::MoveServerUsers(sub, TargetServerID, TargetX, TargetY);
        }
    }
    // A target with 0 in either coordinate counts as none, and a map that has a mother map does
    // not move its own users here.
    if (TargetX != 0 && TargetY != 0 && MotherMap == 0) {
        userlist::MoveServerUsers(ServerId, TargetServerID, TargetX, TargetY);
    }
    dynamicObjects_->LoadFromFile();
    LoadMonsters(*monsters_);
    LoadNpcs(*npcs_);
    virtualObjects_->LoadFromFile();
    mines_->LoadFromFile();
    // Ground items are dropped and not reloaded; the static items are left as they are.
    items_->Clear();
    boEnter = 1;
}

void TManager::RegenItem(std::string_view name, int32_t x, int32_t y, int32_t range, int32_t max) {
    items_->RegenItem(name, x, y, range, max);
}

bool TManager::AddUser(TUser* user) {
    if (!user) return false;
    // The pointer is not owned and duplicates are not looked for: a user added twice has two
    // entries, and RemoveUser takes out one per call.
    users_.push_back(user);
    return true;
}

bool TManager::RemoveUser(TUser* user) {
    if (!user) return false;
    for (auto it = users_.begin(); it != users_.end(); ++it)
        if (*it == user) {
            users_.erase(it);
            return true;
        }
    return false;
}

// --- the map list ----------------------------------------------------------------------------

TManagerList::~TManagerList() { Clear(); }

void TManagerList::Clear() {
    // Maps outlive their objects: every list is emptied and its members freed first.
    for (auto& m : maps_) m->ClearLists();
    EmptyGraveyard();
    maps_.clear();
}

TManager* TManagerList::Add(std::unique_ptr<TManager> manager) {
    maps_.push_back(std::move(manager));
    // The list holds pointers, so the returned address stays valid when more maps are added, until
    // Clear frees them.
    return maps_.back().get();
}

TManager* TManagerList::GetManagerByIndex(int32_t index) const {
    return (index >= 0 && index < Count()) ? maps_[size_t(index)].get() : nullptr;
}

// The first map of that id wins, while RegenMap marks all that share it.
TManager* TManagerList::GetManagerByServerId(int32_t serverId) const {
    for (const auto& m : maps_)
        if (m->ServerId == serverId) return m.get();
    return nullptr;
}

TManager* TManagerList::GetManagerByTitle(std::string_view title) const {
    for (const auto& m : maps_)
        if (m->MapTitle == title) return m.get();
    return nullptr;
}

// Maps are searched in list order and the first hit ends the search; a kind other than these three
// finds nothing.
TBasicObject* TManagerList::FindObjectByName(uint8_t kind, std::string_view name) const {
    for (const auto& m : maps_) {
        TBasicObject* o = nullptr;
        if (kind == RACE_MONSTER) o = GetMonsterByName(*m, name, true);
        else if (kind == RACE_NPC) o = GetNpcByName(*m, name, true);
        else if (kind == RACE_DYNAMICOBJECT) o = m->DynamicObjectList()->GetObjectByName(name);
        if (o) return o;
    }
    return nullptr;
}

// The map title must match exactly, the kind word in any case. An unknown map or kind word gives
// false.
bool TManagerList::CheckObjectAlive(std::string_view mapTitle, std::string_view kindWord, std::string_view name) const {
    TManager* m = GetManagerByTitle(mapTitle);
    if (!m) return false;
    if (SameTextNoCase(kindWord, "MONSTER")) return GetMonsterByName(*m, name, false) != nullptr;
    if (SameTextNoCase(kindWord, "NPC")) return GetNpcByName(*m, name, false) != nullptr;
    if (SameTextNoCase(kindWord, "DYNAMICOBJECT")) return m->DynamicObjectList()->GetObjectByName(name) != nullptr;
    return false;
}

void TManagerList::RegenMap(int32_t serverId) {
    for (const auto& m : maps_)
        if (m->ServerId == serverId) m->RequestRegen();
}

void TManagerList::Update(uint32_t curTick) {
    // Walked by index with the size read anew, so a map added during an update cannot invalidate
    // the walk.
    for (size_t i = 0; i < maps_.size(); ++i) maps_[i]->Update(curTick);
}

bool IsSafeGuildName(std::string_view name) {
    if (name.empty() || name.size() > 18 || name.front() == ' ' || name.back() == ' ') return false;
    if (name.find("..") != std::string_view::npos) return false;
    // Through uint8_t, bytes from 0x80 up pass as letters of a multi-byte name; as signed chars
    // they would be negative and refused as control characters. Spaces inside the name are
    // allowed.
    for (char c : name)
        if (uint8_t(c) < 0x20 || c == '\\' || c == '/' || c == ':' || c == ',' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            return false;
    return true;
}

// Kind 9 founds a guild, kind 11 becomes a static item and the rest lie on the ground. Except for
// the static list, whose own result is passed on, 0 means taken and -1 refused.
int32_t TManagerList::AddItem(TBasicData& s, TSubData& subData) {
    TManager* m = GetManagerByServerId(subData.ServerId);
    if (!m) {
        WriteLogInfo("TManagerList.FieldProc (FM_ADDITEM) failed ServerID=" + std::to_string(subData.ServerId));
        return -1;
    }
    // A player may only drop on the map it stands on and near itself.
    if (s.Race == RACE_USER && s.Owner &&
        (s.Owner->ServerId != subData.ServerId || !s.Owner->IsInView(s.NextX, s.NextY)))
        return -1;
    const TItemData& item = subData.ItemData;
    uint16_t x = s.NextX, y = s.NextY;
    if (item.Kind == 9) {
        TMaper* grid = m->GetMaper();
        // A player's drop lands on the cell he stands on: his own footing does not block it.
        int32_t occupant = 0;
        const bool open = grid->IsMoveableEx(x, y, occupant) || (occupant != 0 && occupant == s.Id);
        if (!m->boMakeGuild || !open || !AreaClass->CanMakeGuild(grid->GetAreaIndex(x, y)) ||
            grid->IsStaticItemNear(x, y))
            return -1;
        guildlist::AddGuildObject(GetFixedText(s.Name), subData.ServerId, x, y);
        return 0;
    }
    if (item.Kind == 11) return m->StaticItemList()->AddStaticItem(item, s.Id, x, y);
    // A sender that is not a player must bring a count of 1 to 100; 0 or 101 is refused.
    if (s.Race == RACE_USER || (item.Count >= 1 && item.Count <= 100))
        return m->ItemList()->AddItemObject(subData, s.Id, subData.TargetId, x, y) ? 0 : -1;
    return -1;
}

int32_t TManagerList::FieldProc(int32_t, uint16_t msg, TBasicData& s, TSubData& subData) {
    switch (msg) {
    case FM_ADDITEM: return AddItem(s, subData);
    case FM_CURRENTUSER: {
        subData.SetText(userlist::GetConnectionCountText());
        return 0;
    }
    case FM_SETGUILDNAME:
    case FM_CHECKGUILDNAME: {
        const std::string guild = GetFixedText(subData.GuildName), master = GetFixedText(subData.UserName);
        // An appointment asks about the master name alone: no guild name comes with it.
        const bool nameNeeded = msg == FM_SETGUILDNAME || !guild.empty();
        // The name rule is tested before the guild list is asked, so a refused name does not reach
        // it. Setting a name passes the same checks as asking about one.
        if ((nameNeeded && !IsSafeGuildName(guild)) || !guildlist::CheckGuildName(guild, master)) return -1;
        if (msg == FM_SETGUILDNAME) guildlist::SetGuildName(s.Id, 1, guild, master);
        return 0;
    }
    case FM_ISGUILDUSER:
        return guildlist::IsGuildUser(GetFixedText(subData.GuildName), GetFixedText(subData.UserName)) ? 0 : -1;
    case FM_DELGUILDUSER: {
        return userlist::LeaveGuild(GetFixedText(subData.UserName), GetFixedText(subData.GuildName)) ? 0 : -1;
    }
    default: return -1;
    }
}
