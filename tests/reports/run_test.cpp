// The report run: pages and their headings on a printer and on the screen, the page
// length of the setup, the CATALOG/MEMO page rules, the selection, and a run stopped by
// the user.
#include <string>
#include <vector>

#include "engine/datafile.h"
#include "engine/indexfile.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

namespace keys = platform::keys;
namespace kind = reports::kind;

// n movies with short titles "Movie 0001" ... on tapes of four.
std::vector<mkdemo::DemoMovie> manyMovies(int n) {
  std::vector<mkdemo::DemoMovie> movies;
  for (int i = 1; i <= n; ++i) {
    mkdemo::DemoMovie m;
    catalog::blankRecord(m.record);
    m.record.setStatus(0);
    char title[24], tape[16], number[16];  // room for any int: no truncation to warn of
    std::snprintf(title, sizeof title, "Movie %04d", i);
    std::snprintf(tape, sizeof tape, "%06d", (i + 3) / 4);
    std::snprintf(number, sizeof number, "%7d", i);
    m.record.set(catalog::MovieField::Title, title);
    m.record.set(catalog::MovieField::TapeNo, tape);
    m.record.set(catalog::MovieField::MovNo, number);
    m.memo = std::string(4096, ' ');
    movies.push_back(m);
  }
  return movies;
}

std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string trimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(ReportTest, APrintedSmallReportKeepsItsPagesOf66Lines) {
  openCatalogue(manyMovies(130));
  choose(kind::kSmall, reports::device::kPrinter);
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  std::vector<std::string> lines = linesOf(ports.submitted()[0].bytes, "\r\n");
  ASSERT_EQ(lines.size() % 66, 0u);  // whole pages (no configuration: no base mode)
  const size_t pages = lines.size() / 66;
  ASSERT_EQ(pages, 3u);
  int movies = 0;
  for (size_t p = 0; p < pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const auto line = [&](size_t n) { return trimmedRight(lines[p * 66 + n - 1]); };
    // 3 blank lines, the page line ending in column 79, the title, and the heading.
    for (size_t n = 1; n <= 3; ++n) EXPECT_EQ(line(n), "") << n;
    const std::string pageLine = "Page: " + std::to_string(p + 1);
    EXPECT_EQ(line(4).size(), 79u);
    EXPECT_EQ(line(4).substr(79 - pageLine.size()), pageLine);
    EXPECT_NE(line(5).find("Reelmark Small Report - 01/01/1995"), std::string::npos);
    EXPECT_EQ(line(6), "");
    EXPECT_NE(line(7).find("TITLE"), std::string::npos);
    EXPECT_EQ(line(8).substr(10, 5), "-----");
    for (size_t n = 9; n <= 66; ++n) {
      if (line(n).find("Movie ") != std::string::npos) ++movies;
      // Each page ends 5 lines early.
      if (n > 61 && p + 1 < pages) {
        EXPECT_EQ(line(n), "") << n;
      }
    }
    if (p + 1 < pages) {
      EXPECT_NE(line(61).find("Movie "), std::string::npos);
    }
  }
  EXPECT_EQ(movies, 130);
}

TEST_F(ReportTest, APageLengthTheSetupCannotUseIsReplacedBy66AndTheUserIsTold) {
  openCatalogue(manyMovies(10));
  struct Case {
    const char* pageLength;
    int expectedLines;
    bool told;
  };
  const Case cases[] = {{"20", 20, false}, {" 0", 66, true}, {"ab", 66, true}, {"10", 66, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageLength);
    catalog::setupState().record.pageLength = c.pageLength;
    bool told = false;
    host.keys().then([&] { told = host.console().screenText().find(std::string(reports::kPageLengthReplaced)) != std::string::npos; });
    if (c.told) host.keys().pause(5000);  // the notice closes by itself
    const std::string text = disk(kind::kSmall);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(static_cast<int>(linesOf(text, "\n").size()), c.expectedLines);
  }
}

TEST_F(ReportTest, AScreenReportStopsAfterEveryScreenAndEscEndsIt) {
  openCatalogue(manyMovies(60));
  choose(kind::kSmall, reports::device::kScreen);
  std::vector<std::string> screens;
  host.keys().pause(1).then([&] { screens.push_back(host.console().screenText()); }).key(keys::kEnter);
  host.keys().pause(1).then([&] { screens.push_back(host.console().screenText()); }).key(keys::kEsc);
  reports::runChosenReport(files, nullptr);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_TRUE(host.keys().empty());  // no End of Data prompt after Esc
  EXPECT_EQ(reports::reportStatus(), screen::kOutputStopped);
  for (size_t i = 0; i < screens.size(); ++i) {
    const std::vector<std::string> rows = linesOf(screens[i], "\n");
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], std::string(72, ' ') + "Page: " + std::to_string(i + 1));
    EXPECT_NE(rows[1].find("Reelmark Small Report"), std::string::npos);
    EXPECT_NE(rows[24].find(std::string(reports::kPagePause)), std::string::npos);
  }
  // 24 lines a screen: 5 of headings and 19 movies.
  EXPECT_NE(screens[0].find("Movie 0019"), std::string::npos);
  EXPECT_EQ(screens[0].find("Movie 0020"), std::string::npos);
  EXPECT_NE(screens[1].find("Movie 0038"), std::string::npos);
}

