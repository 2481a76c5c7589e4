// Guild martial arts: the design check, writing a design as a row of the guild table and
// compacting the table when guilds are gone.
#include "creatures/uGuildServices.h"
#include "frame/SVLog.h"
#include "frame/uKeptFiles.h"
#include "frame/uNameCheck.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"

namespace {

// Both ends belong to the range: 1 and 99 pass a check for 1 to 99.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The built-in arts whose sounds a new guild art of each kind borrows.
std::string BaseArtName(int32_t magicType) {
    // The cases match the types 0 to 4 that CheckGuildMagic accepts. A new type needs a case here
    // as well as a wider range there.
    switch (magicType) {
    case 0: return TranslateText(K("무명권법"));
    case 1: return TranslateText(K("무명검법"));
    case 2: return TranslateText(K("무명도법"));
    case 3: return TranslateText(K("무명퇴법"));
    case 4: return TranslateText(K("무명창술"));
    // AddGuildMagic takes the empty name as a refusal.
    default: return {};
    }
}

}  // namespace

// Runs the checks in order and stops at the first that fails, leaving its translated text in
// message; on success message is empty. The design is not const because optional figures may be
// set to 0 in it, so the object to store afterwards is this one and not an earlier copy.
bool TMagicClass::CheckGuildMagic(TMagicData& design, std::string& message) const {
    message.clear();
    const std::string name = design.Name.Str();
    TLifeData& f = design.BaseLifeData;
    const int32_t* cost = design.EventCost;
    // Returns false so that each check can report and leave in one statement.
    auto fail = [&](const std::string& text) {
        message = TranslateText(text);
        return false;
    };
    // Accuracy and KeepRecovery may be left out by every class but the rise class.
    auto optional = [&](int32_t& v) {
        if (InRange(v, 1, 99)) return true;
        if (design.MagicClass == 1) return false;
        // An Accuracy of 150 in a class other than 1 becomes 0 and passes, instead of refusing the
        // design.
        v = 0;
        return true;
    };

    if (name.empty()) return fail(K("문파무공명을 입력하지 않았습니다"));
    // The size is in bytes. A Hangul syllable takes two in the double-byte code page, so 4 to 10
    // bytes are the two to five syllables the message speaks of.
    if (!InRange(int32_t(name.size()), 4, 10)) return fail(K("문파무공명은 한글2자 이상 5자 이하만 가능합니다"));
    if (!IsValidNameChars(name)) return fail(K("사용할 수 없는 문파무공명입니다"));
    if (ContainsForbiddenNameWord(name)) return fail(K("사용할 수 없는 문파무공명입니다"));
    // Only receives the lookup's result; its contents are not used, just whether the name was
    // found.
    TMagicData existing;
    if (GetMagicData(name, existing, 1000)) return fail(K("이미 존재하는 무공명입니다"));
    if (!InRange(design.MagicType, 0, 4)) return fail(K("무공의 종류가 잘못 되었습니다"));
    if (!InRange(f.AttackSpeed, 1, 99)) return fail(K("공격속도는 1-99의 값만 허용됩니다"));
    if (!InRange(f.DamageBody, 1, 99)) return fail(K("몸통파괴력은 1-99의 값만 허용됩니다"));
    if (!InRange(f.Recovery, 1, 99)) return fail(K("자세보정은 1-99의 값만 허용됩니다"));
    if (!InRange(f.Avoid, 1, 99)) return fail(K("회피는 1-99의 값만 허용됩니다"));
    if (!optional(f.Accuracy)) return fail(K("정확도는 1-99의 값만 허용됩니다"));
    if (!optional(f.KeepRecovery)) return fail(K("자세유지는 1-99의 값만 허용됩니다"));
    if (!InRange(f.DamageHead, 10, 70)) return fail(K("머리공격은 10-70의 값만 허용됩니다"));
    if (!InRange(f.DamageArm, 10, 70)) return fail(K("팔공격은 10-70의 값만 허용됩니다"));
    if (!InRange(f.DamageLeg, 10, 70)) return fail(K("다리공격은 10-70의 값만 허용됩니다"));
    if (!InRange(f.ArmorBody, 10, 70)) return fail(K("몸통방어는 10-70의 값만 허용됩니다"));
    if (!InRange(f.ArmorHead, 10, 70)) return fail(K("머리방어는 10-70의 값만 허용됩니다"));
    if (!InRange(f.ArmorArm, 10, 70)) return fail(K("팔방어는 10-70의 값만 허용됩니다"));
    if (!InRange(f.ArmorLeg, 10, 70)) return fail(K("다리방어는 10-70의 값만 허용됩니다"));
    if (!InRange(cost[mcOutPower], 5, 35)) return fail(K("외공소모는 5-35의 값만 허용됩니다"));
    if (!InRange(cost[mcInPower], 5, 35)) return fail(K("내공소모는 5-35의 값만 허용됩니다"));
    if (!InRange(cost[mcMagic], 5, 35)) return fail(K("무공소모는 5-35의 값만 허용됩니다"));
    if (!InRange(cost[mcLife], 5, 35)) return fail(K("활력소모는 5-35의 값만 허용됩니다"));
    // Every figure is bounded above, so the sums cannot overflow.
    if (f.AttackSpeed + f.DamageBody != 100) return fail(K("공격속도와 몸통파괴력의 합은 100이어야만 합니다"));
    // The pair is a trade-off: a Recovery of 30 demands an Avoid of 70.
    if (f.Recovery + f.Avoid != 100) return fail(K("자세보정과 회피의 합은 100이어야만 합니다"));
    // Seven figures share a fixed budget. Three attacks of 30 leave 138 for the armor, for example
    // 36 for the body and 34 each for head, arm and leg.
    if (f.DamageHead + f.DamageArm + f.DamageLeg + f.ArmorBody + f.ArmorHead + f.ArmorArm + f.ArmorLeg != 228)
        return fail(K("(머리,팔,다리)파괴력 + (몸통,머리,팔,다리)방어력의 합은 228이어야만 합니다"));
    // Four costs of 20 meet the total, and so do 35, 35, 5 and 5.
    if (cost[mcInPower] + cost[mcOutPower] + cost[mcMagic] + cost[mcLife] != 80)
        return fail(K("내공 + 외공 + 무공 + 활력(소모량)의 합은 80이어야만 합니다"));
    return true;
}

