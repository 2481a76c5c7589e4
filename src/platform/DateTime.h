#pragma once
// Local date and time, and the short date and long time forms the server writes in logs,
// reports and day texts. The forms are settings; by default the short date is
// "yyyy-mm-dd" and the long time "tt h:nn:ss" with the markers "오전" (morning) and "오후".
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct LocalDateTime {
    int year = 2000, month = 1, day = 1;   // calendar date
    int hour = 0, minute = 0, second = 0;  // 24-hour clock
    int millisecond = 0;
};

// The local time now (or the manual time tests set).
LocalDateTime LocalNow();
void SetManualNow(std::optional<LocalDateTime> t);

// Form letters: yyyy year, yy two-digit year, mm / m month, dd / d day, hh / h hour,
// nn / n minute, ss / s second, tt the morning or afternoon marker (then hours count 1..12);
// any other character stands for itself.
struct DateTimeForms {
    std::string shortDate = "yyyy-mm-dd";
    std::string longTime = "tt h:nn:ss";
    std::string morningMarker;    // CP949; empty means "오전"
    std::string afternoonMarker;  // CP949; empty means "오후"
};
void SetDateTimeForms(const DateTimeForms& forms);
const DateTimeForms& CurrentDateTimeForms();

std::string ShortDateText(const LocalDateTime& t);
std::string LongTimeText(const LocalDateTime& t);
const std::string& MorningMarker();
const std::string& AfternoonMarker();

// Parses a text in the short date form; false when it is not a valid date.
bool ParseShortDate(std::string_view text, LocalDateTime& out);
// Parses a text in the long time form into out's hour, minute and second (the date is left
// alone); false when it is not a valid time of day.
bool ParseLongTime(std::string_view text, LocalDateTime& out);
// The short date, one blank and the long time, as DateTimeText writes them.
bool ParseDateTimeText(std::string_view text, LocalDateTime& out);
std::string DateTimeText(const LocalDateTime& t);
// The inverse of ToOleDate, to the nearest second.
LocalDateTime FromOleDate(double date);

// Days from 0001-01-01 (proleptic Gregorian) to the date, for whole-day differences.
int64_t DayNumber(int year, int month, int day);
bool IsValidDate(int year, int month, int day);
// The date as an OLE Automation date (days since 1899-12-30 plus the fraction of the day).
double ToOleDate(const LocalDateTime& t);
