// Report rows: the field formatter, wrapping fields, the row flush with its continuation
// lines, and text blocks. Lines go to a capturing device.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/host.h"
#include "reports/printer.h"
#include "reports/reportrow.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"

namespace reports {
namespace {

// Keeps every line written.
class Capture : public ReportOutput {
 public:
  explicit Capture(std::vector<std::string>& lines) : lines_(lines) {}
  int write(std::string_view text, bool lineEnd) override {
    pending_ += text;
    if (lineEnd) {
      lines_.push_back(pending_);
      pending_.clear();
    }
    return 0;
  }
  int finish() override { return 0; }
  void abandon() override {}

 private:
  std::vector<std::string>& lines_;
  std::string pending_;
};

class RowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    screen::InitVideo();
    screen::InitKeyboard();
    screen::InitDialogModule();
    startPrinterOutput();
    startReportRows();
    setReportStatus(0);
    printerState().deviceName = "DSK";
    printerState().output = std::make_unique<Capture>(lines);
    rowState().lineHook = [this] { ++hooks; };
  }
  void TearDown() override {
    startPrinterOutput();
    platform::runExitProcedures();
    support::resetKeyEntries();
  }

  platform::HeadlessHost host;
  std::vector<std::string> lines;
  int hooks = 0;
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ---- formatField ----

struct FormatCase {
  const char* value;
  const char* picture;
  int width;
  char align;
  std::string expected;
};

TEST(FormatFieldTest, PicturesAndAlignments) {
  const FormatCase cases[] = {
      // Text pictures: the picture's length wins over a smaller width (no cut here).
      {"Casablanca", "40X", 25, 'L', "Casablanca" + std::string(30, ' ')},
      {"Casablanca", "4X", 6, 'L', "Casa  "},
      {"ab", "X-X", 5, 'L', "a-b  "},
      {"   ab", "<5X", 5, 'L', "ab   "},
      {"ab", "5X>", 4, 'R', "  ab"},
      // Empty picture: as many X as the width.
      {"abc", "", 5, 'L', "abc  "},
      // Centring gives the smaller half of the blanks to the left.
      {"abc", "3X", 6, 'C', " abc  "},
      {"ab", "2X", 6, 'C', "  ab  "},
      // Right alignment of a text as long as its picture ends in the last column.
      {"Page: 7", "7X", 79, 'R', std::string(72, ' ') + "Page: 7"},
      {"Page: 1234", "10X", 79, 'R', std::string(69, ' ') + "Page: 1234"},
      // F: the first character over the whole width, at most 254.
      {"-", "", 79, 'F', std::string(79, '-')},
      {"-", "", 300, 'F', std::string(254, '-')},
      {"=x", "2X", 3, 'F', "==="},
      // Any other alignment is left alignment.
      {"ab", "2X", 4, 'Q', "ab  "},
      // Numbers.
      {"1995", "4#", 6, 'L', "1995  "},
      {"", "4#", 4, 'L', "    "},
      {"1234567", "#,###,###", 9, 'L', "1,234,567"},
      {"   4567", "#,###,###", 9, 'L', "    4,567"},
      {"  12", "*###", 4, 'L', "**12"},
      {"  12", "@###", 4, 'L', "0012"},
      {" 12", "+###", 4, 'L', " +12"},
      {" 12", "-###", 4, 'L', "  12"},
      {"-12", "###-", 4, 'L', " 12-"},
      {" 12", "$###", 4, 'L', " $12"},
      {"123456", "###", 6, 'L', "123456"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatField(c.value, c.picture, c.width, c.align), c.expected)
        << "'" << c.value << "' picture " << c.picture << " width " << c.width << " " << c.align;
  }
}

// ---- wrapping ----

TEST(WrapPiecesTest, BreaksAtBlanksAndHyphensAndCutsLongWordsHard) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      // A 40-character title in 25 columns breaks at the last blank before column 26.
      {"Dr. Strangelove or: How I Learned to Sto", 25, {"Dr. Strangelove or: How I", "Learned to Sto"}},
      // A word that ends exactly at the width keeps its blank: nothing is glued.
      {"The Man Who Would Be King Returns Again", 25, {"The Man Who Would Be King", "Returns Again"}},
      // After a hyphen, when that gives the longer piece.
      {"Extraordinarily-long-words", 20, {"Extraordinarily-", "long-words"}},
      // No blank at all: cut hard.
      {"Supercalifragilisticexpialidocious", 25, {"Supercalifragilisticexpia", "lidocious"}},
      // A text that fits is one piece, its trailing blanks gone.
      {"Vertigo" + std::string(33, ' '), 25, {"Vertigo"}},
      // More pieces than three when the text needs them.
      {"Sterling Hayden, Keenan Wynn, Slim Pickens, James Earl Jones", 20,
       {"Sterling Hayden,", "Keenan Wynn, Slim", "Pickens, James Earl", "Jones"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapPieces(c.text, c.width, c.width), c.pieces) << c.text;
}

TEST(WrapPiecesTest, NoWordIsLostGluedOrSplitWhenEveryWordFits) {
  std::mt19937 rng(7);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (int round = 0; round < 2000; ++round) {
    const int width = 5 + static_cast<int>(rng() % 40);
    const int rest = std::max(3, width - static_cast<int>(rng() % 12));
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 15);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += std::string(1 + rng() % 2, ' ');
      const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(width, rest)));
      for (int j = 0; j < len; ++j) text += letters[rng() % letters.size()];
    }
    const std::vector<std::string> pieces = wrapPieces(text, width, rest);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_LE(static_cast<int>(pieces[i].size()), i == 0 ? width : rest) << text;
      joined += pieces[i] + " ";
    }
    EXPECT_EQ(words(joined), words(text)) << "width " << width << "/" << rest << ": " << text;
  }
}

