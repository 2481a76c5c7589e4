/*
 * Lets players send notes to each other and refuse them, from everybody or from one sender.
 * NoteSendCommand checks the sender first and the receiver last, then leaves the sender's name in
 * the receiver's LetterSenderList. Only a name in that list can be refused, and the refusal is
 * written into the LetterRefuseList of the player who is refused, not of the one refusing. Letters
 * kept by LetterManager take a separate path: TakeLettersAtStart fetches and shows them, and
 * PutBackStartLetters returns them.
 */
#include "player/UUserCmdNote.h"

#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "player/UUser.h"
#include "player/UUserCommands.h"
#include "world/uManager.h"

#include <algorithm>
#include <string>

namespace {

constexpr size_t kNoteListSize = 5;
constexpr int32_t kGameMasterLevel = 100;
constexpr uint8_t kAnswerStyle = 2;

void Answer(TUser& u, const std::string& text, uint8_t style = kAnswerStyle) {
    u.SendClass.SendChatMessage(text, style);
}

bool Holds(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The other player of a one-player accept or refuse; null (answered) when there is none.
TUser* NotePartner(TUser& u, std::string_view name) {
    // The player's own name gives null without an answer.
    if (name == u.Name) return nullptr;
    TUser* other = UserList->GetUserByName(name);
    if (!other) Answer(u, TranslateText(K("현재 사용자에 없습니다")));
    return other;
}

}  // namespace

void TUser::AddLetterRefuse(std::string_view name) {
    // This player is the refused one. Five names fill his list, a sixth is not stored, and from
    // then on NoteSendCommand turns down all his notes.
    if (LetterRefuseList.size() >= kNoteListSize) {
        SendClass.SendChatMessage(TranslateText(K("쪽지를 보낼 수 없습니다.")), kAnswerStyle);
        return;
    }
    if (!Holds(LetterRefuseList, name)) LetterRefuseList.emplace_back(name);
}

void TUser::DelLetterRefuse(std::string_view name) {
    const auto it = std::find(LetterRefuseList.begin(), LetterRefuseList.end(), name);
    if (it != LetterRefuseList.end()) LetterRefuseList.erase(it);
}

void TUser::AddLetterSender(std::string_view name) {
    // A name already listed keeps its place.
    if (Holds(LetterSenderList, name)) return;
    if (LetterSenderList.size() < kNoteListSize) {
        LetterSenderList.emplace_back(name);
        return;
    }
    // A full list a,b,c,d,e becomes f,a,b,c,d when f writes.
    LetterSenderList.pop_back();
    LetterSenderList.emplace(LetterSenderList.begin(), name);
}

bool TUser::IsLetterSender(std::string_view name) const { return Holds(LetterSenderList, name); }

void TUser::TakeLettersAtStart() {
    // Letters already in the list before the take are not shown a second time.
    const size_t shown = LetterList.size();
    if (LetterManager) LetterManager->TakeLetters(Name, &LetterList);
    // A taken letter is not written back, so it is shown here or it is lost.
    for (size_t i = shown; i < LetterList.size(); ++i) {
        const TLetterData& l = LetterList[i];
        SendClass.SendNote(l.LetterDate, l.SenderName + "> " + l.SayString);
    }
    // Refusals and senders start out empty.
    LetterRefuseList.clear();
    LetterSenderList.clear();
}

void TUser::PutBackStartLetters() {
    if (LetterManager) LetterManager->PutBackLetters(LetterList);
}

void NoteSendCommand(TUser& u, const TCommandWords& words) {
    const std::string& receiver = words[1];
    if (receiver.empty() || receiver == u.Name) return;
    // The sender's own obstacles are tested before the receiver is looked up, so they are answered
    // even if the receiver is offline.
    if (u.Manager && u.Manager->boPrison) return Answer(u, TranslateText(K("유배지에서는 쪽지를 보낼 수 없습니다")));
    if (u.ServerId == 0) return Answer(u, TranslateText(K("초보마을에서는 쪽지를 보낼 수 없습니다")));
    if (u.LetterRefuseList.size() >= kNoteListSize)
        return Answer(
            u, std::to_string(kNoteListSize) + TranslateText(K("명 이상의 수신거부로 인해 쪽지를 보낼 수 없습니다")));
    if (Holds(u.LetterRefuseList, receiver))
        return Answer(u, TranslateFormat(K("%s님이 쪽지를 거부했습니다"), {receiver}));
    // The text as typed after the receiver's name, without the blank that parts them.
    std::string text = words.RestAfter(1);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    const LocalDateTime now = LocalNow();
    TUser* to = UserList->GetUserByName(receiver);
    if (!to) return Answer(u, TranslateFormat(K("%s님은 접속되어 있지 않습니다."), {receiver}));
    if (to->boAcceptNote) {
        to->AddLetterSender(u.Name);
        u.SendClass.SendNote(now, to->Name + "\" " + text);
        to->SendClass.SendNote(now, u.Name + "> " + text);
        return;
    }
    // Reached only when the receiver takes no notes; a game master's refusal is worded
    // differently.
    if (to->SysopLevel >= kGameMasterLevel)
        return Answer(u, TranslateFormat(K("- %s - 죄송합니다. 지금은 유저님의 쪽지에 답할 수 없습니다"), {to->Name}));
    Answer(u, TranslateFormat(K("%s님은 수신거부 상태입니다"), {receiver}));
}

namespace {

// Accepting and refusing share their steps: a switch without a name, else the one player's
// refusal list of the other.
void SetNotesFrom(TUser& u, const std::string& name, bool accept) {
    if (name.empty()) {
        u.boAcceptNote = accept ? 1 : 0;
        return Answer(u, TranslateText(accept ? K("쪽지수신설정") : K("쪽지거부설정")), 0);
    }
    TUser* other = NotePartner(u, name);
    if (!other) return;
    if (accept) {
        other->DelLetterRefuse(u.Name);
        return Answer(u, TranslateFormat(K("%s님에 대하여 쪽지수신이 설정되었습니다"), {name}));
    }
    // Without this test, five players he never wrote to could fill the other's list and stop his
    // notes. The refusal ends silently.
    if (!u.IsLetterSender(name)) return;
    other->AddLetterRefuse(u.Name);
    Answer(u, TranslateFormat(K("%s님에 대하여 쪽지거부가 설정되었습니다"), {name}));
}

}  // namespace

void NoteAcceptCommand(TUser& u, const TCommandWords& words) { SetNotesFrom(u, words[1], true); }

void NoteRefuseCommand(TUser& u, const TCommandWords& words) { SetNotesFrom(u, words[1], false); }
