#include "gamedata/svQuiz.h"

#include "frame/uVyrString.h"
#include "platform/Cp949.h"

std::string TQuizSystem::GetQuizText() const {
    std::string text = TranslateText(K("♣퀴즈설명♣")) + "\r";
    text += TranslateText(K("문제 : ")) + question_ + "\r";
    text += TranslateText(K("정답 : ")) + answer_ + "\r";
    text += TranslateText(K("상품 : ")) + prizeName_ + "\r";
    text += TranslateText(K("갯수 : ")) + std::to_string(prizeCount_) + "\r";
    // The client's reader of this text may count on the zero.
    text += '\0';
    return text;
}
