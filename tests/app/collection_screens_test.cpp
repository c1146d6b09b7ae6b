// The collection at a glance, the room on the tapes and the web page from the Options
// menu of the running program, headless, on the tape fixture (its counts worked out by
// hand in tests/reports/golden/README.md and below): the totals, bars of the length the
// counts give, the charts in turn and scrolled, finding a tape with room, the tape
// length kept in TAPELEN.DAT, the TAPES report run from the report screen, an empty
// catalogue, a missing screen file, and the page written to the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/commands.h"
#include "catalog/collection.h"
#include "catalog/htmlpage.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "platform/keycodes.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using rmktest::RmkHarness;

constexpr int kOptionsMenu = 9;
constexpr int kTopRow = 5;  // screen row of the windows' first row

void buildFixture(const RmkHarness& h) {
  const std::string text = testkit::readFileBytes(std::string(TAPES_FIXTURE));
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "tapes.txt");
  ASSERT_TRUE(parsed.ok());
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false).ok);
}

// A bar as the terminal shows it: full blocks and a half block.
std::string bar(int full, bool half) {
  std::string b;
  for (int i = 0; i < full; ++i) b += "\u2588";
  if (half) b += "\u258C";
  return b;
}

// The chart row of a label in window row `row`: the screen row holds it from column 3.
bool rowShows(const RmkHarness& h, int row, const std::string& text) {
  return h.row(kTopRow + row - 1).find(text) != std::string::npos;
}

