/*
 * Cuts a notice record into a local command and moves it to `out` only if no read failed, so
 * refusal leaves `out` untouched.
 */
#include "frame/uNotice.h"

#include "frame/uConnect.h"
#include "frame/uReadCursor.h"

bool ReadNoticeCommand(const uint8_t* payload, size_t size, TNoticeCommand& out) {
    if (!payload || size < kNoticeDataSize) return false;
    TReadCursor r(payload, kNoticeDataSize);
    TNoticeCommand c;
    c.Kind = r.U8();
    c.MasterName = r.ShortText(20);
    c.Name = r.ShortText(20);
    c.IpText = r.ShortText(20);
    if (r.Failed()) return false;
    out = std::move(c);
    return true;
}
