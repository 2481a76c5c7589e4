// The game masters' command table: matched before the players' table for a level of 100 or
// more. Moves are only stored as the player's pending move; his next update carries them out.
#include "character/uItemLog.h"
#include "character/uUserSub.h"
#include "creatures/uGuild.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uNameCheck.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svDescription.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svPrison.h"
#include "gamedata/svQuest.h"
#include "gamedata/svQuiz.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "player/UUserCommands.h"
#include "world/DynamicObj.h"
#include "world/MapUnit.h"
#include "world/MineObj.h"
#include "world/MirrorObj.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace {

using W = const TCommandWords&;
constexpr uint8_t kAnswerStyle = 2;
constexpr int32_t kAppearExOffset = 10;
// Limits the search: a game master hemmed in by blocked cells costs this many tests, and then the
// creature stays where it is.
constexpr int32_t kCallTries = 10;
// Both export paths are relative, so the files land below the directory the process runs in when
// the command is typed.
constexpr const char* kUserInfoFile = ".\\LOG\\USERINFO.SDB";
constexpr const char* kItemLogFile = ".\\ITEMLOG\\ITEMLOG.SDB";

std::string T(std::string_view cp949) { return TranslateText(cp949); }
void Answer(TUser& u, std::string_view text) { u.SendClass.SendChatMessage(text, kAnswerStyle); }
void Done(TUser& u) { Answer(u, T(K("처리완료"))); }
// Repeats the word as typed, since there is no player object to take the spelling from. The word
// may also be empty, because Online gives null for that too.
void NotHere(TUser& u, W w) { Answer(u, TranslateFormat(K("%s님이 없습니다."), {w[1]})); }

// The line after its first blank (the quiz texts keep every later blank).
std::string AfterFirstBlank(W w) {
    // A line "@WORD 1 + 1 = ?" gives "1 + 1 = ?". A line without a blank gives an empty text,
    // which is stored like any other; for the answer, QuizStart then refuses to begin.
    const size_t blank = w.Line().find(' ');
    return blank == std::string::npos ? std::string() : w.Line().substr(blank + 1);
}

// An empty name is never looked up. Null therefore means either no name or no such player, and
// callers need only one test.
TUser* Online(std::string_view name) { return !name.empty() ? UserList->GetUserByName(name) : nullptr; }

// The pending move to a cell of a map, brought inside the map's grid; the player's next update
// moves him. A later command before that update replaces it.
void PendingMove(TUser& u, const TManager& map, int32_t x, int32_t y) {
    // A map without a grid has no bounds to offer, so the cell is passed on as it came.
    if (const TMaper* grid = map.GetMaper()) {
        // On a grid 200 cells wide the last column is 199, so an X of 250 becomes 199. The inner
        // max keeps the upper bound at 0 or more: std::clamp must not be given an upper bound
        // below its lower one, as a width of 0 would otherwise do.
        x = std::clamp(x, 0, std::max(grid->Width() - 1, 0));
        y = std::clamp(y, 0, std::max(grid->Height() - 1, 0));
    }
    // A move within the player's own map leaves both fields alone. For another map ServerId
    // changes at once, ahead of the move itself, and u.Manager is not touched here, so code that
    // runs before the player's update must not expect the two to agree.
    if (map.ServerId != u.ServerId) {
        u.ServerId = map.ServerId;
        u.boMoveMap = 1;
    }
    // The coordinates belong to the target map by now: they were clamped to its grid, not to that
    // of the map the player stands on.
    u.SetMoveTarget(x, y);
}

// The cell asked for, or the map's centre when a coordinate is below 1.
void MoveToCellOrCentre(TUser& u, const TManager& map, int32_t x, int32_t y) {
    // One coordinate below 1 replaces both. On a 200 by 200 map (0,57) becomes (100,100), not
    // (100,57). Without a grid there is no centre to compute, and the typed values go on to
    // PendingMove.
    const TMaper* grid = map.GetMaper();
    if ((x < 1 || y < 1) && grid) {
        x = grid->Width() / 2;
        y = grid->Height() / 2;
    }
    PendingMove(u, map, x, y);
}

TManager* MapByTitle(std::string_view title) { return ManagerList->GetManagerByTitle(title); }

// ---- inspection

void LifeDataAnswer(TUser& u, W) {
    Answer(u, TranslateFormat(K("회피: %d 정확도: %d"), {u.LifeData.Avoid, u.LifeData.Accuracy}));
}

