// The commands every player may type: the social switches, item making, the daily art
// deletion, the quiz answer, the password requests, the guild art application, the attribute
// values, the battle server, the guild war notice, the group, the partner's exchange offer and
// the person search with its input box.
#include "character/uItemLog.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "creatures/uGuild.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svDescription.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "gamedata/svLists.h"
#include "gamedata/svPrison.h"
#include "gamedata/svQuiz.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "player/UUserCommands.h"
#include "player/UUserCmdNote.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace {

constexpr int32_t kGameMasterLevel = 100;
constexpr uint8_t kSystemStyle = 2;
// Only this special kind may be made by a player who is not a game master.
constexpr int32_t kPlayerMadeKind = 5;
// The upper bound also keeps the number inside the int16_t that ChangeGroup takes, which ends at
// 32767.
constexpr int32_t kMinGroup = 100, kMaxGroup = 9999;
constexpr int32_t kGuildArtGold = 40;
// The searched player is "far" from this distance on.
constexpr int32_t kFarDistance = 30;
// Stored in InputKind while the search box is open. SearchUserAnswer compares it, so an answer to
// a question that was not asked is dropped.
constexpr uint32_t kSearchQuestion = 2;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

void Tell(TUser& u, std::string_view text, uint8_t style = kSystemStyle) { u.SendClass.SendChatMessage(text, style); }

bool IsGameMaster(const TUser& u) { return u.SysopLevel >= kGameMasterLevel; }

// A free item for the player, stamped as handed out by a non-player of that name where the
// player stands; true when the inventory took it.
bool GiveFreeItem(TUser& u, TItemData item, std::string_view giverName) {
    // The item is a copy, so the caller's stays unchanged. One that does not stack comes out as a
    // single piece whatever count was set: asking for 50 of it gives 1.
    if (!item.boDouble) item.Count = 1;
    // Starting from the player's own data keeps his position in the drop record; only the race and
    // the name are replaced.
    TBasicData giver = u.BasicData;
    giver.Race = RACE_NPC;
    SetFixedText(giver.Name, giverName);
    SetItemDropInfo(item, u.ServerId, giver, "");
    return u.HaveItem->AddItem(item);
}

void MakeItem(TUser& u, const TCommandWords& w) {
    TItemData item;
    // An unknown item name ends the command without an answer.
    if (!ItemClass->GetItemData(w.Word(1), item)) return;
    if (IsGameMaster(u)) {
        // Without a second word the item stays as the item data describes it.
        if (!w.Word(2).empty()) {
            item.Count = w.Number(2);
            item.Upgrade = w.Number(3);
            // A fifth word changes the meaning of the fourth. "name 1 0 7" asks for added
            // attribute 7, while "name 1 0 50 100" sets a durability of 50 out of 100 and applies
            // neither attribute nor upgrade bonus.
            if (w.Word(5).empty()) {
                const int32_t attrib = w.Number(4);
                // The added-attribute number is one byte of the item: a larger one is no row.
                const bool fits = attrib >= 0 && attrib <= 255;
                // A plain cast would turn 300 into 44, which might be a real attribute. The value
                // is set to 0 instead, and the test on fits below still refuses the command.
                item.AddAttrib = fits ? uint8_t(attrib) : 0;
                JobClass->ApplyUpgradeBonus(item);
                // Attribute 0 stands for none and is not looked up.
                if (!fits || (item.AddAttrib != 0 && !ItemClass->GetAddAttribData(item))) {
                    Tell(u, T(K("옵션번호가 잘못되었습니다")));
                    return;
                }
            } else {
                item.CurDurability = w.Number(4);
                item.Durability = w.Number(5);
            }
        }
    } else if (item.SpecialKind != kPlayerMadeKind) {
        Tell(u, T(K("만들 수 없는 아이템입니다")));
        return;
    }
    if (GiveFreeItem(u, item, T(K("아이템")))) Tell(u, TranslateFormat(K("%s을 만들었습니다"), {w.Word(1)}));
}

void OwnPrisonInfo(TUser& u, const TCommandWords&) {
    // The name comes from the player himself, so words typed after the command cannot ask about
    // somebody else. A player who is not in prison gets no answer.
    if (PrisonClass->FindPrisoner(u.Name)) Tell(u, PrisonClass->GetPrisonInfo(u.Name));
}

