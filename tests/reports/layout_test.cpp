// Custom layouts: the total width, layout files NAME.FS (the 36 lines, reading whatever
// a file holds, a save that never destroys the file it replaces), and the CUSTOM report:
// golden files of narrow and wide layouts with wrapping columns on the disk, the
// printer and the screen, the heading and the columns of a movie, rows after END, a
// loaded layout's width in the next run, and layouts wider than one field holds.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "reports/layoutfile.h"
#include "reports/layouts.h"
#include "support/text.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

namespace keys = platform::keys;
namespace kind = reports::kind;
namespace lf = reports::layoutfile;
using reports::LayoutRow;
using reports::ReportLayout;

LayoutRow row(const std::string& name, int width, const std::string& wrap) {
  LayoutRow r;
  r.fieldName = support::padText(name, reports::kLayoutNameWidth, true);
  r.width = support::intToText(width, 2);
  r.wrap = wrap;
  return r;
}

ReportLayout layoutOf(const std::vector<LayoutRow>& rows) {
  ReportLayout l;
  for (size_t i = 0; i < rows.size(); ++i) l.rows[i] = rows[i];
  l.totalWidth = reports::totalWidthOf(l);
  return l;
}

// The example of the layout screen's help: a margin, a wrapping title, the star.
ReportLayout narrowLayout() {
  return layoutOf({row("L-MARGIN", 10, "N"), row("TITLE", 30, "Y"), row("STAR", 24, "N"), row("END", 0, " ")});
}

// Over 79 columns, with wrapping title, cast and note.
ReportLayout wideLayout() {
  return layoutOf({row("TITLE", 20, "Y"), row("YEAR", 4, "N"), row("DIRECTOR", 18, "N"), row("CAST", 30, "Y"),
                   row("NOTE", 25, "Y"), row("TAPE #", 6, "N"), row("MOVIE#", 7, "N")});
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) lines.push_back(text.substr(start, at - start));
  return lines;
}

std::string trimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string fileLine(std::string text, size_t width) {
  text.resize(width, ' ');
  return text + "\r\n";
}

// ---- the total and the file ----

TEST(LayoutTotalTest, EveryRowWithAWidthCountsAfterEndToo) {
  ReportLayout l = narrowLayout();
  EXPECT_EQ(reports::totalWidthOf(l), 12 + 32 + 26);
  l.rows[5] = row("CAST", 20, "N");  // after END: not printed, but counted
  EXPECT_EQ(reports::totalWidthOf(l), 70 + 22);
  EXPECT_EQ(reports::usedRows(l), 3);
  // A width that is no number, or negative, counts as 0 and adds nothing.
  l.rows[5].width = "x1";
  l.rows[6].width = "-5";
  EXPECT_EQ(reports::totalWidthOf(l), 70);
  EXPECT_EQ(reports::standardWidthOf("TAPE#    "), 6);
  EXPECT_EQ(reports::standardWidthOf("STOP"), 6);
  EXPECT_EQ(reports::standardWidthOf("YEAR"), 4);
  EXPECT_EQ(reports::findLayoutName("TAPE#"), nullptr);
  EXPECT_NE(reports::findLayoutName("TAPE #   "), nullptr);
  EXPECT_TRUE(reports::endsLayout("END      "));
  EXPECT_TRUE(reports::endsLayout("         "));
}

TEST(LayoutFileTest, ThirtySixLinesInRowOrderEndingInCrLf) {
  const std::string bytes = lf::encode(narrowLayout());
  std::string expected = fileLine("L-MARGIN", 9) + fileLine("10", 2) + fileLine("N", 1) + fileLine("TITLE", 9) +
                         fileLine("30", 2) + fileLine("Y", 1) + fileLine("STAR", 9) + fileLine("24", 2) +
                         fileLine("N", 1) + fileLine("END", 9) + fileLine(" 0", 2) + fileLine(" ", 1);
  for (int r = 5; r <= 12; ++r) expected += fileLine("", 9) + fileLine(" 0", 2) + fileLine("", 1);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), 12u * (9 + 2 + 1 + 6));
  EXPECT_EQ(lf::decode(bytes), narrowLayout());
  // LF alone, and fed a byte at a time.
  std::string unix;
  for (const char c : bytes)
    if (c != '\r') unix += c;
  EXPECT_EQ(lf::decode(unix), narrowLayout());
  lf::Reader reader;
  for (const char c : bytes) reader.feed(std::string_view(&c, 1));
  EXPECT_TRUE(reader.complete());
  EXPECT_EQ(reader.finish(), narrowLayout());
}

