// Arbitrary bytes as the character record of a login: the player is created, started, updated
// for a few passes beside another player and logged out. Besides the sanitizers, the target
// checks that the saved record keeps every byte the player never writes, that the pay block
// and the bytes behind it come back as zeros, that the market slots keep the items the table
// knows, and that the saved record logged in and out once more comes back with the same
// attribute, worn, inventory, martial-art, market and quest blocks: a load and
// save of what the character objects wrote changes nothing. The saved martial-art entries name
// arts of the table or come back byte for byte (an entry the table lacks is kept as it came),
// an empty one holds no experience, and every art of the table the fuzzed record held is still
// in its slot. The one change a second login may bring is a second
// art: the first load set the energy experience, and the maximum energy it gives may now let a
// mastered basic art earn one.
#include "character/uUserSubMagic.h"
#include "frame/ProcessState.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "player/uDBRecord.h"
#include "world/uManager.h"

#include "common/LoginTables.h"
#include "common/world/WorldFixture.h"
#include "common/gamedata/TableFixture.h"
#include "../tests/gate/SinkSocket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The byte ranges no player step writes: name, account, sex, the two tags, the reserved word;
// and the job kind, which only a script or a game master changes, whatever byte it holds.
struct Range {
    size_t at, width;
};
constexpr Range kKept[] = {
    {DBRecordLayout::kJobKind, 1},
    {DBRecordLayout::kName, DBRecordLayout::kNameWidth},
    {DBRecordLayout::kMasterName, DBRecordLayout::kNameWidth},
    {DBRecordLayout::kSex, DBRecordLayout::kSexWidth},
    {DBRecordLayout::kServerTag, DBRecordLayout::kTagWidth},
    {DBRecordLayout::kGroupTag, DBRecordLayout::kTagWidth},
    {DBRecordLayout::kReserved1, DBRecordLayout::kCompleteQuest - DBRecordLayout::kReserved1},
};

// The saved blocks of the character objects: attributes (experiences and pools), basic art
// experiences and second arts, worn items, inventory, learned, rise and palm arts, crafting slots.
constexpr Range kCharacterBlocks[] = {
    {DBRecordLayout::kLightExp, DBRecordLayout::kMarketItemArr - DBRecordLayout::kLightExp},
    {DBRecordLayout::kMarketItemArr, DBRecordLayout::kMarketCount* TDBMarketItemData::kSize},
    {DBRecordLayout::kCompleteQuest, DBRecordLayout::kJobKind - DBRecordLayout::kCompleteQuest},
};

// The four record arrays of martial-art entries.
constexpr Range kMagicArrays[] = {
    {DBRecordLayout::kBasicMagicArr, DBRecordLayout::kBasicMagicCount},
    {DBRecordLayout::kHaveMagicArr, DBRecordLayout::kHaveMagicCount},
    {DBRecordLayout::kHaveRiseMagicArr, DBRecordLayout::kHaveMagicCount},
    {DBRecordLayout::kHavePalmMagicArr, DBRecordLayout::kHaveMagicCount},
};

// Items of every kind the character objects have rules for, under the demo records' names
// and a few short ones.
TItemClass* Items() {
    static TItemClass* const items = [] {
        auto* t = new TItemClass();
        t->LoadItemsFromBytes(
            "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,WearPos,WearShape,"
            "HitType,HitMotion,Attribute,cLife,SpecialKind,boColoring,\r\n"
            "GOLD,G,0,TRUE,1,1,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "HERBPOTION,H,13,TRUE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "IRONORE,I,0,TRUE,1,5,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "MOKGEOM,M,6,FALSE,1,100,100,FALSE,0,0,9,3,1,1,0,0,0,TRUE,\r\n"
            "MUMYEONOT,R,6,FALSE,1,100,100,FALSE,0,0,2,4,0,0,3,0,0,TRUE,\r\n"
            "GOKGAENGI,P,27,FALSE,1,100,100,FALSE,0,0,9,6,0,0,0,0,0,FALSE,\r\n"
            "MULTONG,W,35,FALSE,1,10,100,TRUE,500,10,0,0,0,0,0,0,0,FALSE,\r\n"
            "D,D,1,TRUE,5,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "E,E,32,TRUE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "C,C,36,FALSE,1,10,100,TRUE,500,100,0,0,0,0,0,40,7,FALSE,\r\n"
            "K,K,38,FALSE,1,10,0,FALSE,0,0,0,0,0,0,199,0,0,FALSE,\r\n"
            "L,L,41,FALSE,1,10,100,TRUE,500,100,0,0,0,0,0,0,0,FALSE,\r\n"
            "B,B,42,FALSE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "T,T,44,FALSE,1,10,100,TRUE,500,100,0,0,0,0,0,0,8,FALSE,\r\n"
            "V,V,24,FALSE,1,10,100,FALSE,0,0,6,7,0,0,0,0,0,TRUE,\r\n"
            "U,U,29,FALSE,1,10,100,FALSE,0,0,8,8,0,0,0,0,0,FALSE,\r\n"
            "A,A,6,FALSE,1,10,100,FALSE,0,0,1,9,0,0,1,0,0,TRUE,\r\n"
            "F,F,6,FALSE,1,10,100,FALSE,0,0,5,9,0,0,0,0,0,FALSE,\r\n"
            "Z,Z,6,FALSE,1,10,100,FALSE,0,0,12,9,0,0,0,0,0,FALSE,\r\n");
        return t;
    }();
    return items;
}