// Writes the design as the row of its name, saves the table and reloads. It does not repeat the
// rules of CheckGuildMagic, so that check has to pass first. True means the row is in the file.
bool TMagicClass::AddGuildMagic(const TMagicData& design, std::string_view guildName) {
    const std::string name = design.Name.Str();
    // The base art comes first so that a refusal leaves no blank row behind to be saved later.
    TMagicData base;
    const std::string baseName = BaseArtName(design.MagicType);
    if (baseName.empty() || !GetMagicData(baseName, base, 100)) {
        WriteLogInfo("Guild magic " + name + " refused: no base art of type " + std::to_string(design.MagicType));
        return false;
    }
    // Saving would replace the unread file with what memory holds, and the rows in it would be
    // lost.
    if (IsUnreadKept(kGuildMagicFile)) {
        WriteLogInfo("Guild magic " + name + " refused: " + std::string(kGuildMagicFile) +
                     " could not be read at start");
        return false;
    }
    // This is the live table: every edit below changes memory at once, before anything is saved.
    TUserStringDb& db = guildTable_.Db();
    // A table read from a missing file has no header: it takes the full one. A header without
    // a column the row needs would lose cells, so nothing is written then.
    if (db.FieldCount() == 0) {
        // A copy, because the optional columns are appended to it.
        std::vector<std::string_view> header = GuildMagicColumns();
        const auto& optional = GuildMagicOptionalColumns();
        header.insert(header.end(), optional.begin(), optional.end());
        guildTable_.OpenBytes(TableHeader("Name", header) + "\r\n", kGuildMagicFile, header);
    }
    // Checked before AddName, so a refusal leaves neither a new row nor a half-written one. Only
    // the required columns count; an optional one may be missing.
    for (std::string_view c : GuildMagicColumns()) {
        if (db.GetFieldIndex(c) < 0) {
            WriteLogInfo("Guild magic " + name + " refused: " + std::string(kGuildMagicFile) + " has no column " +
                         std::string(c));
            return false;
        }
    }
    // A row that already bears this name is overwritten in place, not added a second time.
    const bool existed = db.GetRowIndex(name) >= 0;
    if (!existed && !db.AddName(name)) return false;

    const TLifeData& f = design.BaseLifeData;
    auto setInt = [&](std::string_view column, int32_t v) { db.SetFieldValueInteger(name, column, v); };
    db.SetFieldValueString(name, "SoundEvent", "");
    db.SetFieldValueString(name, "SoundStart", "");
    db.SetFieldValueString(name, "SoundEnd", "");
    // Only the strike and swing sounds come from the base art; the other three sound cells are
    // blanked above.
    setInt("SoundStrike", base.SoundStrike.SoundNumber);
    setInt("SoundSwing", base.SoundSwing.SoundNumber);
    setInt("Shape", design.Shape);
    setInt("MagicType", design.MagicType);
    setInt("EffectColor", design.EffectColor);
    setInt("Function", 0);
    setInt("AttackSpeed", f.AttackSpeed);
    setInt("Recovery", f.Recovery);
    setInt("Avoid", f.Avoid);
    setInt("Accuracy", f.Accuracy);
    setInt("KeepRecovery", f.KeepRecovery);
    setInt("DamageBody", f.DamageBody);
    setInt("DamageHead", f.DamageHead);
    setInt("DamageArm", f.DamageArm);
    setInt("DamageLeg", f.DamageLeg);
    setInt("ArmorBody", f.ArmorBody);
    setInt("ArmorHead", f.ArmorHead);
    setInt("ArmorArm", f.ArmorArm);
    setInt("ArmorLeg", f.ArmorLeg);
    setInt("EnergyPoint", 0);
    setInt("eEnergy", design.EventCost[mcEnergy]);
    setInt("eInPower", design.EventCost[mcInPower]);
    setInt("eOutPower", design.EventCost[mcOutPower]);
    setInt("eMagic", design.EventCost[mcMagic]);
    setInt("eLife", design.EventCost[mcLife]);
    // Records the owner at this moment. CompactGuildMagic later rewrites the cell from its guild
    // lookup and does not rely on what it says.
    db.SetFieldValueString(name, "GuildName", guildName);
    // These five columns get 10 whatever the design holds.
    for (std::string_view k : {"kEnergy", "kInPower", "kOutPower", "kMagic", "kLife"}) setInt(k, 10);

    if (!db.SaveToFile(ResolvePath(kGuildMagicFile))) {
        // The player is charged only on success, so the art must not appear later either:
        // the reload puts memory back to what the file holds.
        WriteLogInfo("Guild magic " + name + " not saved: " + std::string(kGuildMagicFile));
        LoadAll();
        return false;
    }
    LoadAll();
    return true;
}