void ViewLifeData(TUser& u, W) { Answer(u, GetLifeDataInfo(u.LifeData)); }

void CellOccupant(TUser& u, W w) {
    if (!u.Maper) return;
    // Filled in by IsMoveableEx with the id found on the cell. A free cell gives no answer, and
    // neither does a blocked one without an id above 0, so silence does not tell the two apart.
    int32_t id = 0;
    if (u.Maper->IsMoveableEx(w.Number(1), w.Number(2), id) || id <= 0) return;
    // The kind follows from the id alone. The tests run from the top and the first that fits
    // decides; an id that fits none leaves null, and no answer is sent.
    const char* kind = IsItemId(id)            ? "%d ObjectItem ID"
                       : IsUserId(id)          ? "%d UserID ID"
                       : IsMonsterId(id)       ? "%d Monster ID"
                       : IsCallMonsterId(id)   ? "%d CallMonster ID"
                       : IsStaticItemId(id)    ? "%d StaticItem ID"
                       : IsDynamicObjectId(id) ? "%d DynamicObject ID"
                                               : nullptr;
    if (kind) Answer(u, FormatText(kind, {id}));
}

void UserById(TUser& u, W w) {
    // The lookup runs the other way from Online: an id goes in and the name registered under it
    // comes out.
    const TUser* found = UserList->GetUserById(w.Number(1));
    Answer(u, found ? TranslateFormat(K("%s 로 등록되어 있습니다"), {found->Name}) : T(K("등록된 유저가 없습니다")));
}

void MineReport(TUser& u, W) {
    // Stays silent on a map without a mine list, and also when the list has nothing to report.
    if (!u.Manager || !u.Manager->MineObjectList()) return;
    const std::string text = u.Manager->MineObjectList()->GetInfoText();
    if (!text.empty()) Answer(u, text);
}

void QuestValues(TUser& u, W) {
    // The values are printed in the order in which SetQuest takes them: complete quest, current
    // quest, quest string, first quest.
    Answer(u, FormatText("completequest : %d, currentquest : %d, queststr : %s, firstquest : %d",
                         {u.GetCompleteQuest(), u.GetCurrentQuest(), u.GetQuestStr(), u.GetFirstQuest()}));
}

void CharacterInfo(TUser& u, W w) {
    if (!w.Given(1)) return;
    // The answer is only the guild list's title text for that name. No online player is looked up,
    // so this function does not require the character to be connected, and an empty text ends in
    // silence.
    const std::string text = GuildList->GetUserGuildTitle(w[1]);
    if (!text.empty()) Answer(u, text);
}

void GuildInfo(TUser& u, W w) {
    if (!w.Given(1)) return;
    const std::string text = GuildList->GetGuildInfoText(w[1]);
    if (!text.empty()) Answer(u, text);
}

// Without a name the online players go to the export file; the answer says whether it was
// written. With a name, that player's address.
void UserInfo(TUser& u, W w) {
    if (!w.Given(1)) {
        if (UserList->ExportUserInfo(kUserInfoFile, u.Name)) {
            Done(u);
            return;
        }
        Answer(u, T(K("사용자정보를 기록하지 못했습니다")));
        return;
    }
    // A hit answers with the player's own spelling of the name, a miss with the word as typed.
    if (const TUser* found = Online(w[1])) {
        Answer(u, found->Name + ": IP(" + found->IpText + ")");
        return;
    }
    Answer(u, TranslateFormat(K("%s님은 접속되어 있지 않습니다"), {w[1]}));
}

void ShowMe(TUser& u, W) {
    // The view is taken once, so the count at the end matches the lines sent before it. An empty
    // view gives only the count line, with 0.
    const std::vector<TBasicObject*> view = u.ViewObjects();
    for (const TBasicObject* o : view)
        Answer(u, fmt::format("{}({},{})", GetFixedText(o->BasicData.Name), o->BasicData.X, o->BasicData.Y));
    Answer(u, TranslateFormat(K("%d개의 개체가 있습니다"), {int32_t(view.size())}));
}

void ProductAttribute(TUser& u, W) {
    TItemData item;
    // The number shown is the added-attribute number of the item in the product slot, the same
    // number the players' MakeItem takes as its word 4. The other answer covers both a missing job
    // object and an empty slot.
    if (u.HaveJob && u.HaveJob->GetProductItem(item)) {
        Answer(u, FormatText("AddType : %d", {int32_t(item.AddAttrib)}));
        return;
    }
    Answer(u, T(K("기술창의 왼쪽 아래에 아이템을 넣으면 확인이 가능함")));
}