// The maps a record's map byte may name: the fallback map and one of each start rule.
TManagerList* Maps() {
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, 64, 64));
        TManager* login = list->Add(MakeMap(2, 32, 32, [](int x, int y) -> uint8_t { return (x + y) % 3 == 0; }));
        login->LoginServerID = 1;
        login->LoginX = 20;
        login->LoginY = 21;
        TManager* timed = list->Add(MakeMap(3, 32, 32));
        timed->RegenInterval = 100;
        timed->TargetServerID = 300;  // above what the map byte holds
        timed->TargetX = timed->TargetY = 5;
        TManager* event = list->Add(MakeMap(4, 16, 16, [](int x, int) -> uint8_t { return x < 8; }));
        event->boEvent = 1;
        event->EventAge = 100;
        event->EventID = 2;
        event->EventX[1] = 31;
        event->EventY[1] = 31;
        event->boNotAllowPK = 1;
        return list;
    }();
    return maps;
}

// The demo world's arts (the ten basic arts, their second arts, the five learned arts of
// relation 0) and one of each kind it lacks: learned arts of other relations, assist arts,
// rise and palm arts, a guild art; the power grades of the demo and two more. No art costs
// anything to keep: the attack art the start selects would pay during the stay.
TMagicClass* Magics() {
    static TMagicClass* const magics = [] {
        auto* t = new TMagicClass();
        std::vector<FixtureRow> rows;
        auto add = [&](std::string name, int type, int relation = 0, int function = 0) {
            rows.push_back({std::move(name),
                            {{"MagicType", std::to_string(type)},
                             {"MagicRelation", std::to_string(relation)},
                             {"Function", std::to_string(function)},
                             {"EnergyPoint", "10"},
                             {"Shape", "1"},
                             {"AttackSpeed", "60"},
                             {"Recovery", "50"},
                             {"Avoid", "20"},
                             {"Accuracy", "20"},
                             {"KeepRecovery", "20"},
                             {"DamageBody", "30"},
                             {"ArmorBody", "10"},
                             {"eEnergy", "5"},
                             {"eLife", "5"}}});
        };
        const char* basics[] = {"WRESTLING", "FENCING",  "SWORDSHIP", "HAMMERING", "SPEARING",
                                "BOWING",    "THROWING", "RUNNING",   "BREATHNG",  "PROTECTING"};
        for (int type = 0; type < 10; ++type) {
            add(basics[type], type);
            if (type != MT_RUNNING) add(std::string(basics[type]) + "2", 100 + type);
        }
        const char* learned[] = {"무명권법", "무명검법", "무명도법", "무명퇴법", "무명창술"};
        for (int type = 0; type < 5; ++type) add(Cp949FromUtf8(learned[type]), type);
        add("SWORDA", MT_FENCING, 2);
        add("SPEARA", MT_SPEARING, 5);
        add("ASSIST3", MT_ASSIST, 0, 3);
        add("ASSIST2", MT_ASSIST, 0, 2);
        add("RISEA", 101, 1);
        add("RISEB", 108, 4);
        add("PALMA", 213, 2);
        add("PALMB", 213, 5);
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(), rows);
        s.GuildMagic = MakeTable("Name", TMagicClass::GuildMagicColumns(),
                                 {{"GUILDART", {{"MagicType", "1"}, {"Shape", "2"}, {"DamageBody", "40"}}}});
        s.Level[mltPowerLevel] =
            MakeTable("Name", TMagicClass::LevelColumns(mltPowerLevel),
                      {{"1", {{"ViewName", "G1"}, {"PowerValue", "0"}}},
                       {"2", {{"ViewName", "G2"}, {"PowerValue", "1000"}, {"Damage", "2"}, {"Armor", "2"}}},
                       {"3", {{"ViewName", "G3"}, {"PowerValue", "3000"}, {"Damage", "4"}, {"Armor", "4"}}},
                       {"4", {{"ViewName", "G4"}, {"PowerValue", "10000"}, {"Damage", "6"}, {"AttackSpeed", "5"}}},
                       {"5", {{"ViewName", "G5"}, {"PowerValue", "100000"}, {"Damage", "20"}, {"Avoid", "5"}}}});
        t->LoadAllFromSources(s);
        return t;
    }();
    return magics;
}

