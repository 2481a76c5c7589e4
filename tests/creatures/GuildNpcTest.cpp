// Guild guards: the spoken orders of the guild's officers, the stone's call to attack, the
// teaching of the guild's art, area damage, and the way back to the post after death.
#include "GuildTalkFixture.h"

#include "character/uUserSubMagic.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kStoneX = 100, kStoneY = 100;
// A near-block cell: no guard may be posted within two cells of it.
constexpr uint16_t kNearBlockX = 96, kNearBlockY = 104;

struct GuardWorld : GuildTalkWorld {
    TGuildObject* stone = nullptr;
    TGuildNpc* guard = nullptr;
    TUser* bora = nullptr;   // the master
    TUser* mina = nullptr;   // a member, no officer
    TUser* sojin = nullptr;  // a game master of no guild
    GuardWorld() {
        map->GetMaper()->LoadFromBytes(
            MapFileBytes(200, 200, [](int x, int y) { return x == kNearBlockX && y == kNearBlockY ? 0x02 : 0; }), "",
            false);
        stone = Stone("Bora", kStoneX, kStoneY, "Baekho");
        bora = Player("Bora", 101, 101);
        mina = Player("Mina", 102, 101);
        sojin = Player("Sojin", 101, 102);
        sojin->SysopLevel = 100;
        Join(bora, stone);
        Join(mina, stone);
        guard = Guard(stone, "NPCMAN0", 103, 100);
        Forget(bora);
    }
    int32_t GuardAttack(int32_t targetId) {
        TSubData order;
        order.TargetId = targetId;
        return guard->FieldProc(guard->BasicData.Id, FM_GUARDATTACK, stone->BasicData, order);
    }
};

}  // namespace