// ---- the game master's own character

void WindowKind(TUser& u, W w) { u.SetWindowState(uint8_t(w.Number(1)), 0); }

void DieNow(TUser& u, W) {
    // Nothing here ends the character directly. Head, arm and leg life, the three powers and life
    // drop to 0, and the consequences are left to the code that reads those values.
    TAttribClass& a = *u.Attrib;
    a.SetHeadLife(0);
    a.SetArmLife(0);
    a.SetLegLife(0);
    a.SetInPower(0);
    a.SetOutPower(0);
    a.SetMagicPower(0);
    a.SetLife(0);
}

void EmptyPools(TUser& u, W) {
    // Differs from DieNow in leaving head, arm and leg life as they are; only life and the three
    // powers are emptied.
    TAttribClass& a = *u.Attrib;
    a.SetLife(0);
    a.SetInPower(0);
    a.SetOutPower(0);
    a.SetMagicPower(0);
}

void ResetJob(TUser& u, W) { u.HaveJob->ResetJob(); }
void SetTalent(TUser& u, W w) { u.HaveJob->SetTalent(w.Number(1)); }

void SetQuest(TUser& u, W w) {
    // All four values are written on every call. None is kept because its word was not typed, so a
    // partial command also changes the values it does not mention.
    u.ChangeCompleteQuest(w.Number(1));
    u.ChangeCurrentQuest(w.Number(2));
    u.ChangeQuestStr(w[3]);
    u.ChangeFirstQuest(w.Number(4));
}

void MagicLevel(TUser& u, W w) { u.HaveMagic->SetMagicLevel(w[1], w.Number(2)); }
void MagicLevelEx(TUser& u, W w) { u.HaveMagic->SetMagicLevelEx(w[1], w.Number(2), w.Number(3)); }
// Works on the game master's own inventory, at once and without asking back.
void ClearInventory(TUser& u, W) { u.HaveItem->DeleteAllItems(); }

void Hide(TUser& u, uint8_t flag) {
    // The flag is part of the worn items' feature data. Setting it sends nothing by itself, so the
    // send below has to follow or viewers would keep the old look.
    u.WearItem->SetFeatureFlagA(flag);
    u.SendChangeFeature();
}
void HideOn(TUser& u, W) { Hide(u, 1); }
void HideOff(TUser& u, W) { Hide(u, 0); }
// The level itself is the switch between this command and HitsMiss. Both 100 and 101 still satisfy
// the "100 or more" of this table and of the game master tests elsewhere, so neither command costs
// its user his rights. A value above these is lowered by either one.
void HitsReach(TUser& u, W) { u.SysopLevel = 100; }
void HitsMiss(TUser& u, W) { u.SysopLevel = 101; }

// ---- moves

void MoveToMap(TUser& u, W w) {
    const TManager* map = MapByTitle(w[1]);
    if (!map) {
        Answer(u, T(K("더 이상 그런 좌표로는 갈수 없습니다")));
        return;
    }
    // Typing (0,50) for a 200 by 200 map needs cell (0,50) to be open, and then the move goes to
    // (100,100), which is not tested itself. A blocked cell ends the command without an answer,
    // unlike an unknown map title.
    const int32_t x = w.Number(2), y = w.Number(3);
    // The cell asked for is tested even when the centre is taken instead.
    if (!map->GetMaper() || !map->GetMaper()->IsMoveable(x, y)) return;
    MoveToCellOrCentre(u, *map, x, y);
}

void MoveToObject(TUser& u, const TBasicObject* o) {
    // Callers pass their lookup result straight in, so null is the ordinary "not found" and does
    // nothing. The objects come from the lists of the game master's own map, which is why
    // u.Manager is the right map here. The target is the object's own cell.
    if (o && u.Manager) PendingMove(u, *u.Manager, o->BasicData.X, o->BasicData.Y);
}

void AppearNpc(TUser& u, W w) {
    if (u.Manager && u.Manager->NpcList()) MoveToObject(u, u.Manager->NpcList()->GetNpcByName(w[1], false));
}

void AppearMonster(TUser& u, W w) {
    if (u.Manager && u.Manager->MonsterList()) MoveToObject(u, u.Manager->MonsterList()->GetMonsterByName(w[1], false));
}

void AppearDynamic(TUser& u, W w) {
    if (u.Manager && u.Manager->DynamicObjectList())
        MoveToObject(u, u.Manager->DynamicObjectList()->GetObjectByName(w[1]));
}

