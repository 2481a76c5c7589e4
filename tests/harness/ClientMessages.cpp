/*
 * Builds the bodies of client messages as bytes: a kind byte, then the fields in fixed order, with
 * numbers low byte first. Each Write function chains calls on a short-lived Writer and takes the
 * finished body out of it, and a table lists the kinds with their sizes. SampleBody makes one
 * well-formed body per listed kind by calling those same functions. RawBody appends whatever it is
 * told, without cutting texts or working out lengths, for bodies that need not be well formed.
 * Field values are not range-checked anywhere here.
 */
#include "harness/ClientMessages.h"

#include "platform/Cp949.h"

#include <algorithm>

namespace harness {

namespace {

// A word string is cut to what is left of the 4096 bytes after the fixed part and its length.
class Writer {
public:
    // The kind is always byte 0, so the sizes and offsets of a body count it too.
    explicit Writer(uint8_t kind) { b_.push_back(kind); }
    Writer& U8(uint8_t v) {
        b_.push_back(v);
        return *this;
    }
    // 500 is 0x01F4 and goes out as F4 01. U32 sends its low word first in the same way, so 10001
    // becomes 11 27 00 00.
    Writer& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Writer& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Writer& Zeros(size_t n) {
        b_.insert(b_.end(), n, 0);
        return *this;
    }
    // The text, cut to `width` bytes, then zeros up to `width`.
    Writer& Field(std::string_view text, size_t width) {
        // The cut must come back no longer than width, or the count of zeros below would wrap
        // around. A text that fills the width exactly has no zero after it.
        std::string_view cut = CutCp949(text, width);
        b_.insert(b_.end(), cut.begin(), cut.end());
        return Zeros(width - cut.size());
    }
    Writer& WordString(std::string_view text) {
        // The 2 is the length word still to be written. After the kind byte alone, 4096 - 3 = 4093
        // bytes remain for text; the inner min makes the room 0 instead of letting it wrap once
        // the body is full. No space is kept for later fields, so a word string has to be the last
        // part.
        const size_t room = kMaxClientBody - std::min(kMaxClientBody, b_.size() + 2);
        std::string_view cut = CutCp949(text, room);
        // The length is that of the cut text, so it always matches the bytes that follow.
        U16(uint16_t(cut.size()));
        b_.insert(b_.end(), cut.begin(), cut.end());
        return *this;
    }
    // Twelve bytes, which with the kind make the 13 listed for the three click-shaped messages.
    Writer& Click(const ClickData& c) { return U8(c.Window).U8(c.Flags).U32(c.ObjectId).U16(c.Slot).U16(c.X).U16(c.Y); }
    // Moves the bytes out, so the body outlives the temporary Writer and nothing should be
    // appended afterwards.
    Body Take() { return std::move(b_); }

private:
    Body b_;
};

}  // namespace

// The number is the body's size including the kind byte. Where the flag is true the body ends in a
// word string, and the number is its size with an empty text: CM_INPUTSTRING has 1 + 23 + 2 = 26.
// A change to a Write function's fields has to be matched here.
const std::vector<ClientKindInfo>& ClientKinds() {
    static const std::vector<ClientKindInfo> kinds = {
        {cm::Turn, "CM_TURN", 3, false},
        {cm::Move, "CM_MOVE", 7, false},
        {cm::Say, "CM_SAY", 3, true},
        {cm::Hit, "CM_HIT", 11, false},
        {cm::KeyDown, "CM_KEYDOWN", 3, false},
        {cm::Click, "CM_CLICK", 13, false},
        {cm::DblClick, "CM_DBLCLICK", 13, false},
        {cm::DragDrop, "CM_DRAGDROP", 23, false},
        {cm::InputString, "CM_INPUTSTRING", 26, true},
        {cm::SelectCount, "CM_SELECTCOUNT", 14, false},
        {cm::CancelExchange, "CM_CANCELEXCHANGE", 1, false},
        {cm::MouseEvent, "CM_MOUSEEVENT", 41, false},
        {cm::WindowConfirm, "CM_WINDOWCONFIRM", 4, false},
        {cm::GuildMagic, "CM_GUILDMAGIC", 58, false},
        {cm::KeepAlive, "CM_KEEPALIVE", 13, false},
        {cm::MiniMapText, "CM_MINIMAPTEXT", 1, false},
        {cm::SetQuickKey, "CM_SETQUICKKEY", 3, false},
        {cm::Password, "CM_PASSWORD", 11, false},
        {cm::SelectHelpWindow, "CM_SELECTHELPWINDOW", 3, true},
        {cm::InfoBox, "CM_INFOBOX", 13, false},
        {cm::CloseHelpWindow, "CM_CLOSEHELPWINDOW", 3, true},
        {cm::JobInfo, "CM_JOBINFO", 1, false},
        {cm::MakeItem, "CM_MAKEITEM", 1, false},
        {cm::ProcessItem, "CM_PROCESSITEM", 1, false},
        {cm::Market, "CM_MARKET", 1, false},
        {cm::MyMarketItem, "CM_MYMARKETITEM", 1, false},
        {cm::ServerTime, "CM_SERVERTIME", 1, false},
    };
    return kinds;
}

// The pointer leads into the static table and stays valid for the rest of the run; an unlisted
// kind gives null.
const ClientKindInfo* FindClientKind(uint8_t kind) {
    for (const ClientKindInfo& k : ClientKinds())
        if (k.Kind == kind) return &k;
    return nullptr;
}

Body WriteTurn(uint16_t dir) { return Writer(cm::Turn).U16(dir).Take(); }

Body WriteMove(uint16_t dir, uint16_t x, uint16_t y) { return Writer(cm::Move).U16(dir).U16(x).U16(y).Take(); }

Body WriteSay(std::string_view text) { return Writer(cm::Say).WordString(text).Take(); }

Body WriteHit(uint16_t dir, uint32_t targetId, uint16_t x, uint16_t y) {
    return Writer(cm::Hit).U16(dir).U32(targetId).U16(x).U16(y).Take();
}

Body WriteKeyDown(uint16_t key) { return Writer(cm::KeyDown).U16(key).Take(); }

Body WriteClick(const ClickData& click) { return Writer(cm::Click).Click(click).Take(); }

Body WriteDblClick(const ClickData& click) { return Writer(cm::DblClick).Click(click).Take(); }

Body WriteInfoBox(const ClickData& click) { return Writer(cm::InfoBox).Click(click).Take(); }

// The four zeros fill bytes 11 to 14, between the target id and the target cell; without them the
// cell and both slots would shift.
Body WriteDragDrop(const DragData& d) {
    return Writer(cm::DragDrop)
        .U8(d.SourceWindow)
        .U8(d.TargetWindow)
        .U32(d.SourceId)
        .U32(d.TargetId)
        .Zeros(4)
        .U16(d.TargetX)
        .U16(d.TargetY)
        .U16(d.SourceSlot)
        .U16(d.TargetSlot)
        .Take();
}

Body WriteInputString(std::string_view text) { return Writer(cm::InputString).Zeros(23).WordString(text).Take(); }

Body WriteSelectCount(const SelectCountData& c) {
    return Writer(cm::SelectCount)
        .U8(c.Ok)
        .U16(c.Slot)
        .U16(c.Parameter)
        .U32(c.RequestKind)
        .U32(uint32_t(c.Count))
        .Take();
}

Body WriteCancelExchange() { return Writer(cm::CancelExchange).Take(); }

// Ten counters of 4 bytes and the kind make 41 bytes. The casts keep the bits, so -1 goes out as
// FF FF FF FF.
Body WriteMouseEvent(const std::array<int32_t, 10>& counters) {
    Writer w(cm::MouseEvent);
    for (int32_t c : counters) w.U32(uint32_t(c));
    return w.Take();
}

Body WriteWindowConfirm(uint8_t confirmKind, uint8_t subKind, uint8_t answer) {
    return Writer(cm::WindowConfirm).U8(confirmKind).U8(subKind).U8(answer).Take();
}

Body WriteGuildMagic(const GuildMagicData& art) {
    // Cut before the length byte is written, so that the length agrees with the text in the field.
    // For "art" the body has 0, 3, the three letters and 17 zeros, then the type.
    std::string_view name = CutCp949(art.Name, 20);
    Writer w(cm::GuildMagic);
    w.U8(0).U8(uint8_t(name.size())).Field(name, 20).U8(art.Type);
    for (uint16_t f : art.Figures) w.U16(f);
    return w.Take();
}

Body WriteKeepAlive(int32_t sequence, int32_t serverTick, int32_t clientTick) {
    return Writer(cm::KeepAlive).U32(uint32_t(sequence)).U32(uint32_t(serverTick)).U32(uint32_t(clientTick)).Take();
}

Body WriteMiniMapText() { return Writer(cm::MiniMapText).Take(); }

Body WriteSetQuickKey(uint8_t slot, uint8_t value) { return Writer(cm::SetQuickKey).U8(slot).U8(value).Take(); }

// "1234" is followed by four zeros of padding. The extra zero byte comes after the field, so even
// an eight-byte password has a zero behind it.
Body WritePassword(std::string_view password, uint8_t kind) {
    return Writer(cm::Password).Field(password, 8).U8(0).U8(kind).Take();
}

Body WriteSelectHelpWindow(std::string_view link) { return Writer(cm::SelectHelpWindow).WordString(link).Take(); }

Body WriteCloseHelpWindow(std::string_view link) { return Writer(cm::CloseHelpWindow).WordString(link).Take(); }

Body WriteJobInfo() { return Writer(cm::JobInfo).Take(); }
Body WriteMakeItem() { return Writer(cm::MakeItem).Take(); }
Body WriteProcessItem() { return Writer(cm::ProcessItem).Take(); }
Body WriteMarket() { return Writer(cm::Market).Take(); }
Body WriteMyMarketItem() { return Writer(cm::MyMarketItem).Take(); }
Body WriteServerTime() { return Writer(cm::ServerTime).Take(); }

// Covers the same kinds as ClientKinds, so a new kind needs a line in both.
Body SampleBody(uint8_t kind) {
    const ClickData click{3, 1, 10001, 2, 500, 501};
    switch (kind) {
    case cm::Turn: return WriteTurn(2);
    case cm::Move: return WriteMove(4, 500, 500);
    case cm::Say: return WriteSay("hello");
    case cm::Hit: return WriteHit(2, 10001, 501, 500);
    case cm::KeyDown: return WriteKeyDown(113);
    case cm::Click: return WriteClick(click);
    case cm::DblClick: return WriteDblClick(click);
    case cm::DragDrop: return WriteDragDrop({1, 1, 0, 0, 0, 0, 0, 1});
    case cm::InputString: return WriteInputString("Hanul");
    case cm::SelectCount: return WriteSelectCount({1, 0, 0, 2, 1});
    case cm::CancelExchange: return WriteCancelExchange();
    case cm::MouseEvent: return WriteMouseEvent({});
    // 8 and 3 are the confirm kind and sub-kind of the login agreement.
    case cm::WindowConfirm: return WriteWindowConfirm(8, 3, 1);
    case cm::GuildMagic: return WriteGuildMagic({"art", 1, {}});
    case cm::KeepAlive: return WriteKeepAlive(1, 500, 1000);
    case cm::MiniMapText: return WriteMiniMapText();
    case cm::SetQuickKey: return WriteSetQuickKey(1, 5);
    case cm::Password: return WritePassword("1234", 3);
    case cm::SelectHelpWindow: return WriteSelectHelpWindow("open");
    case cm::InfoBox: return WriteInfoBox({1, 0, 0, 0, 0, 0});
    case cm::CloseHelpWindow: return WriteCloseHelpWindow("close");
    case cm::JobInfo: return WriteJobInfo();
    case cm::MakeItem: return WriteMakeItem();
    case cm::ProcessItem: return WriteProcessItem();
    case cm::Market: return WriteMarket();
    case cm::MyMarketItem: return WriteMyMarketItem();
    case cm::ServerTime: return WriteServerTime();
    // An unknown kind gives a body with no bytes at all, not even the kind.
    default: return {};
    }
}

RawBody& RawBody::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

RawBody& RawBody::U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }

RawBody& RawBody::U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }

// Takes the view's whole length, so zero bytes inside it are kept.
RawBody& RawBody::Bytes(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

RawBody& RawBody::Fill(size_t n, uint8_t v) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
}

// The declared length is sent as given and need not match the bytes: WordString(10, "abc") writes
// 0A 00 and then only three letters.
RawBody& RawBody::WordString(uint16_t declared, std::string_view bytes) { return U16(declared).Bytes(bytes); }

}  // namespace harness