TEST(CollectionScreensTest, TheGlanceShowsTotalsAndBarsChartByChart) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::CollectionAtAGlance);
  h.keys().then([&] {
    // 16 movies; tapes 000001-000009 (the disc too, not 000000); 1,388 minutes.
    EXPECT_TRUE(rowShows(h, 1, " 16 movies   9 tapes   23.1 hours   2 memos")) << h.screen();
    EXPECT_TRUE(h.screenHas("The Collection At A Glance")) << h.screen();
    // Category: ACTION 3 of most 3, 19% of 16; ADVENTURE none; COMEDY 1: 88/3 half
    // cells rounded, 29, 14 cells and a half.
    EXPECT_TRUE(rowShows(h, 4, " ACTION      " + bar(44, false) + "         3   19%")) << h.screen();
    EXPECT_TRUE(rowShows(h, 5, " ADVENTURE   " + std::string(44, ' ') + "         0    0%")) << h.screen();
    EXPECT_TRUE(rowShows(h, 6, " COMEDY      " + bar(14, true) + std::string(29, ' ') + "         1    6%"))
        << h.screen();
    // Twenty categories, fourteen rows: WAR (17th) is below.
    EXPECT_FALSE(h.screenHas(" WAR ")) << h.screen();
  });
  h.keys().ext(keys::kEnd).then([&] {
    EXPECT_TRUE(rowShows(h, 17, " VARIETY ")) << h.screen();
    EXPECT_TRUE(h.screenHas(" WAR ")) << h.screen();
  });
  // Decade: no movie of the fixture has a year.
  h.keys().ext(keys::kRight).then([&] {
    EXPECT_TRUE(rowShows(h, 4, " (no year)   " + bar(44, false) + "        16  100%")) << h.screen();
    EXPECT_TRUE(rowShows(h, 5, std::string(40, ' '))) << h.screen();
  });
  // Left from Decade, Right four times: Speed. SP 5 and LP 5 of 16; SLP 3: 264/5 half
  // cells, 53 rounded, 26 and a half; CLV 1: 18 half cells; CAV none; 2 without one.
  h.keys().ext(keys::kLeft).ext(keys::kRight).ext(keys::kRight).ext(keys::kRight).ext(keys::kRight).ext(keys::kRight)
      .then([&] {
        EXPECT_TRUE(rowShows(h, 4, " SP          " + bar(44, false) + "         5   31%")) << h.screen();
        EXPECT_TRUE(rowShows(h, 5, " LP          " + bar(44, false) + "         5   31%")) << h.screen();
        EXPECT_TRUE(rowShows(h, 6, " SLP         " + bar(26, true) + std::string(17, ' ') + "         3   19%"))
            << h.screen();
        EXPECT_TRUE(rowShows(h, 7, " CLV         " + bar(9, false) + std::string(35, ' ') + "         1    6%"))
            << h.screen();
        EXPECT_TRUE(rowShows(h, 8, " CAV         " + std::string(44, ' ') + "         0    0%")) << h.screen();
        EXPECT_TRUE(rowShows(h, 9, " (none)      " + bar(17, true) + std::string(26, ' ') + "         2   13%"))
            << h.screen();
      });
  // Tab goes round to the first chart again.
  h.keys().key(keys::kTab).then([&] { EXPECT_TRUE(rowShows(h, 4, " ACTION ")) << h.screen(); });
  h.keys().key(keys::kEsc).then([&] {
    EXPECT_FALSE(h.screenHas("The Collection At A Glance")) << h.screen();
    EXPECT_TRUE(h.screenHas("Index On - Title")) << h.screen();
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(CollectionScreensTest, TheTapesFindRoomAndKeepTheirLength) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::RoomOnTheTapes);
  h.keys().then([&] {
    EXPECT_TRUE(rowShows(h, 1, " Tape length T-120: SP 120, LP 240, EP 360 minutes")) << h.screen();
    EXPECT_TRUE(rowShows(h, 4, " 000007  LP          1       2     240     238")) << h.screen();
    EXPECT_TRUE(rowShows(h, 8, " 000004  MIX         2      76     120      44  mixed speeds, at SP")) << h.screen();
    EXPECT_TRUE(rowShows(h, 11, " 000008  SP          1     200     120     -80  over by 80 min")) << h.screen();
    EXPECT_TRUE(rowShows(h, 17, " All 8 tapes, most room first")) << h.screen();
  });
  // A movie of 45 minutes: 000005 fits exactly, 000004 (44) does not.
  h.keys().key('f').then([&] { EXPECT_TRUE(h.screenHas("Find a tape with room for N minutes")) << h.screen(); });
  h.keys().type("45").key(keys::kEnter).then([&] {
    EXPECT_TRUE(rowShows(h, 4, " 000005  SP ")) << h.screen();
    EXPECT_TRUE(rowShows(h, 5, " 000002  LP ")) << h.screen();
    EXPECT_TRUE(rowShows(h, 6, " 000003  EP ")) << h.screen();
    EXPECT_TRUE(rowShows(h, 7, " 000007  LP ")) << h.screen();
    EXPECT_TRUE(rowShows(h, 8, std::string(40, ' '))) << h.screen();
    EXPECT_TRUE(rowShows(h, 17, " 4 tapes have room for 45 minutes, the closest fit first")) << h.screen();
  });
  h.keys().key('f').ext(keys::kF5).type("500").key(keys::kEnter).then([&] {
    EXPECT_TRUE(rowShows(h, 17, " No tape has room for 500 minutes")) << h.screen();
  });
  // T-180: every tape longer; kept beside SETUP.DAT.
  h.keys().key('l').ext(keys::kF5).type("180").key(keys::kEnter).then([&] {
    EXPECT_TRUE(rowShows(h, 1, " Tape length T-180: SP 180, LP 360, EP 540 minutes")) << h.screen();
    EXPECT_EQ(testkit::readFileBytes(h.path("TAPELEN.DAT")), "T-180\r\n");
  });
  // A length out of range is refused at the prompt; Esc keeps T-180.
  h.keys().key('l').ext(keys::kF5).type("5").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("Enter 10 to 999 minutes")) << h.screen();
  });
  h.keys().key(keys::kEnter).key(keys::kEsc).then([&] {
    EXPECT_TRUE(rowShows(h, 1, " Tape length T-180: SP 180, LP 360, EP 540 minutes")) << h.screen();
  });
  h.keys().key('a').then([&] {
    EXPECT_TRUE(rowShows(h, 4, " 000007  LP          1       2     360     358")) << h.screen();
    EXPECT_TRUE(rowShows(h, 17, " All 8 tapes, most room first")) << h.screen();
  });
  h.keys().key(keys::kEsc).then([&] { EXPECT_TRUE(h.screenHas("Index On - Title")) << h.screen(); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(catalog::readTapeLength(h.dir()), 180);
}

TEST(CollectionScreensTest, TheTapesReportFromTheReportScreenIsTheGoldenOne) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("K TAPES")) << h.screen(); });
  h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::AskReportFile))));
  h.keys().key('k').key('c');  // TAPES, to DISK: the file name is asked
  h.keys().type("tapes").key(keys::kEnter).ext(keys::kF10);
  h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::RunReport))));
  h.keys().pause(1).then([&] { EXPECT_TRUE(h.screenHas("Tapes written: 8 of 8")) << h.screen(); });
  h.keys().key(' ');
  h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::LeaveReportScreen))));
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  // The same catalogue as the report tests print, on the same (headless) date.
  EXPECT_EQ(testkit::readFileBytes(h.path("TAPES.TXT")), testkit::readFileBytes(std::string(TAPES_GOLDEN)));
}