// To a player; the word's translated form "@APPEAREX" stops ten cells further on.
void AppearAtUser(TUser& u, W w) {
    const TUser* target = Online(w[1]);
    // A player who is online but on no map is reported as absent too, as there is no map to move
    // to.
    if (!target || !target->Manager) {
        NotHere(u, w);
        return;
    }
    // One table row serves whatever form the word takes after translation, so the form typed is
    // tested again here. With a target at (120,80) this form asks for (130,90), while any other
    // form asks for (120,80) itself. PendingMove still clamps the result to the target's map.
    const int32_t offset = w.UpperWord0() == "@APPEAREX" ? kAppearExOffset : 0;
    PendingMove(u, *target->Manager, target->BasicData.X + offset, target->BasicData.Y + offset);
}

void Summon(TUser& u, W w) {
    TUser* target = Online(w[1]);
    if (!target) {
        NotHere(u, w);
        return;
    }
    // The pending move is written into the target, not into the player who typed the command, and
    // leads to the game master's own cell. If the game master is on no map, nothing happens and
    // nothing is answered.
    if (u.Manager) PendingMove(*target, *u.Manager, u.BasicData.X, u.BasicData.Y);
}

// The group's members that stand in the game master's view, into any cell, blocked or not.
void GroupMove(TUser& u, W w) {
    const TManager* map = MapByTitle(w[1]);
    if (!map) return;
    // Compared with GroupKey as it stands. ReleaseGroup sets that key to 0, so a 0 here picks the
    // players in view whose group was released.
    const int32_t group = w.Number(4);
    // Only pending moves are stored inside the loop, so the view does not change while it is being
    // walked. Members out of view stay where they are.
    for (TBasicObject* o : u.ViewObjects()) {
        TUser* member = dynamic_cast<TUser*>(o);
        // The cast above leaves null for objects that are not players. All matching members are
        // given the same target cell.
        if (member && member->GroupKey == group) MoveToCellOrCentre(*member, *map, w.Number(2), w.Number(3));
    }
}

// The game master sees what the player sees from now on.
void Observe(TUser& u, W w) {
    TUser* target = Online(w[1]);
    // A player has room for one observer. A second request for a player already watched ends here
    // silently, even when it comes from the game master who is watching him.
    if (!target || target->ObserverUser || !target->Manager) return;
    // The earlier player's back pointer is cleared before the new link is made. Otherwise he would
    // go on naming this game master as his observer while ObservedUser already points to someone
    // else.
    if (u.ObservedUser) u.ObservedUser->ObserverUser = nullptr;
    // The link has two ends, ObservedUser on this side and ObserverUser on the target's, and both
    // must be set and cleared together.
    u.ObservedUser = target;
    u.ObservedName = target->Name;
    target->ObserverUser = &u;
    u.boMirrorView = 1;
    // The map goes out before the objects, so that the client has the place before it is told who
    // stands in it.
    u.SendClass.SendMap(target->BasicData, *target->Manager);
    for (const TBasicObject* o : target->ViewObjects()) u.SendClass.SendShow(o->BasicData);
}

// The player sees the place of the named mirror from now on, under his own id, until he
// steps or leaves his map.
void ShowThroughMirror(TUser& u, W w) {
    TUser* viewer = Online(w[1]);
    if (!viewer) return NotHere(u, w);
    // AddViewer comes last because it has an effect: it enters the viewer with the mirror. It must
    // not run for a player without a map or for one who already has a borrowed view, which Observe
    // marks with the same flag. A refusal is not answered.
    if (!viewer->Manager || viewer->boMirrorView || !MirrorList->AddViewer(w[2], *viewer)) return;
    // AddViewer has just succeeded, so the viewer is held by a mirror and the result is used
    // without a null test.
    const TMirrorObject* mirror = MirrorList->Holding(*viewer);
    viewer->boMirrorView = 1;
    // A copy, so only the position sent to the client changes. The viewer's real coordinates stay
    // as they are, and the copy keeps his own id.
    TBasicData at = viewer->BasicData;
    at.X = mirror->BasicData.X;
    at.Y = mirror->BasicData.Y;
    // A mirror that is on no map is shown with the viewer's own map, which was tested above.
    viewer->SendClass.SendMap(at, mirror->Manager ? *mirror->Manager : *viewer->Manager);
    for (const TBasicObject* o : mirror->ViewObjects()) viewer->SendClass.SendShow(o->BasicData);
    Done(u);
}