TEST(LayoutFileTest, WhateverAFileHoldsIsReadWithoutHarm) {
  // A short file: the rest is a cleared layout; a width is read as its number.
  ReportLayout l = lf::decode("title\n5\ny");
  EXPECT_EQ(l.rows[0].fieldName, "TITLE    ");
  EXPECT_EQ(l.rows[0].width, " 5");
  EXPECT_EQ(l.rows[0].wrap, "Y");
  EXPECT_EQ(l.rows[1], LayoutRow{});
  EXPECT_EQ(l.totalWidth, 7);
  EXPECT_EQ(lf::decode(""), ReportLayout{});
  // Long lines are cut; a width that is no number is 0; lines after the 36th and
  // anything after a Ctrl-Z are not read.
  l = lf::decode("DIRECTORSHIP\n" + std::string(300, '9') + "\nNO\nCAST\nab\n\x1A" "Y\n");
  EXPECT_EQ(l.rows[0].fieldName, "DIRECTORS");
  EXPECT_EQ(l.rows[0].width, "99");
  EXPECT_EQ(l.rows[0].wrap, "N");
  EXPECT_EQ(l.rows[1].fieldName, "CAST     ");
  EXPECT_EQ(l.rows[1].width, " 0");
  EXPECT_EQ(l.rows[1].wrap, " ");
  const std::string full = lf::encode(wideLayout());
  EXPECT_EQ(lf::decode(full + "TITLE\r\n40\r\nY\r\n"), wideLayout());
  // Control characters read as blanks.
  l = lf::decode(std::string("TI\tLE\n1\0\n\r", 10));
  EXPECT_EQ(l.rows[0].fieldName, "TI LE    ");
  EXPECT_EQ(l.rows[0].width, " 1");
}

class LayoutFileDiskTest : public ::testing::Test {
 public:
  platform::HeadlessHost host;
  testkit::TempDir dir;
};

int entriesIn(const std::string& directory) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(directory)) ++n;
  return n;
}

TEST_F(LayoutFileDiskTest, SaveReplacesTheFileAndLoadFindsItInAnyCase) {
  const std::string path = dir.file("WIDE.FS");
  testkit::writeFileBytes(path, "old");
  ASSERT_EQ(lf::save(path, wideLayout()), 0);
  EXPECT_EQ(testkit::readFileBytes(path), lf::encode(wideLayout()));
  EXPECT_EQ(entriesIn(dir.path()), 1);
  ReportLayout loaded;
  ASSERT_EQ(lf::load(dir.file("wide.fs"), loaded), 0);
  EXPECT_EQ(loaded, wideLayout());
  EXPECT_EQ(lf::load(dir.file("NONE.FS"), loaded), platform::dos::kFileNotFound);
  EXPECT_EQ(loaded, wideLayout());
}

TEST_F(LayoutFileDiskTest, AFailedSaveLeavesTheOldFile) {
  const std::string path = dir.file("KEEP.FS");
  testkit::writeFileBytes(path, "the old layout\r\n");
  platform::FaultyFileSystem faulty;
  platform::setFileSystem(&faulty);
  faulty.fullDisk(0, -1, 10);
  EXPECT_EQ(lf::save(path, narrowLayout()), platform::dos::kDiskFull);
  faulty.reset();
  faulty.failCommit(0, 1, platform::dos::kGeneralFailure);
  EXPECT_EQ(lf::save(path, narrowLayout()), platform::dos::kGeneralFailure);
  faulty.reset();
  faulty.failCreate(0, 1, platform::dos::kAccessDenied);
  EXPECT_EQ(lf::save(path, narrowLayout()), platform::dos::kAccessDenied);
  platform::setFileSystem(nullptr);
  EXPECT_EQ(testkit::readFileBytes(path), "the old layout\r\n");
  EXPECT_EQ(entriesIn(dir.path()), 1);
  EXPECT_EQ(lf::save(dir.file("none/KEEP.FS"), narrowLayout()), platform::dos::kPathNotFound);
}

// ---- the CUSTOM report ----

class CustomReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    openCatalogue();
  }
  // In movie-number order: Casablanca first.
  std::string customToDisk(const ReportLayout& l, char spacing = 'A') {
    reports::reportLayout() = l;
    return disk(kind::kCustom, 'G', spacing);
  }
};

