// The chat line as the players receive it: shout spacing and cost, group lines, the no-shout
// map, the shout colours, the notice, the cut, the query words and the guild member list.
#include "common/PlayerFixture.h"

#include "character/uUserSub.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <utility>

namespace {

const std::string kGuild = "Cheongryong";

// The chat style whose colours these are (the first of the styles that share them).
int StyleOf(uint16_t fore, uint16_t back) {
    // Styles that share their colours cannot be told apart from a message, so expected lines name
    // the lowest one. Colours that match no style give -1, which then shows up in the compared
    // text.
    for (int s = 0; s < 16; ++s) {
        uint16_t f = 0, b = 0;
        ChatStyleColors(uint8_t(s), f, b);
        if (f == fore && b == back) return s;
    }
    return -1;
}

// The least experience that shows this level value.
int32_t ExpForLevel(int32_t value) {
    // Halves the range until one value is left, which relies on GetLevel not falling as experience
    // grows. The bounds are 64-bit because their sum can exceed the 32-bit range. A level that is
    // out of reach ends at INT32_MAX.
    int64_t lo = 0, hi = INT32_MAX;
    while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if (GetLevel(int32_t(mid)) >= value) hi = mid;
        else lo = mid + 1;
    }
    return int32_t(lo);
}

// What one case changes about the speaker. The defaults describe an ordinary player without a
// guild, in the market, on a map that allows shouting, with life for a shout.
struct Speaker {
    int32_t sysop = 0;
    bool guild = false;
    bool bigSay = true;  // the speaker's map allows shouting
    int32_t life = 5000;
    // Level values of the age and of the in-power, out-power and magic trainings; the shout
    // colour follows their total, 5800 for these.
    int32_t age = 100, inPower = 100, outPower = 100, magic = 100;
    uint16_t x = 100;         // the market area covers x below 150
    int32_t moreMembers = 0;  // guild members online beyond the two listeners
};

// The clock is set to tick before the line is spoken, so the gap between two steps is exactly the
// difference of their ticks.
struct Step {
    uint32_t tick;
    std::string line;
};

struct Case {
    const char* name;
    Speaker who;
    std::vector<Step> steps;
    // What arrived, in order: "heard" (plain speech around the speaker), "self", "mate" (same
    // map and guild), "other" (same map, no guild), "far" (another map, same guild) with the
    // chat style, and "all" for what went through the gates to every client.
    std::vector<std::string> out;
    uint32_t shoutTick;  // 0: as the start left it
    // The life left after all steps; a shout that goes out costs a player 1000.
    int32_t lifeAfter;
};

// One speaker and the listeners around him, built anew for each case. The constructor needs its
// order: areas and maps first, then the logins, then the empty guild list, and last the clearing
// of the packets all this produced.
struct ChatWorld : PlayerWorld {
    ScopedGlobal<TAreaClass> areas{AreaClass, std::make_unique<TAreaClass>()};
    // Installed once everybody is in: a login with an empty guild list would drop the guild.
    std::optional<ScopedDefaultGlobal<TGuildList>> noGuilds;
    // The order matters: Arrived gives out the roles by position, so the first three must stay
    // Bora, Hanul and Dain.
    std::vector<std::pair<std::string, uint32_t>> listeners;  // name and connection id
    std::vector<std::string> heard;
    TUser* speaker = nullptr;