TEST(CollectionScreensTest, AnEmptyCatalogueHasNothingToCountAndNoTape) {
  RmkHarness h;
  h.scriptStart();  // a new, empty MYVIDS
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::CollectionAtAGlance);
  h.keys().then([&] {
    EXPECT_TRUE(rowShows(h, 1, " 0 movies   0 tapes   0.0 hours   0 memos")) << h.screen();
    EXPECT_TRUE(rowShows(h, 4, " ACTION      " + std::string(44, ' ') + "         0")) << h.screen();
  });
  h.keys().key(keys::kEsc);
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::RoomOnTheTapes);
  h.keys().then([&] { EXPECT_TRUE(rowShows(h, 17, " No movie of this catalogue is on a tape")) << h.screen(); });
  h.keys().key(keys::kEsc);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(CollectionScreensTest, AMissingScreenFileIsSaidAndTheMainScreenStays) {
  RmkHarness h;
  const std::string data = h.path("data");
  fs::create_directory(data);
  RmkHarness::copyShippedData(data);
  fs::remove(data + "/GLANCE.DSW");
  h.setDataDirectory(data);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::CollectionAtAGlance);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("File GLANCE.DSW is Missing")) << h.screen(); });
  h.keys().key(keys::kEnter).then([&] { EXPECT_TRUE(h.screenHas("Index On - Title")) << h.screen(); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(CollectionScreensTest, TheWebPageIsWrittenToTheDataDirectory) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::ExportWebPage);
  h.keys().then([&] {
    EXPECT_TRUE(h.screenHas("Web Page File Name (do not add an extension)")) << h.screen();
  });
  h.keys().key(keys::kEnter).then([&] { EXPECT_TRUE(h.screenHas("16 Movies Exported To")) << h.screen(); });
  h.keys().key(keys::kEnter);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  // The page of the catalogue, dated by the program's clock (the headless 1 January 1995).
  engine::DataFile data;
  ASSERT_TRUE(engine::openDataFile(data, h.path("MYVIDS.TSC"), catalog::kMovieRecordSize));
  catalog::HtmlPageSettings settings;
  settings.catalogueName = "MYVIDS";
  settings.categories = catalog::defaultSetup().categories;
  std::string expected;
  (void)catalog::exportHtmlPage(
      data, settings,
      [&expected](std::string_view b) {
        expected += b;
        return true;
      },
      {});
  engine::closeDataFile(data);
  EXPECT_TRUE(testkit::readFileBytes(h.path("MYVIDS.HTML")) == expected);
  EXPECT_FALSE(rmktest::fileExists(h.path("MYVIDS.HTML.part")));
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir(), "MYVIDS");
  EXPECT_TRUE(check.ok()) << check.report();
}

}  // namespace
