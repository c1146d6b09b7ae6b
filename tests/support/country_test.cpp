/*
 * Checks how country settings are built from locale texts and from named locales, and two platform
 * helpers beside them: a named shared memory object and the lookup of the running executable's
 * path. countryFromLocaleTexts turns a date format, a time format and the numeric decimal and
 * thousands strings into a date order code, four separators and a case map flag. countryFromLocale
 * reads the same texts from a named locale and must leave the process locale as it found it. The
 * shared memory test depends on its order: remove, create, open, move, then remove again.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/country.h"
#include "platform/progpath.h"
#include "platform/shm.h"

namespace platform {
namespace {

// The expected order codes follow the rows: day before month gives 1, year first gives 2, and
// anything else gives 0. An empty thousands text takes the opposite of the decimal separator, so
// ',' with '.' and '.' with ','. Formats without a usable separator, such as the all-empty row or
// the CJK one, keep the defaults '/' and ':'.
TEST(Country, FromLocaleTexts) {
  struct Case {
    const char* dateFormat;
    const char* timeFormat;
    const char* decimal;
    const char* thousands;
    int order;
    char dateSep, timeSep, dec, thou;
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", ".", "", 0, '/', ':', '.', ','},         // C
      {"%m/%d/%Y", "%r", ".", ",", 0, '/', ':', '.', ','},              // en_US
      {"%d.%m.%Y", "%T", ",", ".", 1, '.', ':', ',', '.'},              // de_DE
      {"%d/%m/%Y", "%H.%M.%S", ",", "\u202F", 1, '/', '.', ',', ' '},   // narrow no-break space
      {"%Y-%m-%d", "%H:%M:%S", ",", "\u00A0", 2, '-', ':', ',', '\xFF'},  // sv_SE
      {"%F", "%R", ".", "'", 2, '-', ':', '.', '\''},
      {"%D", "%T", ".", ",", 0, '/', ':', '.', ','},
      {"%d. %m. %Y", "%H:%M:%S", ",", " ", 1, '.', ':', ',', ' '},      // cs_CZ
      {"%e.%-m.%Y", "%k:%M", ",", "", 1, '.', ':', ',', '.'},
      {"%Y\u5E74%m\u6708%d\u65E5", "%H\u6642%M\u5206%S\u79D2", ".", ",", 2, '/', ':', '.', ','},
      {"%a %d-%m-%Y", "%p %I.%M", ".", ",", 1, '-', '.', '.', ','},
      {"", "", "", "", 0, '/', ':', '.', ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    // Texts alone never carry a case mapping, so every row expects the flag to stay false.
    CountryInfo info = countryFromLocaleTexts(c.dateFormat, c.timeFormat, c.decimal, c.thousands);
    EXPECT_EQ(info.dateFormat, c.order);
    EXPECT_EQ(info.dateSeparator, c.dateSep);
    EXPECT_EQ(info.timeSeparator, c.timeSep);
    EXPECT_EQ(info.decimalSeparator, c.dec);
    EXPECT_EQ(info.thousandsSeparator, c.thou);
    EXPECT_FALSE(info.caseMapFromLocale);
  }
}

TEST(Country, CLocaleGivesTheDefaultsAndLeavesTheProcessLocaleAlone) {
  std::string before = setlocale(LC_ALL, nullptr);
  // An unknown locale name falls back to the same defaults as C and POSIX.
  for (const char* name : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
    SCOPED_TRACE(name);
    CountryInfo c = countryFromLocale(name);
    EXPECT_EQ(c.dateFormat, 0);
    EXPECT_EQ(c.dateSeparator, '/');
    EXPECT_EQ(c.decimalSeparator, '.');
    EXPECT_EQ(c.timeSeparator, ':');
    EXPECT_FALSE(c.caseMapFromLocale);
    // The default case map is the identity: entry i, for byte 128 + i, holds that same byte.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(c.caseMap[i], 128 + i);
  }
  // Calling with no name must not change the locale either, so the comparison comes after it.
  countryFromLocale();
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

TEST(Country, CaseMapFromAUnicodeLocale) {
  CountryInfo c = countryFromLocale("C.UTF-8");
  // Systems without a C.UTF-8 locale give no mapping, and the test is skipped.
  if (!c.caseMapFromLocale) GTEST_SKIP() << "C.UTF-8 has no case mapping here";
  // The case map is indexed by byte minus 128 and holds the upper-case byte in code page 437.
  auto upper = [&](int b) { return c.caseMap[b - 128]; };
  EXPECT_EQ(upper(0x87), 0x80);  // c cedilla
  EXPECT_EQ(upper(0x81), 0x9A);  // u diaeresis
  EXPECT_EQ(upper(0xA4), 0xA5);  // n tilde
  EXPECT_EQ(upper(0x85), 'A');   // a grave: no capital in code page 437
  EXPECT_EQ(upper(0x80), 0x80);  // already a capital
  EXPECT_EQ(upper(0xB3), 0xB3);  // a frame character
}

TEST(SharedMemoryObject, MappingsShareTheirBytes) {
  // The process id keeps parallel runs apart. Removing the name first clears an object left over
  // by an aborted run.
  const std::string name = "/rm_shm_test_" + std::to_string(getpid());
  SharedMemory::remove(name);
  // Opening fails while no object of that name exists.
  EXPECT_FALSE(SharedMemory::open(name, 16));
  auto a = SharedMemory::create(name, 64);
  ASSERT_TRUE(a);
  std::memcpy(a->data(), "hello", 5);
  auto b = SharedMemory::open(name, 64);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::memcmp(b->data(), "hello", 5), 0);
  b->data()[0] = 'J';
  EXPECT_EQ(a->data()[0], 'J');
  // An open asking for more bytes than the object holds fails, even though 64 bytes would succeed.
  EXPECT_FALSE(SharedMemory::open(name, 65));  // larger than the object
  SharedMemory moved = std::move(*b);
  EXPECT_EQ(moved.size(), 64u);
  // The moved-from mapping gives up its pointer, so only `moved` owns the mapping now.
  EXPECT_EQ(b->data(), nullptr);
  EXPECT_TRUE(SharedMemory::remove(name));
  // Removing the name unlinks it, but a mapping that is already open stays usable.
  EXPECT_EQ(moved.data()[0], 'J');  // mappings outlive the name
  EXPECT_FALSE(SharedMemory::open(name, 16));
}

TEST(ProgramFile, OwnPathIsThisExecutable) {
  std::string p = ownProgramPath();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), '/');
  // The path must be absolute and end in this test's own binary name.
  EXPECT_EQ(p.substr(p.rfind('/') + 1), "support_country_test");
}

}  // namespace
}  // namespace platform