// The configured direction names by direction; none for the searcher's own cell.
std::string DirectionName(int32_t dir) {
    const TGameIni& g = GameIni();
    // The position in this list is the direction number, clockwise from north: 0 is north, 2 east,
    // 4 south, 6 west. Changing the order would change the answers.
    const std::array<const std::string*, 8> names{&g.NORTH, &g.NORTHEAST, &g.EAST, &g.EASTSOUTH,
                                                  &g.SOUTH, &g.SOUTHWEST, &g.WEST, &g.WESTNORTH};
    return dir >= 0 && dir < int32_t(names.size()) ? *names[size_t(dir)] : std::string();
}

// A player on no map yields an empty title.
std::string MapTitleOf(const TUser& u) { return u.Manager ? u.Manager->MapTitle : std::string(); }

// Where the named player is, as anybody may learn it.
void AnswerSearch(TUser& u, const std::string& name) {
    const TUser* found = UserList->GetUserByName(name);
    if (!found) return Tell(u, TranslateFormat(K("%s님이 없습니다."), {name}));
    // Tested before the search switch, so a game master gives this answer whatever his switch
    // says.
    if (IsGameMaster(*found)) return Tell(u, T(K("Zelk 운영자 캐릭터입니다. 확인할 수 없습니다")));
    if (!found->boAllowSearch) return Tell(u, T(K("탐색 거부입니다")));
    // On another map only its title is told. Direction and distance would mean nothing between the
    // coordinates of two maps.
    if (found->ServerId != u.ServerId)
        return Tell(u, TranslateFormat(K("%s님은 %s에 있습니다."), {name, MapTitleOf(*found)}));
    const TBasicData& a = u.BasicData;
    const TBasicData& b = found->BasicData;
    // The direction is the one from the searcher towards the found player. A length of 29 still
    // gives the near text, 30 the far one.
    const std::string dir = DirectionName(GetDirectionByAngle(a.X, a.Y, b.X, b.Y));
    if (GetLargeLength(a.X, a.Y, b.X, b.Y) >= kFarDistance) Tell(u, TranslateFormat(K("%s 멀리에 있습니다."), {dir}));
    else Tell(u, TranslateFormat(K("%s에 있습니다."), {dir}));
}

bool SearchTooSoon(TUser& u, uint32_t now) {
    // Only reads the time of the last search. The caller has to store the new time itself once the
    // search goes ahead; a result of true has already been answered.
    if (TickElapsed(now, u.LastSearchTick) >= kSearchSpacing) return false;
    Tell(u, T(K("잠시후에 다시하세요.")));
    return true;
}

void SearchUser(TUser& u, const TCommandWords& w) {
    const std::string& name = w.Word(1);
    // A game master who gives a name skips the waiting time and the refusals in AnswerSearch and
    // is told the exact cell. Without a name he goes through the box like everybody else.
    if (IsGameMaster(u) && !name.empty()) {
        const TUser* found = UserList->GetUserByName(name);
        if (found)
            Tell(u,
                 TranslateFormat(K("%s님은 %s의 %d,%d에 있습니다"),
                                 {name, MapTitleOf(*found), int64_t(found->BasicData.X), int64_t(found->BasicData.Y)}));
        else Tell(u, TranslateFormat(K("%s님이 없습니다."), {name}));
        return;
    }
    const uint32_t now = CurTick();
    if (SearchTooSoon(u, now)) return;
    if (name.empty()) {
        // Opening the box starts no wait: its answer may come at once.
        u.InputKind = kSearchQuestion;
        u.ShowWindowClass->ShowQuestionWindow(kSearchQuestion, T(K("누구를 탐색합니까?")), T(K("인물")));
        return;
    }
    // Stored before the answer, so a search for a name that is not found starts the wait as well.
    u.LastSearchTick = now;
    AnswerSearch(u, name);
}

// The social switches answer in style 0.
void Switch(TUser& u, uint8_t& flag, uint8_t value, std::string_view text) {
    flag = value;
    Tell(u, T(text), 0);
}
void AllowSearch(TUser& u, const TCommandWords&) { Switch(u, u.boAllowSearch, 1, K("탐색 가능 설정됨")); }
void RefuseSearch(TUser& u, const TCommandWords&) { Switch(u, u.boAllowSearch, 0, K("탐색 거부 설정됨")); }
void AllowAlly(TUser& u, const TCommandWords&) { Switch(u, u.boAllowAlly, 1, K("동맹설정")); }
void RefuseAlly(TUser& u, const TCommandWords&) { Switch(u, u.boAllowAlly, 0, K("동맹설정거부")); }
void AllowExchange(TUser& u, const TCommandWords&) { Switch(u, u.boAllowExchange, 1, K("교환창설정")); }
void RefuseExchange(TUser& u, const TCommandWords&) { Switch(u, u.boAllowExchange, 0, K("교환창거부")); }

