// Country information: what the programs take from the user's locale.
//
// The date order and separators decide how dates, times and numbers are written and
// read (the support layer's country settings are built from this once at start-up);
// the case map gives the upper case of the code page 437 characters 128-255 for the
// keyboard's upper-case table.
//
// The locale is read through newlocale()/nl_langinfo_l() on a locale object of our
// own: the process's global C locale is never changed, so printf-style formatting
// elsewhere keeps the "C" behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct CountryInfo {
  // 0 month-day-year, 1 day-month-year, 2 year-month-day.
  int dateFormat = 0;
  // Separators as code page 437 characters.
  char decimalSeparator = '.';
  char thousandsSeparator = ',';
  char dateSeparator = '/';
  char timeSeparator = ':';
  // caseMap[i] is the upper case of code 128 + i (identity where there is none).
  std::array<uint8_t, 128> caseMap{};
  // True when the case map came from the locale's character classes (a locale that
  // knows no letters above ASCII leaves it false and the map the identity).
  bool caseMapFromLocale = false;

  CountryInfo();
};

// The user's locale (LANG, LC_ALL, LC_NUMERIC, LC_TIME, LC_CTYPE). A category whose
// locale is not installed falls back to the C locale.
CountryInfo countryFromLocale();

// A locale by name ("C", "C.UTF-8", "de_DE.UTF-8", ...); the C locale when unknown.
CountryInfo countryFromLocale(const std::string& localeName);

// The locale-independent part: the country information described by a locale's date
// format (as nl_langinfo D_FMT gives it, e.g. "%d.%m.%Y"), time format (T_FMT), decimal
// point and thousands separator, all in UTF-8. The case map stays the identity.
CountryInfo countryFromLocaleTexts(std::string_view dateFormat, std::string_view timeFormat,
                                   std::string_view decimalPoint,
                                   std::string_view thousandsSeparator);

}  // namespace platform
