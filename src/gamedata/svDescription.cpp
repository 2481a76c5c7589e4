/*
 * Builds the texts for arts, items and combat figures by appending finished lines to one string.
 * The art and item routines test which figures are set, format them through Korean patterns in
 * CP949 and close each line with the chat or the tool-tip ending. The item routines share the
 * helpers for speed, damage and armour, and all three end in AppendAddAttribLines, which walks a
 * table of member pointers. That table's converted patterns are the only state kept here, built at
 * first use.
 */
#include "gamedata/svDescription.h"

#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"

#include <array>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kChatEnd = "\r";
constexpr std::string_view kTipEnd = "<br>";
constexpr std::string_view kNotReached = "<c1>";

// Speeds are stored negated so that sums lower the wearer's times; players read them positive.
// A stored -2^31 wraps back to itself, as the 32-bit figure would.
int32_t Neg(int32_t v) { return int32_t(0u - uint32_t(v)); }

// The ending is written after each line, the last one included, so further lines can be appended
// without a separator.
void Line(std::string& out, std::string_view text, std::string_view end) {
    out.append(text);
    out.append(end);
}

// One added-attribute line. Players see the pairs grouped by weapon kind, which is not the
// record order: inside the close-range group avoidance comes after posture keeping, and the
// arm armour before the leg armour.
struct AttribLine {
    // A pointer to member, so one loop can read the matching pair out of any item's attribute
    // data.
    TAddAttribPair TAdditionalAttribData::*Pair;
    const char* Plain;   // UTF-8
    const char* Graded;  // UTF-8, with the power level's name for %s
    // Set on the three attack speed rows: their value is shown with its sign turned, so a stored
    // -5 reads 5.
    bool Negated;
};

using A = TAdditionalAttribData;
// Row order is output order. The long-range speed row must stay first, because
// AppendAddAttribLines picks its special description form by k == 0. A surplus row does not
// compile, but a forgotten one does and leaves null pointers at the end of the table.
constexpr AttribLine kAttribLines[kAddAttribCount] = {
    {&A::BowAttackSpeed, "원거리 공격속도 : %d", "원거리 공격속도 : %d (%s)", true},
    {&A::BowAccuracy, "원거리 정확도 : %d", "원거리 정확도 : %d (%s)", false},
    {&A::BowKeepRecovery, "원거리 자세유지 : %d", "원거리 자세유지 : %d (%s)", false},
    {&A::BowAvoid, "원거리 회피 : %d", "원거리 회피 : %d (%s)", false},
    {&A::BowBodyArmor, "원거리 몸통방어 : %d", "원거리 몸통방어 : %d (%s)", false},
    {&A::BowHeadArmor, "원거리 머리방어 : %d", "원거리 머리방어 : %d (%s)", false},
    {&A::BowArmArmor, "원거리 팔방어 : %d", "원거리 팔방어 : %d (%s)", false},
    {&A::BowLegArmor, "원거리 다리방어 : %d", "원거리 다리방어 : %d (%s)", false},
    {&A::HandSpeed, "장법 공격속도 : %d", "장법 공격속도 : %d (%s)", true},
    {&A::HandAccuracy, "장법 정확도 : %d", "장법 정확도 : %d (%s)", false},
    {&A::HandKeepRecovery, "장법 자세유지 : %d", "장법 자세유지 : %d (%s)", false},
    {&A::HandMinValue, "장법 최소거리 : %d", "장법 최소거리 : %d (%s)", false},
    {&A::HandMaxValue, "장법 최대거리 : %d", "장법 최대거리 : %d (%s)", false},
    {&A::HandBodyArmor, "장법 몸통방어 : %d", "장법 몸통방어 : %d (%s)", false},
    {&A::ApproachSpeed, "근거리 공격속도 : %d", "근거리 공격속도 : %d (%s)", true},
    {&A::ApproachAccuracy, "근거리 정확도 : %d", "근거리 정확도 : %d (%s)", false},
    {&A::ApproachKeepRecovery, "근거리 자세유지 : %d", "근거리 자세유지 : %d (%s)", false},
    {&A::ApproachAvoid, "근거리 회피 : %d", "근거리 회피 : %d (%s)", false},
    {&A::ApproachBodyArmor, "근거리 몸통방어 : %d", "근거리 몸통방어 : %d (%s)", false},
    {&A::ApproachHeadArmor, "근거리 머리방어 : %d", "근거리 머리방어 : %d (%s)", false},
    {&A::ApproachArmArmor, "근거리 팔방어 : %d", "근거리 팔방어 : %d (%s)", false},
    {&A::ApproachLegArmor, "근거리 다리방어 : %d", "근거리 다리방어 : %d (%s)", false},
    {&A::AddBodyDamage, "몸통 추가공격력 : %d", "몸통 추가공격력 : %d (%s)", false},
    {&A::AddHeadDamage, "머리 추가공격력 : %d", "머리 추가공격력 : %d (%s)", false},
    {&A::AddArmDamage, "팔 추가공격력 : %d", "팔 추가공격력 : %d (%s)", false},
    {&A::AddLegDamage, "다리 추가공격력 : %d", "다리 추가공격력 : %d (%s)", false},
    {&A::EnergyRegenDec, "원기 리젠감소 %d", "원기 리젠감소 %d (%s)", false},
    {&A::BasicValueDec, "내외공 소모감소 : %d %%", "내외공 소모감소 : %d %%(%s)", false},
};
// The item description's graded long-range speed line has no blank before the name.
constexpr const char* kItemInfoBowSpeedGraded = "원거리 공격속도 : %d(%s)";