// One deletion from a group of arts; the player is listed for every art deleted.
void DeleteArt(TUser& u, const std::string& name, int32_t slot, bool rise) {
    // A negative slot means that the art is not in this group. That is not a failure, as
    // DeleteMagic tries both groups with the same name.
    if (slot < 0) return;
    const bool deleted = rise ? u.HaveMagic->DeleteRiseMagic(slot) : u.HaveMagic->DeleteMagic(slot);
    if (!deleted) return Tell(u, T(K("실패했습니다.")));
    Tell(u, name + T(K(" 무공이 삭제되었습니다.")));
    // Entered only after a successful deletion, so a failed attempt does not use up the day.
    MagicDeletedTodayList->Add(u.Name);
}

void DeleteMagic(TUser& u, const TCommandWords& w) {
    // A set lock password blocks the deletion for game masters too; only the daily limit below
    // spares them.
    if (!u.LockPassword.empty()) return Tell(u, T(K("비밀번호가 설정되어 있습니다.")));
    const std::string& name = w.Word(1);
    if (name.empty()) return;
    // Checked once, ahead of both groups. An art held in both is therefore deleted from both by
    // one command, although the first deletion already lists the player.
    if (!IsGameMaster(u) && MagicDeletedTodayList->IndexOf(u.Name) >= 0) {
        Tell(u, T(K("오늘은 이미 삭제한 무공이 있습니다.")));
        Tell(u, T(K("대부분 하루에 한번 삭제할 수 있습니다.")));
        return;
    }
    // If neither group holds the name, both calls return at once and the player gets no answer.
    DeleteArt(u, name, u.HaveMagic->FindMagicSlot(name), false);
    DeleteArt(u, name, u.HaveMagic->FindRiseMagicSlot(name), true);
}

void QuizAnswer(TUser& u, const TCommandWords& w) {
    if (!QuizSystem->IsRunning()) return Tell(u, T(K("현재 Quiz를 진행하고 있지 않습니다")));
    // The answer is the whole line behind the command word, as the game master set it.
    const std::string given = w.RestAfter(0);
    // RestAfter keeps the blank behind the command word, so " abc" is compared as "abc". The test
    // for empty has to come first, because substr(1) on an empty string throws. A wrong answer is
    // passed over in silence.
    if (given.empty() || given.substr(1) != QuizSystem->Answer()) return;
    // Stopped before anything is handed out, so the first right answer is the only one that wins.
    // The quiz is over even if the prize turns out not to exist.
    QuizSystem->SetRunning(false);
    UserList->SendAllCongratulation(
        TranslateFormat(K("%s님께서 퀴즈를 맞추셨습니다"), {GetFixedText(u.BasicData.ViewName)}));
    TItemData prize;
    if (!ItemClass->GetItemData(QuizSystem->PrizeName(), prize))
        return Tell(u, TranslateFormat(K("%s 아이템은 없습니다."), {QuizSystem->PrizeName()}));
    prize.Count = QuizSystem->PrizeCount();
    // The prize is handed out without upgrade levels, and the bonus is then worked out for that
    // level. GiveFreeItem cuts the count to 1 if the item does not stack.
    prize.Upgrade = 0;
    JobClass->ApplyUpgradeBonus(prize);
    GiveFreeItem(u, prize, T(K("퀴즈상품")));
}

void PlaceOwnGuild(TUser& u, const TCommandWords& w) {
    // The player's own name goes along as the owner. For a game master the same word is matched
    // earlier, in his own table, and passes none.
    if (GuildList->PlaceGuild(w.Word(1), u.Name, u.ServerId, u.BasicData.X, u.BasicData.Y))
        Tell(u, T(K("문파초석을 옮겼습니다")));
}

std::string AlreadySetText() { return T(K("이미 비밀번호가 설정되어 있습니다")); }
std::string NotSetText() { return T(K("비밀번호가 설정되어 있지 않습니다")); }

// The clearing requests of both passwords share one spacing.
bool PasswordClearTooSoon(const TUser& u, uint32_t now) {
    // The wait is over once the spacing has fully elapsed. Callers return without a message when
    // this is true.
    return TickElapsed(now, u.LastPasswordTick) < kPasswordClearSpacing;
}

