/*
 * Checks the date, time and tone helpers against a headless host whose clock, key queue and
 * speaker are scripted. initCountrySettings copies a CountryInfo into the settings that
 * todayDigits, shortDate, longDate, dayNumber and clockText read. It also takes the century from
 * the clock's current date, so each test sets the clock with at() before it calls start(). The
 * digits() helper writes a date in whatever field order the current settings use, so one
 * expectation can serve every date format.
 */
#include "support/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "platform/headless.h"

namespace support {
namespace {

// The thousands separator is always the opposite of the decimal one: ',' gives '.', and anything
// else gives ','.
platform::CountryInfo country(int dateFormat, char dateSep = '/', char timeSep = ':',
                              char decimal = '.') {
  platform::CountryInfo c;
  c.dateFormat = dateFormat;
  c.dateSeparator = dateSep;
  c.timeSeparator = timeSep;
  c.decimalSeparator = decimal;
  c.thousandsSeparator = decimal == ',' ? '.' : ',';
  return c;
}

class DateTime : public ::testing::Test {
 protected:
  // Every test starts in month-day-year order with '/' and ':', and may restart with other
  // settings.
  void SetUp() override { start(country(0)); }
  void start(const platform::CountryInfo& c) { initCountrySettings(c); }
  // cs is hundredths of a second. The default time is 10:00:00.00.
  void at(int y, int mo, int d, int h = 10, int mi = 0, int s = 0, int cs = 0) {
    host.clock().set(platform::LocalTime{y, mo, d, h, mi, s, cs});
  }
  // Digits of a date in the settings' order.
  static std::string digits(int d, int m, int y) {
    const CountrySettings& s = countrySettings();
    std::string t(8, '0');
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", d);
    t.replace(s.dayPosition - 1, 2, buf);
    std::snprintf(buf, sizeof buf, "%02d", m);
    t.replace(s.monthPosition - 1, 2, buf);
    std::snprintf(buf, sizeof buf, "%04d", y);
    t.replace(s.yearPosition - 1, 4, buf);
    return t;
  }