// Every entry of the four arrays: a name of the table, or the entry of the record it came from
// byte for byte, or none; an empty entry holds no experience and no stray bytes.
void CheckMagicEntries(const TDBRecord& r, const TDBRecord& from) {
    for (const Range& a : kMagicArrays)
        for (size_t n = 0; n < a.width; ++n) {
            const size_t at = a.at + n * TDBMagicData::kSize;
            const uint8_t* p = r.data() + at;
            TDBMagicData entry;
            entry.Read(p);
            if (entry.Name.empty()) {
                for (size_t i = 0; i < TDBMagicData::kSize; ++i)
                    if (p[i] != 0) std::abort();
            } else if (!Magics()->FindMagic(entry.Name) && std::memcmp(p, from.data() + at, TDBMagicData::kSize) != 0) {
                std::abort();
            }
        }
}

// The basic arts' experiences come back as they were; the arts of the table the fuzzed record
// held stay in their slots with their experience.
void CheckMagicKept(const TDBRecord& in, const TDBRecord& out) {
    const size_t exps = DBRecordLayout::kBasicMagicExp;
    if (std::memcmp(in.data() + exps, out.data() + exps, 4 * DBRecordLayout::kBasicMagicCount) != 0) std::abort();
    for (const Range& a : kMagicArrays)
        for (size_t n = 0; n < a.width; ++n) {
            TDBMagicData was, now;
            was.Read(in.data() + a.at + n * TDBMagicData::kSize);
            now.Read(out.data() + a.at + n * TDBMagicData::kSize);
            if (!Magics()->FindMagic(was.Name)) continue;
            if (now.Name != was.Name || now.SkillExp != was.SkillExp) std::abort();
        }
}

// A market slot whose item the table knows keeps every field; a slot naming an item the table
// lacks comes back byte for byte, an empty one all zero. A name with the text form's separator
// in it is read as another text and may name another item.
void CheckMarketKept(const TDBRecord& in, const TDBRecord& out) {
    for (size_t n = 0; n < DBRecordLayout::kMarketCount; ++n) {
        const size_t at = DBRecordLayout::kMarketItemArr + n * TDBMarketItemData::kSize;
        TDBMarketItemData was, now;
        was.Read(in.data() + at);
        now.Read(out.data() + at);
        if (was.Item.Name.find(':') != std::string::npos) continue;
        if (was.Item.Name.empty()) {
            for (size_t i = 0; i < TDBMarketItemData::kSize; ++i)
                if (out[at + i] != 0) std::abort();
            continue;
        }
        if (!Items()->FindItem(was.Item.Name)) {
            if (std::memcmp(out.data() + at, in.data() + at, TDBMarketItemData::kSize) != 0) std::abort();
            continue;
        }
        const TDBItemData& a = was.Item;
        const TDBItemData& b = now.Item;
        if (b.Name != a.Name || b.Count != a.Count || b.Color != a.Color || b.MaxDurability != a.MaxDurability ||
            b.CurDurability != a.CurDurability || b.Upgrade != a.Upgrade || b.AddAttrib != a.AddAttrib ||
            now.Price != was.Price)
            std::abort();
    }
}

