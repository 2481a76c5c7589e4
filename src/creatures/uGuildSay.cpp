// The guild is run by talking to its stone: the master founds it, makes and breaks alliances;
// the officers order the guards, admit, expel and title members, and the master seats and
// unseats the sub-masters; members leave by asking. The stone answers by saying short texts.
#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "player/UUser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kStateDead = 3;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

bool IsAlly(const TGuildObject& stone, std::string_view name) {
    for (int32_t i = 0; i < stone.AllyCount(); ++i)
        if (stone.GetAllyGuildName(i) == name) return true;
    return false;
}

// A snapshot: an order may end a guard's turn on the map.
std::vector<TGuildNpc*> Guards(const TGuildObject& stone) {
    std::vector<TGuildNpc*> out;
    for (const auto& guard : stone.ActiveGuards()) out.push_back(guard.get());
    return out;
}

void OrderGuards(TGuildObject& stone, int32_t targetId, bool inViewOnly) {
    for (TGuildNpc* guard : Guards(stone)) {
        if (inViewOnly && !stone.IsInViewList(guard)) continue;
        TSubData order;
        order.TargetId = targetId;
        guard->FieldProc(guard->BasicData.Id, FM_GUARDATTACK, stone.BasicData, order);
    }
}

// The player who asks to leave: the name before the first ":" must be the sender's, a player
// in the stone's view; one who leaves the guild must belong to it, or he would leave another.
TUser* LeavingMember(TGuildObject& stone, const TBasicData& s, std::string_view line, bool ofThisGuild) {
    const std::string name = GuildLineSpeaker(s, SplitAtChar(line, ':').first);
    if (name.empty()) return nullptr;
    auto* user = dynamic_cast<TUser*>(stone.GetViewObjectByName(name, RACE_USER));
    if (!user || (ofThisGuild && user->GuildName != stone.GuildName())) return nullptr;
    return user;
}

TUser* LookUpTarget(TGuildObject& stone, std::string_view name) {
    TBasicObject* object = GuildViewObjectByName(stone, name);
    if (!object) {
        stone.Say(TranslateFormat(K("%s님은 없습니다."), {name}));
        return nullptr;
    }
    auto* user = dynamic_cast<TUser*>(object);
    if (!user) stone.Say(TranslateFormat(K("%s님은 사용자가 아닙니다."), {name}));
    return user;
}

// A question to the map list about guild and master names; its answer.
int32_t AskMapList(TGuildObject& stone, uint16_t msg, std::string_view userName, std::string_view guildName) {
    TSubData sub;
    sub.ServerId = stone.ServerId;
    SetFixedText(sub.UserName, userName);
    SetFixedText(sub.GuildName, guildName);
    return stone.Phone ? stone.Phone->SendMessage(1, msg, sub, stone.BasicData) : -1;
}

// A guild or member file that could not be read is written by no command: the one that would
// write it is refused with this line.
bool RefusedWhileUnknown(TGuildObject& stone, bool known) {
    if (!known) stone.Say(T(K("문파 기록을 읽지 못해 지금은 할 수 없습니다.")));
    return !known;
}

void Found(TGuildObject& stone, std::string_view founder, std::string_view name) {
    if (!IsValidGuildName(name)) {
        stone.Say(T(K("문파이름이 잘못되었습니다.")));
        return;
    }
    // The guilds of a kept guild file may hold the name, and the new guild could not be saved.
    if (RefusedWhileUnknown(stone, GuildList->Known())) return;
    if (AskMapList(stone, FM_SETGUILDNAME, founder, name) == -1) {
        stone.Say(T(K("이미 문파이름이 있거나,")));
        stone.Say(T(K("부문주나 문주로 등록되어 있습니다.")));
        stone.Say(T(K("문파를 만들 수 없습니다.")));
        return;
    }
    stone.SendChangeProperty();
}

// A seat is an office of the guild: who leaves the guild leaves the seat with it.
void EmptySeatOf(TGuildObject& stone, std::string_view name) {
    for (std::string& seat : stone.GetGuildInfo().SubSysop)
        if (!name.empty() && seat == name) seat.clear();
}

void LeaveGuild(TGuildObject& stone, TUser& user) {
    EmptySeatOf(stone, user.Name);
    stone.UserLogout(user.Name);
    user.GuildName.clear();
    user.GuildGradeName.clear();
    SetFixedText(user.BasicData.GuildName, "");
    user.SendChangeProperty();
    stone.Say(T(K("탈퇴 되었습니다.")));
}

void LeaveSeat(TGuildObject& stone, const TUser& user) {
    TGuildInfo& info = stone.GetGuildInfo();
    auto seat = std::find(std::begin(info.SubSysop), std::end(info.SubSysop), user.Name);
    if (seat == std::end(info.SubSysop)) {
        stone.Say(T(K("부문주에 임명되어 있지 않습니다.")));
        return;
    }
    seat->clear();
    stone.Say(T(K("부문주에서 제명 되었습니다.")));
}