  // The host is built before SetUp runs, so the settings and the clock calls already reach its
  // scripted devices.
  platform::HeadlessHost host;
};

TEST_F(DateTime, TodayAndShortDateFollowTheCountryOrder) {
  struct Case {
    int format;
    char sep;
    const char* today;
    const char* shortText;
  } cases[] = {
      {0, '/', "12311995", "12/31/1995"},
      {1, '.', "31121995", "31.12.1995"},
      {2, '-', "19951231", "1995-12-31"},
      {7, '/', "12311995", "12/31/1995"},  // unknown format: month-day-year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The clock is set before start() because the settings take the century from today's date.
    at(1995, 12, 31);
    start(country(c.format, c.sep));
    EXPECT_EQ(todayDigits(), c.today);
    EXPECT_EQ(shortDate(todayDigits()), c.shortText);
    EXPECT_EQ(countrySettings().century, "19");
  }
}

TEST_F(DateTime, LongDateInEveryOrder) {
  for (int format : {0, 1, 2}) {
    SCOPED_TRACE(format);
    start(country(format));
    // longDate pads to exactly 30 characters and gives the day a width of two, so the 1st shows as
    // " 1".
    EXPECT_EQ(longDate(digits(1, 1, 1995)), "Sunday, January  1, 1995.     ");
    // The longest names fill the 30 characters exactly.
    EXPECT_EQ(longDate(digits(30, 9, 2099)), "Wednesday, September 30, 2099.");
    EXPECT_EQ(longDate(digits(29, 2, 2000)), "Tuesday, February 29, 2000.   ");
  }
}

TEST_F(DateTime, TwoDigitYearTakesTodaysCentury) {
  at(1995, 6, 1);
  start(country(0));
  // A two-digit year takes the current century, and trailing blanks after the six digits are
  // ignored.
  EXPECT_EQ(dayNumber("010195"), dayNumber("01011995"));
  EXPECT_EQ(dayNumber("010195  "), dayNumber("01011995"));
  start(country(2));  // the century goes in front when the year comes first
  // In year-first order the two-digit year leads the digits, so "95" becomes 1995 at the front.
  EXPECT_EQ(dayNumber("950101"), dayNumber("19950101"));
  at(2024, 6, 1);
  start(country(1));
  EXPECT_EQ(countrySettings().century, "20");
  // In day-month-year order "290224" is 29 February '24. With the clock in 2024 this is 2024, a
  // leap year, so the date is valid.
  EXPECT_EQ(longDate("290224"), "Thursday, February 29, 2024.  ");
}

// Form 0 is the 24-hour clock with seconds. Forms 1 and 2 use a 12-hour clock with am or pm,
// without and with seconds. A single-digit hour is padded with a space. Hour 0 shows as " 0" am
// rather than 12, and 12:00 is pm. The hundredths (42) never appear.
TEST_F(DateTime, ClockTextForms) {
  struct Case {
    int h, m, s;
    char sep;
    const char* form0;
    const char* form1;
    const char* form2;
  } cases[] = {
      {13, 5, 9, ':', "13:05:09", " 1:05 pm", " 1:05:09 pm"},
      {0, 30, 0, ':', " 0:30:00", " 0:30 am", " 0:30:00 am"},
      {0, 0, 0, ':', " 0:00:00", " 0:00 am", " 0:00:00 am"},
      {11, 59, 59, ':', "11:59:59", "11:59 am", "11:59:59 am"},
      {12, 0, 0, ':', "12:00:00", "12:00 pm", "12:00:00 pm"},
      {23, 59, 7, '.', "23.59.07", "11.59 pm", "11.59.07 pm"},
      {9, 4, 3, ':', " 9:04:03", " 9:04 am", " 9:04:03 am"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form0);
    start(country(0, '/', c.sep));
    at(1995, 1, 1, c.h, c.m, c.s, 42);
    EXPECT_EQ(clockText(0), c.form0);
    EXPECT_EQ(clockText(1), c.form1);
    EXPECT_EQ(clockText(2), c.form2);
  }
}

TEST_F(DateTime, NowDigitsAndCounterText) {
  start(country(1, '.', '.', ','));
  at(1995, 1, 1, 13, 5, 9, 25);
  // nowDigits gives hours, minutes, seconds and hundredths with no separators.
  EXPECT_EQ(nowDigits(), "13050925");
  // The hundredths count as a fraction of a second: 47100 + 9.25 = 47109.25.
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(), 13 * 3600 + 5 * 60 + 9.25);
  EXPECT_EQ(counterText("013005"), "01.30.05");
  // Two extra digits go after the decimal separator. Four digits still end in a time separator, as
  // the last line shows.
  EXPECT_EQ(counterText("01300512"), "01.30.05,12");
  start(country(0));
  EXPECT_EQ(counterText("013005"), "01:30:05");
  EXPECT_EQ(counterText("01300512"), "01:30:05.12");
  EXPECT_EQ(counterText("0130"), "01:30:");
}

TEST_F(DateTime, LeapYears) {
  struct Case {
    int year;
    bool leap;
  } cases[] = {{2000, true}, {1900, false}, {2100, false}, {1996, true}, {1995, false}, {2400, true}};
  // These rows cover the Gregorian rule: every fourth year is a leap year, except centuries that
  // are not divisible by 400.
  for (const Case& c : cases) EXPECT_EQ(isLeapYear(c.year), c.leap) << c.year;
}

TEST_F(DateTime, DayNumbersRoundTripWithTheRightWeekday) {
  using namespace std::chrono;
  // Fixed points of the classic day-number formula.
  EXPECT_EQ(dayNumber(digits(1, 1, 1995)), 728309);
  EXPECT_EQ(dayNumber(digits(19, 1, 1901)), 693994);
  EXPECT_EQ(dayNumber(digits(31, 12, 2099)), 766659);

  // The loop starts one day after this day number, so its first step already checks the +1 step.
  int32_t previous = dayNumber(digits(18, 1, 1901));
  for (sys_days d = sys_days{1901y / January / 19}; d <= sys_days{2099y / December / 31};
       d += days{1}) {
    year_month_day ymd{d};
    int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    int year = static_cast<int>(ymd.year());
    int32_t n = dayNumber(digits(day, month, year));
    ASSERT_EQ(n, previous + 1) << year << "-" << month << "-" << day;
    ASSERT_EQ(dateOfDayNumber(n), (CalendarDate{day, month, year}));
    // weekdayOf counts from 1 for Sunday, one more than the C encoding, which starts Sunday at 0.
    ASSERT_EQ(weekdayOf(n), static_cast<int>(weekday{d}.c_encoding()) + 1);
    previous = n;
  }
}

TEST_F(DateTime, DatesOutsideTheClassicRange) {
  // A general calendar beyond 1901-2099: 1900 and 2100 are not leap years.
  EXPECT_EQ(longDate(digits(1, 1, 1900)), "Monday, January  1, 1900.     ");
  EXPECT_EQ(longDate(digits(1, 3, 2100)), "Monday, March  1, 2100.       ");
  // 1900 is not a leap year, so the day after 28 February is 1 March.
  EXPECT_EQ(dateOfDayNumber(dayNumber(digits(28, 2, 1900)) + 1), (CalendarDate{1, 3, 1900}));
  // Days and months beyond their range carry over; blanks read as zeros.
  EXPECT_EQ(dateOfDayNumber(dayNumber(digits(30, 2, 1995))), (CalendarDate{2, 3, 1995}));
  // In month-first order this is month 13, which carries into January of the next year.
  EXPECT_EQ(dateOfDayNumber(dayNumber("13011995")), (CalendarDate{1, 1, 1996}));
  EXPECT_EQ(dateOfDayNumber(dayNumber("01 01995")), (CalendarDate{1, 1, 1995}));
  // Even an all-blank date still yields the full 30-character width.
  EXPECT_EQ(longDate("        ").size(), 30u);
  // Weekdays wrap every seven days, also for zero and negative day numbers: 0 gives 7 and -6 gives
  // 1.
  EXPECT_EQ(weekdayOf(0), 7);
  EXPECT_EQ(weekdayOf(-6), 1);
}

TEST_F(DateTime, BeepKindsSoundTheirTones) {
  using Tone = platform::RecordingSpeaker::Tone;
  struct Case {
    int kind;
    std::vector<Tone> tones;
  } cases[] = {
      {0, {{897, 500}}}, {1, {{897, 500}}}, {2, {{200, 50}}}, {3, {{3500, 25}}},
      {4, {{30, 25}}},   {5, {}},           {255, {}},        {-1, {}},
  };
  // Kinds 0 and 1 share one tone. Kinds 5, 255 and -1 make no sound.
  for (const Case& c : cases) {
    host.speaker().clear();
    beep(static_cast<Beep>(c.kind));  // the named kinds, 0 and kinds out of range
    EXPECT_EQ(host.speaker().tones(), c.tones) << c.kind;
  }
  host.speaker().clear();
  // The frequency becomes a whole number, and the duration is cut to whole milliseconds: 0.1239 s
  // gives 123 ms, not 124.
  tone(440.4, 0.1239);
  EXPECT_EQ(host.speaker().tones(), (std::vector<Tone>{{440, 123}}));
}

TEST_F(DateTime, WaitEndsAtOnceOnAKeyAndConsumesIt) {
  auto& clock = host.clock();
  // The key script holds a 250 ms pause and then two keys. The wait ends when the first key
  // arrives, well before the 4 s timeout.
  host.keys().pause(250).key('x').key('y');
  waitKeyOrTimeout(4);
  EXPECT_LE(clock.monotonicMs(), 300);
  EXPECT_GE(clock.monotonicMs(), 250);
  ASSERT_EQ(host.keys().pending(), 1u);  // 'x' was read and thrown away
  EXPECT_EQ(host.keys().readKey().code, 'y');

  // A key already waiting ends the wait before any time passes.
  int64_t before = clock.monotonicMs();
  host.keys().key('z');
  waitKeyOrTimeout(4);
  // The clock has not moved, because the waiting key ended the wait at once and was consumed.
  EXPECT_EQ(clock.monotonicMs(), before);
  EXPECT_TRUE(host.keys().empty());
}

TEST_F(DateTime, WaitWithoutAKeyLastsItsTime) {
  auto& clock = host.clock();
  host.keys().pause(10'000).key('x');
  // The pause outlasts the timeout, so the wait runs exactly 2.5 s of the scripted clock.
  waitKeyOrTimeout(2.5);
  EXPECT_EQ(clock.monotonicMs(), 2500);
  EXPECT_EQ(host.keys().pending(), 2u);  // the pause (partly run) and the key stay
  // A zero timeout returns without advancing the clock.
  waitKeyOrTimeout(0);
  EXPECT_EQ(clock.monotonicMs(), 2500);
}

TEST_F(DateTime, SettingsCopyTheSeparators) {
  start(country(1, '.', '.', ','));
  const CountrySettings& s = countrySettings();
  EXPECT_EQ(s.decimalSeparator, ',');
  EXPECT_EQ(s.thousandsSeparator, '.');
  EXPECT_EQ(s.dateSeparator, '.');
  EXPECT_EQ(s.timeSeparator, '.');
  // The characters accepted for numeric input include the decimal separator from the settings,
  // here ','.
  EXPECT_EQ(s.numericInputChars, " -0123456789,");
  EXPECT_EQ(s.dayPosition, 1);
  EXPECT_EQ(s.monthPosition, 3);
  EXPECT_EQ(s.yearPosition, 5);
}

}  // namespace
}  // namespace support