// A player without any storage counts as locked.
bool StorageLocked(const TUser& u) { return ItemLog->IsLocked(u.Name) != 0; }

void SetStoragePassword(TUser& u, const TCommandWords&) {
    if (StorageLocked(u)) return Tell(u, AlreadySetText());
    // The number tells the input window which request it serves: 1 sets and 2 clears the storage
    // password, 3 sets and 4 clears the lock password.
    u.SendPasswordInput(1);
}

// A name past its wrong answers of the last hour is told no, as a wrong answer would be, and
// is not asked.
bool GuessesExhausted(const TUser& u, TGuessKind kind, uint32_t now) {
    return UserList->PasswordGuesses().Exhausted(u.Name, kind, now);
}

void ClearStoragePassword(TUser& u, const TCommandWords&) {
    const uint32_t now = CurTick();
    if (PasswordClearTooSoon(u, now)) return;
    if (!StorageLocked(u)) return Tell(u, NotSetText());
    // Tested before the window is opened, so that no further guess can be entered.
    if (GuessesExhausted(u, TGuessKind::Storage, now)) return Tell(u, T(K("입력한 비밀번호가 일치하지 않습니다")));
    u.SendPasswordInput(2);
    // Set only when the question is really asked, so a request turned down above starts no wait.
    // ClearLockPassword reads the same tick: clearing one password delays clearing the other.
    u.LastPasswordTick = now;
}

void SetLockPassword(TUser& u, const TCommandWords&) {
    if (!u.LockPassword.empty()) return Tell(u, AlreadySetText());
    u.SendPasswordInput(3);
}

void ClearLockPassword(TUser& u, const TCommandWords&) {
    const uint32_t now = CurTick();
    // The tick is shared with ClearStoragePassword, so a recent request there makes this one
    // return silently.
    if (PasswordClearTooSoon(u, now)) return;
    if (u.LockPassword.empty()) return Tell(u, NotSetText());
    if (GuessesExhausted(u, TGuessKind::Lock, now)) return Tell(u, T(K("비밀번호가 일치하지 않습니다")));
    u.SendPasswordInput(4);
    u.LastPasswordTick = now;
}

void ApplyGuildArt(TUser& u, const TCommandWords&) {
    if (u.GuildName.empty()) return Tell(u, T(K("문주만 신청할 수 있습니다")));
    // The form opens only while no other window is open; otherwise the command does nothing.
    if (!u.ShowWindowClass->CheckWindow(WK_NONE)) return;
    const TGuildObject* guild = GuildList->GetGuildObject(u.GuildName);
    // An unknown guild, a player who does not lead it and a guild that already has an art all end
    // here without an answer.
    if (!guild || !guild->IsGuildSysop(u.Name) || !guild->GetGuildMagicName().empty()) return;
    TItemData gold;
    if (!ItemClass->GetItemData(T(K("금화")), gold)) return;
    // Only held here: the gold is taken when the form comes back.
    gold.Count = kGuildArtGold;
    if (!u.HasItem(gold)) return Tell(u, T(K("문파무공 신청시에는 금화 40개가 필요합니다")));
    u.ShowWindowClass->ShowGuildMagicWindow();
}

void ShowAttributes(TUser& u, const TCommandWords&) {
    const TAttribClass& a = *u.Attrib;
    // Two of the values shown come from age alone. An age of 3000 gives a base value of 3000 / 2 +
    // 600 = 2100 and a base life of 3000 + 2100 = 5100.
    const int32_t age = a.GetAge();
    Tell(u, TranslateFormat(K("원기 : %s"), {GetLevelString(a.GetMaxEnergy())}));
    Tell(u, TranslateFormat(
                K("기본값(%s),내공(%s),외공(%s),무공(%s),기본활력(%s)"),
                {GetLevelString(age / 2 + 600), GetLevelString(a.GetMaxInPower()), GetLevelString(a.GetMaxOutPower()),
                 GetLevelString(a.GetMaxMagicPower()), GetLevelString(age + 2100)}));
    // The sum is held in 64 bits and capped before the cast below, since a larger total would not
    // fit the 32-bit value that is passed on.
    const int64_t total = std::min<int64_t>(AttributeTotal(a), INT32_MAX);
    Tell(u, TranslateFormat(K("<%s>"), {GetLevelString(int32_t(total))}));
}