TEST_F(CustomReportTest, TheHeadingAndEachMovieFollowTheLayout) {
  const std::string out = customToDisk(narrowLayout());
  expectGolden("custom-disk-narrow.txt", out);
  const std::vector<std::string> lines = linesOf(out);
  ASSERT_GT(lines.size(), 8u);
  // The page line ends in column 70, the title is centred in 70.
  EXPECT_EQ(lines[0], std::string(63, ' ') + "Page: 1");
  const std::string title = "Reelmark Custom Report - 01/01/1995";
  EXPECT_EQ(lines[1], std::string((70 - title.size()) / 2, ' ') + title + std::string(70 - title.size() - (70 - title.size()) / 2, ' '));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], std::string(12, ' ') + support::padText("TITLE", 32, true) + support::padText("STAR", 26, true));
  EXPECT_EQ(lines[4], std::string(70, '-'));
  // Casablanca: 12 blanks, the title in 30 columns and 2 blanks, "Bogart, Humphrey" in 26.
  EXPECT_EQ(lines[5], std::string(12, ' ') + support::padText("Casablanca", 32, true) +
                          support::padText("Bogart, Humphrey", 26, true));
  // A 40-character title continues in its column on the next line (movie 2).
  bool continued = false;
  for (size_t i = 5; i + 1 < lines.size(); ++i) {
    if (lines[i].find("Dr. Strangelove or: How I") != 12) continue;
    EXPECT_EQ(lines[i + 1].substr(0, 12), std::string(12, ' '));
    EXPECT_EQ(support::trimRight(lines[i + 1].substr(12, 32)), "Learned to Sto");
    continued = true;
  }
  EXPECT_TRUE(continued);
  expectGolden("custom-disk-narrow-double.txt", customToDisk(narrowLayout(), 'B'));
}

TEST_F(CustomReportTest, AWideLayoutIsPrintedCompressedWithItsTitleCentredInTheTotal) {
  const ReportLayout wide = wideLayout();
  ASSERT_EQ(wide.totalWidth, 22 + 6 + 20 + 32 + 27 + 8 + 9);
  const std::string out = customToDisk(wide);
  expectGolden("custom-disk-wide.txt", out);
  const std::vector<std::string> lines = linesOf(out);
  EXPECT_EQ(lines[0].size(), 124u);
  EXPECT_EQ(lines[0].substr(124 - 7), "Page: 1");
  EXPECT_EQ(lines[1].find("Reelmark Custom Report"), (124u - 35) / 2);
  EXPECT_EQ(lines[4], std::string(124, '-'));

  // On the Epson: compressed print at the start and the end; the next ordinary run
  // starts in normal print again.
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "1\n");
  reports::reportLayout() = wide;
  choose(kind::kCustom, reports::device::kPrinter);
  answer(keys::kEnter);
  run();
  reports::reportLayout() = narrowLayout();
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 2u);
  const std::string& printed = ports.submitted()[0].bytes;
  expectGolden("custom-printer-epson-wide.prn", printed);
  const std::string compressed = "\x1bP\x0f";
  EXPECT_EQ(printed.substr(0, compressed.size()), compressed);
  EXPECT_EQ(printed.substr(printed.size() - compressed.size()), compressed);
  EXPECT_EQ(ports.submitted()[1].bytes.substr(0, 5), "\x1bP\x12\x1b" "F");
}

TEST_F(CustomReportTest, TheScreenShowsANarrowLayout) {
  std::vector<std::string> pages;
  auto capture = [&] {
    const std::string screen = host.console().screenText();
    if (pages.empty() || pages.back() != screen) pages.push_back(screen);
  };
  for (int i = 0; i < 4; ++i) host.keys().pause(1).then(capture).key(keys::kEnter);
  host.keys().pause(1).then(capture).key(' ');
  reports::reportLayout() = narrowLayout();
  choose(kind::kCustom, reports::device::kScreen);
  reports::runChosenReport(files, nullptr);
  std::string all;
  for (size_t i = 0; i < pages.size(); ++i) all += "---- screen " + std::to_string(i + 1) + " ----\n" + pages[i] + "\n";
  expectGolden("custom-screen-narrow.txt", all);
}

// A layout wider than the screen: each line shown cut at the screen's 80 columns (no
// line wraps, the heading stays at the top), the page line and the title placed in the
// 80 columns shown, and a notice first that DISK or PRINTER prints all of it.
TEST_F(CustomReportTest, TheScreenShowsAWideLayoutCutAtItsWidthWithANotice) {
  const std::vector<std::string> onDisk = linesOf(customToDisk(wideLayout()));
  std::string notice;
  std::vector<std::string> pages;
  auto capture = [&] {
    const std::string screen = host.console().screenText();
    if (pages.empty() || pages.back() != screen) pages.push_back(screen);
  };
  host.keys().pause(1).then([&] { notice = host.console().screenText(); }).pause(5000);
  for (int i = 0; i < 4; ++i) host.keys().pause(1).then(capture).key(keys::kEnter);
  host.keys().pause(1).then(capture).key(' ');
  reports::reportLayout() = wideLayout();
  choose(kind::kCustom, reports::device::kScreen, 'G');
  reports::runChosenReport(files, nullptr);
  EXPECT_NE(notice.find("Layout Is 124 Columns Wide - Screen Shows 80; DISK or PRINTER Prints It All"),
            std::string::npos)
      << notice;
  ASSERT_FALSE(pages.empty());
  const std::vector<std::string> rows = linesOf(pages[0] + "\n");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], std::string(73, ' ') + "Page: 1");
  EXPECT_EQ(rows[1], std::string(22, ' ') + "Reelmark Custom Report - 01/01/1995");
  for (size_t r = 2; r < 24; ++r) {
    EXPECT_EQ(rows[r], trimmedRight(onDisk[r].substr(0, 80))) << "row " << r + 1;
  }
}