TEST_F(RowTest, AWrappedTitleContinuesTwoColumnsToTheRightWithItsColumnsAligned) {
  rowState().continuation = {2, 77, 0};  // SMALL to disk
  ReportRow& row = rowState().detail;
  addField(row, "Dr. Strangelove or: How I Learned to Sto", "40X", 25, 'L', true);
  addField(row, "  Sellers", "14X", 15);
  addField(row, "  95", "4X", 4, 'R');
  flushRow(row);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Dr. Strangelove or: How I  Sellers        95");
  // Line 2: 2 blanks and the line as built (44 columns, fewer than the 77 kept).
  EXPECT_EQ(lines[1], "  Learned to Sto" + std::string(30, ' '));
  EXPECT_EQ(hooks, 2);
  EXPECT_TRUE(rowState().rowEmpty);
  EXPECT_TRUE(row.lines[0].empty());
}

TEST_F(RowTest, AWrappingFieldThatFitsPrintsOnlyTheFirstLine) {
  ReportRow& row = rowState().detail;
  addField(row, "Vertigo", "40X", 25, 'L', true);
  addField(row, "Stewart", "12X", 12);
  flushRow(row);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Vertigo" + std::string(18, ' ') + "Stewart     ");
}

TEST_F(RowTest, ALongWrappingFieldGetsTheLinesItNeedsInItsOwnColumn) {
  ReportRow& row = rowState().detail;
  addField(row, "Strangelove", "40X", 12, 'L', true);
  addField(row, "Sterling Hayden, Keenan Wynn, Slim Pickens, James Earl Jones", "60X", 20, 'L', true);
  addField(row, "COMEDY", "10X", 10);
  flushRow(row);
  const std::vector<std::string> expected = {
      "Strangelove Sterling Hayden,    COMEDY    ",
      "            Keenan Wynn, Slim             ",
      "            Pickens, James Earl           ",
      "            Jones                         ",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(RowTest, CatalogMemoContinuationLinesStandElevenColumnsInWithinTheLine) {
  rowState().continuation = {11, 67, 0, true};
  rowState().continuationNarrowing = 11;
  ReportRow& row = rowState().detail;
  const std::string text =
      "           Starring: Maximilianus Bogartissimo, Fredericksen Holtzendorff, Walter Huston, Tim Holt, Bruce "
      "Bennett, Barton MacLane, Alf";
  addField(row, text, "135X", 78, 'L', true);
  flushRow(row);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "           Starring: Maximilianus Bogartissimo, Fredericksen Holtzendorff,    ");
  EXPECT_EQ(lines[1], std::string(11, ' ') + "Walter Huston, Tim Holt, Bruce Bennett, Barton MacLane, Alf" +
                          std::string(8, ' '));
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 78u);
    joined += l + " ";
  }
  EXPECT_EQ(words(joined), words(text));
}

