// The rabbits of the demo field, in process: the game data, scripts and maps of a temporary
// copy of the demo world, a player who strikes rabbits to death on a hand-driven tick, the
// drops checked against the UDP reports, the return of the dead, a looting monster, and a new
// player's wooden sword against the field's wolves.
#include "common/PlayerFixture.h"

#include "character/uUserSub.h"
#include "common/TestSupport.h"
#include "creatures/ObjectReports.h"
#include "creatures/uMonster.h"
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"
#include "gamedata/svMonster.h"
#include "character/uUserSubWindow.h"
#include "harness/Bot.h"
#include "harness/ClientMessages.h"
#include "harness/FakeLinkPeer.h"
#include "platform/Cp949.h"
#include "platform/UdpSender.h"
#include "script/uScriptManager.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace {

constexpr uint16_t kRabbitX = 60, kRabbitY = 128;
constexpr int32_t kFieldMap = 2;
constexpr const char* kLooter = "GAMAGWI";

// Cells from the rabbits' spot along the farther axis: the spot is a square.
int32_t CellsFromSpot(int32_t x, int32_t y) { return std::max(std::abs(x - kRabbitX), std::abs(y - kRabbitY)); }

// A player of the player module with a learned attack art; it keeps the training, rewards and
// loot calls that reach it.
class Striker : public TUser {
public:
    std::vector<std::pair<uint16_t, int32_t>> got;  // message, exp

    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        if (receiver == BasicData.Id && (msg == FM_ADDATTACKEXP || msg == FM_ADDVIRTUEEXP || msg == FM_LOOTITEM))
            got.push_back({msg, sub.ExpData.Exp});
        return TUser::FieldProc(receiver, msg, s, sub);
    }
    size_t CountOf(uint16_t msg) const {
        return size_t(std::count_if(got.begin(), got.end(), [&](const auto& g) { return g.first == msg; }));
    }
    // The kill reward looks the killer up in the user list, which only logins fill: the striker
    // stands on the field under the id of a logged-in player (who waits in town).
    void ActAs(int32_t id) {
        ownId_ = BasicData.Id;
        UnregisterFromMap();
        BasicData.Id = id;
        RegisterOnMap();
    }
    void EndProcess() override {
        if (ownId_ != 0) {
            UnregisterFromMap();
            BasicData.Id = ownId_;
            ownId_ = 0;
            RegisterOnMap();
        }
        TUser::EndProcess();
    }

private:
    int32_t ownId_ = 0;
};

// A row of the copy's table in the loader's own column order, appended to the file.
void AppendRow(const testsupport::TempDir& dir, const char* file, const std::vector<std::string_view>& columns,
               const FixtureRow& row) {
    const std::string table = MakeTable("Name", columns, {row});
    std::string bytes = dir.Read(file);
    if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
    dir.Write(file, bytes + table.substr(table.find("\r\n") + 2));
}

// The demo world's data, scripts and search before the lists that use them, and after them
// gone. The copy gains a monster the demo lacks: a looter (special kind 5) of our own.
struct DemoWorldData {
    testsupport::TempDir dir{true};
    GlobalInstances tables, world;
    bool started = false;
    DemoWorldData() {
        dir.CopyFrom(testsupport::DemoDir());
        AppendRow(dir, "Init/Magic.SDB", TMagicClass::MagicColumns(),
                  {"LOOTING", {{"ViewName", "LOOTING"}, {"MagicType", "12"}, {"Function", "5"}}});
        dir.Write("Init/MagicParam.SDB", MakeTable("Index", TMagicParamClass::Columns(),
                                                   {{"1", {{"ObjectName", kLooter}, {"MagicName", "LOOTING"}}}}));
        AppendRow(dir, "Init/Monster.SDB", TMonsterClass::Columns(),
                  {kLooter,
                   {{"ViewName", kLooter},
                    {"Life", "100"},
                    {"WalkSpeed", "40"},
                    {"ActionWidth", "6"},
                    {"Virtue", "1"},
                    {"VirtueLevel", "1"},
                    {"RegenInterval", "500"},
                    {"boHit", "TRUE"},
                    {"HaveMagic", "LOOTING"}}});
        ClearDataFaults();
        started = GameDataStartup(tables);
        WorldModuleStartup(world);
        if (ScriptManager) ScriptManager->LoadFromFile(".\\Script\\Script.SDB");
    }
    ~DemoWorldData() {
        world.Free();
        GameDataShutdown(tables);
        GameIni() = TGameIni();
    }
};

