/*
 * Checks the routines that turn an art, an item or a set of life figures into display text. Each
 * test fills a record by hand, calls a routine and compares the whole string, so line order,
 * spacing and line ends count as much as the numbers. The plain texts end their lines with a bare
 * carriage return, while the tool tip uses break tags and also depends on the viewer's grade. The
 * routines take no settings or tables as arguments: the gold name, the translations and the power
 * level names come from process-wide state, which a test must set up before the call.
 */
#include "common/TranslationTable.h"
#include "common/gamedata/ArtsTable.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svDescription.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

namespace {

// Expected texts are written in UTF-8 here and compared as CP949 bytes.
std::string C(const char* utf8) { return Cp949FromUtf8(utf8); }

// Both texts are converted to CP949 and everything else keeps its default, so a test sets just the
// fields whose lines it wants to see.
TItemData Item(const char* name, const char* viewName) {
    TItemData i;
    i.Name.Set(C(name));
    i.ViewName.Set(C(viewName));
    return i;
}

// The name goes in unconverted, so keep it ASCII. The skill level is held in hundredths: 1234 is
// shown as 12.34 and 505 as 5.05.
TMagicData Art(const char* name, int32_t magicClass, int32_t skillLevel) {
    TMagicData m;
    m.Name.Set(name);
    m.MagicClass = magicClass;
    m.SkillLevel = skillLevel;
    return m;
}

}  // namespace