TEST_F(RowTest, ModeLettersWrapTheFieldOnEveryLineWhereItHasText) {
  printerState().deviceName = "LPT1";
  printerState().config = {{'B', "<b-off>", "<b-on>"}};
  ReportRow& row = rowState().detail;
  addField(row, "North by Northwest", "40X", 10, 'L', true, "B");
  addField(row, "MGM", "3X", 3);
  flushRow(row);
  const std::vector<std::string> expected = {"<b-on>North by  <b-off>MGM", "<b-on>Northwest <b-off>   "};
  EXPECT_EQ(lines, expected);
  // No control sequence goes into a file or onto the screen.
  printerState().deviceName = "DSK";
  addField(row, "Vertigo", "7X", 7, 'L', false, "B");
  flushRow(row);
  EXPECT_EQ(lines.back(), "Vertigo");
}

TEST_F(RowTest, NothingIsWrittenOnceTheRunIsStoppedButRowsStillEmpty) {
  setReportStatus(999);
  ReportRow& row = rowState().detail;
  addField(row, "Vertigo", "7X", 7);
  flushRow(row);
  blankLines(2);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(row.lines[0].empty());
  EXPECT_EQ(hooks, 3);
}

TEST_F(RowTest, AFlushAfterAnotherRowWasFlushedPrintsNothingUntilAFieldIsAdded) {
  // The row-empty flag is shared: any flush sets it, any field added to any row clears it.
  ReportRow& detail = rowState().detail;
  ReportRow& heading = rowState().heading;
  addField(detail, "detail", "6X", 6);
  flushRow(heading);
  flushRow(detail);
  EXPECT_TRUE(lines.empty());
  addField(detail, "detail", "6X", 6);
  flushRow(detail);
  EXPECT_EQ(lines, std::vector<std::string>{"detail"});
}

// ---- text blocks ----

TEST_F(RowTest, RunningTextOf150CharactersPrintsOnThreeLinesWithEveryWordWhole) {
  const std::string text =
      "Recorded from the television on a rainy Sunday afternoon, the first two minutes are missing and the "
      "colour fades a little towards the end of the film.";
  ASSERT_EQ(text.size(), 150u);
  printTextBlock(text, 0, "68X", 'L', 204, "", 11);
  ASSERT_EQ(lines.size(), 3u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_EQ(l.substr(0, 11), std::string(11, ' '));
    EXPECT_LE(l.size(), 11u + 68u);
    EXPECT_NE(l[11], ' ');
    joined += l + " ";
  }
  EXPECT_EQ(words(joined), words(text));
  EXPECT_EQ(hooks, 3);
}

TEST_F(RowTest, AMemoPrintsLineByLineAndAWordAtTheEndOfAMemoLineIsNotGluedToTheNext) {
  // Memo lines are 68 wide with no line ends: "end" fills line 1 to its last column and
  // "next" starts line 2.
  std::string memo = std::string(65, 'x').replace(0, 4, "word") + "end";
  memo.replace(60, 1, " ");
  memo += "next line" + std::string(59, ' ');
  memo += std::string(68, ' ');  // an empty memo line
  memo += "last" + std::string(64, ' ');
  memo.resize(4096, ' ');
  printTextBlock(memo, 68, "68X", 'L', 204, "", 11);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(11, ' ') + memo.substr(0, 68));
  // Every line in the picture's 68 columns after the 11 blanks, an empty one too.
  EXPECT_EQ(lines[1], std::string(11, ' ') + "next line" + std::string(59, ' '));
  EXPECT_EQ(lines[2], std::string(79, ' '));
  EXPECT_EQ(lines[3], std::string(11, ' ') + "last" + std::string(64, ' '));
}

TEST_F(RowTest, ABlankMemoPrintsNothingAndAlignmentPlacesTheBlock) {
  printTextBlock(std::string(4096, ' '), 68, "68X", 'L', 204, "", 11);
  EXPECT_TRUE(lines.empty());
  printTextBlock("abc", 0, "10X", 'R', 14, "", 0);
  printTextBlock("abc", 0, "10X", 'C', 14, "", 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"    abc       ", "  abc       "}));
}

}  // namespace
}  // namespace reports