TEST_F(ReportTest, CatalogMemoOnAPrinterStartsAMovieOnlyWithThreeLinesOfRoomAndSaysWhenOneGoesOn) {
  openCatalogue();
  catalog::setupState().record.pageLength = "24";
  choose(kind::kCatalogMemo, reports::device::kPrinter);
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  const std::vector<std::string> lines = linesOf(ports.submitted()[0].bytes, "\r\n");
  const auto movies = fixtureMovies();
  int continued = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineOnPage = static_cast<int>(i % 24) + 1;
    for (const auto& m : movies) {
      const std::string title = trimmedRight(m.record.get(catalog::MovieField::Title));
      if (lines[i] == "      " + m.record.get(catalog::MovieField::Title).substr(0, 40)) {
        // A block starts with the page's last 3 lines above the bottom reserve free.
        EXPECT_GE(24 - (lineOnPage - 1) - 3, 3) << title << " at line " << lineOnPage;
      }
      if (lines[i].find("      (" + title + " -- cont.)") != std::string::npos) {
        ++continued;
        // Right under the 2 blank lines, the page line, the title and the blank heading
        // line.
        EXPECT_EQ(lineOnPage, 6) << title;
        // The movie's block began on the page before.
        bool before = false;
        for (size_t j = i; j > 0 && j + 24 > i; --j)
          if (lines[j - 1].find(title) != std::string::npos) before = true;
        EXPECT_TRUE(before) << title;
      }
    }
  }
  EXPECT_GE(continued, 2);
}

TEST_F(ReportTest, AnEmptySelectionPrintsNoHeadingAndEndsAtOnce) {
  openCatalogue();
  std::string screen;
  host.keys().pause(1).then([&] { screen = host.console().screenText(); });
  const std::string text = disk(kind::kSmall, 'A', 'A', [](const catalog::MovieRecord&) { return false; }, 'B');
  EXPECT_EQ(text, "");
  EXPECT_NE(screen.find(std::string(reports::kEndOfData)), std::string::npos);
  EXPECT_NE(screen.find("Movies written: 0"), std::string::npos);
  // Without the query ("A"), the selection is not asked.
  EXPECT_NE(disk(kind::kSmall, 'A', 'A', [](const catalog::MovieRecord&) { return false; }, 'A'), "");
}

TEST_F(ReportTest, AStoppedRunWritesNothingMore) {
  openCatalogue(manyMovies(100));
  // The first 30 lines go out; after the 31st a key is waiting, and Esc answers the
  // question it brings.
  int polls = 0;
  const std::function<bool()> keyPressed = support::keyEntries().keyPressed;
  support::keyEntries().keyPressed = [&] {
    if (++polls == 31) host.keys().key('x').key(keys::kEsc);
    return keyPressed();
  };
  choose(kind::kSmall, reports::device::kDisk);
  reports::reportOptions().reportFileName = "OUT.TXT";
  reports::runChosenReport(files, nullptr);
  EXPECT_EQ(reports::reportStatus(), screen::kOutputStopped);
  const std::vector<std::string> lines = linesOf(testkit::readFileBytes(dir.file("OUT.TXT")), "\n");
  EXPECT_EQ(lines.size(), 31u);
  EXPECT_NE(lines.back().find("Movie "), std::string::npos);
  EXPECT_TRUE(host.keys().empty());  // no End of Data prompt
}

TEST_F(ReportTest, ThePrintingBoxShowsHowManyMoviesWereWritten) {
  openCatalogue();
  std::string screen;
  host.keys().pause(1).then([&] { screen = host.console().screenText(); });
  (void)disk(kind::kStars);
  EXPECT_NE(screen.find("*** Printing Report To Device: DSK ***"), std::string::npos);
  EXPECT_NE(screen.find("Press any key to abort"), std::string::npos);
  EXPECT_NE(screen.find("Movies written: 12 of 12"), std::string::npos) << screen;
}

