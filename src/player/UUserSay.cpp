// The chat line: what a typed line is by its first mark, the shouts and their colours, the
// notice, the query words and the online member list of a guild.
#include "character/uUserSub.h"
#include "creatures/uGuild.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "player/UUserCommands.h"
#include "world/MapUnit.h"
#include "world/uManager.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// A player's shout needs more life than this and costs the second figure.
constexpr int32_t kShoutLifeNeeded = 3000, kShoutLifeCost = 1000;
constexpr int32_t kGameMasterLevel = 100, kNoticeLevel = 50, kCountLevel = 99;
constexpr uint8_t kSystemStyle = 2, kNoticeStyle = 3, kShoutBaseStyle = 10, kTopShoutStyle = 15;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// The shout colour grows with the trained powers and the age: grade 0 to 6 share the first
// shout style, each grade above it has a style of its own.
uint8_t ShoutStyle(const TAttribClass& a) {
    const int64_t grade = std::clamp<int64_t>((AttributeTotal(a) - 5000) / 4000, 0, 11);
    return grade <= 6 ? kShoutBaseStyle : uint8_t(kShoutBaseStyle + grade - 6);
}

void ShoutLine(TUser& u, const std::string& cut) {
    const uint32_t now = CurTick();
    if (TickElapsed(now, u.LastShoutTick) < kShoutInterval) return;
    // Stamped before anything can refuse the line: a refused shout waits like a sent one.
    u.LastShoutTick = now;
    const size_t length = cut.size();
    if (length <= 2) return;
    const bool gameMaster = u.SysopLevel >= kGameMasterLevel;
    const bool secondMark = cut[1] == '!';
    if (u.Manager && !u.Manager->boBigSay) {
        if (secondMark) {
            if (length > 3) UserList->SendMapMessage(u.Manager->ServerId, "{" + u.Name + "} : " + cut.substr(2), 0);
            return;
        }
        if (!gameMaster) {
            u.SendClass.SendChatMessage(T(K("외치기가 금지된 지역입니다")), kSystemStyle);
            return;
        }
    }
    const bool guild = !u.GuildName.empty();
    if (secondMark && cut[2] != '!' && guild) {
        // Any text after the two marks goes out: "!!x" reaches the guild.
        UserList->SendGuildMessage(u.GuildName, "<" + u.Name + "> : " + cut.substr(2));
        return;
    }
    if (secondMark && cut[2] == '!' && guild) {
        if (length > 4)
            UserList->SendAllyMessage(u.GuildName, "<" + u.GuildName + ":" + u.Name + "> : " + cut.substr(3));
        return;
    }
    uint8_t style = kTopShoutStyle;
    if (!gameMaster) {
        const int32_t life = u.Attrib->GetLife();
        if (life <= kShoutLifeNeeded) {
            u.SendClass.SendChatMessage(T(K("활력이 50이상 있어야 됩니다.")), kSystemStyle);
            return;
        }
        u.Attrib->SetLife(life - kShoutLifeCost);
        style = ShoutStyle(*u.Attrib);
    }
    UserList->SendNoticeMessage("[" + u.Name + "] : " + cut.substr(1), style);
}

void QueryWord(TUser& u, const std::string& cut, const std::array<std::string, 16>& words) {
    if (words[0] == GameIni().WHO) {
        if (u.SysopLevel >= kCountLevel && u.Phone) {
            TSubData sub;
            sub.SetText(cut);
            if (u.Phone->SendMessage(1, FM_CURRENTUSER, sub, u.BasicData) == 0)
                u.SendClass.SendChatMessage(sub.Text, kSystemStyle);
        }
        if (!u.GuildName.empty()) {
            GuildList->SendGuildInfo(u.GuildName, u);
            u.SendClass.SendChatMessage(UserList->GetGuildMemberText(u.GuildName), 0);
        }
        return;
    }
    if (UpperCommandWord(words[0]) == "/WHERE" || words[0] == T(K("/어디"))) {
        std::string name;
        const uint8_t area = u.Maper ? u.Maper->GetAreaIndex(u.BasicData.X, u.BasicData.Y) : 0;
        if (area > 0) name = AreaClass->GetAreaName(area);
        if (name.empty() && u.Manager) name = u.Manager->MapTitle;
        u.SendClass.SendChatMessage(T(K("여기는 ")) + T(name) + T(K("입니다")), kSystemStyle);
    }
}

}  // namespace

int64_t AttributeTotal(const TAttribClass& a) {
    const int64_t age = a.GetAge();
    return age / 2 + 600 + int64_t(a.GetMaxMagicPower()) + a.GetMaxInPower() + a.GetMaxOutPower() + age + 2100;
}

void TUser::UserSay(std::string_view line) {
    if (line.empty()) return;
    const std::string cut = CutChatLine(line);
    if (cut.empty()) return;
    switch (cut[0]) {
    case '!': ShoutLine(*this, cut); return;
    case '#':
        if (SplitChatWords(cut)[0] == "#" && SysopLevel > kNoticeLevel && cut.size() > 4)
            UserList->SendNoticeMessage("<SYSTEM>: " + cut.substr(1), kNoticeStyle);
        return;
    case '/': QueryWord(*this, cut, SplitChatWords(cut)); return;
    case '@': {
        // A game master's word that his own table lacks may still be a player command.
        const TCommandWords words(cut);
        if (SysopLevel >= kGameMasterLevel && RunUserCommand(GmCommandTable(), *this, words)) return;
        RunUserCommand(PlayerCommandTable(), *this, words);
        return;
    }
    default: break;
    }
    TSubData sub;
    sub.SetText(Name + ": " + cut);
    SendLocalMessage(0, FM_SAY, sub, BasicData);
}

std::string TUserList::GetGuildMemberText(std::string_view guildName) const {
    std::string list;
    int32_t taken = 0;
    for (const auto& u : users_) {
        if (u->GuildName != guildName) continue;
        list += u->Name + "  ";
        // The first line holds one name more than the others.
        if (taken != 0 && taken % 8 == 0) list += '\r';
        ++taken;
    }
    return T(K("현재사용자 : ")) + std::to_string(taken) + "\r" + list;
}
