/*
 * Checks guild-made arts from the design rules to the file they are stored in. A design is checked
 * first, which may also adjust it, and is then added: the add takes the sounds from the base art
 * of the same type, writes the guild file and makes the art available in memory. Compaction later
 * asks a callback for the owner of each art and rewrites the file. The fixture writes the input
 * files before a TMagicClass is constructed, because construction loads them, and a second
 * instance is used to see what really reached the disk.
 */
#include "gamedata/svMagic.h"

#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// A design that passes every check; the cases change one thing each.
TMagicData Design(const std::string& name = K("청룡권")) {
    // The figures meet three sums exactly: speed 60 and body damage 40 make 100, the other damage
    // 90 and the armour 138 make 228, and the four costs of 20 make 80. Changing one figure
    // therefore breaks a sum unless another one makes up for it.
    TMagicData d;
    d.Name.Set(name);
    d.MagicType = 0;
    d.EffectColor = 3;
    d.Shape = 7;
    TLifeData& f = d.BaseLifeData;
    f.AttackSpeed = 60, f.DamageBody = 40, f.Recovery = 50, f.Avoid = 50, f.Accuracy = 30, f.KeepRecovery = 30;
    f.DamageHead = 30, f.DamageArm = 30, f.DamageLeg = 30;
    f.ArmorBody = 34, f.ArmorHead = 34, f.ArmorArm = 35, f.ArmorLeg = 35;
    d.EventCost[mcEnergy] = 3;
    d.EventCost[mcInPower] = d.EventCost[mcOutPower] = d.EventCost[mcMagic] = d.EventCost[mcLife] = 20;
    return d;
}

// The five base arts (types 0..4) with their sounds; `skip` leaves one out.
std::string BaseArts(int skip = -1) {
    // Sound numbers are derived from the type, so type 1 has strike sound 101 and swing sound 201
    // and a test can tell which base art was used. The extra FENCING row supplies a name that is
    // already taken.
    const char* names[5] = {"무명권법", "무명검법", "무명도법", "무명퇴법", "무명창술"};
    std::vector<FixtureRow> rows;
    for (int t = 0; t < 5; ++t)
        if (t != skip)
            rows.push_back({Cp949FromUtf8(names[t]),
                            {{"MagicType", std::to_string(t)},
                             {"SoundStrike", std::to_string(100 + t) + ":1"},
                             {"SoundSwing", std::to_string(200 + t)}}});
    rows.push_back({"FENCING", {{"MagicType", "1"}}});
    return MakeTable("Name", TMagicClass::MagicColumns(), rows);
}

// The header holds the optional columns as well as the required ones, so a file that starts with
// it has a place for each field an add writes.
std::string GuildHeader() {
    std::vector<std::string_view> h = TMagicClass::GuildMagicColumns();
    for (std::string_view c : TMagicClass::GuildMagicOptionalColumns()) h.push_back(c);
    return TableHeader("Name", h) + "\r\n";
}

// Create it before any TMagicClass in the test. The folder comes first so that the constructor can
// write into it, and a null guildFile means that no guild file exists at the start.
struct GuildFixture {
    testsupport::TempDir dir{true};
    ScopedGlobal<std::vector<std::string>> words{
        ForbiddenNameWords, std::make_unique<std::vector<std::string>>(std::vector<std::string>{K("바보")})};
    explicit GuildFixture(int skipBase = -1, const char* guildFile = nullptr) {
        dir.Write("Init/Magic.SDB", BaseArts(skipBase));
        if (guildFile) dir.Write("MagicForGuild.SDB", guildFile);
    }
};

}  // namespace

