#pragma once
// The maps: each map owns its grid, its message hub and its object lists, holds its rules,
// drives its lists every tick, plays its effect sound, runs its timer script and resets
// itself at a fixed interval. The map list holds every map and is receiver 1 of the hubs.
#include "creatures/uCreatureServices.h"
#include "world/BasicData.h"
#include "world/FieldPhone.h"
#include "world/MapUnit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDynamicObjectList;
class TMonsterList;
class TNpcList;
class TItemList;
class TMineObjectList;
class TStaticItemList;
class TUser;
class TUserStringDb;
class TVirtualObjectList;

class TManager {
public:
    // A map around a grid that is already loaded; builds the hub and the empty lists.
    TManager(int32_t serverId, std::string mapTitle, std::unique_ptr<TMaper> maper);
    ~TManager();
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    TMaper* GetMaper() const { return maper_.get(); }
    TFieldPhone* GetPhone() const { return phone_.get(); }
    TMonsterList* MonsterList() const { return monsters_.get(); }
    TNpcList* NpcList() const { return npcs_.get(); }
    TItemList* ItemList() const { return items_.get(); }
    TStaticItemList* StaticItemList() const { return staticItems_.get(); }
    TDynamicObjectList* DynamicObjectList() const { return dynamicObjects_.get(); }
    TVirtualObjectList* VirtualObjectList() const { return virtualObjects_.get(); }
    TMineObjectList* MineObjectList() const { return mines_.get(); }
    // Empties every object list (the map's end).
    void ClearLists();

    // Loads and starts the objects of every list (map creation and reset).
    void LoadLists();
    void SetScript(int32_t scriptNumber);
    void Update(uint32_t curTick);
    // The reset. Ordered while this map's update is running, it is carried out at the start of
    // the map's next update, so that no list is rebuilt under its own walk.
    void Regen();
    // The reset scripts and works order: always only marked, whoever asks and from whatever
    // stack, and carried out at the start of the map's next update.
    void RequestRegen();
    bool RegenPending() const { return regenPending_; }
    static void SplitTime(int32_t ticks, uint16_t& hours, uint16_t& minutes, uint16_t& seconds);
    void RegenItem(std::string_view name, int32_t x, int32_t y, int32_t range, int32_t max);
    bool AddUser(TUser* user);
    bool RemoveUser(TUser* user);
    const std::vector<TUser*>& Users() const { return users_; }

    uint32_t MapTimerTick = 0;
    int32_t MapTimerScript = 0;
    uint32_t RegenTick = 0;
    int32_t ServerId = 0;
    std::string SmpName, MapName, ObjName, RofName, TilName, MapTitle, SoundBase, SoundEffect;
    uint8_t boUseChemistDrug = 0, boUseDrug = 0, boUsePowerItem = 0, boUseGuildMagic = 0, boUseRiseMagic = 0,
            boUseWindMagic = 0, boUsePowerLevel = 0, boUseEtcMagic = 0, boItemDrop = 0, boGetExp = 0, boBigSay = 0,
            boMakeGuild = 0, boPosDie = 0, boHit = 0, boWeather = 0, boPrison = 0, boChangeLife = 0;
    int32_t ChangeDelay = 0, ChangeSize = 0, Attribute = 0;
    uint8_t boDark = 0, boRain = 0;
    int32_t ChangePercentage = 0;
    uint8_t boPick = 0, boNotDeal = 0;
    uint32_t EffectTick = 0;
    int32_t EffectInterval = 0, RegenInterval = 0, TargetServerID = 0;
    uint16_t TargetX = 0, TargetY = 0;
    int32_t LoginServerID = 0;
    int16_t LoginX = 0, LoginY = 0;
    uint8_t boSetGroupKey = 0;
    int32_t GroupKey = 0;
    uint8_t boPK = 0, boEvent = 0;
    int32_t EventAge = 0, EventID = 0;
    int32_t EventX[2] = {}, EventY[2] = {}, SubMap[10] = {}, MotherMap = 0;
    uint8_t boNotAllowPK = 0, boShop = 0;
    uint16_t RegenHour = 0, RegenMin = 0, RegenSec = 0;
    uint16_t RemainHour = 0, RemainMin = 0, RemainSec = 0;
    int32_t UserCount = 0;
    uint8_t boEnter = 1;
    uint8_t boShowMiniMap = 0, boNotUseHideItem = 0;

private:
    void DoRegen();
    void UpdateLists(uint32_t curTick);

    std::unique_ptr<TMaper> maper_;
    std::unique_ptr<TFieldPhone> phone_;
    TMonsterListPtr monsters_;
    std::unique_ptr<TItemList> items_;
    std::unique_ptr<TStaticItemList> staticItems_;
    std::unique_ptr<TDynamicObjectList> dynamicObjects_;
    std::unique_ptr<TVirtualObjectList> virtualObjects_;
    std::unique_ptr<TMineObjectList> mines_;
    TNpcListPtr npcs_;
    std::vector<TUser*> users_;  // not owned
    bool updating_ = false;
    bool regenPending_ = false;
};

class TManagerList {
public:
    TManagerList() = default;
    ~TManagerList();
    TManagerList(const TManagerList&) = delete;
    TManagerList& operator=(const TManagerList&) = delete;

    // Frees the present maps and builds one map per row of the map table.
    bool LoadMaps(std::string_view fileName);
    void LoadMaps(TUserStringDb& table);
    // Tests and tools: adds a map built elsewhere.
    TManager* Add(std::unique_ptr<TManager> manager);
    void Clear();

    int32_t Count() const { return int32_t(maps_.size()); }
    TManager* GetManagerByIndex(int32_t index) const;
    TManager* GetManagerByServerId(int32_t serverId) const;
    TManager* GetManagerByTitle(std::string_view title) const;
    TBasicObject* FindObjectByName(uint8_t kind, std::string_view name) const;
    bool CheckObjectAlive(std::string_view mapTitle, std::string_view kindWord, std::string_view name) const;
    // Marks every map of that server id for its reset (see TManager::RequestRegen).
    void RegenMap(int32_t serverId);
    void Update(uint32_t curTick);
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData);

private:
    int32_t AddItem(TBasicData& senderInfo, TSubData& subData);

    std::vector<std::unique_ptr<TManager>> maps_;
};

// The map list of the running server (created by the start-up).
extern TManagerList* ManagerList;

// Tests: installs a map list for the scope and restores the previous one.
class ScopedManagerList {
public:
    explicit ScopedManagerList(TManagerList* list) : previous_(ManagerList) { ManagerList = list; }
    ~ScopedManagerList() { ManagerList = previous_; }
    ScopedManagerList(const ScopedManagerList&) = delete;
    ScopedManagerList& operator=(const ScopedManagerList&) = delete;

private:
    TManagerList* previous_;
};

// Guild names become parts of file names and table rows: only plain names pass.
bool IsSafeGuildName(std::string_view name);

// The columns the map table must have.
const std::vector<std::string_view>& MapTableColumns();
