// Country settings, dates, times, tones and timed waits.
//
// The country settings are program-wide: set once at start-up (initCountrySettings)
// from the country information the platform reads from the locale, and never changed
// afterwards. Everything else here is stateless.
//
// Dates travel as eight-digit texts in the country's order (day, month and a four-digit
// year at the positions of the settings); times as eight digits: hours, minutes,
// seconds and hundredths. Today's date and the time of day come from the host's clock,
// tones go to the host's speaker, and the timed wait reads keys through the read-key
// and key-pressed entries (support/keyentry.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/country.h"

namespace support {

struct CountrySettings {
  // 1-based positions of the day, month and year in the eight-digit date.
  int dayPosition = 3;
  int monthPosition = 1;
  int yearPosition = 5;
  // The first two digits of today's year: completes dates with a two-digit year.
  std::string century = "20";
  char decimalSeparator = '.';
  char thousandsSeparator = ',';
  char dateSeparator = '/';
  char timeSeparator = ':';
  // The characters a numeric field accepts: blank, "-", the digits, the decimal sign.
  std::string numericInputChars = " -0123456789.";
};

// The settings in force.
const CountrySettings& countrySettings();

// Start-up: the date order from info.dateFormat (0 month-day-year, 1 day-month-year,
// 2 year-month-day; any other value keeps month-day-year), the century from today's
// date, the separators, and the numeric input characters.
void initCountrySettings(const platform::CountryInfo& info);
// The same from the user's locale.
void initCountrySettings();

// Today as eight digits in the country's order (host clock).
std::string todayDigits();
// The time of day as eight digits: hours, minutes, seconds, hundredths.
std::string nowDigits();
double secondsSinceMidnight();

// An eight-digit date with the date separator: "12/31/1995" when the year comes last,
// "1995-12-31" when it comes first.
std::string shortDate(std::string_view digits);
// Six digits (hours, minutes, seconds) joined by the time separator; two more digits
// follow the decimal separator when given.
std::string counterText(std::string_view digits);
// The time of day: form 0 "13:05:09", form 1 " 1:05 pm", form 2 " 1:05:09 pm".
std::string clockText(int form);
// "Sunday, January  1, 1995." padded with blanks to 30 characters.
std::string longDate(std::string_view digits);

// Day numbers: consecutive integers, one per calendar day; 1 January 1995 is 728309.
// A date of at most six significant characters gets the century inserted at the year
// position; blanks read as "0" and a day 0 as 1. Days or months beyond their range
// carry over into the following month or year.
int32_t dayNumber(std::string_view digits);

struct CalendarDate {
  int day = 1;
  int month = 1;
  int year = 1995;
  bool operator==(const CalendarDate&) const = default;
};
CalendarDate dateOfDayNumber(int32_t n);

// 1 = Sunday ... 7 = Saturday.
int weekdayOf(int32_t n);
bool isLeapYear(int year);

// Month 1..12 and weekday 1..7 (Sunday first), padded with blanks to 9 characters;
// empty outside the range.
std::string monthName(int month);
std::string weekdayName(int weekday);

// Sounds the speaker at hz for trunc(seconds * 1000) ms.
void tone(double hz, double seconds);
// The kinds of beep: Error (897 Hz, 0.5 s; kind 0 sounds the same), Refusal (200 Hz,
// 0.05 s), Click (3500 Hz, 0.025 s), Buzz (30 Hz, 0.025 s). Any other kind is silent.
enum class Beep : int { Error = 1, Refusal = 2, Click = 3, Buzz = 4 };
void beep(Beep kind);

// Waits up to `seconds`, testing for a key every 100 ms; a key ends the wait at once
// and is read and thrown away.
void waitKeyOrTimeout(double seconds);

}  // namespace support