// ---- creatures

// The creature goes to the first of ten random cells beside the game master that is open.
template <typename Creature>
void CallNextTo(TUser& u, TBasicObject* found) {
    // Null covers two cases at once: nothing was found by that name, or the object found is not of
    // the type asked for.
    auto* creature = dynamic_cast<Creature*>(found);
    if (!creature || !u.Maper) return;
    for (int32_t i = 0; i < kCallTries; ++i) {
        // Each try draws anew, so a cell that was blocked may come up again. If all tries fail,
        // the creature does not move and no answer is sent.
        const int32_t x = u.BasicData.X - 2 + RandomInt(4), y = u.BasicData.Y - 2 + RandomInt(4);
        if (!u.Maper->IsMoveable(x, y)) continue;
        // Creatures are moved by a direct call, without the pending move that players need.
        creature->MoveTo(x, y);
        return;
    }
}

void CallNpc(TUser& u, W w) {
    if (u.Manager && u.Manager->NpcList()) CallNextTo<TNpc>(u, u.Manager->NpcList()->GetNpcByName(w[1], false));
}

void CallMonster(TUser& u, W w) {
    if (u.Manager && u.Manager->MonsterList())
        CallNextTo<TMonster>(u, u.Manager->MonsterList()->GetMonsterByName(w[1], false));
}

void GatherMonsters(TUser& u, W w) {
    if (!w.Given(1) || !u.Manager || !u.Manager->MonsterList()) return;
    // The name is taken from the last word of the line. Only the monster list of the game master's
    // own map is asked, and there is no answer.
    u.Manager->MonsterList()->SendMonsterTo(w.LastWord(), u.BasicData.X, u.BasicData.Y);
}

// The first argument is 0 here, where the players' ShowPartnerOffer gives the id of one receiver.
// Receivers may write into sub, as that function relies on; the callers here do not read it back.
void ToView(TUser& u, uint16_t msg, TSubData& sub) { u.SendLocalMessage(0, msg, sub, u.BasicData); }

void SelfDestruct(TUser& u, W w) {
    // The effect is shown before the kill message goes out. Without the word MOP, in upper or
    // lower case, the players around are not spared.
    u.ShowEffect(4, 0);
    TSubData sub;
    // A first value of 1 spares the players around.
    sub.TargetId = UpperCommandWord(w[1]) == "MOP" ? 1 : 0;
    ToView(u, FM_KILL, sub);
}

void RefillView(TUser& u, W) {
    TSubData sub;
    ToView(u, FM_REFILL, sub);
}

void AreaSpell(TUser& u, W) {
    TSubData sub;
    // Kind and amount are fixed, so anything typed after the command has no effect.
    sub.AreaKind = 1;
    sub.AreaAmount = 1000;
    ToView(u, FM_AREADAMAGE, sub);
}

// The reload reads files named after the matched NPC, never after the typed word.
void NpcSetting(TUser& u, W w) {
    if (w.Given(1) && u.Manager && u.Manager->NpcList()) u.Manager->NpcList()->ReloadNpcSetting(w[1]);
}

// ---- quiz

void QuizQuestion(TUser& u, W w) {
    QuizSystem->SetQuestion(AfterFirstBlank(w));
    Answer(u, T(K("문제가 등록되었습니다")));
}

void QuizAnswer(TUser& u, W w) {
    // The text is kept exactly as typed, later blanks included, and the players' QuizAnswer
    // compares it without any trimming or case folding. That comparison asks for the stored answer
    // at every attempt.
    QuizSystem->SetAnswer(AfterFirstBlank(w));
    Answer(u, T(K("정답이 등록되었습니다")));
}

void QuizPrize(TUser& u, W w) {
    // The name is stored without a look at the item data. Whether such an item exists is first
    // found out when a player wins.
    QuizSystem->SetPrize(w[1], w.Number(2));
    Answer(u, T(K("상품이 등록되었습니다")));
}

void QuizStart(TUser& u, W) {
    // Without an answer a bare "@답" would win it.
    if (QuizSystem->Answer().empty()) return Answer(u, T(K("정답이 등록되지 않아 퀴즈를 시작할 수 없습니다")));
    // Running is set before the announcement, so an answer typed in reply to it already counts.
    QuizSystem->SetRunning(true);
    // With the question "1+1=?", a prize named X and a count of 3, the line ends in "X(3)"
    // directly after the prize label.
    UserList->SendAllMessage(QuizSystem->Question() + T(K(" 상품:")) + QuizSystem->PrizeName() + "(" +
                             std::to_string(QuizSystem->PrizeCount()) + ")");
}