// Binds the compaction to the real guild list; the other overload accepts any lookup from art name
// to guild name.
void TMagicClass::CompactGuildMagic() {
    CompactGuildMagic([](std::string_view magicName) { return guildlist::GetGuildByMagicName(magicName); });
}

// Keeps the rows whose art still has a guild, bringing GuildName up to date, and deletes the rest.
void TMagicClass::CompactGuildMagic(const GuildOfMagic& guildOf) {
    TUserStringDb& db = guildTable_.Db();
    // With no rows there is nothing to compact, and saving could put an empty table on disk. A
    // file that was not read must not be overwritten.
    if (db.Count() == 0 || IsUnreadKept(kGuildMagicFile)) return;
    // Runs from the end because a deletion moves later rows down. Deleting row 2 of 5 turns row 3
    // into row 2, which has been visited already; counting upwards would skip it.
    for (int32_t i = db.Count() - 1; i >= 0; --i) {
        // A copy, so the name stays usable while its row is being deleted.
        const std::string name = db.GetIndexName(i);
        if (name.empty()) continue;
        // Only a lookup without a result deletes the row; a guild whose name is empty still counts
        // as found.
        if (std::optional<std::string> guild = guildOf(name)) db.SetFieldValueString(name, "GuildName", *guild);
        else db.DeleteName(name);
    }
    if (!db.SaveToFile(ResolvePath(kGuildMagicFile)))
        WriteLogInfo(std::string("Guild magic compaction not saved: ") + std::string(kGuildMagicFile));
    // Runs after a failed save too, which brings the deleted rows back from the file, so a later
    // compaction can try again.
    LoadAll();
}