// Entry k belongs to row k of kAttribLines.
struct AttribForms {
    std::string Plain, Graded;
};
// The forms in CP949, converted once.
const std::array<AttribForms, kAddAttribCount>& Forms() {
    // A function-local static is set up on the first call, and the language makes concurrent first
    // calls wait for it.
    static const std::array<AttribForms, kAddAttribCount> forms = [] {
        std::array<AttribForms, kAddAttribCount> f;
        for (int k = 0; k < kAddAttribCount; ++k)
            f[k] = {Cp949FromUtf8(kAttribLines[k].Plain), Cp949FromUtf8(kAttribLines[k].Graded)};
        return f;
    }();
    return forms;
}

// Which variant of the shared added-attribute lines a routine writes.
enum class AttribStyle { Chat, ItemInfo, ToolTip };

// The names come from the global MagicClass, which must exist before a graded line is written.
std::string PowerLevelName(int32_t grade) { return MagicClass->GetPowerLevelName(grade); }

// The viewer's grade matters only for the tool-tip. There a long-range speed pair of value -5 and
// grade 3, seen by a viewer of grade 2, gives "<c1>", then the line with 5 and the name of level
// 3, then "<br>".
void AppendAddAttribLines(std::string& out, const TItemData& i, AttribStyle style, int32_t viewerGrade = 0) {
    // This field gates the whole block: at 0 nothing is written, whatever the pairs hold.
    if (i.AddAttrib == 0) return;
    const std::string_view end = style == AttribStyle::ToolTip ? kTipEnd : kChatEnd;
    for (int k = 0; k < kAddAttribCount; ++k) {
        const TAddAttribPair& p = i.AddAttribData.*(kAttribLines[k].Pair);
        // The value alone decides whether a line appears; a grade without a value shows nothing.
        if (p.Value == 0) continue;
        const int32_t value = kAttribLines[k].Negated ? Neg(p.Value) : p.Value;
        // Grade 0 has no level name to show and is never marked as out of reach.
        if (p.Grade == 0) {
            Line(out, TranslateFormat(Forms()[k].Plain, {value}), end);
            continue;
        }
        // The const reference also keeps the string alive when the conditional yields a temporary.
        const std::string& graded =
            (style == AttribStyle::ItemInfo && k == 0) ? K(kItemInfoBowSpeedGraded) : Forms()[k].Graded;
        // The mark goes in front of the line it applies to. A grade equal to the viewer's counts
        // as reached, so grade 3 for viewer 3 stays unmarked.
        if (style == AttribStyle::ToolTip && p.Grade > viewerGrade) out.append(kNotReached);
        Line(out, TranslateFormat(graded, {value, PowerLevelName(p.Grade)}), end);
    }
}

// Each part is tested on its own instead of summing them, since +5 and -5 would cancel out and
// hide the line.
bool AnyDamage(const TLifeData& l) {
    return l.DamageBody != 0 || l.DamageHead != 0 || l.DamageArm != 0 || l.DamageLeg != 0;
}
bool AnyArmor(const TLifeData& l) { return l.ArmorBody != 0 || l.ArmorHead != 0 || l.ArmorArm != 0 || l.ArmorLeg != 0; }