void QuizShow(TUser& u, W) { Answer(u, QuizSystem->GetQuizText()); }

// ---- punishment

void Ban(TUser& u, W w, bool withNotice) {
    if (!w.Given(1)) return;
    TUser* target = Online(w[1]);
    if (!target) {
        Answer(u, TranslateFormat(K("%s님은 접속하고 있지 않습니다."), {w[1]}));
        return;
    }
    // Both messages have to be sent before the connection is closed, as there would be nobody left
    // to show them to afterwards.
    if (withNotice) target->SendClass.SendChatMessage(T(K("운영자의 요청에 의해 접속이 해제됩니다")), kAnswerStyle);
    const std::string message = w.RestAfter(1);
    if (!message.empty()) target->SendClass.SendChatMessage(T(K("Zelk : ")) + message, 0);
    // Closes by the name the player object carries rather than by the typed word.
    ConnectorList->CloseByName(target->Name);
    Answer(u, TranslateFormat(K("%s님은 10초후 접속해제됩니다"), {w[1]}));
}
void BanWithNotice(TUser& u, W w) { Ban(u, w, true); }
void BanQuietly(TUser& u, W w) { Ban(u, w, false); }

// The prison file is a comma-separated table: a name or reason that could add cells or rows
// to it is refused here, with an answer, before the registry sees it.
bool PrisonValuesRefused(TUser& u, W w, bool withReason) {
    // A result of true means that the refusal has already been answered, so the caller only has to
    // stop.
    if (!IsValidNameChars(w[1])) {
        Answer(u, T(K("사용할 수 없는 이름입니다")));
        return true;
    }
    const std::string& reason = w[3];
    const bool bad = std::any_of(reason.begin(), reason.end(), [](char c) {
        // Bytes of Korean text are 0x80 and above. In a signed char they would be negative, fall
        // below 0x20 and be refused as control characters. Tab, line feed and carriage return are
        // refused by this test, while a blank (0x20) passes.
        const auto b = static_cast<unsigned char>(c);
        return c == ',' || b < 0x20 || b == 0x7F;
    });
    if (withReason && bad) {
        Answer(u, T(K("사유에 쓸 수 없는 글자가 있습니다")));
        return true;
    }
    return false;
}

void PrisonResult(TUser& u, const std::string& result) {
    // The registry reports success with an empty string; a text is its reason for failing and is
    // shown unchanged.
    if (result.empty()) Done(u);
    else Answer(u, result);
}

void Imprison(TUser& u, W w) {
    if (!PrisonValuesRefused(u, w, true)) PrisonResult(u, PrisonClass->AddPrisoner(w[1], w[2], w[3]));
}
void Release(TUser& u, W w) {
    // A release records no reason, so only the name is checked.
    if (!PrisonValuesRefused(u, w, false)) PrisonResult(u, PrisonClass->DelPrisoner(w[1]));
}
void EditPrison(TUser& u, W w) {
    if (!PrisonValuesRefused(u, w, true)) PrisonResult(u, PrisonClass->EditPrisoner(w[1], w[2], w[3]));
}
void AddPrisonTime(TUser& u, W w) {
    if (!PrisonValuesRefused(u, w, true)) PrisonResult(u, PrisonClass->AddPrisonTime(w[1], w[2], w[3]));
}
void SetPrisonTime(TUser& u, W w) {
    if (!PrisonValuesRefused(u, w, true)) PrisonResult(u, PrisonClass->SetPrisonTime(w[1], w[2], w[3]));
}

// Without a name nothing: the game master's own term is not shown here.
void PrisonInfo(TUser& u, W w) {
    // The lookup comes first so that a name not in prison ends in silence and not in whatever text
    // would be made for it. The players' table has the same word for the player's own term, but a
    // game master's line is matched here first.
    if (!w.Given(1) || !PrisonClass->FindPrisoner(w[1])) return;
    const std::string text = PrisonClass->GetPrisonInfo(w[1]);
    if (!text.empty()) Answer(u, text);
}

// ---- messages and switches

void AllMessage(TUser&, W w) { UserList->SendAllMessage(w.RestAfter(0)); }

void ColourShout(TUser& u, W w) {
    UserList->SendColorNoticeMessage("[" + u.Name + "]", uint8_t(w.Number(1)), uint8_t(w.Number(2)),
                                     uint8_t(w.Number(3)), uint8_t(w.Number(4)), uint8_t(w.Number(5)),
                                     uint8_t(w.Number(6)));
}

