// The international case tables: upper and lower case of every code page 437 byte.
//
// The keyboard layer upper-cases typed text with these tables, and the movie record builds
// its keys with the same upper-case table, so that the key order RMK keeps and the one
// AFFIX rebuilds are the same. The tables are pure data: the built-in ones, or the
// built-in ones with the country's map for codes 128-255 in place of their upper half.
#pragma once

#include <array>
#include <cstdint>

#include "platform/country.h"

namespace support {

struct CaseTables {
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
};

// ASCII letters, and the accented letters of code page 437 to their capitals (or to the
// plain capital where the code page has no accented one: 0x83 to 'A').
CaseTables builtInCaseTables();

// The built-in tables with countryUpper[i] as the upper case of code 128 + i.
CaseTables countryCaseTables(const std::array<uint8_t, 128>& countryUpper);

// The tables for the country settings: with the country's map when it has one.
CaseTables caseTablesFor(const platform::CountryInfo& country);

}  // namespace support
