// The command table every player's '@' lines reach (a game master's after his own table).
#include "player/UUserCommands.h"

#include <array>

std::span<const TUserCommand> PlayerCommandTable() {
    static const std::array<TUserCommand, 0> rows{};
    return rows;
}