void SpeedWatch(TUser& u, W) {
    // One switch for the whole server, not one for each game master. The answer is chosen after
    // the flip and so names the new state.
    boSpeedWatch = !boSpeedWatch;
    Answer(u, boSpeedWatch ? T(K("스피드매크로 감시 시작")) : T(K("스피드매크로 감시 종료")));
}

// Flips for everybody like SpeedWatch, but without an answer, so the new state is not shown to the
// one who typed it.
void DamageDisplay(TUser&, W) { boShowDamage = !boShowDamage; }
void GuildDamageDisplay(TUser&, W) { boShowGuildDamage = !boShowGuildDamage; }

void ExpFactor(TUser&, W w) {
    // A bare command leaves the factor alone instead of storing what a missing word reads as. The
    // factor is shared by the whole server.
    if (w.Given(1)) ExpMultiplier = w.Number(1);
}
void VirtueFactor(TUser&, W w) {
    if (w.Given(1)) VirtueMultiplier = w.Number(1);
}

// ---- guilds

void MoveGuildStone(TUser& u, W w) {
    if (GuildList->MoveGuild(w[1], u.ServerId, u.BasicData.X, u.BasicData.Y)) Answer(u, T(K("문파초석을 옮겼습니다")));
}

void PlaceGuildStone(TUser& u, W w) {
    // The owner's name is left empty here, where the players' PlaceOwnGuild passes the name of the
    // player who typed the word. A false result is not answered.
    if (GuildList->PlaceGuild(w[1], "", u.ServerId, u.BasicData.X, u.BasicData.Y))
        Answer(u, T(K("문파초석을 옮겼습니다")));
}

void DeleteGuild(TUser& u, W w) {
    // The reverse of the stone commands: only the failure is answered, and a deletion that worked
    // stays silent.
    if (!GuildList->DeleteGuild(w.LastWord())) Answer(u, T(K("문파 기록을 읽지 못해 문파를 삭제하지 않았습니다")));
}

// ---- data and storage

void ReloadQuestSummary(TUser&, W) { QuestSummaryClass->Reload(); }

void ReloadHelpFiles(TUser&, W) { HelpFiles->Reload(); }

// Like the user export: done only when the file was written.
void ExportStorage(TUser& u, W) {
    // A missing storage object takes the same path as a failed write and gets the failure answer.
    if (ItemLog && ItemLog->SaveToSdb(kItemLogFile)) {
        Done(u);
        return;
    }
    Answer(u, T(K("보관창정보를 기록하지 못했습니다")));
}

void StorageSwitch(TUser& u, W) {
    if (!ItemLog) return;
    // Applies to the storage of all players. The answer below is read after the flip, so it tells
    // the state now in force.
    ItemLog->ItemLogEnabled = ItemLog->ItemLogEnabled ? 0 : 1;
    Answer(u, ItemLog->ItemLogEnabled ? T(K("보관창기능활성")) : T(K("보관창기능정지")));
}

// Short names that keep each table row on one line.
constexpr TCaseRule E = TCaseRule::Exact, U = TCaseRule::Upper;
constexpr TWordSource Tr = TWordSource::Translated;

}  // namespace

