/*
 * Keeps the program-wide country settings in one function-local static and derives every date and
 * time text from them and the host clock. Dates are eight-digit texts whose field positions come
 * from the settings. dayNumber and dateOfDayNumber convert between these texts and consecutive day
 * numbers through std::chrono, shifted by kDayNumberOfEpoch (1 January 1995: 9131 days after 1970,
 * giving 728309). Until initCountrySettings runs, the functions that read the settings use the
 * CountrySettings defaults.
 */
#include "support/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/host.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace support {
namespace {

// The only copy lives in state(), built on first use with the CountrySettings defaults.
struct DateTimeState {
  CountrySettings settings;
};

DateTimeState& state() {
  static DateTimeState s;
  return s;
}

// Day number of 1 January 1970: day numbers count from the same origin as the
// classic formula day + Int(30.57 * month) + Int(365.25 * year - 395.25) with its
// corrections, which they equal for every date from 1901 to 2099.
constexpr int64_t kDayNumberOfEpoch = 719178;
// Day numbers that are calendar dates (years -32767 to 32767).
constexpr int64_t kFirstDay =
    std::chrono::sys_days{std::chrono::year::min() / 1 / 1}.time_since_epoch().count() +
    kDayNumberOfEpoch;
// These are the day numbers of the first and last dates std::chrono can hold; dateOfDayNumber
// clamps to them so its year_month_day stays in range.
constexpr int64_t kLastDay =
    std::chrono::sys_days{std::chrono::year::max() / 12 / 31}.time_since_epoch().count() +
    kDayNumberOfEpoch;

// Up to count characters from the 1-based position pos (fewer at the end of t).
std::string copyText(std::string_view t, int pos, int count) {
  // A start before 1 or past the end, or a non-positive count, gives empty text. substr shortens a
  // count that runs past the end, so copyText("1231", 3, 4) gives "31".
  if (pos < 1 || count <= 0 || static_cast<size_t>(pos) > t.size()) return {};
  return std::string(t.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(count)));
}

// v as width digits with leading zeros (the last width digits of a longer number).
std::string zeroPadded(int v, int width) {
  char buf[16];
  // Negative values print as 0, and only the tail is kept: zeroPadded(7, 2) gives "07" and
  // zeroPadded(1995, 2) gives "95".
  std::snprintf(buf, sizeof buf, "%0*d", width, v < 0 ? 0 : v);
  std::string s = buf;
  return s.substr(s.size() - static_cast<size_t>(width));
}

// v right-aligned in two characters (a blank instead of a leading zero).
std::string twoWide(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", v);
  return buf;
}

void putAt(std::string& s, int pos, const std::string& part) {
  s.replace(static_cast<size_t>(pos - 1), part.size(), part);
}

platform::LocalTime clockNow() {
  // Without a host or a clock, the time is a default-constructed LocalTime.
  if (platform::hostInstalled() && platform::host().clock) return platform::host().clock->now();
  return platform::LocalTime{};
}

// Divides with rounding toward minus infinity: floorDiv(-1, 12) is -1, where plain C++ division
// gives 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int32_t fromCivil(int64_t day, int64_t month, int64_t year) {
  using namespace std::chrono;
  int64_t m0 = month - 1;
  // Months outside 1..12 carry into the year: month 13 of 1995 becomes January 1996, and month 0
  // becomes December 1994.
  int64_t y = year + floorDiv(m0, 12);
  int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
  y = std::clamp<int64_t>(y, -32767, 32767);
  auto first = sys_days{std::chrono::year{static_cast<int>(y)} / static_cast<unsigned>(m) / 1};
  // The day is an offset from the first of the month, so day 32 of January lands on 1 February;
  // the result is clamped to int32.
  int64_t n = first.time_since_epoch().count() + (day - 1) + kDayNumberOfEpoch;
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

}  // namespace

const CountrySettings& countrySettings() { return state().settings; }