struct GroundItem {
    int32_t id;
    std::string name;
    int32_t count;
};

struct RabbitWorld : ::testing::Test, DemoWorldData, PlayerWorld {
    ObjectReports udp;
    TManager* field = nullptr;
    TUser* player = nullptr;  // the logged-in player the strikers stand in for
    std::vector<std::unique_ptr<TConnector>> links;
    std::vector<std::unique_ptr<Striker>> strikers;
    size_t reportsRead = 0;
    // When each watched monster left its map and came back, and where.
    struct Return {
        std::optional<uint32_t> ended, back;
        int32_t x = 0, y = 0;
    };
    std::map<TMonster*, Return> returns;

    RabbitWorld() {
        maps->LoadMaps(".\\Init\\MAP.SDB");
        field = maps->GetManagerByServerId(kFieldMap);
        player = LoginAt(1, "Sojin", 1, 500, 500);
    }
    ~RabbitWorld() override {
        for (auto& s : strikers) s->EndProcess();
        strikers.clear();
    }

    void Tick(uint32_t n = 1) {
        for (uint32_t i = 0; i < n; ++i) {
            TickClock::Advance(1);
            maps->Update(CurTick());
            EmptyGraveyard();
            for (auto& [m, r] : returns) {
                if (!r.ended && !m->boReg) r.ended = CurTick();
                else if (r.ended && !r.back && m->boReg) {
                    r.back = CurTick();
                    r.x = m->BasicData.X;
                    r.y = m->BasicData.Y;
                }
            }
        }
    }
    std::vector<TMonster*> Monsters(const std::string& kind) const {
        std::vector<TMonster*> out;
        TMonsterList* list = field->MonsterList();
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* m = dynamic_cast<TMonster*>(list->At(i)); m && m->KindName() == kind) out.push_back(m);
        return out;
    }
    // A free cell next to (x, y), searched clockwise from the north; none when walled in.
    std::optional<std::pair<uint16_t, uint16_t>> FreeCellBeside(int32_t x, int32_t y) const {
        static const int dx[] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[] = {-1, -1, 0, 1, 1, 1, 0, -1};
        const TMaper* grid = field->GetMaper();
        for (int d = 0; d < 8; ++d) {
            const int32_t cx = x + dx[d], cy = y + dy[d];
            if (grid->IsMoveable(cx, cy) && grid->GetUser(cx, cy) == 0)
                return std::make_pair(uint16_t(cx), uint16_t(cy));
        }
        return std::nullopt;
    }
    Striker* AddStriker(uint16_t x, uint16_t y) {
        links.push_back(std::make_unique<TConnector>(*connectors, 0, 200 + uint32_t(links.size())));
        auto s = std::make_unique<Striker>();
        s->Connector = links.back().get();
        s->SetManagerClass(field);
        s->InitialLayer("Striker" + std::to_string(strikers.size()));
        s->BasicData.X = s->BasicData.NextX = x;
        s->BasicData.Y = s->BasicData.NextY = y;
        s->StartProcess();
        // No record was loaded: the striker starts with whole pools, or its update finds it dead.
        TAttribClass& a = *s->Attrib;
        a.SetLife(a.GetMaxLife());
        a.SetHeadLife(a.GetMaxHeadLife());
        a.SetArmLife(a.GetMaxArmLife());
        a.SetLegLife(a.GetMaxLegLife());
        s->ActAs(player->BasicData.Id);
        TMagicData art;
        art.Name.Set("FISTS");
        art.SkillLevel = 100;
        art.MinRange = 1;
        art.MaxRange = 1;
        EXPECT_TRUE(s->HaveMagic->AddMagic(art));
        s->HaveMagic->SetAttackMagic(TMagicRef::Learned(s->HaveMagic->FindMagicSlot("FISTS")));
        EXPECT_NE(s->HaveMagic->AttackMagic(), nullptr);
        // The art does not train: a new level would recompute the striker's figures below.
        s->HaveMagic->SetActive(false);
        TLifeData& l = s->LifeData;
        l.DamageBody = l.DamageExp = 40;
        l.Accuracy = 50;
        l.AttackSpeed = 50;
        strikers.push_back(std::move(s));
        return strikers.back().get();
    }
    std::vector<GroundItem> Ground() const {
        std::vector<GroundItem> out;
        TItemList* list = field->ItemList();
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* o = static_cast<TItemObject*>(list->At(i));
            out.push_back({o->BasicData.Id, o->Item().Name.Str(), o->Item().Count});
        }
        return out;
    }

    struct Kill {
        std::vector<int32_t> percents;  // after each hit that landed
        int swings = 0, landed = 0;
        size_t training = 0, rewards = 0;
        bool rewardAtTheKill = false;
    };
    // Swings at the rabbit from a cell beside it whenever the swing is ready, until it dies.
    Kill StrikeToDeath(TMonster* rabbit) {
        Kill k;
        const auto cell = FreeCellBeside(rabbit->BasicData.X, rabbit->BasicData.Y);
        EXPECT_TRUE(cell);
        if (!cell) return k;
        Striker* s = AddStriker(cell->first, cell->second);
        for (int tick = 0; tick < 20000 && rabbit->BasicData.State != 3; ++tick) {
            Tick();
            if (rabbit->BasicData.State == 3) break;  // died of something else: the checks show it
            const int32_t rx = rabbit->BasicData.X, ry = rabbit->BasicData.Y;
            if (GetDistance(s->BasicData.X, s->BasicData.Y, rx, ry) > 1) continue;  // it comes back to fight
            s->SetTargetId(rabbit->BasicData.Id);
            s->BasicData.Dir = uint16_t(GetViewDirection(s->BasicData.X, s->BasicData.Y, rx, ry));
            const int32_t before = rabbit->Life;
            const size_t trained = s->CountOf(FM_ADDATTACKEXP), rewarded = s->CountOf(FM_ADDVIRTUEEXP);
            if (!s->HitAttack(CurTick(), true)) continue;
            ++k.swings;
            const bool landed = rabbit->Life < before;
            EXPECT_EQ(s->CountOf(FM_ADDATTACKEXP) - trained, landed ? 1u : 0u) << "swing " << k.swings;
            if (!landed) continue;
            ++k.landed;
            k.percents.push_back(rabbit->BasicData.LifePercent);
            if (s->CountOf(FM_ADDVIRTUEEXP) > rewarded) k.rewardAtTheKill = rabbit->Life == 0;
        }
        k.training = s->CountOf(FM_ADDATTACKEXP);
        k.rewards = s->CountOf(FM_ADDVIRTUEEXP);
        for (const auto& [msg, exp] : s->got) EXPECT_GT(exp, 0) << msg;
        return k;
    }
};