// Each case changes the valid design and expects one message, or an empty one when the design is
// accepted. The name must be 4 to 10 bytes long, which is two to five Hangul characters in CP949.
TEST(GuildMagic, ChecksRunInOrderAndTheFirstFailureNamesItself) {
    GuildFixture fx;
    TMagicClass magic;
    using Edit = std::function<void(TMagicData&)>;
    // Where a case breaks two rules, the expected message shows which is checked first: speed
    // before body damage, and outer cost before inner cost.
    struct Case {
        const char* what;
        Edit edit;
        const char* message;  // UTF-8; empty: accepted
    } cases[] = {
        {"valid", [](TMagicData&) {}, ""},
        {"empty name", [](TMagicData& d) { d.Name.Set(""); }, "문파무공명을 입력하지 않았습니다"},
        {"3 bytes", [](TMagicData& d) { d.Name.Set("ABC"); }, "문파무공명은 한글2자 이상 5자 이하만 가능합니다"},
        {"4 bytes", [](TMagicData& d) { d.Name.Set(K("청룡")); }, ""},
        {"10 bytes", [](TMagicData& d) { d.Name.Set(K("청룡백호권")); }, ""},
        {"11 bytes", [](TMagicData& d) { d.Name.Set(K("청룡백호권") + "A"); },
         "문파무공명은 한글2자 이상 5자 이하만 가능합니다"},
        {"blank inside", [](TMagicData& d) { d.Name.Set(K("청룡") + " " + K("권")); },
         "사용할 수 없는 문파무공명입니다"},
        {"forbidden word inside", [](TMagicData& d) { d.Name.Set(K("청바보권")); }, "사용할 수 없는 문파무공명입니다"},
        {"existing art", [](TMagicData& d) { d.Name.Set("FENCING"); }, "이미 존재하는 무공명입니다"},
        {"type 5", [](TMagicData& d) { d.MagicType = 5; }, "무공의 종류가 잘못 되었습니다"},
        {"speed 0 before body 0", [](TMagicData& d) { d.BaseLifeData.AttackSpeed = 0, d.BaseLifeData.DamageBody = 0; },
         "공격속도는 1-99의 값만 허용됩니다"},
        {"60 + 41", [](TMagicData& d) { d.BaseLifeData.DamageBody = 41; },
         "공격속도와 몸통파괴력의 합은 100이어야만 합니다"},
        {"avoid 100", [](TMagicData& d) { d.BaseLifeData.Avoid = 100; }, "회피는 1-99의 값만 허용됩니다"},
        {"accuracy 0 rise", [](TMagicData& d) { d.MagicClass = 1, d.BaseLifeData.Accuracy = 0; },
         "정확도는 1-99의 값만 허용됩니다"},
        {"keep 0 rise", [](TMagicData& d) { d.MagicClass = 1, d.BaseLifeData.KeepRecovery = 0; },
         "자세유지는 1-99의 값만 허용됩니다"},
        {"head 9", [](TMagicData& d) { d.BaseLifeData.DamageHead = 9; }, "머리공격은 10-70의 값만 허용됩니다"},
        {"leg armour 71", [](TMagicData& d) { d.BaseLifeData.ArmorLeg = 71; }, "다리방어는 10-70의 값만 허용됩니다"},
        {"10/10/10 + 50/50/49/49",
         [](TMagicData& d) {
             // Moves the figures to other values with the same total: 30 for damage and 198 for
             // armour make 228 again. Damage at the lower limit of 10 is accepted.
             TLifeData& f = d.BaseLifeData;
             f.DamageHead = f.DamageArm = f.DamageLeg = 10, f.ArmorBody = f.ArmorHead = 50,
             f.ArmorArm = f.ArmorLeg = 49;
         },
         ""},
        {"parts sum 229", [](TMagicData& d) { d.BaseLifeData.ArmorLeg = 36; },
         "(머리,팔,다리)파괴력 + (몸통,머리,팔,다리)방어력의 합은 228이어야만 합니다"},
        {"outer 4 before inner 4", [](TMagicData& d) { d.EventCost[mcOutPower] = 4, d.EventCost[mcInPower] = 4; },
         "외공소모는 5-35의 값만 허용됩니다"},
        {"life 36", [](TMagicData& d) { d.EventCost[mcLife] = 36; }, "활력소모는 5-35의 값만 허용됩니다"},
        {"costs 35/35/5/5",
         [](TMagicData& d) {
             // Both limits are allowed values, and 35 + 35 + 5 + 5 still makes 80.
             d.EventCost[mcInPower] = d.EventCost[mcOutPower] = 35, d.EventCost[mcMagic] = d.EventCost[mcLife] = 5;
         },
         ""},
        {"costs sum 81", [](TMagicData& d) { d.EventCost[mcLife] = 21; },
         "내공 + 외공 + 무공 + 활력(소모량)의 합은 80이어야만 합니다"},
        {"energy cost unchecked", [](TMagicData& d) { d.EventCost[mcEnergy] = -7; }, ""},
    };
    for (const Case& c : cases) {
        TMagicData d = Design();
        c.edit(d);
        // The message starts non-empty, so an accepted design must clear it and not just leave it
        // alone.
        std::string message = "stale";
        const bool ok = magic.CheckGuildMagic(d, message);
        EXPECT_EQ(ok, *c.message == 0) << c.what;
        EXPECT_EQ(message, *c.message ? Cp949FromUtf8(c.message) : "") << c.what;
    }
    // Outside the rise class a missing Accuracy or KeepRecovery is zeroed, not refused.
    TMagicData d = Design();
    // The check writes into the design it is given. KeepRecovery 100 lies above the 1 to 99 range
    // and becomes 0 here, where the rise class refuses such a value.
    d.BaseLifeData.Accuracy = 0;
    d.BaseLifeData.KeepRecovery = 100;
    std::string message;
    EXPECT_TRUE(magic.CheckGuildMagic(d, message));
    EXPECT_EQ(d.BaseLifeData.Accuracy, 0);
    EXPECT_EQ(d.BaseLifeData.KeepRecovery, 0);
}