void OrderAttack(TGuildObject& stone, const TUser& target) {
    if (target.BasicData.State == kStateDead) return;
    OrderGuards(stone, target.BasicData.Id, true);
}

void Admit(TGuildObject& stone, TUser& user) {
    const std::string& guild = stone.GuildName();
    if (user.GuildName == guild) {
        stone.Say(TranslateFormat(K("%s님은 가입되어 있습니다."), {user.Name}));
        return;
    }
    if (!user.GuildName.empty()) {
        stone.Say(TranslateFormat(K("%s님은 다른 문파 입니다."), {user.Name}));
        return;
    }
    user.GuildName = guild;
    user.GuildGradeName = stone.GetUserGrade(user.Name);
    SetFixedText(user.BasicData.GuildName, guild);
    stone.Members().AddUser(user.Name);
    // Online and of the guild now: counted as his next login would count him.
    stone.UserLogin(user.Name);
    user.SendChangeProperty();
    stone.Say(TranslateFormat(K("%s님을 가입시켰습니다."), {user.Name}));
}

void Expel(TGuildObject& stone, std::string_view name) {
    if (!stone.Members().DelUser(name)) {
        stone.Say(TranslateFormat(K("%s님은 가입되어있지 않습니다."), {name}));
        return;
    }
    // Only an online member of this guild is in the stone's counts.
    const TUser* online = UserList->GetUserByName(name);
    if (online && online->GuildName == stone.GuildName()) stone.UserLogout(name);
    EmptySeatOf(stone, name);
    stone.Say(TranslateFormat(K("%s님을 탈퇴시켰습니다."), {name}));
    AskMapList(stone, FM_DELGUILDUSER, name, stone.GuildName());
}

void GiveTitle(TGuildObject& stone, std::string_view name, std::string_view title) {
    if (!IsValidGuildName(title)) {
        stone.Say(T(K("직책이름이 잘못되었습니다.")));
        return;
    }
    if (!stone.Members().IsUser(name)) {
        stone.Say(TranslateFormat(K("%s님은 가입되어있지 않습니다."), {name}));
        return;
    }
    stone.Say(TranslateFormat(K("주어진 직책은 %s 입니다."), {title}));
    stone.Members().SetGradeName(name, title);
}

void Appoint(TGuildObject& stone, std::string_view name) {
    TUser* target = LookUpTarget(stone, name);
    if (!target) return;
    TGuildInfo& info = stone.GetGuildInfo();
    if (target->GuildName != stone.GuildName()) {
        stone.Say(TranslateFormat(K("%s님은 문원이 아닙니다."), {name}));
        return;
    }
    if (stone.IsGuildSubSysop(name)) {
        stone.Say(TranslateFormat(K("%s님은 이미 부문주 입니다."), {name}));
        return;
    }
    auto seat = std::find_if(std::begin(info.SubSysop), std::end(info.SubSysop),
                             [](const std::string& s) { return s.empty(); });
    if (seat == std::end(info.SubSysop)) {
        stone.Say(T(K("더 이상 임명할 수 없습니다.")));
        stone.Say(
            TranslateFormat(K("부문주는 %s, %s, %s님입니다."), {info.SubSysop[0], info.SubSysop[1], info.SubSysop[2]}));
        return;
    }
    if (AskMapList(stone, FM_CHECKGUILDNAME, name, "") == -1) {
        stone.Say(T(K("이미 다른 문파의 부문주나 문주로 ")));
        stone.Say(T(K("등록되어 있습니다.")));
        return;
    }
    *seat = std::string(name);
    stone.Say(TranslateFormat(K("%s님을 임명했습니다."), {name}));
}

void Dismiss(TGuildObject& stone, std::string_view name) {
    TGuildInfo& info = stone.GetGuildInfo();
    auto seat = std::find(std::begin(info.SubSysop), std::end(info.SubSysop), name);
    if (seat == std::end(info.SubSysop)) {
        stone.Say(TranslateFormat(K("%s님은 부문주가 아닙니다."), {name}));
        return;
    }
    seat->clear();
    stone.Say(TranslateFormat(K("%s님을 제명했습니다."), {name}));
}

void SayInfo(TGuildObject& stone) {
    stone.Say(stone.GetInfoText());
    stone.Say(T(K("문파포졸정보")));
    for (TGuildNpc* guard : Guards(stone))
        stone.Say(guard->GuardName() + "  x:" + std::to_string(guard->BasicData.X) +
                  "  y:" + std::to_string(guard->BasicData.Y));
    const TGuildInfo& info = stone.GetGuildInfo();
    stone.Say(
        TranslateFormat(K("문파초석 : %d/%d"), {std::min(info.Durability, info.MaxDurability), info.MaxDurability}));
}

}  // namespace