// The second login changed a slot of the basic array: it was empty and now holds a second art
// that has no experience yet.
bool SecondArtGranted(const TDBRecord& first, const TDBRecord& second) {
    bool granted = false;
    for (size_t n = 0; n < DBRecordLayout::kBasicMagicCount; ++n) {
        const size_t at = DBRecordLayout::kBasicMagicArr + n * TDBMagicData::kSize;
        if (std::memcmp(first.data() + at, second.data() + at, TDBMagicData::kSize) == 0) continue;
        TDBMagicData was, now;
        was.Read(first.data() + at);
        now.Read(second.data() + at);
        if (!was.Name.empty() || now.Name.empty() || now.SkillExp != 0) std::abort();
        granted = true;
    }
    return granted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    ScopedManualClock clock(1);
    ServerSettings.BufferSizeS2S = 65536;
    ScopedManagerList mapScope(Maps());
    ScopedLoginTables loginTables;  // its item table gives way to the one of the run
    TItemClass* const previousItems = ItemClass;
    ItemClass = Items();
    TMagicClass* const previousMagics = MagicClass;
    MagicClass = Magics();
    TDBRecord input{};
    std::memcpy(input.data(), data, std::min(size, input.size()));
    {
        TWaitPlayerList waits;
        TUserList users;
        TGateConnectorList gates;
        TConnectorList connectors;
        WaitPlayerList = &waits;
        UserList = &users;
        GateConnectorList = &gates;
        ConnectorList = &connectors;
        std::vector<TDBRecord> saved;
        connectors.Links().SendSaveUserData = [&](const uint8_t* r, size_t n) {
            if (n != kDBRecordSize) std::abort();
            std::memcpy(saved.emplace_back().data(), r, n);
            return true;
        };
        SinkSocket gate;
        gates.AddGate(&gate);
        gates.SetWriteAllow(&gate);

        // Someone already on map 1 near the fallback cell, whom the fuzzed player may see.
        TDBRecord other{};
        std::memcpy(other.data(), "Watcher", 7);
        other[DBRecordLayout::kServerId] = 1;
        other[DBRecordLayout::kX] = other[DBRecordLayout::kY] = 60;
        other[kPayDataOffset + TPayData::kPayKindOffset] = 1;
        connectors.CreateConnect(0, 1, other.data(), other.size());

        // The attack art the start selects keeps the keep clock of the load, so its first keep
        // payment falls on the first update once the clock is past one interval; both logins
        // make it, and its pool clamping cannot tell them apart.
        TickClock::Advance(THaveMagicClass::kKeepInterval + 1);
        connectors.CreateConnect(0, 2, input.data(), input.size());
        const bool in = connectors.GetConnectorById(2) != nullptr;
        for (int pass = 0; pass < 4; ++pass) {
            users.Update(CurTick());
            connectors.Update(CurTick());
            gates.Update(CurTick());
            TickClock::Advance(10);
        }
        const auto logout = [&](uint32_t id) {
            connectors.DeleteConnect(0, id);
            EmptyGraveyard();
            for (int pass = 0; pass < 4 && connectors.SaveListCount() > 0; ++pass) {
                TickClock::Advance(kSaveSendTicks);
                connectors.Update(CurTick());
            }
        };
        logout(2);
        if (in) {
            // The one save so far is the fuzzed player's: the other is still online.
            if (saved.size() != 1) std::abort();
            const TDBRecord& out = saved[0];
            for (const Range& r : kKept)
                if (std::memcmp(out.data() + r.at, input.data() + r.at, r.width) != 0) std::abort();
            for (size_t i = kPayDataOffset; i < kDBRecordSize; ++i)
                if (out[i] != 0) std::abort();
            CheckMagicEntries(out, input);
            CheckMagicKept(input, out);
            CheckMarketKept(input, out);

            // What the character objects saved loads and saves to the same bytes; the short
            // stay adds no whole second of play time.
            const TDBRecord first = out;
            // The pay block is the login's, not the player's: the second login brings it again.
            TDBRecord again = first;
            std::memcpy(again.data() + kPayDataOffset, input.data() + kPayDataOffset, kDBRecordSize - kPayDataOffset);
            // A name that just left may come back only after its wait.
            TickClock::Advance(kWaitPlayerTicks);
            waits.Update(CurTick());
            connectors.CreateConnect(0, 3, again.data(), again.size());
            if (!connectors.GetConnectorById(3)) std::abort();
            users.Update(CurTick());
            logout(3);
            if (saved.size() != 2) std::abort();
            CheckMagicEntries(saved[1], first);
            // A granted second art adds its points to the energy experience and what follows
            // from it; everything else stays.
            if (!SecondArtGranted(first, saved[1]))
                for (const Range& r : kCharacterBlocks)
                    if (std::memcmp(saved[1].data() + r.at, first.data() + r.at, r.width) != 0) std::abort();
        }
        connectors.DeleteConnect(0, 1);
        EmptyGraveyard();
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
        WaitPlayerList = nullptr;
    }
    MagicClass = previousMagics;
    ItemClass = previousItems;
    // What the run left in the shared state goes: nobody holds a piece any more, the tables
    // forget the names the record missed, and the data warnings of the run's files are gone;
    // whatever one input leaves behind is then a leak.
    ResetCharacterProcessState();
    Items()->ForgetMisses();
    Magics()->ForgetMisses();
    ClearDataFaults();
    return 0;
}
