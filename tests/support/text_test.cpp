/*
 * Checks the support text helpers against a headless platform host: padding, trimming and
 * centring, number formatting and parsing under a chosen decimal separator, clearing one screen
 * line, prompt-answer checks, the upper-case fold table, folded search, file-name rules and file
 * and directory lookups. Every test starts with '.' as the decimal separator because the fixture's
 * SetUp calls useDecimal, and the tests that switch to ',' rely on that reset before the next
 * test. The file tests build on the same fixture and add a temporary directory for each process,
 * holding one subdirectory and one file, which TearDown removes again.
 */
#include "support/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/headless.h"
#include "support/datetime.h"

namespace support {
namespace {

// Installs country settings whose thousands separator is the other of ',' and '.', so the two
// separators always differ; any decimal other than ',' gets ',' for thousands.
void useDecimal(char decimal) {
  platform::CountryInfo c;
  c.decimalSeparator = decimal;
  c.thousandsSeparator = decimal == ',' ? '.' : ',';
  initCountrySettings(c);
}

// Owns the headless host the console test draws on; SetUp puts '.' back before each test, since a
// test may leave ',' installed.
class Text : public ::testing::Test {
 protected:
  void SetUp() override { useDecimal('.'); }
  platform::HeadlessHost host;
};

TEST_F(Text, BlankHandling) {
  EXPECT_EQ(fillText(3, '*'), "***");
  EXPECT_EQ(fillText(0, '*'), "");
  EXPECT_EQ(fillText(-2, '*'), "");
  // A fill is capped at 255 characters even when more are asked for; zero or negative counts give
  // an empty text.
  EXPECT_EQ(fillText(300, '-').size(), 255u);

  EXPECT_EQ(removeBlanks(" a b  c "), "abc");
  EXPECT_EQ(trimRight("  a b  "), "  a b");
  EXPECT_EQ(trimLeft("  a b  "), "a b  ");
  EXPECT_EQ(trimRight("   "), "");
  EXPECT_EQ(trimLeft(""), "");

  EXPECT_EQ(padText("ab", 5, true), "ab   ");
  EXPECT_EQ(padText("ab", 5, false), "   ab");
  // Padding never truncates: a text already longer than the width comes back unchanged, and a
  // width of 0 leaves it as it is.
  EXPECT_EQ(padText("abcdef", 3, true), "abcdef");
  EXPECT_EQ(padText("ab", 0, false), "ab");

  // With an odd number of spare cells the extra blank goes to the right: 10 - 3 = 7 spare cells
  // split as 3 on the left and 4 on the right.
  EXPECT_EQ(centerText("abc", 10), "   abc    ");
  EXPECT_EQ(centerText("ab", 6), "  ab  ");
  EXPECT_EQ(centerText("", 3), "   ");
  EXPECT_EQ(centerText("abcdef", 4), "abcdef");

  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank("    "));
  EXPECT_FALSE(isBlank("  x "));

  // The prefix goes after the leading blanks, not at the front; on an all-blank text it lands at
  // the end.
  EXPECT_EQ(insertBeforeText("$", "  12.50"), "  $12.50");
  EXPECT_EQ(insertBeforeText("$", "12"), "$12");
  EXPECT_EQ(insertBeforeText("-", "   "), "   -");

