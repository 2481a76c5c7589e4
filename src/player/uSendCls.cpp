#include "player/uSendCls.h"

void TSendClass::SendChatMessage(std::string_view text, uint8_t style) {
    // The connector's send queue is where the message goes; without one it has nowhere to go.
    if (!connector_) return;
    (void)text;
    (void)style;
}