    explicit ChatWorld(const Speaker& who) {
        // One area, MARKET, with index 1. The second layer of map 1 marks the cells with x below
        // 150, so a speaker at x 100 stands in it and one at x 200 does not.
        areas->LoadFromBytes(
            MakeTable("Name", TAreaClass::Columns(), {{"MARKET", {{"Name", "MARKET"}, {"Index", "1"}}}}));
        auto maper = std::make_unique<TMaper>();
        maper->LoadFromBytes(MapFileBytes(400, 400), MapFileBytes(400, 400, [](int x, int) { return x < 150; }), true);
        maps->Add(std::make_unique<TManager>(1, "Map1", std::move(maper)))->boBigSay = 1;
        // The map without shouting. It becomes the home of the speaker and of two listeners when
        // bigSay is false; map 3 holds the distant guild members in either case.
        AddMap(2, 400, 400)->boBigSay = 0;
        AddMap(3, 400, 400)->boBigSay = 1;
        const uint8_t home = who.bigSay ? 1 : 2;
        harness::FullCharacter c;
        c.Login.Name = "Sojin";
        c.Login.ServerId = home;
        c.Login.X = who.x;
        c.Login.Y = 100;
        c.GuildName = who.guild ? kGuild : "";
        // The record stores experience, while the cases speak in level values, so each value is
        // turned into the least experience that reaches it.
        c.Exp[REC_LIGHTEXP] = ExpForLevel(who.age);
        c.Exp[REC_INPOWEREXP] = ExpForLevel(who.inPower);
        c.Exp[REC_OUTPOWEREXP] = ExpForLevel(who.outPower);
        c.Exp[REC_MAGICEXP] = ExpForLevel(who.magic);
        c.Exp[REC_LIFEEXP] = ExpForLevel(5000);
        speaker = Login(1, harness::BuildFullRecord(c));
        speaker->SysopLevel = who.sysop;
        // Current life is set after the login and apart from the life experience, which stays the
        // same in every case. This lets a case start with 3000 or 3001.
        speaker->Attrib->SetLife(who.life);
        // These two stand 200 cells from the speaker, so what they receive comes from map and
        // guild lines rather than from being near him.
        Listen("Bora", home, 300, kGuild);
        Listen("Hanul", home, 300, "");
        Listen("Dain", 3, 100, kGuild);
        // The rows run from 32 to 188 in steps of 12 for up to 14 members and miss row 100, where
        // Dain stands.
        for (int32_t i = 1; i <= who.moreMembers; ++i)
            Listen(fmt::format("G{:02}", i), 3, uint16_t(20 + 12 * i), kGuild);
        noGuilds.emplace(GuildList, [] { return std::make_unique<TGuildList>(TGuildList::TEmpty{}); });
        // Plain speech is caught by an object two cells away instead of being read from the
        // packets. The callback keeps a pointer to this world, so the world must not move.
        TestObject* ear = AddObject(speaker->Manager, AllocMonsterId(), uint16_t(who.x + 2), 100);
        ear->onMessage = [this](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
            if (msg == FM_SAY) heard.push_back("heard " + sub.Text);
        };
        // Throws away the packets of the logins, so that the first step reports what its own line
        // caused.
        AllGatePackets();
    }
    void Listen(const std::string& name, uint8_t serverId, uint16_t y, const std::string& guild) {
        harness::FullCharacter c;
        c.Login.Name = name;
        c.Login.ServerId = serverId;
        c.Login.X = 100;
        c.Login.Y = y;
        c.GuildName = guild;
        // Id 1 belongs to the speaker, so listeners start at 2. A failed login adds no entry, and
        // the test notices by the count.
        const uint32_t id = uint32_t(listeners.size() + 2);
        if (Login(id, harness::BuildFullRecord(c))) listeners.emplace_back(name, id);
    }
    // Everything the step sent, in the order of the list above.
    std::vector<std::string> Arrived() {
        std::vector<std::string> out = std::exchange(heard, {});
        // The call hands over the waiting packets, so it is made once per step and the result is
        // searched again for each receiver.
        const std::vector<harness::GatePacket> packets = AllGatePackets();
        auto chat = [&](const char* who, uint8_t msg, uint32_t id) {
            for (const auto& p : packets) {
                if (p.Msg != msg || p.Id != id) continue;
                const harness::ServerRecord record = harness::ReadFramedServerMessage(p.Data);
                const auto* m = harness::As<harness::SmChatMessage>(record);
                // Packets with the right number and id that hold another kind of message give null
                // here and are passed over.
                if (m) out.push_back(fmt::format("{} {} {}", who, StyleOf(m->Fore, m->Back), m->Text));
            }
        };
        // These calls fix the order of the result: heard, self, the listeners in login order, then
        // all. It is not the order of sending, so a case cannot tell which receiver was served
        // first. Message 3 is matched with one connection's id, message 5 with id 0 for everybody.
        chat("self", 3, 1);
        const char* roles[] = {"mate", "other", "far"};
        for (size_t i = 0; i < listeners.size(); ++i) chat(i < 3 ? roles[i] : "member", 3, listeners[i].second);
        chat("all", 5, 0);
        return out;
    }
};

