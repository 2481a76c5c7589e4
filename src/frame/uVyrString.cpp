/*
 * Loads pairs of scrambled texts into a lookup table and fills message formats from typed
 * arguments without calling printf. InitTranslation must run first, because TranslateText and
 * TranslateFormat use the global table directly. A lookup finds an index in first_ and reads
 * entries_ with it, so the two must be filled and cleared together. FormatText and
 * FormatSpecifierKinds share ParseSpec and therefore agree on what a specifier is, which
 * TranslateFormat relies on when it compares a translation with its original.
 */
#include "frame/uVyrString.h"

#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uUtil.h"
#include "platform/Paths.h"

#include <cstring>

TVyrStringClass* VyrStringClass = nullptr;

const char* const kTranslationFiles[4] = {".\\bgsZelk.acs", ".\\qvdZelk.acs", ".\\gateZelk.acs", ".\\nclZelk.acs"};

namespace {

// One stored text: the nibbles of each byte swapped back, up to the first zero byte.
std::string UnscrambleText(const char* stored) {
    // The extra byte stays zero and ends a text that fills all 200 bytes. The caller must have
    // made sure that many bytes are there to copy.
    uint8_t work[TVyrStringClass::kTextSize + 1] = {};
    std::memcpy(work, stored, TVyrStringClass::kTextSize);
    SwapNibbles(work, TVyrStringClass::kTextSize);
    std::string text(reinterpret_cast<const char*>(work));
    // Applies to sources too, so an empty source is filed under "New Line" and a lookup of an
    // empty text finds no entry.
    if (text.empty()) text = "New Line";
    return text;
}

int32_t ReadI32(const char* p) {
    uint32_t v = 0;
    // Builds the value from the highest byte down, so the file is little-endian whatever the host.
    // The uint8_t cast keeps a byte from 0x80 up from being sign-extended over the others.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return int32_t(v);
}

}  // namespace

void TVyrStringClass::LoadFromFile(std::string_view fileName) {
    // Tested apart from the read so that a missing file is silent and an unreadable one is logged.
    // In both cases the present entries stay.
    if (!FileExists(fileName)) return;
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        WriteLogInfo(std::string(fileName) + " : cannot be read");
        return;
    }
    LoadFromBytes(bytes);
}

void TVyrStringClass::LoadFromBytes(std::string_view bytes) {
    // Comes before the size check, so bytes too short for a header leave an empty table, not the
    // old one.
    Clear();
    if (bytes.size() < kHeaderSize) return;
    // The count is in the last 4 of the 12 header bytes; the first 8 are not looked at. A negative
    // count loads nothing.
    int32_t count = ReadI32(bytes.data() + 8);
    // A file that ends before its announced count keeps the entries read so far.
    size_t offset = kHeaderSize;
    // The subtraction cannot wrap: offset starts within the bytes and moves by 400 only after that
    // much was seen to be there. 1000 bytes hold two entries, since 188 remain after the second.
    for (int32_t i = 0; i < count && bytes.size() - offset >= kEntrySize; ++i, offset += kEntrySize) {
        Entry e;
        e.translated = UnscrambleText(bytes.data() + offset);
        e.source = UnscrambleText(bytes.data() + offset + kTextSize);
        // emplace leaves an existing key alone, so the first of several equal sources wins. It
        // must run before the push_back, which moves e away and changes the size used as the
        // index.
        first_.emplace(e.source, entries_.size());
        entries_.push_back(std::move(e));
    }
}

std::string TVyrStringClass::GetString(std::string_view text) const {
    auto it = first_.find(text);
    if (it == first_.end()) return std::string(text);
    return entries_[it->second].translated;
}

// The recorded format complaints are kept, so a reload does not log the same text again.
void TVyrStringClass::Clear() {
    entries_.clear();
    first_.clear();
}

bool TVyrStringClass::FirstFormatComplaint(std::string_view original) const {
    if (formatComplaints_.find(original) != formatComplaints_.end()) return false;
    formatComplaints_.emplace(original);
    return true;
}

// The table is created even when no file exists; it is then empty and returns texts unchanged. The
// search ends at the first file that exists, even if that one cannot be read.
void InitTranslation(GlobalInstances& owner) {
    TVyrStringClass& table = owner.Make(VyrStringClass);
    for (const char* name : kTranslationFiles) {
        if (FileExists(name)) {
            table.LoadFromFile(name);
            break;
        }
    }
}

ScopedTranslation::ScopedTranslation(std::unique_ptr<TVyrStringClass> table)
    : table_(std::move(table)), previous_(VyrStringClass) {
    VyrStringClass = table_.get();
}

// The pointer is restored before table_ is destroyed, so it does not point at the freed table.
// Nested scopes must end in reverse order, or an older pointer comes back.
ScopedTranslation::~ScopedTranslation() { VyrStringClass = previous_; }

std::string TranslateText(std::string_view text) { return VyrStringClass->GetString(text); }

// ---------------------------------------------------------------------------------------
// Formatting

