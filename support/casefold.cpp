/*
 * Builds the code page 437 case tables as two 256-byte maps: identity first, then the ASCII
 * letters, then fixed pairs for high codes. The country variant swaps in the whole upper half of
 * the upper table and keeps the built-in lower table.
 */
#include "support/casefold.h"

#include <utility>

namespace support {

CaseTables builtInCaseTables() {
  CaseTables t;
  // Identity first, so every code that no later step lists maps to itself.
  for (int c = 0; c < 256; ++c) {
    t.upper[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
    t.lower[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  }
  // Subtracting 32 maps 'a' (97) to 'A' (65); adding 32 below does the reverse.
  for (int c = 'a'; c <= 'z'; ++c) t.upper[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 32);
  for (int c = 'A'; c <= 'Z'; ++c) t.lower[static_cast<size_t>(c)] = static_cast<uint8_t>(c + 32);
  constexpr std::pair<int, int> kUpper[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'}, {0x84, 0x8E}, {0x85, 'A'}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 'E'},  {0x89, 'E'}, {0x8A, 'E'},  {0x8B, 'I'}, {0x8C, 'I'},
      {0x8D, 'I'},  {0x91, 0x92}, {0x93, 'O'}, {0x94, 0x99}, {0x95, 'O'}, {0x96, 'U'},
      {0x97, 'U'},  {0x98, 'Y'},  {0xA0, 'A'}, {0xA1, 'I'},  {0xA2, 'O'}, {0xA3, 'U'},
      {0xA4, 0xA5}};
  // Each pair overwrites only upper[from]; the lower table gets its own list of pairs.
  for (auto [from, to] : kUpper) t.upper[static_cast<size_t>(from)] = static_cast<uint8_t>(to);
  constexpr std::pair<int, int> kLower[] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86},
                                            {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
                                            {0x9A, 0x81}, {0xA5, 0xA4}};
  for (auto [from, to] : kLower) t.lower[static_cast<size_t>(from)] = static_cast<uint8_t>(to);
  return t;
}

CaseTables countryCaseTables(const std::array<uint8_t, 128>& countryUpper) {
  CaseTables t = builtInCaseTables();
  // Code 128 + i takes countryUpper[i], so i = 0 sets code 128; the lower table keeps its built-in
  // pairs.
  for (size_t i = 0; i < 128; ++i) t.upper[128 + i] = countryUpper[i];
  return t;
}

CaseTables caseTablesFor(const platform::CountryInfo& country) {
  return country.caseMapFromLocale ? countryCaseTables(country.caseMap) : builtInCaseTables();
}

}  // namespace support