// Who may order a guard, the two particles of each order, and what each order does.
TEST(GuildNpc, ObeysTheOfficersAndGameMastersOrders) {
    GuardWorld w;
    ASSERT_NE(w.guard, nullptr);
    const int32_t guardId = w.guard->BasicData.Id;
    struct Case {
        const char* what;
        TUser* GuardWorld::*speaker;
        const char* line;
        uint8_t state;
        const char* said;  // "" for silence
    } cases[] = {
        {"a member who is no officer", &GuardWorld::mina, "NPCMAN0는 정지한다", LS_NONE, ""},
        {"the master, with 는", &GuardWorld::bora, "NPCMAN0는 정지한다", LS_GUARD_STOP, ""},
        {"a game master, with 은", &GuardWorld::sojin, "NPCMAN0은 따라온다", LS_GUARD_FOLLOW, ""},
        {"another guard's name", &GuardWorld::bora, "NPCMAN9는 정지한다", LS_GUARD_FOLLOW, ""},
        {"rest", &GuardWorld::bora, "NPCMAN0는 휴식한다", LS_GUARD_REST, "저는 여기에서 휴식합니다."},
        {"a post on an open cell", &GuardWorld::bora, "NPCMAN0의 위치는 여기다", LS_GUARD_REST,
         "저는 여기에서 시작됩니다."},
        {"a name of 11 bytes", &GuardWorld::bora, "NPCMAN0의 이름은 Abcdefghijk이다", LS_GUARD_REST,
         "이름이 잘못되었습니다."},
        {"a waiting guard's name", &GuardWorld::bora, "NPCMAN0의 이름은 NPCMAN1이다", LS_GUARD_REST,
         "이미 같은 이름이 있습니다."},
        {"a rename", &GuardWorld::bora, "NPCMAN0의 이름은 Cheolsu이다", LS_GUARD_REST,
         "저의 이름은 Cheolsu가 되었습니다."},
    };
    // NPCMAN1 waits: never placed.
    ASSERT_TRUE(w.stone->AddGuildNpc("NPCMAN1", kStoneX, kStoneY, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (w.*c.speaker)->UserSay(Cp949FromUtf8(c.line));
        EXPECT_EQ(w.guard->GetLifeState(), c.state);
        const std::vector<std::string> said = w.Said(w.bora, guardId);
        if (*c.said) EXPECT_EQ(said, std::vector<std::string>{Cp949FromUtf8(c.said)});
        else EXPECT_TRUE(said.empty());
    }
    EXPECT_EQ(w.guard->Target(), w.sojin->BasicData.Id) << "following the game master";
    EXPECT_EQ(w.guard->PostX, 103);
    EXPECT_EQ(w.guard->GuardName(), "Cheolsu");
    EXPECT_EQ(GetFixedText(w.guard->BasicData.ViewName), "Cheolsu");
    EXPECT_EQ(w.stone->GetGuildInfo().Npc[0].Name, "Cheolsu");

    // By the near-block cell the post stays where it was.
    MoveGuildNpc(*w.guard, 1, kNearBlockX + 1, kNearBlockY);
    w.guard->PostX = 103;
    w.Forget(w.bora);
    w.bora->UserSay(Cp949FromUtf8("Cheolsu의 위치는 여기다"));
    EXPECT_EQ(w.Said(w.bora, guardId), std::vector<std::string>{Cp949FromUtf8("이곳에 위치를 지정할 수 없습니다")});
    EXPECT_EQ(w.guard->PostX, 103);
}

// The stone's call: an officer is spared but the call ends with this guard, a target out of view
// is refused, and a guard already attacking keeps its target.
TEST(GuildNpc, AnswersTheStonesCallToAttack) {
    GuardWorld w;
    ASSERT_NE(w.guard, nullptr);
    TUser* far = w.Player("Faraway", 180, 180);
    TUser* thief = w.Player("Thief", 104, 101);
    EXPECT_EQ(w.GuardAttack(w.bora->BasicData.Id), 0) << "the master";
    EXPECT_EQ(w.guard->Target(), 0);
    EXPECT_EQ(w.GuardAttack(far->BasicData.Id), -1) << "out of view";
    EXPECT_EQ(w.guard->Target(), 0);
    EXPECT_EQ(w.GuardAttack(thief->BasicData.Id), 0) << "a stranger in view";
    EXPECT_EQ(w.guard->Target(), thief->BasicData.Id);
    EXPECT_EQ(w.guard->GetLifeState(), LS_ATTACK);
    EXPECT_EQ(w.GuardAttack(w.mina->BasicData.Id), -1) << "already attacking: the answer is left as it was";
    EXPECT_EQ(w.guard->Target(), thief->BasicData.Id);
    EXPECT_EQ(w.GuardAttack(0), -1) << "stop";
    EXPECT_EQ(w.guard->Target(), 0);
    EXPECT_EQ(w.guard->GetLifeState(), LS_NONE);
}

// The teacher teaches only from level 5000 on, and starts its own training again after.
TEST(GuildNpc, TeachesTheGuildArtFromLevel5000) {
    GuardWorld w;
    ASSERT_NE(w.guard, nullptr);
    TMagicSources s;
    s.Magic = MakeTable("Name", TMagicClass::MagicColumns(), {{"BAEKHOGEOM", {{"MagicType", "1"}}}});
    w.magic->LoadAllFromSources(s);
    const std::string teach = Cp949FromUtf8("문파무공을 Mina님에게 전수한다");
    w.bora->UserSay(teach);
    EXPECT_TRUE(w.Said(w.bora, w.guard->BasicData.Id).empty()) << "no teacher";

    w.guard->boTeacher = 1;
    w.bora->UserSay(teach);
    EXPECT_EQ(w.Said(w.bora, w.guard->BasicData.Id), std::vector<std::string>{Cp949FromUtf8("문파무공이 없습니다.")});

    ASSERT_TRUE(w.magic->GetMagicData("BAEKHOGEOM", w.guard->GuildMagic, 0));
    w.guard->GuildMagic.SkillLevel = 4999;
    w.bora->UserSay(teach);
    EXPECT_EQ(w.Said(w.bora, w.guard->BasicData.Id),
              std::vector<std::string>{Cp949FromUtf8("저의 수련도가 부족합니다.")});
    EXPECT_EQ(w.mina->HaveMagic->FindMagicSlot("BAEKHOGEOM"), -1);

    w.guard->GuildMagic.SkillLevel = 5000;
    w.guard->GuildMagic.SkillExp = 123456;
    w.bora->UserSay(teach);
    EXPECT_EQ(w.Said(w.bora, w.guard->BasicData.Id),
              std::vector<std::string>{Cp949FromUtf8("문파무공을 전수 했습니다.")});
    EXPECT_EQ(w.guard->GuildMagic.SkillExp, 0);
    EXPECT_EQ(w.guard->GuildMagic.SkillLevel, GetLevel(0));
    EXPECT_GE(w.mina->HaveMagic->FindMagicSlot("BAEKHOGEOM"), 0) << "Mina learned it";

    // The refusals about the pupil, in their order.
    TUser* stranger = w.Player("Jun", 104, 102);
    struct Case {
        const char* line;
        const char* said;
    } refusals[] = {
        {"문파무공을 Nobody님에게 전수한다", "Nobody님은 없습니다."},
        {"문파무공을 Jun님에게 전수한다", "문원이 아닙니다."},
    };
    for (const Case& c : refusals) {
        w.bora->UserSay(Cp949FromUtf8(c.line));
        EXPECT_EQ(w.Said(w.bora, w.guard->BasicData.Id), std::vector<std::string>{Cp949FromUtf8(c.said)}) << c.line;
    }
    stranger->GuildName = "Cheong";
    w.bora->UserSay(Cp949FromUtf8("문파무공을 Jun님에게 전수한다"));
    EXPECT_EQ(w.Said(w.bora, w.guard->BasicData.Id),
              std::vector<std::string>{Cp949FromUtf8("Jun님은 다른문파 입니다.")});
}

// One blast of area damage costs a guard what it costs any creature standing as near.
TEST(GuildNpc, TakesAreaDamageOnce) {
    GuardWorld w;
    ASSERT_NE(w.guard, nullptr);
    TestCreature* other = w.AddCreature(103, 98, "MOB");
    other->Life = other->MaxLife = w.guard->MaxLife = w.guard->Life = 500;
    other->LifeData = w.guard->LifeData;
    TestObject* blaster = w.AddObject(103, 99, RACE_MONSTER, "BLAST");
    TSubData blast;
    blast.AreaRange = 3;
    blast.AreaKind = 0;
    blast.AreaAmount = 40;
    blaster->Phone->SendMessage(0, FM_AREADAMAGE, blast, blaster->BasicData);
    EXPECT_LT(other->Life, 500);
    EXPECT_EQ(w.guard->Life, other->Life);
}

// Dead for 1600 ticks, a guard is taken back by its stone and placed again near its post.
TEST(GuildNpc, ComesBackToItsPost1600TicksAfterDeath) {
    GuardWorld w;
    ASSERT_NE(w.guard, nullptr);
    TSubData kill;
    w.guard->FieldProc(w.guard->BasicData.Id, FM_KILL, w.bora->BasicData, kill);
    ASSERT_EQ(w.guard->BasicData.State, 3);
    w.Tick(TGuildNpc::kRecycleTicks - TGuildNpc::kThinkInterval);
    ASSERT_EQ(w.stone->ActiveGuards().size(), 1u);
    EXPECT_EQ(w.stone->ActiveGuards()[0]->BasicData.State, 3) << "still lying there";
    w.Tick(3 * TGuildNpc::kThinkInterval);
    ASSERT_EQ(w.stone->ActiveGuards().size(), 1u);
    const TGuildNpc* back = w.stone->ActiveGuards()[0].get();
    EXPECT_EQ(back->GuardName(), "NPCMAN0");
    EXPECT_EQ(back->BasicData.State, 0);
    EXPECT_EQ(back->Life, back->MaxLife);
    EXPECT_LE(std::abs(back->BasicData.X - back->PostX), 3 + 10);
}

// Carried with its stone, a guard only changes its place: a hurt guard in a fight keeps its life
// and its fight, and a dead one lies at the new place and comes back when its own time of death
// says so.
TEST(GuildNpc, ACarriedGuardKeepsItsLifeStateAndTimeOfDeath) {
    struct Case {
        const char* what;
        bool dead;
    } cases[] = {{"hurt and fighting", false}, {"dead", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardWorld w;
        ASSERT_NE(w.guard, nullptr);
        TUser* thief = w.Player("Thief", 104, 101);
        if (c.dead) {
            TSubData kill;
            w.guard->FieldProc(w.guard->BasicData.Id, FM_KILL, w.bora->BasicData, kill);
        } else {
            ASSERT_EQ(w.GuardAttack(thief->BasicData.Id), 0);
            w.guard->Life = w.guard->MaxLife / 2;
        }
        const int32_t life = w.guard->Life;
        const uint8_t state = w.guard->GetLifeState(), shown = w.guard->BasicData.State;
        const uint32_t died = w.guard->DieTick;
        w.Tick(100);
        MoveGuildNpc(*w.guard, 1, 150, 150);
        EXPECT_LE(std::abs(w.guard->BasicData.X - 150) + std::abs(w.guard->BasicData.Y - 150), 2);
        EXPECT_EQ(w.guard->PostX, w.guard->BasicData.X);
        EXPECT_EQ(w.guard->Life, life);
        EXPECT_EQ(w.guard->GetLifeState(), state);
        EXPECT_EQ(w.guard->BasicData.State, shown);
        EXPECT_EQ(w.guard->DieTick, died);
        if (!c.dead) continue;
        w.Tick(TGuildNpc::kRecycleTicks - 100 - TGuildNpc::kThinkInterval);
        EXPECT_EQ(w.stone->ActiveGuards()[0]->BasicData.State, 3) << "still lying there";
        w.Tick(3 * TGuildNpc::kThinkInterval);
        EXPECT_EQ(w.stone->ActiveGuards()[0]->BasicData.State, 0) << "back at its time";
    }
}
