/*
 * Writes and parses local dates and times by configurable forms, and converts dates to and from
 * day counts. Format, ParseShortDate and ParseLongTime walk a form one run of equal letters at a
 * time, using RunOf, so texts written and read follow the same form. The forms and the manual
 * clock are process-wide values, created on first use; a change to the forms affects every later
 * call. DayNumber is the base of both OLE conversions.
 */
#include "platform/DateTime.h"

#include "platform/Cp949.h"

#include <chrono>
#include <cmath>

namespace {
std::optional<LocalDateTime>& Manual() {
    static std::optional<LocalDateTime> m;
    return m;
}
DateTimeForms& Forms() {
    static DateTimeForms f;
    return f;
}

void Pad(std::string& out, int v, int width) {
    std::string s = std::to_string(v);
    while (int(s.size()) < width) s.insert(s.begin(), '0');
    out += s;
}

// Setting bit 0x20 lower-cases ASCII letters, so the run ignores case. Callers advance by the
// result, which makes "yyyy" one field.
size_t RunOf(std::string_view form, size_t i) {
    size_t j = i;
    char c = char(form[i] | 0x20);
    while (j < form.size() && char(form[j] | 0x20) == c) ++j;
    return j - i;
}

std::string Format(std::string_view form, const LocalDateTime& t) {
    // The marker may follow the hours, as in "h:nn tt", so the whole form is scanned before
    // anything is written.
    bool twelve = false;
    for (size_t i = 0; i + 1 < form.size(); ++i)
        if ((form[i] | 0x20) == 't' && (form[i + 1] | 0x20) == 't') twelve = true;
    std::string out;
    for (size_t i = 0; i < form.size();) {
        char c = char(form[i] | 0x20);
        size_t n = RunOf(form, i);
        switch (c) {
        case 'y':
            if (n >= 3) out += std::to_string(t.year);
            else Pad(out, t.year % 100, 2);
            break;
        case 'm': Pad(out, t.month, n >= 2 ? 2 : 1); break;
        case 'd': Pad(out, t.day, n >= 2 ? 2 : 1); break;
        case 'h': {
            int h = t.hour;
            if (twelve) {
                h %= 12;
                // Midnight and noon both show as 12; the marker tells them apart. Hour 15 gives 3.
                if (h == 0) h = 12;
            }
            Pad(out, h, n >= 2 ? 2 : 1);
            break;
        }
        case 'n': Pad(out, t.minute, n >= 2 ? 2 : 1); break;
        case 's': Pad(out, t.second, n >= 2 ? 2 : 1); break;
        case 't':
            if (n >= 2) {
                out += t.hour < 12 ? MorningMarker() : AfternoonMarker();
                break;
            }
            // A single t is ordinary text.
            [[fallthrough]];
        default: out.append(form.substr(i, n)); break;
        }
        i += n;
    }
    return out;
}

// Moves pos past the digits it reads; false when no digit stands there. The limit lets a form
// without separators work: "20240305" under "yyyymmdd" splits into 2024, 3 and 5.
bool ReadNumber(std::string_view text, size_t& pos, size_t maxDigits, int& v) {
    size_t start = pos;
    v = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}
}  // namespace

LocalDateTime LocalNow() {
    if (Manual()) return *Manual();
    auto now = std::chrono::system_clock::now();
    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&tt, &tm);
    LocalDateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // Taken from the same now as the seconds, so the two cannot straddle a change of second.
    t.millisecond = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

void SetManualNow(std::optional<LocalDateTime> t) { Manual() = t; }

void SetDateTimeForms(const DateTimeForms& forms) { Forms() = forms; }
const DateTimeForms& CurrentDateTimeForms() { return Forms(); }

const std::string& MorningMarker() { return Forms().morningMarker.empty() ? K("오전") : Forms().morningMarker; }
const std::string& AfternoonMarker() { return Forms().afternoonMarker.empty() ? K("오후") : Forms().afternoonMarker; }

std::string ShortDateText(const LocalDateTime& t) { return Format(Forms().shortDate, t); }
std::string LongTimeText(const LocalDateTime& t) { return Format(Forms().longTime, t); }

bool IsValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int dim = days[month - 1];
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) dim = 29;
    return day <= dim;
}

bool ParseShortDate(std::string_view text, LocalDateTime& out) {
    std::string_view form = Forms().shortDate;
    // A part the form does not name stays -1 and fails IsValidDate at the end.
    int y = -1, m = -1, d = -1;
    size_t pos = 0;
    for (size_t i = 0; i < form.size();) {
        char c = char(form[i] | 0x20);
        size_t n = RunOf(form, i);
        int v;
        if (c == 'y' || c == 'm' || c == 'd') {
            size_t maxDigits = c == 'y' ? (n >= 3 ? 4 : 2) : 2;
            if (!ReadNumber(text, pos, maxDigits, v)) return false;
            // Two-digit years land in 2000 to 2099.
            if (c == 'y') y = n >= 3 ? v : 2000 + v;
            else if (c == 'm') m = v;
            else d = v;
        } else {
            // pos never passes the end of text, so substr cannot throw; a text that has run out
            // compares unequal.
            if (text.substr(pos, n) != form.substr(i, n)) return false;
            pos += n;
        }
        i += n;
    }
    if (pos != text.size() || !IsValidDate(y, m, d)) return false;
    // Success clears the time of day too, while a failed parse leaves out untouched.
    out = LocalDateTime{};
    out.year = y;
    out.month = m;
    out.day = d;
    return true;
}