TEST_F(RabbitWorld, KilledRabbitsDropWhatTheReportsNameAndComeBackHome) {
    ASSERT_TRUE(started);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(player, nullptr);
    ScopedRandomSource random(Seeded(19));
    Tick(TMonster::kThinkInterval + 1);  // every monster's first think places it
    const std::vector<TMonster*> rabbits = Monsters("TOKKI");
    ASSERT_EQ(rabbits.size(), 6u);
    for (TMonster* r : rabbits) {
        ASSERT_TRUE(r->boReg);
        EXPECT_LE(CellsFromSpot(r->BasicData.X, r->BasicData.Y), 10);
    }
    udp.Take();

    // Eight kills: the six, then the first two again once they are back.
    std::vector<TMonster*> order(rabbits);
    order.push_back(rabbits[0]);
    order.push_back(rabbits[1]);
    std::set<int32_t> seen;  // ground items already accounted for
    std::multiset<std::string> dropped;
    for (size_t n = 0; n < order.size(); ++n) {
        SCOPED_TRACE("kill " + std::to_string(n + 1));
        TMonster* rabbit = order[n];
        for (int i = 0; i < 5000 && !rabbit->boReg; ++i) Tick();
        ASSERT_TRUE(rabbit->boReg);
        ASSERT_EQ(rabbit->BasicData.State, 0);
        const Kill k = StrikeToDeath(rabbit);
        ASSERT_EQ(rabbit->BasicData.State, 3);
        EXPECT_GE(k.landed, 2);
        EXPECT_EQ(k.training, size_t(k.landed)) << "training for every full hit";
        EXPECT_EQ(k.rewards, 1u);
        EXPECT_TRUE(k.rewardAtTheKill);
        EXPECT_EQ(std::adjacent_find(k.percents.begin(), k.percents.end(), std::less_equal<int32_t>()),
                  k.percents.end())
            << "the life percent falls with every hit";
        ASSERT_FALSE(k.percents.empty());
        EXPECT_EQ(k.percents.back(), 0);
        EXPECT_LT(k.percents.front(), 100);

        // What fell is what the reports name, once each.
        std::multiset<std::string> ground, reported;
        for (const GroundItem& g : Ground())
            if (seen.insert(g.id).second) ground.insert(g.name + "," + std::to_string(g.count) + ",");
        const std::vector<std::string> reports = udp.Take();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), "Monster:TOKKI,1,");
        EXPECT_EQ(std::count(reports.begin(), reports.end(), "Monster:TOKKI,1,"), 1);
        for (const std::string& r : reports)
            if (r.rfind("Item:", 0) == 0) reported.insert(r.substr(5));
        EXPECT_EQ(ground, reported);
        EXPECT_EQ(ground.count("GOLD,5,"), 1u);
        dropped.insert(ground.begin(), ground.end());
    }
    EXPECT_EQ(dropped.count("GOLD,5,"), 8u);
    EXPECT_EQ(dropped.count(Cp949FromUtf8("약초환,1,")), 2u) << "one kill in four";
    EXPECT_EQ(dropped.size(), 10u);

    // The last two kills are watched to their return: the corpse goes, and 500 ticks later the
    // rabbit stands near its spot again.
    returns.clear();
    returns[order[6]];
    returns[order[7]];
    Tick(3000);
    for (const auto& [m, r] : returns) {
        ASSERT_TRUE(r.ended && r.back);
        EXPECT_GE(*r.back - *r.ended, 500u);
        EXPECT_LE(*r.back - *r.ended, 500u + TMonster::kThinkInterval);
        EXPECT_LE(CellsFromSpot(r.x, r.y), 10) << r.x << "," << r.y;
        EXPECT_EQ(m->BasicData.State, 0);
        EXPECT_EQ(m->Life, m->MaxLife);
    }
}