// The item speed line shared by the description and the exchange list.
std::optional<std::string> ItemSpeedLine(const TLifeData& l) {
    // One figure other than 0 is enough to print all five, the zeros included. Only attack speed
    // and recovery change sign.
    if (l.AttackSpeed == 0 && l.Recovery == 0 && l.Avoid == 0 && l.Accuracy == 0 && l.KeepRecovery == 0)
        return std::nullopt;
    return TranslateFormat(K("공격속도: %d 자세보정: %d 회피: %d 정확도: %d 자세유지: %d"),
                           {Neg(l.AttackSpeed), Neg(l.Recovery), l.Avoid, l.Accuracy, l.KeepRecovery});
}

std::string DamageText(const TLifeData& l) {
    return TranslateFormat(K("파괴력: %d/%d/%d/%d"), {l.DamageBody, l.DamageHead, l.DamageArm, l.DamageLeg});
}
std::string ArmorText(const TLifeData& l) {
    return TranslateFormat(K("방어력: %d/%d/%d/%d"), {l.ArmorBody, l.ArmorHead, l.ArmorArm, l.ArmorLeg});
}

// The order of the tests decides the form. Upgrade 2 with grade 6 and price 900 shows step and
// price; with grade 5 it shows the step alone. A counted item or gold that is not upgraded shows
// its count and never a price, even above grade 5.
std::string ItemTitle(const TItemData& i) {
    const std::string_view view = i.ViewName.View();
    if (i.Upgrade != 0 && i.Grade > 5) return TranslateFormat(K("%s %d단  가격: %d"), {view, i.Upgrade, i.Price});
    if (i.Upgrade != 0) return TranslateFormat(K("%s %d단"), {view, i.Upgrade});
    if (i.Kind == 28) return TranslateFormat(K("%s  수량: %d"), {view, i.Count});
    // Gold is recognised by the record name, while the text shows the view name.
    if (i.Name == GameIni().GOLD) return TranslateFormat(K("%s  %d 전"), {view, i.Count});
    if (i.Grade > 5) return TranslateFormat(K("%s  가격: %d"), {view, i.Price});
    return FormatText("%s", {view});
}

}  // namespace

std::string GetMagicDataInfo(const TMagicData& m) {
    std::string out;
    if (m.Name.Empty()) return out;
    const TLifeData& l = m.LifeData;
    Line(out, TranslateFormat(K("%s  수련레벨: %s"), {m.Name.View(), GetLevelString(m.SkillLevel)}), kChatEnd);
    // For class 0, posture keeping and accuracy are neither tested nor printed, so an art with
    // only those two set gets no speed line.
    if (m.MagicClass == 0) {
        if (l.AttackSpeed != 0 || l.Recovery != 0 || l.Avoid != 0)
            Line(out, TranslateFormat(K("공격속도: %d  자세보정: %d  회피: %d"), {l.AttackSpeed, l.Recovery, l.Avoid}),
                 kChatEnd);
    } else if (l.AttackSpeed != 0 || l.Recovery != 0 || l.Avoid != 0 || l.KeepRecovery != 0 || l.Accuracy != 0) {
        Line(out,
             TranslateFormat(K("공격속도: %d  자세보정: %d  회피: %d  자세유지: %d  정확도: %d"),
                             {l.AttackSpeed, l.Recovery, l.Avoid, l.KeepRecovery, l.Accuracy}),
             kChatEnd);
    }
    // An art's damage and armour lines hang on the body figure alone, unlike an item's.
    if (l.DamageBody != 0) Line(out, DamageText(l), kChatEnd);
    if (l.ArmorBody != 0) Line(out, ArmorText(l), kChatEnd);
    // Both lines are written for this class even when their figures are 0.
    if (m.MagicClass == 2) {
        Line(out, TranslateFormat(K("유효 공격 범위: 최소(%d), 최대(%d)"), {m.MinRange, m.MaxRange}), kChatEnd);
        Line(out, TranslateFormat(K("원거리 회피 : %d"), {l.LongAvoid}), kChatEnd);
    }
    return out;
}

std::string GetItemDataInfo(const TItemData& i) {
    std::string out;
    if (i.Name.Empty()) return out;
    Line(out, ItemTitle(i), kChatEnd);
    // Kind 35 shows the same two figures under another label and gets its line even at 0/0; other
    // kinds drop the line when Durability is 0.
    if (i.Kind == 35) Line(out, TranslateFormat(K("남은량 : %d/%d"), {i.CurDurability, i.Durability}), kChatEnd);
    else if (i.Durability != 0)
        Line(out, TranslateFormat(K("내구성: %d/%d"), {i.CurDurability, i.Durability}), kChatEnd);
    // The helper returns no value when there is nothing to show, so the test also guards the
    // dereference.
    if (auto speed = ItemSpeedLine(i.LifeData)) Line(out, *speed, kChatEnd);
    if (AnyDamage(i.LifeData)) Line(out, DamageText(i.LifeData), kChatEnd);
    if (AnyArmor(i.LifeData)) Line(out, ArmorText(i.LifeData), kChatEnd);
    AppendAddAttribLines(out, i, AttribStyle::ItemInfo);
    return out;
}

