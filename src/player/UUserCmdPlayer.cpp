// The command table every player's '@' lines reach (a game master's after his own table).
#include "player/UUserCommands.h"
#include "platform/Cp949.h"
#include "player/UUserCmdNote.h"

#include <array>

std::span<const TUserCommand> PlayerCommandTable() {
    static const std::array<TUserCommand, 3> rows{{
        {K("@쪽지"), TCaseRule::Exact, TWordSource::Translated, nullptr, NoteSendCommand},
        {K("@쪽지수신"), TCaseRule::Exact, TWordSource::Translated, nullptr, NoteAcceptCommand},
        {K("@쪽지거부"), TCaseRule::Exact, TWordSource::Translated, nullptr, NoteRefuseCommand},
    }};
    return rows;
}