TEST_F(RabbitWorld, ALooterGoesToADeadPlayerAndLootsOnce) {
    ASSERT_TRUE(started);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(player, nullptr);
    ScopedRandomSource random(Seeded(5));
    // A free row of five cells on the open field north of the rabbits.
    std::optional<std::pair<uint16_t, uint16_t>> spot;
    const TMaper* grid = field->GetMaper();
    for (int32_t y = kRabbitY - 30; y < kRabbitY - 12 && !spot; ++y)
        for (int32_t x = kRabbitX - 10; x < kRabbitX + 10 && !spot; ++x) {
            bool open = true;
            for (int32_t i = 0; i <= 4; ++i) open = open && grid->IsMoveable(x + i, y) && grid->GetUser(x + i, y) == 0;
            if (open) spot = std::make_pair(uint16_t(x), uint16_t(y));
        }
    ASSERT_TRUE(spot);
    Striker* victim = AddStriker(spot->first, spot->second);
    TMonster* looter = field->MonsterList()->CallMonster(kLooter, spot->first + 4, spot->second, 0, "");
    ASSERT_NE(looter, nullptr);
    Tick(2 * TMonster::kThinkInterval);
    EXPECT_EQ(victim->CountOf(FM_LOOTITEM), 0u) << "a living player is left alone";

    victim->CommandChangeCharState(3);
    ASSERT_EQ(victim->BasicData.State, 3);
    bool looted = false;
    for (int t = 0; t < 2000 && !looted; ++t) {
        Tick();
        looted = victim->CountOf(FM_LOOTITEM) > 0;
    }
    ASSERT_TRUE(looted) << "the looter never reached the body";
    EXPECT_LE(GetDistance(looter->BasicData.X, looter->BasicData.Y, victim->BasicData.X, victim->BasicData.Y), 1)
        << "it loots where the body lies";
    Tick(1000);
    EXPECT_EQ(victim->CountOf(FM_LOOTITEM), 1u);
}