int32_t TGuildObject::HearSay(TBasicData& s, TSubData& sub) {
    if (boAllowDelete || s.Owner == this || &s == &BasicData) return -1;
    const std::string line = sub.Text;
    std::string f1, f2, f3;

    // The master's commands, also at a stone not yet named.
    if (MatchesGuildLine(line, K("%s: "), 1, f1, f2, f3) && IsGuildSysop(GuildLineSpeaker(s, f1))) {
        if (MatchesGuildLine(line, K("%s: %s 문파와 동맹을 설정한다"), 2, f1, f2, f3)) {
            if (const std::string reply = RequestAlly(f2); !reply.empty()) Say(reply);
            return -1;
        }
        if (MatchesGuildLine(line, K("%s: %s 문파와 동맹을 해제한다"), 2, f1, f2, f3)) {
            if (const std::string reply = BreakAlly(f2); !reply.empty()) Say(reply);
            return -1;
        }
        if (MatchesGuildLine(line, K("%s: %s 문파를 만든다"), 2, f1, f2, f3)) {
            Found(*this, f1, f2);
            return -1;
        }
    }
    if (guildName_.empty()) return -1;

    if (line.find(T(K("탈퇴 시켜주세요"))) != std::string::npos) {
        if (TUser* user = LeavingMember(*this, s, line, true)) LeaveGuild(*this, *user);
        return -1;
    }
    if (line.find(T(K("제명 시켜주세요"))) != std::string::npos) {
        if (TUser* user = LeavingMember(*this, s, line, false)) LeaveSeat(*this, *user);
        return -1;
    }

    if (!MatchesGuildLine(line, K("%s: "), 1, f1, f2, f3)) return -1;
    const std::string speaker = GuildLineSpeaker(s, f1);
    if (!IsGuildOfficer(speaker)) return -1;
    const bool master = IsGuildSysop(speaker);

    if (MatchesGuildLine(line, K("%s: %s님을 공격한다"), 2, f1, f2, f3)) {
        if (const TUser* target = LookUpTarget(*this, f2)) OrderAttack(*this, *target);
    } else if (MatchesGuildLine(line, K("%s: 공격을 멈춘다"), 1, f1, f2, f3)) {
        OrderGuards(*this, 0, false);
    } else if (MatchesGuildLine(line, K("%s: %s님을 가입시킨다"), 2, f1, f2, f3)) {
        if (RefusedWhileUnknown(*this, MembersKnown())) return -1;
        if (TUser* target = LookUpTarget(*this, f2)) Admit(*this, *target);
    } else if (MatchesGuildLine(line, K("%s: %s님을 탈퇴시킨다"), 2, f1, f2, f3)) {
        if (!RefusedWhileUnknown(*this, MembersKnown())) Expel(*this, f2);
    } else if (MatchesGuildLine(line, K("%s: %s님의 직함은 %s이다"), 3, f1, f2, f3)) {
        if (!RefusedWhileUnknown(*this, MembersKnown())) GiveTitle(*this, f2, f3);
    } else if (MatchesGuildLine(line, K("%s: %s님을 부문주로 임명한다"), 2, f1, f2, f3)) {
        if (master) Appoint(*this, f2);
    } else if (MatchesGuildLine(line, K("%s: %s님을 부문주에서 제명한다"), 2, f1, f2, f3)) {
        if (master) Dismiss(*this, f2);
    } else if (MatchesGuildLine(line, K("%s: 문파정보"), 1, f1, f2, f3)) {
        SayInfo(*this);
    }
    return -1;
}

// ---- alliances

std::string TGuildObject::RequestAlly(std::string_view guildName) {
    if (guildName.empty()) return T(K("문파이름이 지정되지 않았습니다"));
    // A guild is no ally of its own.
    if (IsAlly(*this, guildName) || guildName == guildName_) return T(K("이미 혈관계가 지정되어 있습니다"));
    TSubData sub;
    SetFixedText(sub.GuildName, guildName_);
    if (!GuildList->SendGuildMessage(guildName, FM_ALLYREQUEST, sub)) return T(K("등록되지 않은 문파입니다"));
    return {};
}

std::string TGuildObject::BreakAlly(std::string_view guildName) {
    if (!IsAlly(*this, guildName)) return T(K("동맹관계가 설정되어 있지 않습니다"));
    const std::string ally(guildName), own = guildName_;
    TSubData toSelf;
    SetFixedText(toSelf.GuildName, ally);
    FieldProc(BasicData.Id, FM_DELALLY, BasicData, toSelf);
    TSubData toAlly;
    SetFixedText(toAlly.GuildName, own);
    GuildList->SendGuildMessage(ally, FM_DELALLY, toAlly);
    return {};
}