TEST_F(ReportTest, AWideRunLeavesTheNextOrdinaryRunInNormalPrint) {
  openCatalogue();
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "1\n");
  for (char k : {kind::kLarge, kind::kSmall}) {
    choose(k, reports::device::kPrinter);
    answer(keys::kEnter);
    run();
  }
  ASSERT_EQ(ports.submitted().size(), 2u);
  const std::string compressed = "\x1bP\x0f", normal = "\x1bP\x12\x1b" "F";
  const std::string& large = ports.submitted()[0].bytes;
  const std::string& small = ports.submitted()[1].bytes;
  EXPECT_EQ(large.substr(0, compressed.size()), compressed);
  EXPECT_EQ(large.substr(large.size() - compressed.size()), compressed);
  EXPECT_EQ(small.substr(0, normal.size()), normal);
  EXPECT_EQ(small.substr(small.size() - normal.size()), normal);
}

TEST_F(ReportTest, TheRunOrdersByTheChosenKeyAndSkipsIndexEntriesOfNoMovie) {
  openCatalogue();
  // An index entry left behind by a damaged catalogue: its record is no movie any more.
  int32_t ref = 0;
  std::string key = "VERTIGO";
  ASSERT_TRUE(engine::findAtLeast(files.index(1), ref, key));
  engine::deleteRecord(files.data(), ref);
  // Movie number order: the fixture's movies in file order.
  const std::string text = disk(kind::kStars, 'G');
  size_t at = 0;
  for (const auto& m : fixtureMovies()) {
    const std::string title = trimmedRight(m.record.get(catalog::MovieField::Title)).substr(0, 15);
    const size_t found = text.find(title, at);
    if (title == "Vertigo") {  // deleted
      EXPECT_EQ(text.find(title), std::string::npos);
      continue;
    }
    ASSERT_NE(found, std::string::npos) << title;
    at = found;
  }
}

// ---- the row rules at page ends and on continuation lines ----

// A movie of the given fields (the rest blank), for the row rules below.
mkdemo::DemoMovie movieOf(const std::vector<std::pair<catalog::MovieField, std::string>>& fields, int number) {
  mkdemo::DemoMovie m;
  catalog::blankRecord(m.record);
  m.record.setStatus(0);
  char mov[16];
  std::snprintf(mov, sizeof mov, "%7d", number);
  m.record.set(catalog::MovieField::MovNo, mov);
  for (const auto& [f, v] : fields) m.record.set(f, v);
  m.memo = std::string(4096, ' ');
  return m;
}

// The room is looked at before every line printed: a row whose first line fits on the
// page prints it there, and its second line goes on the next page after the headings.
// SMALL to disk, 66 lines a page: the headings take lines 1 to 5, the movies lines 6 to
// 61 (a page ends with 5 lines or fewer left). One movie of one line and 28 of two put a
// row's first line on line 61.
TEST_F(ReportTest, ARowThatReachesThePageEndGoesOnOnTheNextPage) {
  std::vector<mkdemo::DemoMovie> movies = {movieOf({{catalog::MovieField::Title, "Aaa"}}, 1)};
  for (int i = 2; i <= 30; ++i) {
    char title[48];
    std::snprintf(title, sizeof title, "B%02d wrapping title of two lines", i);
    movies.push_back(movieOf({{catalog::MovieField::Title, title}}, i));
  }
  openCatalogue(movies);
  const std::vector<std::string> lines = linesOf(disk(kind::kSmall), "\n");
  ASSERT_GE(lines.size(), 66u + 7u);
  EXPECT_EQ(lines[60].substr(0, 25), "B29 wrapping title of two");  // line 61: the row's first line
  for (size_t n = 62; n <= 66; ++n) EXPECT_EQ(lines[n - 1], " ") << n;  // the fill
  EXPECT_NE(lines[66].find("Page: 2"), std::string::npos);              // page 2: the headings
  EXPECT_EQ(lines[69].substr(0, 5), "TITLE");
  EXPECT_EQ(lines[71], "  lines" + std::string(72, ' '));  // line 6: the row's second line
  EXPECT_EQ(lines[72].substr(0, 25), "B30 wrapping title of two");
}