// The array is static, built at the first call, so the returned span stays valid for as long as
// the server runs. Its size is written out: a row more than that does not compile, and a number
// larger than the rows given would leave empty rows at the end.
std::span<const TUserCommand> GmCommandTable() {
    // In matching order; no two words are equal, so the order only puts these before the
    // players' table.
    static const std::array<TUserCommand, 67> rows{{
        {"@swk", E, Tr, nullptr, &WindowKind},
        {"@lifedata", E, Tr, nullptr, &LifeDataAnswer},
        {"@SHOUT", U, Tr, nullptr, &ColourShout},
        {K("@문제"), U, Tr, nullptr, &QuizQuestion},
        {K("@정답"), U, Tr, nullptr, &QuizAnswer},
        {K("@상품"), U, Tr, nullptr, &QuizPrize},
        {K("@퀴즈실시"), U, Tr, nullptr, &QuizStart},
        {K("@퀴즈확인"), U, Tr, nullptr, &QuizShow},
        {"@DIE", U, Tr, nullptr, &DieNow},
        {K("@자리확인"), U, Tr, nullptr, &CellOccupant},
        {K("@사용자확인"), U, Tr, nullptr, &UserById},
        {"@REPORT", U, Tr, nullptr, &MineReport},
        {K("@직업초기화"), E, Tr, nullptr, &ResetJob},
        {K("@재능설정"), E, Tr, nullptr, &SetTalent},
        {"@NPCSETTING", U, Tr, nullptr, &NpcSetting},
        {K("@퀘스트값"), E, Tr, nullptr, &QuestValues},
        {K("@퀘스트초기화"), E, Tr, nullptr, &SetQuest},
        {K("@퀘스트요약로드"), E, Tr, nullptr, &ReloadQuestSummary},
        {"@SPELL", E, Tr, nullptr, &AreaSpell},
        {K("@외치기"), E, Tr, nullptr, &AllMessage},
        {K("@스피드체크"), E, Tr, nullptr, &SpeedWatch},
        {K("@캐릭터정보"), E, Tr, nullptr, &CharacterInfo},
        {K("@문파정보"), E, Tr, nullptr, &GuildInfo},
        {K("@사용자정보"), U, Tr, nullptr, &UserInfo},
        {"@SHOWME", U, Tr, nullptr, &ShowMe},
        {K("@보관창저장"), U, Tr, nullptr, &ExportStorage},
        {K("@보관창잠금"), U, Tr, nullptr, &StorageSwitch},
        {"@VIEWLIFEDATA", U, Tr, nullptr, &ViewLifeData},
        {"@DAMAGE", U, Tr, nullptr, &DamageDisplay},
        {"@GUILDDAMAGE", U, Tr, nullptr, &GuildDamageDisplay},
        {"@CALLGUILD", U, Tr, nullptr, &MoveGuildStone},
        {"@CREATEGUILD", U, Tr, nullptr, &PlaceGuildStone},
        {K("@이동"), U, Tr, nullptr, &MoveToMap},
        {"@APPEARNPC", U, Tr, nullptr, &AppearNpc},
        {"@APPEARMOP", U, Tr, nullptr, &AppearMonster},
        {"@APPEARDYN", U, Tr, nullptr, &AppearDynamic},
        {"@BAN", U, Tr, nullptr, &BanWithNotice},
        {"@BANEX", U, Tr, nullptr, &BanQuietly},
        {K("@문파삭제"), U, Tr, nullptr, &DeleteGuild},
        {K("@출두"), U, Tr, nullptr, &AppearAtUser},
        {K("@은신설정"), U, Tr, nullptr, &HideOn},
        {K("@은신해제"), U, Tr, nullptr, &HideOff},
        {K("@단체이동"), U, Tr, nullptr, &GroupMove},
        {K("@소환"), U, Tr, nullptr, &Summon},
        {"@SHOW", U, Tr, nullptr, &Observe},
        {"@MIRROR", U, Tr, nullptr, &ShowThroughMirror},
        {"@CALLNPC", U, Tr, nullptr, &CallNpc},
        {"@CALLMOP", U, Tr, nullptr, &CallMonster},
        {K("@자폭"), U, Tr, nullptr, &SelfDestruct},
        {K("@환생"), U, Tr, nullptr, &RefillView},
        {"@EMPTY", U, Tr, nullptr, &EmptyPools},
        {K("@경험치수정"), E, Tr, nullptr, &ExpFactor},
        {K("@호연지기수정"), E, Tr, nullptr, &VirtueFactor},
        {K("@무공수정"), E, Tr, nullptr, &MagicLevel},
        {K("@무공수정2"), E, Tr, nullptr, &MagicLevelEx},
        {K("@몬스터모으기"), U, Tr, nullptr, &GatherMonsters},
        {"@HELPFILERELOAD", U, Tr, nullptr, &ReloadHelpFiles},
        {K("@아이템정리"), U, Tr, nullptr, &ClearInventory},
        {K("@회피해제"), U, Tr, nullptr, &HitsReach},
        {K("@회피설정"), U, Tr, nullptr, &HitsMiss},
        {K("@속성번호확인"), U, Tr, nullptr, &ProductAttribute},
        {K("@수감"), U, Tr, nullptr, &Imprison},
        {K("@출감"), U, Tr, nullptr, &Release},
        {K("@수감정보수정"), U, Tr, nullptr, &EditPrison},
        {K("@수감정보추가"), U, Tr, nullptr, &AddPrisonTime},
        {K("@수감시간설정"), U, Tr, nullptr, &SetPrisonTime},
        {K("@수감정보"), U, Tr, nullptr, &PrisonInfo},
    }};
    return rows;
}