// Used for pairs of cases one point apart on either side of a colour step: magic 7501 gives style
// 10 and 7502 gives 11, out-power 6700 gives 14 and 6701 gives 15.
Speaker Levels(int32_t age, int32_t inPower, int32_t outPower, int32_t magic) {
    Speaker s;
    s.age = age;
    s.inPower = inPower;
    s.outPower = outPower;
    s.magic = magic;
    return s;
}
Speaker Sysop(int32_t level, bool bigSay = true) {
    Speaker s;
    s.sysop = level;
    s.bigSay = bigSay;
    return s;
}

TEST(ChatLine, EdgeCases) {
    const std::string noShout = "self 2 " + K("외치기가 금지된 지역입니다");
    const std::string noLife = "self 2 " + K("활력이 50이상 있어야 됩니다.");
    const std::string here = "self 2 " + K("여기는 ");
    const std::string there = K("입니다");
    Speaker member;
    member.guild = true;
    Speaker noShoutMap;
    noShoutMap.bigSay = false;
    // The two sides of the life limit: 3000 is refused and stays 3000, while 3001 may shout and
    // ends at 2001.
    Speaker weak;
    weak.life = 3000;
    Speaker strong;
    strong.life = 3001;
    Speaker outside;
    outside.x = 200;
    // The speaker, Bora, Dain and 14 more make 17 members; Hanul has no guild and is not counted.
    Speaker crowd = member;
    crowd.moreMembers = 14;
    // Far below the limit a player needs, so a shout that goes out and leaves 1000 shows that
    // neither the check nor the cost applies.
    Speaker weakMaster = Sysop(100);
    weakMaster.life = 1000;
    // Level 99 and a guild together bring both answers to /WHO: 4 users in all (the speaker and
    // three listeners), then the 3 who share the guild.
    Speaker counter = Sysop(99);
    counter.guild = true;

    // In the first case the shout at 1800 passes, the one at 2000 is only 200 ticks later and is
    // dropped, and the one at 2100 passes because exactly 300 is enough. Had the dropped one been
    // stamped, 2100 would be just 100 ticks after it. Two shouts take life from 5000 to 3000. In
    // the cut case, 88 bytes are kept with the mark among them, so "!" and 99 letters leave 87
    // letters to shout.
    const Case cases[] = {
        {"spacing: inside 300 ticks dropped and not stamped",
         Speaker{},
         {{1800, "!hi"}, {2000, "!hi"}, {2100, "!again"}},
         {"all 10 [Sojin] : hi", "all 10 [Sojin] : again"},
         2100,
         3000},
        {"a refused shout stamps too",
         weak,
         {{1800, "!hi"}, {2000, "!hi"}, {2100, "!hi"}},
         {noLife, noLife},
         2100,
         3000},
        {"just enough life", strong, {{1800, "!hi"}}, {"all 10 [Sojin] : hi"}, 1800, 2001},
        {"a game master needs no life", weakMaster, {{1800, "!hi"}}, {"all 15 [Sojin] : hi"}, 1800, 1000},
        {"two marks or fewer: stamped, nothing sent", member, {{1800, "!!"}, {1900, "!"}}, {}, 1800, 5000},
        {"!!x of a member goes to the guild",
         member,
         {{1800, "!!x"}},
         {"self 0 <Sojin> : x", "mate 0 <Sojin> : x", "far 0 <Sojin> : x"},
         1800,
         5000},
        {"!!x without a guild is a shout", Speaker{}, {{1800, "!!x"}}, {"all 10 [Sojin] : !x"}, 1800, 4000},
        {"!!!x without a guild is a shout", Speaker{}, {{1800, "!!!x"}}, {"all 10 [Sojin] : !!x"}, 1800, 4000},
        {"too short alliance line", member, {{1800, "!!!a"}}, {}, 1800, 5000},
        {"alliance line of a guild without allies reaches nobody", member, {{1800, "!!!ab"}}, {}, 1800, 5000},
        {"no-shout map: !!ab to the map",
         noShoutMap,
         {{1800, "!!ab"}, {2100, "!!a"}},
         {"self 0 {Sojin} : ab", "mate 0 {Sojin} : ab", "other 0 {Sojin} : ab"},
         2100,
         5000},
        {"no-shout map: a player's shout refused", noShoutMap, {{1800, "!ab"}}, {noShout}, 1800, 5000},
        {"no-shout map: a game master shouts for free",
         Sysop(100, false),
         {{1800, "!ab"}},
         {"all 15 [Sojin] : ab"},
         1800,
         5000},
        {"style: one below grade 7",
         Levels(100, 9999, 9999, 7501),
         {{1800, "!ab"}},
         {"all 10 [Sojin] : ab"},
         1800,
         4000},
        {"style: grade 7", Levels(100, 9999, 9999, 7502), {{1800, "!ab"}}, {"all 11 [Sojin] : ab"}, 1800, 4000},
        {"style: one below grade 11",
         Levels(9000, 9999, 6700, 100),
         {{1800, "!ab"}},
         {"all 14 [Sojin] : ab"},
         1800,
         4000},
        {"style: grade 11", Levels(9000, 9999, 6701, 100), {{1800, "!ab"}}, {"all 15 [Sojin] : ab"}, 1800, 4000},
        {"style: everything at the top",
         Levels(9999, 9999, 9999, 9999),
         {{1800, "!ab"}},
         {"all 15 [Sojin] : ab"},
         1800,
         4000},
        {"notice: only the bare mark above level 50",
         Sysop(51),
         {{1800, "# hello"}, {1900, "#hello"}, {2000, "# ab"}, {2100, "#  hi"}},
         {"all 3 <SYSTEM>:  hello", "all 3 <SYSTEM>:   hi"},
         0,
         5000},
        {"notice: level 50 sends nothing", Sysop(50), {{1800, "# hello"}}, {}, 0, 5000},
        {"the cut: 88 bytes, then the first CR",
         Speaker{},
         {{1800, std::string(100, 'x')}, {1900, "abc\rdef"}, {2000, "a  b"}, {2100, "!" + std::string(99, 'y')}},
         {"heard Sojin: " + std::string(88, 'x'), "heard Sojin: abc", "heard Sojin: a  b",
          "all 10 [Sojin] : " + std::string(87, 'y')},
         2100,
         4000},
        {"17 members: breaks after the 9th and the 17th",
         crowd,
         {{1800, "/WHO"}},
         {"self 0 " + K("현재사용자 : ") + "17\rSojin  Bora  Dain  G01  G02  G03  G04  G05  G06  \r" +
          "G07  G08  G09  G10  G11  G12  G13  G14  \r"},
         0,
         5000},
        {"/WHO: the count from level 99, then the members",
         counter,
         {{1800, "/WHO x"}, {1900, "/who"}},
         {"self 2 " + K("<현재사용자> 4명 입니다.") + "\r", "self 0 " + K("현재사용자 : ") + "3\rSojin  Bora  Dain  "},
         0,
         5000},
        {"/WHO: nothing below level 99 without a guild", Sysop(98), {{1800, "/WHO"}}, {}, 0, 5000},
        {"/WHERE: the area's name",
         Speaker{},
         {{1800, "/WHERE"}, {1900, "/where x"}, {2000, K("/어디")}, {2100, "/WHEREx"}},
         {here + "MARKET" + there, here + "MARKET" + there, here + "MARKET" + there},
         0,
         5000},
        {"/WHERE: outside any area the map title", outside, {{1800, "/WHERE"}}, {here + "Map1" + there}, 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that no shout stamp, life or waiting packet carries over
        // from the one before.
        ChatWorld world(c.who);
        ASSERT_NE(world.speaker, nullptr);
        // Checked before any line is spoken: with a listener missing, the roles would shift and
        // the wrong name would be blamed.
        ASSERT_EQ(world.listeners.size(), size_t(3 + c.who.moreMembers));
        // Taken after the login, as the value that lines which are not shouts, such as notices and
        // queries, must leave unchanged.
        const uint32_t started = world.speaker->LastShoutTick;
        std::vector<std::string> out;
        for (const Step& s : c.steps) {
            TickClock::SetTicks(s.tick);
            world.speaker->UserSay(s.line);
            // Collected after each step, so the lines of different steps stay in the order they
            // were spoken, and a step that sends nothing adds nothing.
            for (auto& line : world.Arrived()) out.push_back(std::move(line));
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(world.speaker->LastShoutTick, c.shoutTick ? c.shoutTick : started);
        EXPECT_EQ(world.speaker->Attrib->GetLife(), c.lifeAfter);
    }
}

}  // namespace