void initCountrySettings(const platform::CountryInfo& info) {
  CountrySettings s;
  // The cases set where each field starts: format 1 reads "31121995" as day, month, year, and
  // format 2 reads "19951231" year first.
  switch (info.dateFormat) {
    case 1:
      s.dayPosition = 1, s.monthPosition = 3, s.yearPosition = 5;
      break;
    case 2:
      s.dayPosition = 7, s.monthPosition = 5, s.yearPosition = 1;
      break;
    default:  // 0, and the fall-back for formats we do not know
      s.dayPosition = 3, s.monthPosition = 1, s.yearPosition = 5;
      break;
  }
  s.decimalSeparator = info.decimalSeparator;
  s.thousandsSeparator = info.thousandsSeparator;
  s.dateSeparator = info.dateSeparator;
  s.timeSeparator = info.timeSeparator;
  s.numericInputChars = std::string(" -0123456789") + s.decimalSeparator;
  // The settings are stored before the century is taken, because todayDigits reads the new year
  // position. A year of 1995 gives "19".
  state().settings = s;
  state().settings.century = copyText(todayDigits(), s.yearPosition, 2);
}

void initCountrySettings() { initCountrySettings(platform::countryFromLocale()); }

std::string todayDigits() {
  const CountrySettings& s = state().settings;
  platform::LocalTime t = clockNow();
  // Starts from eight zeros and overwrites each field at its position, so 31 December 1995 in
  // month-day-year order gives "12311995".
  std::string d(8, '0');
  putAt(d, s.dayPosition, zeroPadded(t.day, 2));
  putAt(d, s.monthPosition, zeroPadded(t.month, 2));
  putAt(d, s.yearPosition, zeroPadded(t.year, 4));
  return d;
}

std::string nowDigits() {
  platform::LocalTime t = clockNow();
  return zeroPadded(t.hour, 2) + zeroPadded(t.minute, 2) + zeroPadded(t.second, 2) +
         zeroPadded(t.hundredths, 2);
}