  EXPECT_EQ(maxLong(-5, 3), 3);
  EXPECT_EQ(minLong(-5, 3), -5);
}

TEST_F(Text, NumbersToText) {
  // Numbers are right-aligned in the given width, and a width that is too small is widened rather
  // than cutting digits.
  EXPECT_EQ(intToText(42, 5), "   42");
  EXPECT_EQ(intToText(-7, 3), " -7");
  EXPECT_EQ(intToText(12345, 3), "12345");
  EXPECT_EQ(realToText(3.14159, 8, 2), "    3.14");
  // Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and 0.125 to two decimals gives 0.13.
  EXPECT_EQ(realToText(2.5, 3, 0), "  3");
  EXPECT_EQ(realToText(-2.5, 0, 0), "-3");
  EXPECT_EQ(realToText(0.125, 0, 2), "0.13");
  // A negative value that rounds to zero is printed without its sign.
  EXPECT_EQ(realToText(-0.001, 6, 1), "   0.0");
  EXPECT_EQ(realToText(120, 7, 3), "120.000");
  // After switching to ',', the output uses it as the decimal point, and 1234.50 shows no
  // thousands grouping.
  useDecimal(',');
  EXPECT_EQ(realToText(1234.5, 9, 2), "  1234,50");
}

TEST_F(Text, TextToNumbers) {
  struct Case {
    char decimal;
    const char* text;
    double value;
  } reals[] = {
      {',', "1,5", 1.5},        {',', " 1 , 5 ", 1.5}, {',', "1.5", 1.5},  {',', "1.234,5", 0},
      {'.', "1,5", 0},          {'.', " 12 . 5 ", 12.5}, {'.', "-3.25", -3.25}, {'.', "+4", 4},
      {'.', "", 0},             {'.', "   ", 0},     {'.', "abc", 0},   {'.', ".", 0},
      {'.', ".5", 0.5},         {'.', "7.", 7},      {'.', "1e3", 1000}, {'.', "1e", 0},
      {'.', "1e999", 0},        {'.', "--1", 0},
  };
  // Each case installs its own separator first. Under ',' a lone '.' is still read as the decimal
  // point, but a text mixing both fails; under '.' a comma fails. Blanks anywhere are ignored, and
  // empty, blank, malformed or overflowing texts such as 1e999 all give 0.
  for (const Case& c : reals) {
    useDecimal(c.decimal);
    EXPECT_DOUBLE_EQ(textToReal(c.text), c.value) << c.decimal << " [" << c.text << "]";
  }
  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {
      {"1 2 3", 123}, {" -42 ", -42}, {"+7", 7},     {"", 0},          {"12a", 0},
      {"1.5", 0},     {"-", 0},       {"+-3", 0},    {"2147483647", 2147483647},
      {"2147483648", 0},              {"- 1", -1},
  };
  // Integer parsing also drops inner blanks ("1 2 3" is 123 and "- 1" is -1), takes at most one
  // sign, and gives 0 for a fraction, trailing letters or 2147483648, one past the int32 maximum.
  for (const IntCase& c : ints) EXPECT_EQ(textToInt(c.text), c.value) << "[" << c.text << "]";
}

TEST_F(Text, ClearScreenLineUsesTheTextAttribute) {
  auto& con = host.console();
  // Rows 4 to 6 are filled with 'x' in another attribute so the checks can show that only row 5 is
  // blanked, in the current text attribute, with the cursor left at column 1 of that row.
  for (int r = 4; r <= 6; ++r)
    for (int c = 1; c <= 80; ++c) con.at(c, r) = platform::Cell{'x', 0x4E};
  con.setTextAttribute(0x1F);
  clearScreenLine(5);
  EXPECT_EQ(con.rowText(5), std::string(80, ' '));
  EXPECT_EQ(con.attrAt(1, 5), 0x1F);
  EXPECT_EQ(con.attrAt(80, 5), 0x1F);
  EXPECT_EQ(con.rowText(4), std::string(80, 'x'));
  EXPECT_EQ(con.rowText(6), std::string(80, 'x'));
  EXPECT_EQ(con.cursor().column, 1);
  EXPECT_EQ(con.cursor().row, 5);
  // Clearing rows 0 and 26 must not disturb the drawn rows, as the check on row 4 afterwards
  // shows.
  clearScreenLine(0);
  clearScreenLine(26);
  EXPECT_EQ(con.rowText(4), std::string(80, 'x'));
}

TEST_F(Text, PromptAnswerChecks) {
  EXPECT_TRUE(acceptAny(""));
  // acceptYesNo looks only at the first character, which must be an upper-case Y or N, so "No
  // thanks" passes while "y", " Y" and an empty answer fail.
  EXPECT_TRUE(acceptYesNo("Y"));
  EXPECT_TRUE(acceptYesNo("N"));
  EXPECT_TRUE(acceptYesNo("No thanks"));
  EXPECT_FALSE(acceptYesNo("y"));
  EXPECT_FALSE(acceptYesNo(" Y"));
  EXPECT_FALSE(acceptYesNo(""));
  noAction();
}

TEST_F(Text, FoldTable) {
  // ASCII lower-case letters fold by subtracting 32.
  for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(foldUpper(static_cast<uint8_t>(c)), c - 32);
  struct Case {
    uint8_t from, to;
  } cases[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'},  {0x84, 0x8E}, {0x85, 'A'},  {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 'E'},  {0x89, 'E'},  {0x8A, 'E'},  {0x8B, 'I'},  {0x8C, 'I'},
      {0x8D, 'I'},  {0x91, 0x92}, {0x93, 'O'},  {0x94, 0x99}, {0x95, 'O'},  {0x96, 'U'},
      {0x97, 'U'},  {0x98, 'Y'},  {0xA0, 'A'},  {0xA1, 'I'},  {0xA2, 'O'},  {0xA3, 'U'},
      {0xA4, 0xA5}, {0xA6, 'A'},  {0xA7, 'O'},
  };
  // mapped marks each byte that the a..z loop and the table cover; every other byte, control bytes
  // and upper-case letters included, must fold to itself.
  bool mapped[256] = {};
  for (int c = 'a'; c <= 'z'; ++c) mapped[c] = true;
  for (const Case& c : cases) {
    EXPECT_EQ(foldUpper(c.from), c.to) << std::hex << int(c.from);
    mapped[c.from] = true;
  }
  for (int c = 0; c < 256; ++c) {
    if (mapped[c]) continue;
    EXPECT_EQ(foldUpper(static_cast<uint8_t>(c)), c) << std::hex << c;
  }
}

// findFolded returns the zero-based offset of the first match after folding both sides, or -1; an
// accented byte matches its folded form but not a plain letter it does not fold to.
TEST_F(Text, FindFolded) {
  const std::string memo = "Le gar\x87on et la M\x82t\x82o";  // "Le garçon et la Météo"
  EXPECT_EQ(findFolded(memo, "GAR\x80ON"), 3);    // upper-case c with cedilla
  EXPECT_EQ(findFolded(memo, "gar\x87on"), 3);
  EXPECT_EQ(findFolded(memo, "GARCON"), -1);      // a plain C does not match it
  EXPECT_EQ(findFolded(memo, "m\x90t\x90o"), 16);
  EXPECT_EQ(findFolded(memo, "le"), 0);
  // 'O' matches the first 'o', at offset 7, right after the cedilla byte.
  EXPECT_EQ(findFolded(memo, "O"), 7);
  // An empty needle never matches, and a needle longer than the text gives -1.
  EXPECT_EQ(findFolded(memo, ""), -1);
  EXPECT_EQ(findFolded("ab", "abc"), -1);
  EXPECT_EQ(findFolded("ab", "ab"), 0);
  // The length bounds the search, zero bytes included.
  const char buffer[] = {'x', '\0', 'a', 'b', 'c', 'd'};
  // The explicit-length form searches past the zero byte: within 6 bytes "bc" starts at 3, but a
  // length of 4 ends before 'c'.
  EXPECT_EQ(findFolded(buffer, 6, "BC"), 3);
  EXPECT_EQ(findFolded(buffer, 4, "BC"), -1);
}

TEST_F(Text, ValidFileNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"MYVIDS", true},     {"MYVIDS.TSC", true}, {"A~B_C-D!", true}, {"NAME.T*C", true},
      {"", true},           {"MY VIDS", false},   {"A+B", false},     {"A,B", false},
      {"A/B", false},       {"A:B", false},       {"A;B", false},     {"A<B", false},
      {"A=B", false},       {"A>B", false},       {"A?B", false},     {"A[B", false},
      {"A\\B", false},      {"A]B", false},       {"A^B", false},     {"A|B", false},
      {"A\"B", false},      {"A*B", false},       {"CAF\x82", false}, {"A\x7F", false},
      {"A\tB", false},
  };
  // An empty name passes; blanks, tabs, bytes from 0x7F up and each listed punctuation mark fail,
  // while '~', '_', '-', '!' and '.' pass. '*' fails in "A*B" yet passes in "NAME.T*C".
  for (const Case& c : cases) EXPECT_EQ(validFileName(c.name), c.valid) << "[" << c.name << "]";
}