bool ParseLongTime(std::string_view text, LocalDateTime& out) {
    std::string_view form = Forms().longTime;
    bool twelve = false;
    for (size_t i = 0; i + 1 < form.size(); ++i)
        if ((form[i] | 0x20) == 't' && (form[i + 1] | 0x20) == 't') twelve = true;
    // Minutes and seconds absent from the form count as 0, but the hour is required.
    int h = -1, n = 0, s = 0, afternoon = -1;
    size_t pos = 0;
    for (size_t i = 0; i < form.size();) {
        char c = char(form[i] | 0x20);
        size_t run = RunOf(form, i);
        if (c == 'h' || c == 'n' || c == 's') {
            int v;
            if (!ReadNumber(text, pos, 2, v)) return false;
            (c == 'h' ? h : c == 'n' ? n : s) = v;
        } else if (c == 't' && run >= 2) {
            const std::string_view rest = text.substr(pos);
            if (rest.substr(0, MorningMarker().size()) == MorningMarker()) {
                afternoon = 0;
                pos += MorningMarker().size();
            } else if (rest.substr(0, AfternoonMarker().size()) == AfternoonMarker()) {
                afternoon = 1;
                pos += AfternoonMarker().size();
            } else {
                return false;
            }
        } else {
            if (text.substr(pos, run) != form.substr(i, run)) return false;
            pos += run;
        }
        i += run;
    }
    if (pos != text.size() || h < 0 || n > 59 || s > 59) return false;
    if (twelve) {
        if (h < 1 || h > 12 || afternoon < 0) return false;
        // Morning 12 becomes 0, afternoon 12 stays 12 and afternoon 3 becomes 15.
        h = h % 12 + (afternoon ? 12 : 0);
    } else if (h > 23) {
        return false;
    }
    out.hour = h;
    out.minute = n;
    out.second = s;
    out.millisecond = 0;
    return true;
}

bool ParseDateTimeText(std::string_view text, LocalDateTime& out) {
    // The date form may hold blanks of its own: try each blank as the separator.
    for (size_t blank = text.find(' '); blank != std::string_view::npos; blank = text.find(' ', blank + 1)) {
        LocalDateTime t;
        // The date must be parsed first: it resets t, and the time parse then fills in only the
        // clock fields.
        if (ParseShortDate(text.substr(0, blank), t) && ParseLongTime(text.substr(blank + 1), t)) {
            out = t;
            return true;
        }
    }
    return false;
}

std::string DateTimeText(const LocalDateTime& t) { return ShortDateText(t) + " " + LongTimeText(t); }

LocalDateTime FromOleDate(double date) {
    // Rounding before the split lets 23:59:59.6 carry into the next day. A date of 1.5 gives
    // 129600 seconds: day 1 and 43200, noon of 1899-12-31.
    const int64_t totalSeconds = int64_t(std::llround(date * 86400.0));
    int64_t days = totalSeconds / 86400, seconds = totalSeconds % 86400;
    // Division truncates toward zero, so times before the base date need a borrow: -0.25 is -21600
    // seconds and becomes day -1 at 18:00, the moment for which ToOleDate gives -0.25.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from the day count (days since 1899-12-30).
    const int64_t z = days + DayNumber(1899, 12, 30) + 306;
    // z counts days from 0000-03-01; with years starting in March, a leap day comes last. An era
    // is 400 years, or 146097 days, and the adjustment makes the division round down for negative
    // z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0: doy 306 gives mp 10, which is January, day 1.
    const int64_t mp = (5 * doy + 2) / 153;
    LocalDateTime t;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a March-based year, so they belong to the next calendar year.
    t.year = int(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = int(seconds / 3600);
    t.minute = int(seconds / 60 % 60);
    t.second = int(seconds % 60);
    return t;
}

int64_t DayNumber(int year, int month, int day) {
    // Days since 0001-01-01 by the civil-from-days inverse.
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (month + 9) % 12;
    // The days before month mp come from (153 * mp + 2) / 5: 0, 31, 61 and 92 for March to June.
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Subtracting 306 makes 0001-01-01 day 0.
    return era * 146097 + doe - 306;
}

double ToOleDate(const LocalDateTime& t) {
    double days = double(DayNumber(t.year, t.month, t.day) - DayNumber(1899, 12, 30));
    // Milliseconds stay in the fraction here; FromOleDate rounds them to a whole second.
    double frac = (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0) / 86400.0;
    return days + frac;
}