double secondsSinceMidnight() {
  platform::LocalTime t = clockNow();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

std::string shortDate(std::string_view digits) {
  const char sep = state().settings.dateSeparator;
  // Only the year position chooses the layout, so day-month-year "31121995" with '.' gives
  // "31.12.1995".
  if (state().settings.yearPosition == 5)
    return copyText(digits, 1, 2) + sep + copyText(digits, 3, 2) + sep + copyText(digits, 5, 4);
  return copyText(digits, 1, 4) + sep + copyText(digits, 5, 2) + sep + copyText(digits, 7, 2);
}

std::string counterText(std::string_view digits) {
  const CountrySettings& s = state().settings;
  std::string t = copyText(digits, 1, 2) + s.timeSeparator + copyText(digits, 3, 2) +
                  s.timeSeparator + copyText(digits, 5, 2);
  // "130509" gives "13:05:09", and "13050942" adds ".42".
  if (digits.size() > 6) t += s.decimalSeparator + copyText(digits, 7, 2);
  return t.substr(0, 14);
}

std::string clockText(int form) {
  std::string now = nowDigits();
  std::string t = counterText(now.substr(0, 6));
  int hour = textToInt(now.substr(0, 2));
  t.replace(0, 2, twoWide(hour));
  // Tracing 13:05:09 in form 1: the resize gives "13:05", " pm" is appended and the hour becomes "
  // 1", giving " 1:05 pm". Hour 12 gets pm but stays 12.
  if (form == 1) t.resize(5);
  if (form == 1 || form == 2) {
    if (hour > 11) {
      t += " pm";
      if (hour > 12) t.replace(0, 2, twoWide(hour - 12));
    } else {
      t += " am";
    }
  }
  if ((form == 0 || form == 1) && t.size() > 8) t.resize(8);
  return t;
}

std::string longDate(std::string_view digits) {
  int32_t n = dayNumber(digits);
  CalendarDate d = dateOfDayNumber(n);
  char year[16];
  std::snprintf(year, sizeof year, "%4d", d.year);
  std::string t = trimRight(weekdayName(weekdayOf(n))) + ", " + trimRight(monthName(d.month)) +
                  " " + twoWide(d.day) + ", " + year + ".";
  return padText(t, 30, true);
}

int32_t dayNumber(std::string_view digits) {
  const CountrySettings& s = state().settings;
  std::string d(digits);
  // Short dates get the century inserted at the year position. With century "19", month-day-year
  // "123195" becomes "12311995" and year-first "951231" becomes "19951231".
  if (trimRight(d).size() <= 6) {
    size_t at = std::min(static_cast<size_t>(s.yearPosition - 1), d.size());
    d.insert(at, s.century);
  }
  std::replace(d.begin(), d.end(), ' ', '0');
  int day = textToInt(copyText(d, s.dayPosition, 2));
  if (day == 0) day = 1;
  int month = textToInt(copyText(d, s.monthPosition, 2));
  int year = textToInt(copyText(d, s.yearPosition, 4));
  return fromCivil(day, month, year);
}

CalendarDate dateOfDayNumber(int32_t n) {
  using namespace std::chrono;
  // Out-of-range numbers clamp to the first or last date it can hold; subtracting the epoch offset
  // gives days since 1 January 1970.
  int64_t since = std::clamp<int64_t>(n, kFirstDay, kLastDay) - kDayNumberOfEpoch;
  year_month_day ymd{sys_days{days{since}}};
  return CalendarDate{static_cast<int>(static_cast<unsigned>(ymd.day())),
                      static_cast<int>(static_cast<unsigned>(ymd.month())),
                      static_cast<int>(ymd.year())};
}

int weekdayOf(int32_t n) {
  // Day number 728309 (1 January 1995): 728308 % 7 is 0, which gives 1, Sunday. The correction
  // keeps negative numbers within 1..7.
  int64_t r = (static_cast<int64_t>(n) - 1) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string monthName(int month) {
  if (month < 1 || month > 12) return {};
  return padText(kMonths[month - 1], 9, true);
}

std::string weekdayName(int weekday) {
  if (weekday < 1 || weekday > 7) return {};
  return padText(kWeekdays[weekday - 1], 9, true);
}

void tone(double hz, double seconds) {
  // The small allowance keeps 0.05 s at 50 ms despite binary fractions.
  double ms = std::trunc(seconds * 1000.0 + 1e-9);
  // !(ms > 0) also rejects NaN.
  if (!(ms > 0) || !platform::hostInstalled()) return;
  // Lengths are capped at 600000 ms, and the frequency below at 1000000 Hz.
  int length = ms > 600'000 ? 600'000 : static_cast<int>(ms);
  long frequency = std::lround(hz);
  platform::Host& h = platform::host();
  if (frequency > 0 && h.speaker) {
    h.speaker->tone(static_cast<int>(std::min<long>(frequency, 1'000'000)), length);
  } else if (h.clock) {
    h.clock->sleepMs(length);  // no pitch to sound: the pause alone
  }
}

void beep(Beep kind) {
  switch (static_cast<int>(kind)) {
    case 0:
    case 1:
      tone(897, 0.5);
      break;
    case 2:
      tone(200, 0.05);
      break;
    case 3:
      tone(3500, 0.025);
      break;
    case 4:
      tone(30, 0.025);
      break;
    default:
      break;
  }
}

void waitKeyOrTimeout(double seconds) {
  double tenths = std::trunc(seconds * 10.0 + 1e-9);
  // The wait runs in 100 ms steps, capped at 10^8 steps, so 2.5 s gives 25 steps.
  long steps = tenths > 0 ? (tenths > 1e8 ? 100'000'000L : static_cast<long>(tenths)) : 0;
  for (long i = 0; i < steps; ++i) {
    if (keyPressed()) break;
    platform::host().input->waitForKey(100);
  }
  // Any key still pending when the loop ends is read and dropped here.
  if (keyPressed()) readKey();
}

}  // namespace support