// A typed name is a name, not a path.
TEST_F(Text, PlainNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"MYVIDS", true},  {"films-2", true},   {"A_B", true},    {"12345678", true}, {"", true},
      {"123456789", false}, {"../EVIL", false}, {"..", false},   {".", false},       {"X/Y", false},
      {"A.B", false},    {"/ETC", false},     {"A B", false},   {"A\\B", false},   {"CAF\x82", false},
      {"A~B", false},    {"A*B", false},      {"A:B", false},
  };
  // A plain name allows only letters of either case, digits, '-' and '_', up to 8 characters; any
  // dot or separator fails, so "." and ".." fail as well.
  for (const Case& c : cases) EXPECT_EQ(validPlainName(c.name), c.valid) << "[" << c.name << "]";
}

class FileTests : public Text {
 protected:
  void SetUp() override {
    Text::SetUp();
    // The directory name carries the process id, so test processes running at once do not share
    // it; it holds SubDir and a one-byte MOVIES.TSC for the lookups to tell apart.
    dir = std::filesystem::temp_directory_path() / ("rm_text_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "SubDir");
    std::ofstream(dir / "MOVIES.TSC") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string in(const std::string& name) { return (dir / name).string(); }
  std::filesystem::path dir;
};

TEST_F(FileTests, DirectoriesAndFiles) {
  EXPECT_TRUE(directoryExists(dir.string()));
  EXPECT_TRUE(directoryExists(dir.string() + "/"));
  // Lookups ignore case: "subdir" finds SubDir and "movies.tsc" finds MOVIES.TSC.
  EXPECT_TRUE(directoryExists(in("subdir")));
  // An empty path counts as an existing directory, while fileFound refuses empty and blank names.
  EXPECT_TRUE(directoryExists(""));
  EXPECT_FALSE(directoryExists(in("MOVIES.TSC")));
  EXPECT_FALSE(directoryExists(in("nothing")));

  EXPECT_TRUE(fileFound(in("MOVIES.TSC")));
  EXPECT_TRUE(fileFound(in("movies.tsc")));
  EXPECT_FALSE(fileFound(in("SubDir")));
  EXPECT_FALSE(fileFound(in("MOVIES.T1")));
  EXPECT_FALSE(fileFound("   "));
  EXPECT_FALSE(fileFound(""));
}

}  // namespace
}  // namespace support