void JoinBattle(TUser& u, const TCommandWords&) {
    // Maps with a regeneration interval do not let a player join, and say nothing about it.
    if (u.Manager && u.Manager->RegenInterval > 0) return;
    if (u.Attrib->GetLife() < u.Attrib->GetMaxLife()) return Tell(u, T(K("활력을 채워주셔야 가능합니다")));
    u.MoveToBattleServer(u.BasicData.X, u.BasicData.Y);
}

void GuildWarNotice(TUser& u, const TCommandWords& w) {
    if (u.GuildName.empty()) return;
    // The member's name goes along with the text. His rank is not tested here.
    if (TGuildObject* guild = GuildList->GetGuildObject(u.GuildName)) guild->SetGuildNotice(u.Name, w.RestAfter(0));
}

void ChangeGroup(TUser& u, int16_t group) {
    // The group is kept twice, as the key and in the worn feature word that is sent to viewers.
    // Both have to change together, or players would see a group other than the one in force.
    u.GroupKey = group;
    u.WearItem->SetFeatureWord(uint16_t(group));
    u.SendChangeFeature();
}

// Elsewhere than on maps that leave the group to the player the word is no command.
void SetGroup(TUser& u, const TCommandWords& w) {
    if (u.Manager && u.Manager->boSetGroupKey != 0) return;
    const int32_t group = w.Number(1);
    if (group < kMinGroup || group > kMaxGroup) return Tell(u, T(K("100 - 9999 사이의 값만 허용됩니다")));
    ChangeGroup(u, int16_t(group));
    // Joining a group ends the protection that ReleaseGroup gave. The tick is set again here, so
    // the full wait has to pass before the next release.
    if (u.boPKOff) {
        u.boPKOff = 0;
        u.GroupReleaseTick = CurTick();
        Tell(u, T(K("대인공격 가능")));
    }
}

void ReleaseGroup(TUser& u, const TCommandWords&) {
    if (!u.Manager || u.Manager->boNotAllowPK != 1) return Tell(u, T(K("이 곳에서는 단체해제가 가능하지 않습니다")));
    const uint32_t now = CurTick();
    const uint32_t since = TickElapsed(now, u.GroupReleaseTick);
    // The wait must be exceeded, not just reached. In the other case the subtraction below cannot
    // wrap, because since is at most the spacing.
    if (since > kGroupReleaseSpacing) {
        u.boPKOff = 1;
        u.GroupReleaseTick = now;
        ChangeGroup(u, 0);
        return Tell(u, T(K("대인공격 불가")));
    }
    // There are 100 ticks to a second. With 15000 ticks left this gives 150 seconds and then 2
    // minutes; the rest is dropped, so less than a minute shows as 0.
    const int64_t minutes = int64_t(kGroupReleaseSpacing - since) / 100 / 60;
    Tell(u, TranslateFormat(K("%d분후 다시 단체해제를 해주세요"), {minutes}));
}

// One line of the partner's offer, with the added attributes behind it.
std::string OfferLine(int32_t n, const TExchangeItem& slot) {
    TItemData item;
    // A slot from which no item can be built gives an empty line, which the caller skips.
    if (!TShowWindowClass::BuildExchangeItem(slot, item)) return {};
    const std::string view = item.ViewName.Str();
    const std::string line =
        item.Upgrade != 0
            ? TranslateFormat(K("%d . %s %d단 %d개"), {int64_t(n), view, int64_t(item.Upgrade), int64_t(item.Count)})
            : TranslateFormat(K("%d. %s %d개"), {int64_t(n), view, int64_t(item.Count)});
    return line + "\r" + GetItemAddAttribInfo(item);
}

void ShowPartnerOffer(TUser& u, const TCommandWords&) {
    const TExchangeData own = u.GetExchangeData();
    if (own.PartnerId == 0) return Tell(u, T(K("교환창에 올려진 아이템을 확인할 수 있습니다")));
    TSubData where;
    // The partner is found by a message to his id: the receiver puts a pointer to himself into
    // AddrObject, which is read back below.
    u.SendLocalMessage(own.PartnerId, FM_GIVEMEADDR, where, u.BasicData);
    auto* partner = dynamic_cast<TUser*>(where.AddrObject);
    // Each side must name the other as partner. An offer meant for a third player is not shown,
    // and neither is an object that is no player.
    if (!partner || partner->GetExchangeData().PartnerId != u.BasicData.Id) return;
    Tell(u, TranslateFormat(K("<%s 님이 제시한 아이템 목록>"), {partner->Name}));
    std::string text;
    int32_t n = 0;
    for (const TExchangeItem& slot : partner->GetExchangeData().Items) {
        // The number is raised only for lines that are used, so the list has no gaps: with slots 1
        // and 3 filled, the lines are numbered 1 and 2.
        const std::string line = OfferLine(n + 1, slot);
        if (line.empty()) continue;
        text += line;
        ++n;
    }
    Tell(u, text, 0);
}