namespace {

struct Spec {
    bool valid = false;
    bool left = false, zero = false;
    int width = 0;
    char kind = 0;      // 's', 'd', 'u', 'x' or '%'
    size_t length = 0;  // bytes of the specifier including "%"
};

// Reads the specifier that starts at format[pos] == '%'.
Spec ParseSpec(std::string_view format, size_t pos) {
    // Every early return leaves valid false and length 0, so callers must choose their own step.
    // "%-05d" gives left, zero, width 5 and length 5.
    Spec s;
    size_t i = pos + 1;
    while (i < format.size() && (format[i] == '-' || format[i] == '0')) {
        (format[i] == '-' ? s.left : s.zero) = true;
        ++i;
    }
    size_t digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // A fourth digit refuses the specifier, which caps the width at 999. Leading zeros were
        // already taken as flags and do not count.
        if (++digits > 3) return s;
        s.width = s.width * 10 + (format[i] - '0');
        ++i;
    }
    if (i >= format.size()) return s;
    char c = format[i];
    // Accepted directly behind the first "%" only, so "%5%" is no specifier.
    if (c == '%' && i == pos + 1) s.kind = '%';
    else if (c == 's') s.kind = 's';
    else if (c == 'd' || c == 'i') s.kind = 'd';
    else if (c == 'u') s.kind = 'u';
    else if (c == 'x') s.kind = 'x';
    else return s;
    s.valid = true;
    s.length = i + 1 - pos;
    return s;
}

std::string Digits(const Spec& s, const FormatArg& arg) {
    if (arg.IsText()) return std::string(arg.Text());
    if (s.kind == 's' || s.kind == 'd') return std::to_string(arg.Integer());
    // %u and %x show the low 32 bits, so -1 prints as 4294967295 or ffffffff, while %d and %s
    // print the full 64-bit value.
    uint32_t u = uint32_t(arg.Integer());
    if (s.kind == 'u') return std::to_string(u);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The body runs at least once so that 0 prints as "0".
    do {
        out.insert(out.begin(), hex[u & 15]);
        u >>= 4;
    } while (u);
    return out;
}

// The width is a minimum and never cuts the text. "-" is tested before "0" and wins when both are
// given.
void AppendPadded(std::string& out, const Spec& s, const std::string& text, bool numeric) {
    size_t width = size_t(s.width);
    if (text.size() >= width) {
        out += text;
    } else if (s.left) {
        out += text;
        out.append(width - text.size(), ' ');
    } else if (s.zero && numeric) {
        // The sign goes ahead of the zeros: -42 under %05d becomes "-0042".
        size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
        out.append(text, 0, sign);
        out.append(width - text.size(), '0');
        out.append(text, sign, std::string::npos);
    } else {
        out.append(width - text.size(), ' ');
        out += text;
    }
}

}  // namespace

// Scanning goes on behind each specifier in the format, so a "%" inside an argument's text is not
// interpreted. Arguments left over are ignored.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    auto next = args.begin();
    size_t pos = 0;
    while (pos < format.size()) {
        size_t pct = format.find('%', pos);
        if (pct == std::string_view::npos) {
            out.append(format.substr(pos));
            break;
        }
        out.append(format.substr(pos, pct - pos));
        Spec s = ParseSpec(format, pct);
        if (s.valid && s.kind == '%') {
            out += '%';
        } else if (s.valid && next != args.end()) {
            // An integer printed by %s does not count as numeric, so "%05s" pads it with blanks.
            AppendPadded(out, s, Digits(s, *next), !next->IsText() && s.kind != 's');
            ++next;
        } else {
            if (!s.valid) s.length = 1;  // a lone "%" stays as it is; the rest is text
            // A valid specifier that has no argument left is copied at its full length.
            out.append(format.substr(pct, s.length));
        }
        pos = pct + s.length;
    }
    return out;
}

std::string FormatSpecifierKinds(std::string_view format) {
    std::string kinds;
    size_t pos = 0;
    while ((pos = format.find('%', pos)) != std::string_view::npos) {
        Spec s = ParseSpec(format, pos);
        if (!s.valid) {
            ++pos;
            continue;
        }
        // ParseSpec stores %i as 'd', so the two count as equal. Flags and width are left out, and
        // a translation may change them.
        if (s.kind != '%') kinds += s.kind;
        pos += s.length;
    }
    return kinds;
}

std::string TranslateFormat(std::string_view originalFormat, std::initializer_list<FormatArg> args) {
    std::string translated = VyrStringClass->GetString(originalFormat);
    // Arguments are taken by position, so the order matters: "sd" against "ds" is refused. A text
    // without a translation comes back unchanged and always matches.
    if (FormatSpecifierKinds(translated) == FormatSpecifierKinds(originalFormat)) return FormatText(translated, args);
    if (VyrStringClass->FirstFormatComplaint(originalFormat))
        WriteLogInfo("Translated format does not match, original used : " + std::string(originalFormat));
    return FormatText(originalFormat, args);
}