// Line 2 of a row is the line the flush adjusts: moved 2 right and cut to its first 127
// characters on LARGE, and on the printer its 14th character deleted when it is a blank
// (the title did not wrap). Lines 3 and further stand as they were built: the cast's
// lines 3 and 4 in the cast's own column, 67.
TEST_F(ReportTest, OnlyTheSecondLineOfARowIsMovedAndOnThePrinterItsBlankAt14Deleted) {
  // Four lines of cast in its 20 columns.
  const std::string cast = "Aaaaaaaaaaaaaaaaa Bbbbbbbbbbbbbbbbb Ccccccccccccccccc Ddddd";
  ASSERT_EQ(reports::wrapPieces(cast, 20, 20),
            (std::vector<std::string>{"Aaaaaaaaaaaaaaaaa", "Bbbbbbbbbbbbbbbbb", "Ccccccccccccccccc", "Ddddd"}));
  openCatalogue({movieOf({{catalog::MovieField::Title, "A Day"}, {catalog::MovieField::Cast, cast}}, 1),
                 movieOf({{catalog::MovieField::Title, "Boccaccio '70 and a title of forty"},
                          {catalog::MovieField::Cast, cast}},
                         2)});
  const std::vector<std::string> onDisk = linesOf(disk(kind::kLarge), "\n");
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "4\n");  // generic: no codes in the lines
  choose(kind::kLarge, reports::device::kPrinter);
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  const std::vector<std::string> printed = linesOf(ports.submitted()[0].bytes, "\r\n");
  // The four lines of the movie whose title starts in column 12.
  const auto rowOf = [](const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i + 4 <= lines.size(); ++i) {
      if (lines[i].find(start) == 11) return std::vector<std::string>(lines.begin() + static_cast<long>(i),
                                                                       lines.begin() + static_cast<long>(i + 4));
    }
    return std::vector<std::string>{};
  };
  for (const bool printer : {false, true}) {
    SCOPED_TRACE(printer ? "printer" : "disk");
    const std::vector<std::string>& lines = printer ? printed : onDisk;
    // The title that did not wrap: line 2 of the cast 2 right, on the printer 1 back.
    const std::vector<std::string> aDay = rowOf(lines, "A Day");
    ASSERT_EQ(aDay.size(), 4u);
    EXPECT_EQ(aDay[1].find("Bbbb"), printer ? 67u : 68u) << aDay[1];
    EXPECT_EQ(aDay[2].find("Cccc"), 66u) << aDay[2];
    EXPECT_EQ(aDay[3].find("Ddddd"), 66u) << aDay[3];
    // The wrapped title keeps the blank: its continuation and the cast's 2 right.
    const std::vector<std::string> boccaccio = rowOf(lines, "Boccaccio");
    ASSERT_EQ(boccaccio.size(), 4u);
    EXPECT_EQ(boccaccio[1].find("of forty"), 13u) << boccaccio[1];
    EXPECT_EQ(boccaccio[1].find("Bbbb"), 68u) << boccaccio[1];
    EXPECT_EQ(boccaccio[2].find("Cccc"), 66u) << boccaccio[2];
    // Line 2: 2 blanks and the line's first 127 characters (less the blank deleted);
    // the lines after it as built.
    EXPECT_EQ(boccaccio[1].size(), 129u);
    EXPECT_EQ(aDay[1].size(), printer ? 128u : 129u);
    EXPECT_EQ(boccaccio[2].size(), 129u);
  }
}

// Lines are written with their trailing blanks: a memo line is 11 blanks and its 68
// characters (79 columns), a blank memo line among others too; SMALL's continuation
// line on the printer is 79 columns.
TEST_F(ReportTest, MemoLinesAndSmallPrinterContinuationsKeepTheirTrailingBlanks) {
  mkdemo::DemoMovie m = movieOf({{catalog::MovieField::Title, "The Treasure of the Sierra Madre"}}, 1);
  m.memo.replace(0, 5, "First");
  m.memo.replace(136, 5, "Third");
  openCatalogue({m});
  const std::vector<std::string> memo = linesOf(disk(kind::kCatalogMemo), "\n");
  size_t first = memo.size();
  for (size_t i = 0; i < memo.size(); ++i)
    if (memo[i].find("First") == 11) first = i;
  ASSERT_LT(first + 2, memo.size());
  EXPECT_EQ(memo[first], std::string(11, ' ') + "First" + std::string(63, ' '));
  EXPECT_EQ(memo[first + 1], std::string(79, ' '));
  EXPECT_EQ(memo[first + 2], std::string(11, ' ') + "Third" + std::string(63, ' '));

  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "4\n");
  choose(kind::kSmall, reports::device::kPrinter);
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  const std::vector<std::string> printed = linesOf(ports.submitted()[0].bytes, "\r\n");
  size_t title = printed.size();
  for (size_t i = 0; i < printed.size(); ++i)
    if (printed[i].find("The Treasure of the") != std::string::npos) title = i;
  ASSERT_LT(title + 1, printed.size());
  EXPECT_EQ(printed[title + 1], std::string(12, ' ') + "Sierra Madre" + std::string(55, ' '));
}

}  // namespace
}  // namespace reporttest