// The personal market is switched off: the word is known and does nothing.
void PrepareSale(TUser&, const TCommandWords&) {}

}  // namespace

std::span<const TUserCommand> PlayerCommandTable() {
    using C = TCaseRule;
    using S = TWordSource;
    // The size is deduced, so a new row needs no count. A Configured row leaves its word empty and
    // points to the setting that holds it; a Translated row gives the word and no setting. Static
    // storage keeps the returned span valid.
    static const std::array rows{
        TUserCommand{K("@芚"), C::Exact, S::Translated, nullptr, MakeItem},
        TUserCommand{K("@수감정보"), C::Upper, S::Translated, nullptr, OwnPrisonInfo},
        TUserCommand{{}, C::Exact, S::Configured, &TGameIni::SERCHSKILL, SearchUser},
        TUserCommand{{}, C::Exact, S::Configured, &TGameIni::SERCHENABLE, AllowSearch},
        TUserCommand{{}, C::Exact, S::Configured, &TGameIni::SERCHUNABLE, RefuseSearch},
        TUserCommand{K("@무공삭제"), C::Exact, S::Translated, nullptr, DeleteMagic},
        TUserCommand{K("@답"), C::Exact, S::Translated, nullptr, QuizAnswer},
        TUserCommand{K("@쪽지"), C::Exact, S::Translated, nullptr, NoteSendCommand},
        TUserCommand{K("@동맹설정"), C::Exact, S::Translated, nullptr, AllowAlly},
        TUserCommand{K("@동맹거부"), C::Exact, S::Translated, nullptr, RefuseAlly},
        TUserCommand{K("@교환창설정"), C::Exact, S::Translated, nullptr, AllowExchange},
        TUserCommand{K("@교환창거부"), C::Exact, S::Translated, nullptr, RefuseExchange},
        TUserCommand{K("@쪽지수신"), C::Exact, S::Translated, nullptr, NoteAcceptCommand},
        TUserCommand{K("@쪽지거부"), C::Exact, S::Translated, nullptr, NoteRefuseCommand},
        TUserCommand{"@CREATEGUILD", C::Upper, S::Translated, nullptr, PlaceOwnGuild},
        TUserCommand{K("@쌈지비번설정"), C::Exact, S::Translated, nullptr, SetStoragePassword},
        TUserCommand{K("@쌈지비번해제"), C::Exact, S::Translated, nullptr, ClearStoragePassword},
        TUserCommand{K("@비번설정"), C::Exact, S::Translated, nullptr, SetLockPassword},
        TUserCommand{K("@비번해제"), C::Exact, S::Translated, nullptr, ClearLockPassword},
        TUserCommand{K("@문파무공신청"), C::Exact, S::Translated, nullptr, ApplyGuildArt},
        TUserCommand{K("@속성치확인"), C::Exact, S::Translated, nullptr, ShowAttributes},
        TUserCommand{K("@대전참여"), C::Exact, S::Translated, nullptr, JoinBattle},
        TUserCommand{K("@전쟁알림"), C::Exact, S::Translated, nullptr, GuildWarNotice},
        TUserCommand{K("@단체설정"), C::Exact, S::Translated, nullptr, SetGroup},
        TUserCommand{K("@단체해제"), C::Exact, S::Translated, nullptr, ReleaseGroup},
        TUserCommand{K("@교환창확인"), C::Exact, S::Translated, nullptr, ShowPartnerOffer},
        TUserCommand{K("@판매준비"), C::Exact, S::Translated, nullptr, PrepareSale},
    };
    return rows;
}

void TUser::SearchUserAnswer(std::string_view text) {
    if (InputKind != kSearchQuestion) return;
    // Cleared before anything else, so one opened box yields one answer, even if that answer is
    // empty or comes too soon.
    InputKind = 0;
    if (text.empty()) return Tell(*this, T(K("탐색할 내용이 없습니다.")));
    const uint32_t now = CurTick();
    // The wait is checked here because opening the box did not check it against the answer's time.
    // Game masters take this path too, so the box tells them no more than other players.
    if (SearchTooSoon(*this, now)) return;
    LastSearchTick = now;
    AnswerSearch(*this, std::string(text));
}
