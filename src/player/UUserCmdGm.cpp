// The game masters' command table: matched before the players' table for a level of 100 or more.
#include "player/UUserCommands.h"

#include <array>

std::span<const TUserCommand> GmCommandTable() {
    static const std::array<TUserCommand, 0> rows{};
    return rows;
}