TEST(GuildMagic, AddedArtIsSavedAndFoundAtOnce) {
    GuildFixture fx(-1, GuildHeader().c_str());
    TMagicClass magic;
    TMagicData d = Design();
    // Type 1 selects the second base art, whose sounds 101 and 201 are expected in the added art.
    d.MagicType = 1;
    std::string message;
    ASSERT_TRUE(magic.CheckGuildMagic(d, message)) << message;
    ASSERT_TRUE(magic.AddGuildMagic(d, K("청룡문")));
    for (int pass = 0; pass < 2; ++pass) {  // the table in memory, then the file parsed again
        // Built after the add, so its constructor reads the file just written. The first pass uses
        // the instance that made the add.
        TMagicClass fresh;
        const TMagicClass& m = pass == 0 ? magic : fresh;
        TMagicData art;
        ASSERT_TRUE(m.GetMagicData(K("청룡권"), art, 0)) << pass;
        EXPECT_EQ(art.boGuildMagic, 1);
        EXPECT_EQ(art.MagicType, 1);
        EXPECT_EQ(art.MagicClass, 0);
        EXPECT_EQ(art.SoundStrike.SoundNumber, 101);
        EXPECT_EQ(art.SoundSwing.SoundNumber, 201);
        EXPECT_EQ(art.Shape, 7);
        EXPECT_EQ(art.EffectColor, 3);
        EXPECT_EQ(art.KeepMin[mcLife], 100);
        EXPECT_EQ(art.EventCostRaw[mcEnergy], 3);
    }
    TTableReader t;
    ASSERT_TRUE(t.Open(TMagicClass::kGuildMagicFile, TMagicClass::GuildMagicColumns()));
    // The owner is checked in the file itself, by reading the table's GuildName cell.
    EXPECT_EQ(t.Str(K("청룡권"), "GuildName"), K("청룡문"));
}

// Whatever goes wrong, no call answers true without a row that loads, and a refused design
// leaves no row behind for a later save to write.
TEST(GuildMagic, FailuresLeaveNoRow) {
    const std::string header = GuildHeader();
    struct Case {
        const char* what;
        int skipBase;
        const char* guildFile;  // null: no file
        bool dirAsTarget;
        bool added;
    } cases[] = {
        {"base art missing", 1, header.c_str(), false, false},
        {"no file: gets the header", -1, nullptr, false, true},
        {"header without GuildName", -1, "Name,SoundEvent,Shape,\r\n", false, false},
        {"target taken by a directory", -1, nullptr, true, false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a file or directory left by one case cannot affect the
        // next.
        GuildFixture fx(c.skipBase, c.guildFile);
        ClearDataFaults();
        // A directory with the guild file's name makes the save fail, and the add must then answer
        // false and keep the art out of memory too.
        if (c.dirAsTarget) std::filesystem::create_directory(fx.dir.File("MagicForGuild.SDB"));
        TMagicClass magic;
        TMagicData d = Design();
        d.MagicType = 1;
        EXPECT_EQ(magic.AddGuildMagic(d, "G"), c.added) << c.what;
        TMagicData art;
        EXPECT_EQ(magic.GetMagicData(K("청룡권"), art, 0), c.added) << c.what;
        // A later successful add of another art must not carry the refused one along.
        if (!c.added && !c.dirAsTarget && c.skipBase >= 0) {
            // This design has type 0, whose base art is present, so its add succeeds after the
            // type 1 design was refused. That save writes the guild table again, which is when a
            // row left behind would reach the file.
            TMagicData other = Design(K("백호권"));
            ASSERT_TRUE(magic.AddGuildMagic(other, "G")) << c.what;
            EXPECT_FALSE(magic.GetMagicData(K("청룡권"), art, 0)) << c.what;
            EXPECT_EQ(fx.dir.Read("MagicForGuild.SDB").find(K("청룡권")), std::string::npos) << c.what;
        }
        if (c.guildFile && !c.added) {
            const std::string file = fx.dir.Read("MagicForGuild.SDB");
            EXPECT_EQ(file.find(K("청룡권")), std::string::npos) << c.what;
        }
    }
}

// The callback receives an art's name and returns its present owner, or nothing to have the art
// dropped. Of three arts stored under OLD, one gets a new owner and two are removed.
TEST(GuildMagic, CompactionDropsOrphansAndRenamesOwners) {
    GuildFixture fx(-1, GuildHeader().c_str());
    TMagicClass magic;
    for (const char* name : {"청룡권", "백호권", "주작권"})
        ASSERT_TRUE(magic.AddGuildMagic(Design(Cp949FromUtf8(name)), "OLD"));
    magic.CompactGuildMagic([](std::string_view art) -> std::optional<std::string> {
        if (art == K("백호권")) return K("백호문");
        return std::nullopt;
    });
    TMagicClass fresh;
    // Both the instance that compacted and one loaded afterwards are checked, so memory and file
    // must agree.
    for (const TMagicClass* m : {&magic, &fresh}) {
        TMagicData art;
        EXPECT_FALSE(m->GetMagicData(K("청룡권"), art, 0));
        EXPECT_FALSE(m->GetMagicData(K("주작권"), art, 0));
        EXPECT_TRUE(m->GetMagicData(K("백호권"), art, 0));
    }
    TTableReader t;
    ASSERT_TRUE(t.Open(TMagicClass::kGuildMagicFile, TMagicClass::GuildMagicColumns()));
    // The count is read from the file, which shows that the dropped rows are gone from it.
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.Str(K("백호권"), "GuildName"), K("백호문"));
}