TEST_F(CustomReportTest, ALayoutNarrowerThanItsTitleKeepsTheWholeTitleAndPageLine) {
  const std::vector<std::string> lines = linesOf(customToDisk(layoutOf({row("TAPE #", 6, "N")})));
  EXPECT_EQ(lines[0], " Page: 1");  // right-aligned in the total of 8
  EXPECT_EQ(lines[1], "Reelmark Custom Report - 01/01/1995");
  EXPECT_EQ(lines[3], "TAPE #  ");
  EXPECT_EQ(lines[4], std::string(8, '-'));
  EXPECT_EQ(lines[5], "000001  ");
}

TEST_F(CustomReportTest, RowsAfterEndWidenThePageButPrintNothing) {
  ReportLayout l = narrowLayout();
  l.rows[6] = row("CAST", 20, "Y");
  l.totalWidth = reports::totalWidthOf(l);
  const std::vector<std::string> lines = linesOf(customToDisk(l));
  EXPECT_EQ(lines[0].size(), 92u);
  EXPECT_EQ(lines[4], std::string(92, '-'));
  EXPECT_EQ(lines[3].find("CAST"), std::string::npos);
  for (const std::string& line : lines) EXPECT_EQ(line.find("Paul Henreid"), std::string::npos);
}

TEST_F(CustomReportTest, ALoadedLayoutsWidthIsTheNextRunsWidth) {
  reports::reportLayout() = narrowLayout();
  (void)reports::layoutTotal();
  ASSERT_EQ(lf::save(dir.file("WIDE.FS"), wideLayout()), 0);
  ASSERT_EQ(lf::load(dir.file("WIDE.FS"), reports::reportLayout()), 0);
  const std::vector<std::string> lines = linesOf(disk(kind::kCustom));
  EXPECT_EQ(lines[0].size(), 124u);
  EXPECT_EQ(lines[4], std::string(124, '-'));
}

TEST_F(CustomReportTest, ColumnsStayUnderTheirHeadingsBeyondWhatAFieldHolds) {
  // A wrapping column of 99 (a wrapping field holds 84), a name that is no layout
  // name, a width that is no number, and a total beyond 254.
  ReportLayout l = layoutOf({row("CAST", 99, "Y"), row("TITEL", 10, "N"), row("TITLE", 0, "Y"), row("NOTE", 99, "N"),
                             row("L-MARGIN", 99, "N")});
  l.rows[2].width = "ab";
  l.totalWidth = reports::totalWidthOf(l);
  ASSERT_EQ(l.totalWidth, 101 + 12 + 101 + 101);
  const std::vector<std::string> lines = linesOf(customToDisk(l));
  const size_t total = 315;
  EXPECT_EQ(lines[0].size(), total);
  EXPECT_EQ(lines[0].substr(total - 7), "Page: 1");
  EXPECT_EQ(lines[1].find("Reelmark Custom Report"), (total - 35) / 2);
  EXPECT_EQ(lines[4], std::string(total, '-'));
  const std::string heading = lines[3];
  EXPECT_EQ(heading.find("TITEL"), 101u);
  EXPECT_EQ(heading.substr(113, 2), "TI");  // a width of no number: two columns
  EXPECT_EQ(heading.find("NOTE"), 115u);
  // Casablanca: its cast within 84 columns, blanks to 101; nothing under TITEL; the
  // title without a width in two columns; the note from column 116.
  const std::string movie = lines[5];
  EXPECT_EQ(movie.substr(0, 20), "Paul Henreid, Claude");
  EXPECT_EQ(movie.substr(60, 53), std::string(53, ' '));
  EXPECT_EQ(movie.substr(113, 2), "Ca");
  EXPECT_EQ(movie.substr(115, 29), "Lent to the Hendersons twice.");
}

}  // namespace
}  // namespace reporttest
