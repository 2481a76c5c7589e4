/*
 * Turns the bytes of a server message into a typed record. An entry point picks a table row by the
 * first byte, and for one code also the second, runs that row's parser over a bounded cursor, then
 * writes the code and the failure flag into the record's header. Parsers report no errors
 * themselves: a short or malformed field puts the cursor into a lasting failed state, which is
 * examined once, after parsing. The public list of codes is copied from the same table, which is
 * built on first use and then stays unchanged, so pointers into it remain valid.
 */
#include "harness/ServerMessages.h"

#include <algorithm>
#include <cstring>

namespace harness {

namespace {

// A longer body is still parsed, but the cursor sees only its first 4096 bytes and the record is
// marked failed, whatever the parser made of them.
constexpr size_t kMaxServerBody = 4096;

// Reads a body without ever passing its end: a read that does not fit yields zeros and fails.
class Cursor {
public:
    // Borrows the bytes without copying them, so the buffer must outlive the cursor. Strings and
    // arrays read from it are copies and may outlive both.
    Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}

    uint8_t U8() { return Need(1) ? p_[pos_++] : 0; }
    // Low byte first: the bytes 34 12 (hex) give 0x1234. With a single byte left it takes nothing
    // and returns 0.
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = uint16_t(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        // The low word has to be read in a statement of its own, because C++ does not fix the
        // order in which the operands of | are evaluated. With two or three bytes left the low
        // word is kept, the high word becomes 0 and the cursor fails.
        uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    // Passes over bytes that no record field holds. They still count towards the length, so
    // dropping a skip would shift the fields after it and leave bytes over at the end.
    void Skip(size_t k) {
        if (Need(k)) pos_ += k;
    }
    template <size_t N>
    void Read(std::array<uint8_t, N>& out) {
        // All or nothing: if N bytes are not there, the array keeps what it held, which is zeros
        // for a freshly made record.
        if (!Need(N)) return;
        std::memcpy(out.data(), p_ + pos_, N);
        pos_ += N;
    }
    template <size_t N>
    void Read(std::array<uint16_t, N>& out) {
        // Goes word by word, unlike the byte version, so a short body fills the leading elements
        // and sets the rest to 0. It also keeps the low-byte-first order independent of the host.
        for (uint16_t& v : out) v = U16();
    }
    // A fixed field holding a zero-terminated text; a field without its zero fails.
    std::string Text(size_t width) {
        if (!Need(width)) return {};
        const uint8_t* f = p_ + pos_;
        // The whole width is consumed before the zero is looked for, so the next field starts at
        // its fixed offset however short the text is. Bytes after the zero are ignored.
        pos_ += width;
        const uint8_t* z = std::find(f, f + width, uint8_t(0));
        // Without a zero the result holds all width bytes, and because failure lasts, the fields
        // that follow read as 0 or empty.
        if (z == f + width) failed_ = true;
        return std::string(reinterpret_cast<const char*>(f), size_t(z - f));
    }
    // A word with the byte count, then that many bytes with no terminator; zeros inside are kept.
    std::string WordString() {
        const size_t len = U16();
        // If the length word itself was cut off, len is 0, yet Need still refuses because the
        // cursor has already failed. A length past the end gives an empty string, not a shortened
        // one.
        if (!Need(len)) return {};
        std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
        pos_ += len;
        return s;
    }
    // Failed, or bytes left over: either way the body is not its code's layout.
    bool Bad() const { return failed_ || pos_ != n_; }

private:
    // The single gate in front of the reads, and what keeps pos_ <= n_. That invariant lets the
    // test subtract without wrapping, where pos_ + k could overflow for a large k. Once it has
    // refused, it refuses smaller reads too, so a later field can't pick up bytes that belong to
    // an earlier one.
    bool Need(size_t k) {
        if (failed_ || n_ - pos_ < k) {
            failed_ = true;
            return false;
        }
        return true;
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool failed_ = false;
};

using Parser = ServerRecord (*)(Cursor&);

// Parse is a plain function pointer, so a row's lambda can't capture anything. Reading doesn't
// consult Info.FixedSize: the parser's own reads decide what length is accepted, so a layout
// change has to be made in both places.
struct Row {
    ServerCodeInfo Info;
    Parser Parse;
};

// Shared by four codes with one layout; the record type alone doesn't tell them apart, the
// header's code does. Size with the code byte: 1 + 1 + 2 + 19 + 2 + 1 = 26, the last being the
// skipped byte.
SmMagicSlot MagicSlot(Cursor& c) {
    SmMagicSlot r;
    r.Slot = c.U8();
    r.Shape = c.U16();
    r.Name = c.Text(19);
    r.SkillLevel = c.U16();
    c.Skip(1);
    return r;
}

// Accepts exactly 11 bytes, 1 + 4 + 2 + 2 + 2. With 10, Y finds one byte, reads as 0 and the
// record fails; with 12, the fields are all filled but the leftover byte fails it.
SmPosition Position(Cursor& c) {
    SmPosition r;
    r.Id = c.U32();
    r.Dir = c.U16();
    r.X = c.U16();
    r.Y = c.U16();
    return r;
}

SmHide Hide(Cursor& c) {
    SmHide r;
    r.Id = c.U32();
    return r;
}

SmSay Say(Cursor& c) {
    SmSay r;
    r.Id = c.U32();
    // This skipped byte belongs to the fixed part, which makes it 1 + 4 + 1 = 6; without the skip,
    // it would be taken as the low byte of the text's length.
    c.Skip(1);
    r.Text = c.WordString();
    return r;
}

SmText Text(Cursor& c) {
    SmText r;
    r.Text = c.WordString();
    return r;
}

SmKindText KindText(Cursor& c) {
    SmKindText r;
    r.Kind = c.U16();
    r.Text = c.WordString();
    return r;
}

SmHelpWindow HelpWindow(Cursor& c) {
    SmHelpWindow r;
    r.FileName = c.Text(19);
    r.Text = c.WordString();
    return r;
}

// Every row reads the code byte first; the record's header is filled in by the caller.
const std::vector<Row>& Rows() {
    // ReadServerMessage has already skipped the code byte when a parser runs, so the reads below
    // start at the second byte. The two code 50 rows must stay next to each other, word-string
    // form first, because RowFor steps from one to the other. Elsewhere the order only shapes the
    // list from ServerCodes.
    static const std::vector<Row> rows = {
        {{sm::ChatMessage, "SM_CHATMESSAGE", 5, true},
         [](Cursor& c) -> ServerRecord {
             // The fixed size is 1 + 2 + 2 = 5 and leaves out the length word as well as the text:
             // a three-byte text makes a body of 5 + 2 + 3 = 10 bytes.
             SmChatMessage r;
             r.Fore = c.U16();
             r.Back = c.U16();
             r.Text = c.WordString();
             return r;
         }},
        {{sm::AttribValues, "SM_ATTRIBVALUES", 27, false},
         [](Cursor& c) -> ServerRecord {
             SmAttribValues r;
             r.Age = c.U16();
             r.Energy = c.U32();
             r.MaxEnergy = c.U32();
             r.InPower = c.U16();
             r.MaxInPower = c.U16();
             r.OutPower = c.U16();
             r.MaxOutPower = c.U16();
             r.Magic = c.U16();
             r.MaxMagic = c.U16();
             r.Life = c.U16();
             r.MaxLife = c.U16();
             return r;
         }},
        {{sm::HaveItem, "SM_HAVEITEM", 32, false},
         [](Cursor& c) -> ServerRecord {
             SmHaveItem r;
             r.Slot = c.U8();
             r.ViewName = c.Text(19);
             r.Count = c.U32();
             r.Color = c.U8();
             r.Shape = c.U16();
             r.NameColor = c.U32();
             return r;
         }},
        {{sm::HaveMagic, "SM_HAVEMAGIC", 26, false}, [](Cursor& c) -> ServerRecord { return MagicSlot(c); }},
        {{sm::WearItem, "SM_WEARITEM", 24, false},
         [](Cursor& c) -> ServerRecord {
             SmWearItem r;
             r.Slot = c.U8();
             r.ViewName = c.Text(19);
             r.Color = c.U8();
             r.Shape = c.U16();
             return r;
         }},
        {{sm::NewMap, "SM_NEWMAP", 106, false},
         [](Cursor& c) -> ServerRecord {
             // Five 19-byte texts, one 4-byte number, two words and two single bytes after the
             // code: 1 + 95 + 4 + 4 + 2 = 106.
             SmNewMap r;
             r.MapName = c.Text(19);
             r.ViewName = c.Text(19);
             r.Id = c.U32();
             r.X = c.U16();
             r.Y = c.U16();
             r.ObjName = c.Text(19);
             r.TilName = c.Text(19);
             r.RofName = c.Text(19);
             r.Dark = c.U8();
             r.Rain = c.U8();
             return r;
         }},
        {{sm::Show, "SM_SHOW", 122, true},
         [](Cursor& c) -> ServerRecord {
             SmShow r;
             r.Id = c.U32();
             r.Name = c.Text(60);
             r.Dir = c.U16();
             r.X = c.U16();
             r.Y = c.U16();
             // Taken as one block of 51 bytes, so a body cut inside it leaves the whole block
             // zero, and Race() then gives 0. The sum is 1 + 4 + 60 + 6 + 51 = 122.
             c.Read(r.Feature);
             r.ShopTitle = c.WordString();
             return r;
         }},
        {{sm::Hide, "SM_HIDE", 5, false}, [](Cursor& c) -> ServerRecord { return Hide(c); }},
        {{sm::Say, "SM_SAY", 6, true}, [](Cursor& c) -> ServerRecord { return Say(c); }},
        {{sm::Move, "SM_MOVE", 11, false}, [](Cursor& c) -> ServerRecord { return Position(c); }},
        {{sm::Turn, "SM_TURN", 11, false}, [](Cursor& c) -> ServerRecord { return Position(c); }},
        {{sm::SetPosition, "SM_SETPOSITION", 11, false}, [](Cursor& c) -> ServerRecord { return Position(c); }},
        {{sm::ChangeFeature, "SM_CHANGEFEATURE", 56, true},
         [](Cursor& c) -> ServerRecord {
             SmChangeFeature r;
             r.Id = c.U32();
             c.Read(r.Feature);
             r.ShopTitle = c.WordString();
             return r;
         }},
        {{sm::Motion, "SM_MOTION", 10, false},
         [](Cursor& c) -> ServerRecord {
             SmMotion r;
             r.Id = c.U32();
             r.Motion = c.U16();
             r.Param1 = c.U8();
             r.Param2 = c.U8();
             r.Param3 = c.U8();
             return r;
         }},
        {{sm::AttribBase, "SM_ATTRIBBASE", 35, false},
         [](Cursor& c) -> ServerRecord {
             SmAttribBase r;
             // Eleven words and then six: 1 + 22 + 12 = 35. The array sizes in the record set how
             // much is read, so resizing one changes the accepted body length.
             c.Read(r.Levels);
             c.Read(r.Ratios);
             return r;
         }},
        {{sm::AttribName, "SM_ATTRIBNAME", 1, true}, [](Cursor& c) -> ServerRecord { return Text(c); }},
        {{sm::LifePercent, "SM_LIFEPERCENT", 7, false},
         [](Cursor& c) -> ServerRecord {
             SmLifePercent r;
             r.Id = c.U32();
             r.Kind = c.U8();
             r.Percent = c.U8();
             return r;
         }},
        {{sm::ShowItem, "SM_SHOWITEM", 35, false},
         [](Cursor& c) -> ServerRecord {
             SmShowItem r;
             r.Id = c.U32();
             r.ViewName = c.Text(19);
             r.X = c.U16();
             r.Y = c.U16();
             r.Shape = c.U16();
             r.Color = c.U8();
             r.Race = c.U8();
             r.Effect = c.U16();
             r.EffectKind = c.U8();
             return r;
         }},
        {{sm::HideItem, "SM_HIDEITEM", 5, false}, [](Cursor& c) -> ServerRecord { return Hide(c); }},
        {{sm::UsingMagic, "SM_USINGMAGIC", 1, true}, [](Cursor& c) -> ServerRecord { return Text(c); }},
        {{sm::Shoot, "SM_SHOOT", 27, false},
         [](Cursor& c) -> ServerRecord {
             SmShoot r;
             r.ShooterId = c.U32();
             r.TargetId = c.U32();
             r.X = c.U16();
             r.Y = c.U16();
             // The four skips in this parser cover 2 + 1 + 2 + 3 = 8 bytes that the record doesn't
             // keep; the fields take 18 and the code 1, which gives 27.
             c.Skip(2);
             r.BowImage = c.U8();
             c.Skip(1);
             r.BowSpeed = c.U8();
             c.Skip(2);
             r.BowType = c.U8();
             c.Skip(3);
             r.Effect = c.U16();
             r.EffectKind = c.U8();
             return r;
         }},
        {{sm::BasicMagic, "SM_BASICMAGIC", 26, false}, [](Cursor& c) -> ServerRecord { return MagicSlot(c); }},
        {{sm::SayUseMagic, "SM_SAYUSEMAGIC", 6, true}, [](Cursor& c) -> ServerRecord { return Say(c); }},
        {{sm::AutoAttack, "SM_AUTOATTACK", 3, false},
         [](Cursor& c) -> ServerRecord {
             SmAutoAttack r;
             r.Value = c.U16();
             return r;
         }},
        {{sm::Rainning, "SM_RAINNING", 18, false},
         [](Cursor& c) -> ServerRecord {
             SmWeather r;
             for (uint32_t& v : r.Values) v = c.U32();
             r.Snow = c.U8();
             return r;
         }},
        {{sm::SoundBase, "SM_SOUNDBASE", 3, true},
         [](Cursor& c) -> ServerRecord {
             SmSoundBase r;
             r.Volume = c.U16();
             r.FileName = c.WordString();
             return r;
         }},
        {{sm::SoundEffect, "SM_SOUNDEFFECT", 20, false},
         [](Cursor& c) -> ServerRecord {
             SmSoundEffect r;
             // Kept as sent and not compared with the name: the text below ends at its own zero
             // within 13 bytes, whatever this count says.
             r.NameLength = c.U8();
             c.Skip(1);
             r.Name = c.Text(13);
             r.X = c.U16();
             r.Y = c.U16();
             return r;
         }},
        {{sm::QuestionWindow, "SM_QUESTIONWINDOW", 5, true},
         [](Cursor& c) -> ServerRecord {
             SmQuestionWindow r;
             r.Kind = c.U32();
             r.Text = c.WordString();
             return r;
         }},
        {{sm::CloseWindow, "SM_CLOSEWINDOW", 3, false},
         [](Cursor& c) -> ServerRecord {
             SmCloseWindow r;
             r.Value = c.U16();
             return r;
         }},
        {{sm::ExchangeWindow, "SM_EXCHANGEWINDOW", 27, true},
         [](Cursor& c) -> ServerRecord {
             SmExchangeWindow r;
             // All eight shapes come before all eight colors, so index i in both arrays describes
             // the same entry only after both reads: 1 + 16 + 8 + 2 = 27 before the text.
             c.Read(r.Shapes);
             c.Read(r.Colors);
             r.OwnOk = c.U8();
             r.PartnerOk = c.U8();
             r.Text = c.WordString();
             return r;
         }},
        {{sm::CountWindow, "SM_COUNTWINDOW", 17, true},
         [](Cursor& c) -> ServerRecord {
             SmCountWindow r;
             r.RequestKind = c.U32();
             r.Slot = c.U16();
             r.Parameter = c.U16();
             r.Zero = c.U32();
             r.MaxCount = c.U32();
             r.Name = c.WordString();
             return r;
         }},
        {{sm::ChangeProperty, "SM_CHANGEPROPERTY", 24, false},
         [](Cursor& c) -> ServerRecord {
             SmChangeProperty r;
             r.Id = c.U32();
             r.Name = c.Text(19);
             return r;
         }},
        {{sm::ShowDynamicObject, "SM_SHOWDYNAMICOBJECT", 75, false},
         [](Cursor& c) -> ServerRecord {
             SmShowDynamicObject r;
             r.Id = c.U32();
             r.ViewName = c.Text(19);
             r.X = c.U16();
             r.Y = c.U16();
             r.Shape = c.U16();
             r.Frame = c.U8();
             r.NextX = c.U16();
             r.NextY = c.U16();
             // The twenty Dx bytes are followed by the twenty Dy bytes, not interleaved: 35 bytes
             // up to here plus 40 make 75.
             c.Read(r.Dx);
             c.Read(r.Dy);
             return r;
         }},
        {{sm::HideDynamicObject, "SM_HIDEDYNAMICOBJECT", 5, false}, [](Cursor& c) -> ServerRecord { return Hide(c); }},
        {{sm::StepAnimation, "SM_STEPANIMATION", 10, false},
         [](Cursor& c) -> ServerRecord {
             SmStepAnimation r;
             r.Id = c.U32();
             r.Frame = c.U8();
             r.NextX = c.U16();
             r.NextY = c.U16();
             return r;
         }},
        {{sm::ShowWindow, "SM_SHOWWINDOW", 22, true},
         [](Cursor& c) -> ServerRecord {
             SmShowWindow r;
             r.ConfirmKind = c.U8();
             r.SubKind = c.U8();
             r.Caption = c.Text(19);
             r.Text = c.WordString();
             return r;
         }},
        {{sm::ShowWindow, "SM_SHOWWINDOW (guild martial art)", 32, false},
         [](Cursor& c) -> ServerRecord {
             // Fixed length, 1 + 1 + 15 * 2 = 32, with no caption or text. Read with the row
             // above, the words would be taken for a sub kind and a caption, which is why the
             // second byte has to be looked at first.
             SmGuildMagicWindow r;
             c.Skip(1);  // the confirm kind that chose this form
             c.Read(r.Limits);
             return r;
         }},
        {{sm::WindowItem, "SM_WINDOWITEM", 26, false},
         [](Cursor& c) -> ServerRecord {
             SmWindowItem r;
             r.Index = c.U8();
             r.ViewName = c.Text(19);
             r.Count = c.U16();
             r.Color = c.U8();
             r.Shape = c.U16();
             return r;
         }},
        {{sm::AllMessage, "SM_ALLMESSAGE", 3, true}, [](Cursor& c) -> ServerRecord { return KindText(c); }},
        {{sm::KeepAlive, "SM_KEEPALIVE", 9, false},
         [](Cursor& c) -> ServerRecord {
             SmKeepAlive r;
             r.Sequence = c.U32();
             r.ServerTick = c.U32();
             return r;
         }},
        {{sm::MiniMapText, "SM_MINIMAPTEXT", 1, true}, [](Cursor& c) -> ServerRecord { return Text(c); }},
        {{sm::Congratulation, "SM_CONGRATULATION", 3, true}, [](Cursor& c) -> ServerRecord { return KindText(c); }},
        {{sm::QuickKeys, "SM_QUICKKEYS", 9, false},
         [](Cursor& c) -> ServerRecord {
             SmQuickKeys r;
             c.Read(r.Keys);
             return r;
         }},
        {{sm::PasswordInput, "SM_PASSWORDINPUT", 2, false},
         [](Cursor& c) -> ServerRecord {
             SmPasswordInput r;
             r.Kind = c.U8();
             return r;
         }},
        {{sm::RiseMagic, "SM_RISEMAGIC", 26, false}, [](Cursor& c) -> ServerRecord { return MagicSlot(c); }},
        {{sm::PowerGrade, "SM_POWERGRADE", 22, false},
         [](Cursor& c) -> ServerRecord {
             SmPowerGrade r;
             r.Name = c.Text(19);
             r.Grade = c.U16();
             return r;
         }},
        {{sm::HelpWindow, "SM_HELPWINDOW", 20, true}, [](Cursor& c) -> ServerRecord { return HelpWindow(c); }},
        {{sm::HelpWindow2, "SM_HELPWINDOW2", 20, true}, [](Cursor& c) -> ServerRecord { return HelpWindow(c); }},
        {{sm::TradeWindow, "SM_TRADEWINDOW", 44, true},
         [](Cursor& c) -> ServerRecord {
             SmTradeWindow r;
             r.ListKind = c.U8();
             r.Title = c.Text(19);
             r.ShapeText = c.Text(19);
             r.Image = c.U32();
             r.Caption = c.WordString();
             return r;
         }},
        {{sm::TradeList, "SM_TRADELIST", 5, true},
         [](Cursor& c) -> ServerRecord {
             SmTradeList r;
             r.Total = c.U32();
             r.Lines = c.WordString();
             return r;
         }},
        {{sm::JobInfo, "SM_JOBINFO", 59, false},
         [](Cursor& c) -> ServerRecord {
             SmJobInfo r;
             r.Index = c.U8();
             r.Job = c.Text(19);
             r.Grade = c.Text(19);
             r.Tool = c.Text(19);
             return r;
         }},
        {{sm::JobResult, "SM_JOBRESULT", 40, true},
         [](Cursor& c) -> ServerRecord {
             SmJobResult r;
             r.Success = c.U8();
             r.Sound = c.Text(19);
             r.ResultCode = c.Text(19);
             r.Text = c.WordString();
             return r;
         }},
        {{sm::JobItem, "SM_JOBITEM", 28, false},
         [](Cursor& c) -> ServerRecord {
             SmJobItem r;
             r.Slot = c.U8();
             r.ViewName = c.Text(19);
             r.Count = c.U32();
             r.Color = c.U8();
             r.Shape = c.U16();
             return r;
         }},
        {{sm::InfoBox, "SM_INFOBOX", 28, true},
         [](Cursor& c) -> ServerRecord {
             SmInfoBox r;
             r.Name = c.Text(19);
             r.Grade = c.U8();
             r.Shape = c.U16();
             r.Color = c.U8();
             r.Price = c.U32();
             r.Text = c.WordString();
             return r;
         }},
        {{sm::Reposition, "SM_REPOSITION", 11, false}, [](Cursor& c) -> ServerRecord { return Position(c); }},
        {{sm::PalmMagic, "SM_PALMMAGIC", 26, false}, [](Cursor& c) -> ServerRecord { return MagicSlot(c); }},
        {{sm::MarketItem, "SM_MARKETITEM", 32, false},
         [](Cursor& c) -> ServerRecord {
             SmMarketItem r;
             r.Slot = c.U8();
             r.ViewName = c.Text(19);
             r.Count = c.U32();
             r.Color = c.U8();
             r.Shape = c.U16();
             r.Price = c.U32();
             return r;
         }},
        {{sm::ServerTime, "SM_SERVERTIME", 1, true}, [](Cursor& c) -> ServerRecord { return Text(c); }},
        {{sm::Note, "SM_NOTE", 20, true},
         [](Cursor& c) -> ServerRecord {
             SmNote r;
             r.Stamp = c.Text(19);
             r.Text = c.WordString();
             return r;
         }},
        {{sm::EventText, "SM_EVENTTEXT", 1, true}, [](Cursor& c) -> ServerRecord { return Text(c); }},
    };
    return rows;
}

// The row that reads the body: code 50 with confirm kind 14 is the guild martial-art form.
const Row* RowFor(const uint8_t* body, size_t size) {
    // Built once, with null for codes that have no row. Keeping the first row per code makes 50
    // lead to its word-string form. A code is one byte, so it can't index outside the 256 entries.
    static const std::array<const Row*, 256> first = [] {
        std::array<const Row*, 256> index{};
        for (const Row& row : Rows())
            if (!index[row.Info.Code]) index[row.Info.Code] = &row;
        return index;
    }();
    // Needs at least one byte, which the caller has checked. A lone code 50 byte stays with the
    // word-string row, whose parser then fails on the missing fields.
    const Row* row = first[body[0]];
    // The guild form is the row right after the word-string form.
    if (body[0] == sm::ShowWindow && size > 1 && body[1] == sm::kGuildMagicConfirmKind) ++row;
    return row;
}

}  // namespace

// A copy of the rows' descriptions in table order, so code 50 appears twice. It is made once, and
// the reference stays good until the program's static objects are destroyed.
const std::vector<ServerCodeInfo>& ServerCodes() {
    static const std::vector<ServerCodeInfo> codes = [] {
        std::vector<ServerCodeInfo> v;
        for (const Row& row : Rows()) v.push_back(row.Info);
        return v;
    }();
    return codes;
}

// A linear search that stops at the first match: for code 50 it gives the entry with fixed size
// 22, and the 32-byte form can be found only by walking ServerCodes.
const ServerCodeInfo* FindServerCode(uint8_t code) {
    for (const ServerCodeInfo& info : ServerCodes())
        if (info.Code == code) return &info;
    return nullptr;
}

ServerRecord ReadServerMessage(const uint8_t* body, size_t size) {
    // Must come before any look at body[0]; an empty vector may hand over a null pointer here.
    if (size == 0) {
        SmUnknown r;
        r.Failed = true;
        return r;
    }
    const Row* row = RowFor(body, size);
    if (!row) {
        SmUnknown r;
        r.Code = body[0];
        r.Failed = true;
        return r;
    }
    Cursor c(body, std::min(size, kMaxServerBody));
    // Steps over the code byte that chose the row, so that Bad counts it as consumed.
    c.Skip(1);
    ServerRecord record = row->Parse(c);
    std::visit(
        [&](auto& r) {
            // Runs after the parser on purpose: Bad is meaningful only once the reads are done.
            // Fields read before a failure stay in the record, so callers should look at Failed
            // before using them.
            r.Code = body[0];
            r.Failed = c.Bad() || size > kMaxServerBody;
        },
        record);
    return record;
}

ServerRecord ReadServerMessage(const std::vector<uint8_t>& body) { return ReadServerMessage(body.data(), body.size()); }

ServerRecord ReadFramedServerMessage(const std::vector<uint8_t>& payload) {
    // Too short to hold the size word, so there is no body to take a code from.
    if (payload.size() < 2) return SmUnknown{{0, true}};
    // The size word, low byte first, doesn't count itself: 0B 00 (hex) announces 11 bytes in a
    // payload of 13.
    const size_t declared = size_t(payload[0] | (payload[1] << 8));
    ServerRecord record = ReadServerMessage(payload.data() + 2, payload.size() - 2);
    // The body is parsed by its real length, not the declared one, so the record keeps its code
    // and fields. The flag is only ever raised here; a matching size doesn't clear a failure found
    // while parsing.
    if (declared != payload.size() - 2) std::visit([](auto& r) { r.Failed = true; }, record);
    return record;
}

// Works because every alternative derives from SmHeader. The result points into the record, so it
// must not be kept from a temporary; the lambda's explicit return type is what avoids returning a
// copy.
const SmHeader& Header(const ServerRecord& record) {
    return std::visit([](const auto& r) -> const SmHeader& { return r; }, record);
}

}  // namespace harness
