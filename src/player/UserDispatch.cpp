// The client messages of a player: checked, spaced and handed to their handlers.
#include "player/UUser.h"

void TUser::MessageProcess(const uint8_t* body, size_t size) {
    (void)body;
    (void)size;
}
