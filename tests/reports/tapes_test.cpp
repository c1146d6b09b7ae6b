// The TAPES report of the tape fixture (tests/reports/fixtures/tapes.txt) on every
// device, compared with golden files checked by hand (golden/README.md says how,
// golden/worked_examples.py holds the worked rows): to disk at T-120 and at T-180
// (TAPELEN.DAT), for selected movies, to the printer with the Epson codes, and on the
// screen as its rendered pages; and a run that cannot fit its tapes on one printed page.
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "catalog/collection.h"
#include "reports/tapesreport.h"
#include "support/text.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

namespace keys = platform::keys;
namespace kind = reports::kind;

class TapesTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    reports::startTapesReport();
    openCatalogue(fixtureMovies("tapes.txt"));
  }
};

TEST_F(TapesTest, ToDiskMostRoomFirstAtTheTapeLengthOfTheSettings) {
  std::string screen;
  host.keys().pause(1).then([&] { screen = host.console().screenText(); });
  expectGolden("tapes-disk.txt", disk(kind::kTapes));
  // The printing box counts the tapes (the movies of a run of movies).
  EXPECT_NE(screen.find("Tapes written: 8 of 8"), std::string::npos) << screen;
  testkit::writeFileBytes(dir.file("TAPELEN.DAT"), "T-180\r\n");
  expectGolden("tapes-disk-t180.txt", disk(kind::kTapes, 'A', 'B'));
}

TEST_F(TapesTest, ForSelectedMoviesTheTapesThatHoldThem) {
  const reports::MovieSelection westerns = [](const catalog::MovieRecord& m) {
    return m.get(catalog::MovieField::Cat).rfind("WESTERN", 0) == 0;
  };
  expectGolden("tapes-disk-selected.txt", disk(kind::kTapes, 'A', 'A', westerns, 'B'));
}

TEST_F(TapesTest, ToThePrinterWithItsPrintModes) {
  copyPrinterConfigs();
  platform::setPrinterPorts(nullptr);
  const std::string out = dir.file("lpt1.out");
  ::setenv("RMK_LPT1", ("cat > '" + out + "'").c_str(), 1);
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "1\n");
  choose(kind::kTapes, reports::device::kPrinter);
  answer(keys::kEnter);  // "The printer is online and ready - Continue (Y/N)?" Y
  run();
  expectGolden("tapes-printer-epson.prn", testkit::readFileBytes(out));
}

TEST_F(TapesTest, OnTheScreenAsItsPages) {
  std::vector<std::string> pages;
  auto capture = [&] {
    const std::string screen = host.console().screenText();
    if (pages.empty() || pages.back() != screen) pages.push_back(screen);
  };
  for (int i = 0; i < 4; ++i) host.keys().pause(1).then(capture).key(keys::kEnter);
  host.keys().pause(1).then(capture).key(' ');
  choose(kind::kTapes, reports::device::kScreen);
  reports::runChosenReport(files, nullptr);
  std::string all;
  for (size_t i = 0; i < pages.size(); ++i) all += "---- screen " + std::to_string(i + 1) + " ----\n" + pages[i] + "\n";
  expectGolden("tapes-screen.txt", all);
  EXPECT_NE(pages.back().find(std::string(reports::kEndOfData)), std::string::npos);
}

TEST_F(TapesTest, ManyTapesGoOnOnTheNextPageUnderTheirHeadings) {
  // 60 tapes of one movie each, the movie on tape 000100 + i running i minutes, printed
  // on pages of 20 lines: every page full, under its page and column headings.
  std::vector<mkdemo::DemoMovie> movies = fixtureMovies("tapes.txt");
  const mkdemo::DemoMovie first = movies.front();
  movies.clear();
  for (int i = 1; i <= 60; ++i) {
    mkdemo::DemoMovie m = first;
    char tape[8];
    std::snprintf(tape, sizeof tape, "%06d", 100 + i);
    m.record.set(catalog::MovieField::TapeNo, tape);
    m.record.set(catalog::MovieField::MovNo, support::intToText(i, 7));
    m.record.set(catalog::MovieField::Time, support::intToText(i, 3));
    movies.push_back(m);
  }
  files.close();
  openCatalogue(movies);
  catalog::setupState().record.pageLength = "20";
  const std::string text = disk(kind::kTapes);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size() % 20, 0u) << "every page filled to its 20 lines";
  int tapes = 0, headings = 0;
  for (const std::string& l : lines) {
    if (l.rfind("000", 0) == 0) ++tapes;
    if (l.rfind(std::string(reports::kTapeColumnsHeading), 0) == 0) ++headings;
  }
  // Ten tapes a page (20 lines less the bottom reserve of 5, the page line, the title and
  // the three lines of the column heading): six pages of tapes, and the summary that
  // does not fit the sixth on a seventh.
  EXPECT_EQ(tapes, 60);
  EXPECT_EQ(lines.size(), 7u * 20);
  EXPECT_EQ(headings, 6);
  EXPECT_EQ(lines[6 * 20 + 3].rfind("Tapes: 60 of T-120", 0), 0u) << lines[6 * 20 + 3];
  // Most room first: the tape of 1 minute on the first page, of 60 on the last.
  EXPECT_NE(text.find("000101  SP          1       1     120     119"), std::string::npos);
  EXPECT_LT(text.find("000101"), text.find("000160"));
}

}  // namespace
}  // namespace reporttest