std::string GetItemAddAttribInfo(const TItemData& i) {
    std::string out;
    if (i.Name.Empty()) return out;
    // Ended like the description's durability line, so the next line does not run on into it.
    if (i.Durability > 0) Line(out, TranslateFormat(K("내구성: %d/%d"), {i.CurDurability, i.Durability}), kChatEnd);
    if (auto speed = ItemSpeedLine(i.LifeData)) Line(out, *speed, kChatEnd);
    const TLifeData& l = i.LifeData;
    // Damage and armour share one line here, so an item with armour alone still shows 0/0/0/0 for
    // damage.
    if (AnyDamage(l) || AnyArmor(l))
        Line(out,
             TranslateFormat(K(" 파괴력: %d/%d/%d/%d 방어력: %d/%d/%d/%d"),
                             {l.DamageBody, l.DamageHead, l.DamageArm, l.DamageLeg, l.ArmorBody, l.ArmorHead,
                              l.ArmorArm, l.ArmorLeg}),
             kChatEnd);
    AppendAddAttribLines(out, i, AttribStyle::Chat);
    return out;
}

// Labels and values sit side by side in a local table, so the array order is the output order. The
// labels are plain ASCII and skip TranslateFormat.
std::string GetLifeDataInfo(const TLifeData& l) {
    const struct {
        const char* Label;
        int32_t Value;
    } lines[] = {
        {"damagebody : %d", l.DamageBody}, {"damageHead : %d", l.DamageHead}, {"damageArm : %d", l.DamageArm},
        {"damageLeg : %d", l.DamageLeg},   {"armorBody : %d", l.ArmorBody},   {"armorHead : %d", l.ArmorHead},
        {"armorArm : %d", l.ArmorArm},     {"armorLeg : %d", l.ArmorLeg},     {"AttackSpeed : %d", l.AttackSpeed},
        {"Accuracy : %d", l.Accuracy},     {"avoid : %d", l.Avoid},           {"KeepRecovery : %d", l.KeepRecovery},
        {"recovery : %d", l.Recovery},     {"HitArmor : %d", l.HitArmor},     {"damageExp : %d", l.DamageExp},
        {"armorExp : %d", l.ArmorExp},
    };
    std::string out;
    for (const auto& line : lines) Line(out, FormatText(line.Label, {line.Value}), kChatEnd);
    return out;
}

// Unlike the chat texts, the speed figures are split into three lines, each shown when one of its
// own figures is set. Avoid 4 alone gives the second line with 0 and 4, and no other speed line.
std::string GetItemToolTip(const TItemData& i, int32_t viewerGrade) {
    std::string out;
    if (i.Name.Empty() || viewerGrade < 0) return out;
    const TLifeData& l = i.LifeData;
    // The description is the record's own text and is written as it stands, without formatting.
    if (!i.Desc.Empty()) Line(out, i.Desc.View(), kTipEnd);
    if (i.Durability != 0) Line(out, TranslateFormat(K("내구성: %d/%d"), {i.CurDurability, i.Durability}), kTipEnd);
    if (l.AttackSpeed != 0) Line(out, TranslateFormat(K("공격속도: %d"), {Neg(l.AttackSpeed)}), kTipEnd);
    if (l.Recovery != 0 || l.Avoid != 0)
        Line(out, TranslateFormat(K("자세보정: %d 회피: %d"), {Neg(l.Recovery), l.Avoid}), kTipEnd);
    if (l.Accuracy != 0 || l.KeepRecovery != 0)
        Line(out, TranslateFormat(K("정확도: %d 자세유지: %d"), {l.Accuracy, l.KeepRecovery}), kTipEnd);
    if (AnyDamage(l)) Line(out, DamageText(l), kTipEnd);
    if (AnyArmor(l)) Line(out, ArmorText(l), kTipEnd);
    if (i.AddAttrib != 0) {
        // This extra break leaves a blank line between the item's own figures and the added
        // attributes.
        out.append(kTipEnd);
        AppendAddAttribLines(out, i, AttribStyle::ToolTip, viewerGrade);
    }
    return out;
}