// A new player as the bots are (the pools his zero experiences give at their maxima, no energy
// before any art), in the robe and with the wooden sword the road sells him, against the
// field's wolves: the fight of one seed, won when a wolf falls before he does.
struct WolfFight : DemoWorldData, PlayerWorld {
    static constexpr uint32_t kLimit = 18000;  // three minutes of the fight
    bool Won(uint32_t seed) {
        ScopedRandomSource random(Seeded(seed));
        maps->LoadMaps(".\\Init\\MAP.SDB");
        TManager* field = maps->GetManagerByServerId(kFieldMap);
        if (!field) return false;
        for (uint32_t i = 0; i <= TMonster::kThinkInterval; ++i) Step();
        harness::FullCharacter c = harness::GeneratedCharacter("Saeron", 500, 500);
        for (auto [slot, name] : {std::pair{2, "무명옷"}, std::pair{7, "목검"}}) {
            TItemData item;
            EXPECT_TRUE(ItemClass->GetItemData(Cp949FromUtf8(name), item)) << name;
            EXPECT_EQ(c.Wear[size_t(slot)].Name, Cp949FromUtf8(name));
            c.Wear[size_t(slot)].MaxDurability = c.Wear[size_t(slot)].CurDurability = uint16_t(item.Durability);
        }
        TUser* u = Login(2, harness::BuildFullRecord(c));
        if (!u) return false;
        // He agrees to the alert that holds a newcomer at the start, as his client does.
        if (u->boWindowHolds) {
            const harness::Body agree = harness::WriteWindowConfirm(8, u->ShowWindowClass->GetSubKind(), 1);
            u->MessageProcess(agree.data(), agree.size());
        }
        EXPECT_FALSE(u->boWindowHolds);
        const TMagicData* art = u->GetAttackMagic();
        EXPECT_TRUE(art && art->MagicType == 1) << "the sword's art is selected";
        // Out of the town's gate to a cell beside the first wolf.
        TMonster* first = nullptr;
        for (int32_t i = 0; i < field->MonsterList()->Count() && !first; ++i)
            if (auto* m = dynamic_cast<TMonster*>(field->MonsterList()->At(i)); m && m->KindName() == "NEUKDAE")
                first = m;
        if (!first) return false;
        users->MoveServerUsers(1, kFieldMap, first->BasicData.X, first->BasicData.Y + 1);
        for (int i = 0; i < 10 && u->Manager != field; ++i) Step();
        EXPECT_EQ(u->Manager, field);
        if (u->Manager != field) return false;
        bool won = false;
        for (uint32_t t = 0; t < kLimit && !won && u->BasicData.State != 3 && u->Attrib->GetLife() > 0; ++t) {
            Step();
            TMonsterList* wolves = field->MonsterList();
            int32_t nearest = 0, best = 0;
            for (int32_t i = 0; i < wolves->Count(); ++i) {
                auto* m = dynamic_cast<TMonster*>(wolves->At(i));
                if (!m || m->KindName() != "NEUKDAE" || !m->boReg) continue;
                if (m->BasicData.State == 3) {
                    won = true;
                    break;
                }
                const int32_t d = GetDistance(u->BasicData.X, u->BasicData.Y, m->BasicData.X, m->BasicData.Y);
                if (nearest == 0 || d < best) nearest = m->BasicData.Id, best = d;
            }
            // He strikes a wolf that stands beside him, as a player clicks it, until it falls.
            if (!won && nearest != 0 && best <= 1 && u->TargetId == 0) u->SetTargetId(nearest);
        }
        Logout(2);
        return won;
    }
    void Step() {
        TickClock::Advance(1);
        users->Update(CurTick());
        maps->Update(CurTick());
        EmptyGraveyard();
    }
};

TEST(WolfFight, ANewCharacterWithTheRoadsSwordBeatsAWolfMoreOftenThanNot) {
    int won = 0;
    constexpr int kFights = 7;
    for (uint32_t seed = 1; seed <= uint32_t(kFights); ++seed) {
        WolfFight fight;
        ASSERT_TRUE(fight.started);
        won += fight.Won(seed) ? 1 : 0;
    }
    EXPECT_GT(won, kFights / 2) << won << " of " << kFights;
}

}  // namespace