// The class decides which figures appear. Class 0 prints speed, recovery and avoidance, while
// classes 1 and 2 add posture keeping and accuracy to the same line. An art with an empty name
// gives an empty text.
TEST(Description, ArtOfEachClass) {
    TMagicData basic = Art("WRESTLING", 0, 1234);
    basic.LifeData.AttackSpeed = 80;
    basic.LifeData.Recovery = 40;
    basic.LifeData.Accuracy = 9;    // class 0 shows no accuracy, so no figure line of its own
    basic.LifeData.DamageBody = 0;  // no damage line although the others are set
    basic.LifeData.DamageHead = 5;
    basic.LifeData.ArmorBody = 7;
    basic.LifeData.ArmorLeg = 2;

    TMagicData basicQuiet = Art("BOWING", 0, 100);
    basicQuiet.LifeData.Accuracy = 9;

    // One damage figure brings in all four parts, in the order body, head, arm, leg, and a
    // negative part is printed as it stands.
    TMagicData rise = Art("RISE", 1, 9999);
    rise.LifeData.Accuracy = 100;
    rise.LifeData.DamageBody = 330;
    rise.LifeData.DamageHead = 210;
    rise.LifeData.DamageArm = 205;
    rise.LifeData.DamageLeg = -3;

    // The range line and the long-range avoidance line follow the damage line, and in this list
    // they appear just for this art, which sets those fields.
    TMagicData palm = Art("PALM", 2, 505);
    palm.LifeData.AttackSpeed = 137;
    palm.LifeData.Recovery = 50;
    palm.LifeData.DamageBody = 412;
    palm.MinRange = 2;
    palm.MaxRange = 6;
    palm.LifeData.LongAvoid = 15;

    TMagicData high = Art("HIGH", 3, 100);

    // The records are held by reference. The unnamed empty record in the last row still lives as
    // long as the array, because brace initialisation of an aggregate extends a temporary bound to
    // a reference member.
    const struct {
        const TMagicData& art;
        const char* expected;
    } cases[] = {
        {basic, "WRESTLING  수련레벨: 12.34\r공격속도: 80  자세보정: 40  회피: 0\r방어력: 7/0/0/2\r"},
        {basicQuiet, "BOWING  수련레벨: 1.00\r"},
        {rise,
         "RISE  수련레벨: 99.99\r공격속도: 0  자세보정: 0  회피: 0  자세유지: 0  정확도: 100\r"
         "파괴력: 330/210/205/-3\r"},
        {palm,
         "PALM  수련레벨: 5.05\r공격속도: 137  자세보정: 50  회피: 0  자세유지: 0  정확도: 0\r"
         "파괴력: 412/0/0/0\r유효 공격 범위: 최소(2), 최대(6)\r원거리 회피 : 15\r"},
        {high, "HIGH  수련레벨: 1.00\r"},
        {TMagicData{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetMagicDataInfo(c.art), C(c.expected)) << c.expected;
}

// The title takes the first form that fits: an upgrade, then gold with its amount, then a counted
// kind, then a price. The figure lines below it are chosen independently of the title.
TEST(Description, ItemTitlesDurabilityAndFigures) {
    TItemData upgraded = Item("SWORD", "목검");
    upgraded.Upgrade = 3;
    upgraded.Grade = 7;
    upgraded.Price = 1500;
    upgraded.Durability = 100;
    upgraded.CurDurability = 80;
    upgraded.LifeData.AttackSpeed = -12;  // the table's 12, stored negated
    upgraded.LifeData.Recovery = -5;
    upgraded.LifeData.Avoid = 3;
    upgraded.LifeData.DamageHead = 4;  // an item shows damage whatever its body figure

    // Both Upgrade and Grade are lower than in the item above. The title then leaves out the price
    // although Price is the same 1500.
    TItemData lowUpgrade = Item("SWORD", "목검");
    lowUpgrade.Upgrade = 1;
    lowUpgrade.Grade = 5;
    lowUpgrade.Price = 1500;

    TItemData gold = Item("GOLD", "돈");
    gold.Count = 250;
    TItemData upgradedGold = gold;  // the upgrade title wins over the gold title
    upgradedGold.Upgrade = 2;
    TItemData counted = Item("ARROW", "화살");
    counted.Kind = 28;
    counted.Count = 40;
    // Kind 35 prints the remaining amount, 3/7, in place of the usual durability line, from the
    // same two durability fields.
    TItemData drink = Item("WATER", "물병");
    drink.Kind = 35;
    drink.CurDurability = 3;
    drink.Durability = 7;
    TItemData emptyDrink = drink;  // shown whatever the durability
    emptyDrink.Durability = 0;
    emptyDrink.CurDurability = 0;
    // With no upgrade the price is shown at grade 6. ArmorLeg alone brings in the armour line and
    // leaves the speed and damage lines out.
    TItemData priced = Item("RING", "반지");
    priced.Grade = 6;
    priced.Price = 99;
    priced.LifeData.ArmorLeg = 1;
    TItemData plain = Item("STONE", "100%돌");  // a view name is never a format

    const struct {
        const TItemData& item;
        const char* expected;
    } cases[] = {
        {upgraded,
         "목검 3단  가격: 1500\r내구성: 80/100\r공격속도: 12 자세보정: 5 회피: 3 정확도: 0 자세유지: 0\r"
         "파괴력: 0/4/0/0\r"},
        {lowUpgrade, "목검 1단\r"},
        {gold, "돈  250 전\r"},
        {upgradedGold, "돈 2단\r"},
        {counted, "화살  수량: 40\r"},
        {drink, "물병\r남은량 : 3/7\r"},
        {emptyDrink, "물병\r남은량 : 0/0\r"},
        {priced, "반지  가격: 99\r방어력: 0/0/0/1\r"},
        {plain, "100%돌\r"},
        {TItemData{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetItemDataInfo(c.item), C(c.expected)) << c.expected;
    // The bytes themselves, once: CP949 Hangul, a bare carriage return, no line feed.
    EXPECT_EQ(GetItemDataInfo(drink).substr(C("물병\r").size()), "\xb3\xb2\xc0\xba\xb7\xae : 3/7\r");

    // The gold title follows the configured name.
    const std::string configured = GameIni().GOLD;
    // With the setting changed to COIN, the item named GOLD no longer counts as gold, so its
    // amount of 250 disappears from the title. The settings are shared by the whole process, so
    // the old name must be put back; the EXPECT in between does not return early and cannot skip
    // that.
    GameIni().GOLD = "COIN";
    EXPECT_EQ(GetItemDataInfo(gold), C("돈\r"));
    GameIni().GOLD = configured;
}

// This text has no title. Damage and armour share one line that starts with a blank, and either
// one being set shows both: ArmorArm 2 alone also prints a damage part of four zeros.
TEST(Description, AddAttribInfoEndsDurabilityAndJoinsDamageWithArmor) {
    TItemData i = Item("BLADE", "칼");
    i.Durability = 10;
    i.CurDurability = 5;
    i.LifeData.AttackSpeed = -8;
    i.LifeData.ArmorArm = 2;
    EXPECT_EQ(GetItemAddAttribInfo(i), C("내구성: 5/10\r공격속도: 8 자세보정: 0 회피: 0 정확도: 0 자세유지: 0\r"
                                         " 파괴력: 0/0/0/0 방어력: 0/0/2/0\r"));
    i.Durability = -1;  // only a positive durability is shown here
    // Clearing the figures between the checks matters, since a leftover speed or armour value
    // would bring its line back.
    i.LifeData = {};
    i.LifeData.DamageLeg = 6;
    EXPECT_EQ(GetItemAddAttribInfo(i), C(" 파괴력: 0/0/0/6 방어력: 0/0/0/0\r"));
    i.LifeData = {};
    EXPECT_EQ(GetItemAddAttribInfo(i), "");
    EXPECT_EQ(GetItemAddAttribInfo(TItemData{}), "");
}

// Zero values are printed too, so an empty record still gives sixteen lines.
TEST(Description, LifeDataShowsSixteenLabelsAsStored) {
    EXPECT_EQ(GetLifeDataInfo(TLifeData{}),
              "damagebody : 0\rdamageHead : 0\rdamageArm : 0\rdamageLeg : 0\rarmorBody : 0\rarmorHead : 0\r"
              "armorArm : 0\rarmorLeg : 0\rAttackSpeed : 0\rAccuracy : 0\ravoid : 0\rKeepRecovery : 0\r"
              "recovery : 0\rHitArmor : 0\rdamageExp : 0\rarmorExp : 0\r");
    TLifeData l;
    int32_t v = 1;
    // The fields are listed in the order of the printed lines and numbered from 1, so two swapped
    // labels would show up as two wrong numbers.
    for (int32_t* f : {&l.DamageBody, &l.DamageHead, &l.DamageArm, &l.DamageLeg, &l.ArmorBody, &l.ArmorHead,
                       &l.ArmorArm, &l.ArmorLeg, &l.AttackSpeed, &l.Accuracy, &l.Avoid, &l.KeepRecovery, &l.Recovery,
                       &l.HitArmor, &l.DamageExp, &l.ArmorExp})
        *f = v++;
    l.AttackSpeed = -9;  // not negated back
    // LongAvoid and Percent have no label in this text. Their non-zero values would show if they
    // were ever printed.
    l.LongAvoid = 77;
    l.Percent = 55;
    EXPECT_EQ(GetLifeDataInfo(l),
              "damagebody : 1\rdamageHead : 2\rdamageArm : 3\rdamageLeg : 4\rarmorBody : 5\rarmorHead : 6\r"
              "armorArm : 7\rarmorLeg : 8\rAttackSpeed : -9\rAccuracy : 10\ravoid : 11\rKeepRecovery : 12\r"
              "recovery : 13\rHitArmor : 14\rdamageExp : 15\rarmorExp : 16\r");
}

// The original CP949 format is the lookup key and is written without its line end, so one entry
// serves both the plain text and the tool tip. A translation is used when its placeholders fit the
// arguments. The durability entry offers a text placeholder where two numbers are passed, so the
// original form is used instead.
TEST(Description, TranslatedFormsAreUsedAndAMismatchFallsBackWithOneLine) {
    ScopedTranslation installed(Translation({{C("남은량 : %d/%d"), "Left %d of %d"},
                                             {C("내구성: %d/%d"), "Durability %s%%"},
                                             {C("%s  수량: %d"), "%s x%d"},
                                             {"damagebody : %d", "never %s"}}));
    // Capturing starts after the translation is installed, so the lines counted below come from
    // the text calls alone.
    ScopedLogCapture log;
    TItemData drink = Item("WATER", "Jug");
    drink.Kind = 35;
    drink.CurDurability = 1;
    drink.Durability = 2;
    EXPECT_EQ(GetItemDataInfo(drink), "Jug\rLeft 1 of 2\r");
    TItemData arrow = Item("ARROW", "Arrow");
    arrow.Kind = 28;
    arrow.Count = 4;
    arrow.Durability = 9;
    arrow.CurDurability = 9;
    // The unfit durability form is met twice here and once more in the tool tip, yet a single log
    // line is expected for all three.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(GetItemDataInfo(arrow), C("Arrow x4\r내구성: 9/9\r"));
    EXPECT_EQ(GetItemToolTip(arrow, 0), C("내구성: 9/9<br>"));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count(C("내구성: %d/%d")), 1u);
    // The English labels are not looked up.
    EXPECT_EQ(GetLifeDataInfo(TLifeData{}).substr(0, 15), "damagebody : 0\r");
}

namespace {

// Pairs in record order, so that the texts' own order (close-range avoidance after posture
// keeping, arm armour before leg armour) shows; speeds hold negated amounts.
TItemData AttribItem() {
    TItemData i = Item("CHARM", "부적");
    // A non-zero AddAttrib is what lets the pairs be shown at all.
    i.AddAttrib = 4;
    TAdditionalAttribData& a = i.AddAttribData;
    // A pair is a value followed by its grade. This one is printed as 7, the negated speed turned
    // back, with grade 3 supplying the name in brackets.
    a.BowAttackSpeed = {-7, 3};
    a.HandSpeed = {0, 3};  // a zero value is never shown, whatever its grade
    a.ApproachSpeed = {-2, 0};
    a.ApproachAvoid = {5, 0};
    a.ApproachKeepRecovery = {6, 2};
    a.ApproachLegArmor = {2, 0};
    a.ApproachArmArmor = {1, 0};
    a.EnergyRegenDec = {4, 0};
    a.BasicValueDec = {10, 1};
    return i;
}

}  // namespace

// A pair of grade 0 is printed without brackets. The two routines differ by one blank in the bow
// speed line, 7() against 7 (), so their expected texts cannot be shared.
TEST(Description, AddedAttributeLinesInEveryRoutine) {
    // No power level in the table: a graded pair still shows, with an empty name.
    ScopedArtsTable arts;
    const TItemData i = AttribItem();
    EXPECT_EQ(GetItemDataInfo(i), C("부적\r원거리 공격속도 : 7()\r근거리 공격속도 : 2\r근거리 자세유지 : 6 ()\r"
                                    "근거리 회피 : 5\r근거리 팔방어 : 1\r근거리 다리방어 : 2\r원기 리젠감소 4\r"
                                    "내외공 소모감소 : 10 %()\r"));
    EXPECT_EQ(GetItemAddAttribInfo(i), C("원거리 공격속도 : 7 ()\r근거리 공격속도 : 2\r근거리 자세유지 : 6 ()\r"
                                         "근거리 회피 : 5\r근거리 팔방어 : 1\r근거리 다리방어 : 2\r원기 리젠감소 4\r"
                                         "내외공 소모감소 : 10 %()\r"));
    TItemData none = i;
    none.AddAttrib = 0;  // pairs of an item without an added-attribute row are not shown
    EXPECT_EQ(GetItemDataInfo(none), C("부적\r"));
    EXPECT_EQ(GetItemAddAttribInfo(none), "");
}

// A pair gets the c1 tag when its grade is greater than the viewer's: grade 3 is marked for viewer
// 2 but not for viewer 3. Ungraded pairs stay unmarked for viewer 0, and a viewer grade of -1
// gives no text.
TEST(Description, ToolTipMarksPairsAboveTheViewersGrade) {
    ScopedArtsTable arts;
    TItemData i = AttribItem();
    i.Desc.Set(C("행운의 부적"));
    i.Durability = 30;
    i.CurDurability = 30;
    i.LifeData.AttackSpeed = -12;
    i.LifeData.Avoid = 2;
    i.LifeData.KeepRecovery = 1;
    i.LifeData.DamageArm = 3;
    // This part is the same for each viewer grade. It starts with the description instead of the
    // view name, gives attack speed a line of its own, and ends with one extra break that
    // separates the figures from the pairs.
    const std::string head =
        C("행운의 부적<br>내구성: 30/30<br>공격속도: 12<br>자세보정: 0 회피: 2<br>정확도: 0 자세유지: 1<br>"
          "파괴력: 0/0/3/0<br><br>");
    const std::string close = C("근거리 공격속도 : 2<br>");
    const std::string rest = C("근거리 회피 : 5<br>근거리 팔방어 : 1<br>근거리 다리방어 : 2<br>원기 리젠감소 4<br>");
    const struct {
        int32_t grade;
        std::string expected;
    } cases[] = {
        {0, head + C("<c1>원거리 공격속도 : 7 ()<br>") + close + C("<c1>근거리 자세유지 : 6 ()<br>") + rest +
                C("<c1>내외공 소모감소 : 10 %()<br>")},
        {2, head + C("<c1>원거리 공격속도 : 7 ()<br>") + close + C("근거리 자세유지 : 6 ()<br>") + rest +
                C("내외공 소모감소 : 10 %()<br>")},
        {3, head + C("원거리 공격속도 : 7 ()<br>") + close + C("근거리 자세유지 : 6 ()<br>") + rest +
                C("내외공 소모감소 : 10 %()<br>")},
        {-1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetItemToolTip(i, c.grade), c.expected) << c.grade;

    // The separating break depends on AddAttrib and not on whether a pair is shown, so an item
    // whose pairs are all zero still yields that one break.
    TItemData zeroPairs = Item("CHARM", "부적");
    zeroPairs.AddAttrib = 1;
    zeroPairs.AddAttribData.HandAccuracy = {0, 2};
    EXPECT_EQ(GetItemToolTip(zeroPairs, 0), "<br>");
    EXPECT_EQ(GetItemToolTip(Item("CHARM", "부적"), 0), "");
    EXPECT_EQ(GetItemToolTip(TItemData{}, 5), "");
}

TEST(Description, GradedPairsNameTheirPowerLevel) {
    TMagicSources sources;
    // A pair's grade selects the row: grade 1 takes the first name and grade 3 the last. The
    // source is converted to CP949 because the names are compared as bytes within the finished
    // text.
    sources.Level[mltPowerLevel] = C("Name,ViewName,PowerValue\r\n1,초급,0\r\n2,중급,1000\r\n3,고급,3000\r\n");
    ScopedGlobal<TMagicClass> magic(MagicClass, std::make_unique<TMagicClass>());
    magic->LoadAllFromSources(sources);
    TItemData i = Item("CHARM", "부적");
    i.AddAttrib = 2;
    i.AddAttribData.BowAttackSpeed = {-7, 3};
    i.AddAttribData.BowAccuracy = {4, 2};
    i.AddAttribData.BasicValueDec = {10, 1};
    // A grade without a name still takes part in the comparison: 120 is above viewer grades 2 and
    // 3, so this line is marked in both tool tips.
    i.AddAttribData.HandMaxValue = {1, 120};  // beyond the power levels: no name
    EXPECT_EQ(GetItemDataInfo(i), C("부적\r원거리 공격속도 : 7(고급)\r원거리 정확도 : 4 (중급)\r장법 최대거리 : 1 ()\r"
                                    "내외공 소모감소 : 10 %(초급)\r"));
    EXPECT_EQ(GetItemToolTip(i, 2), C("<br><c1>원거리 공격속도 : 7 (고급)<br>원거리 정확도 : 4 (중급)<br>"
                                      "<c1>장법 최대거리 : 1 ()<br>내외공 소모감소 : 10 %(초급)<br>"));
    EXPECT_EQ(GetItemToolTip(i, 3), C("<br>원거리 공격속도 : 7 (고급)<br>원거리 정확도 : 4 (중급)<br>"
                                      "<c1>장법 최대거리 : 1 ()<br>내외공 소모감소 : 10 %(초급)<br>"));
}
