// The query screen and the search, in the running program: editing a query, saving it,
// loading it back, and searching a fixed catalogue with stops at every match.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/commands.h"
#include "app/mainprogram.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "reports/options.h"
#include "reports/queryfile.h"
#include "reports/queryscreen.h"
#include "screen/menus.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
namespace qf = reports::queryfile;
using rmktest::RmkHarness;

// Ten movies; three of them are dramas from before 1950 (Bravo, Echo, India).
constexpr std::string_view kMovies = R"(TITLE Alpha
YEAR 1941
CAT COMEDY
STAR_L Zeta

TITLE Bravo
YEAR 1940
CAT DRAMA
STAR_L Young

TITLE Charlie
YEAR 1960
CAT DRAMA
STAR_L Xavier

TITLE Delta
YEAR 1970
CAT WAR
STAR_L Adams

TITLE Echo
YEAR 1945
CAT DRAMA
STAR_L Wells

TITLE Foxtrot
YEAR 1930
CAT WESTERN
STAR_L Vance

TITLE Golf
YEAR 1999
CAT DRAMA
STAR_L Upton

TITLE Hotel
YEAR 1955
CAT COMEDY
STAR_L Todd

TITLE India
YEAR 1930
CAT DRAMA
STAR_L Stone

TITLE Juliet
YEAR 1952
CAT DRAMA
STAR_L Reed
)";

void buildMovies(const RmkHarness& h) {
  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(kMovies, "movies");
  ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false);
  ASSERT_TRUE(built.ok) << built.error;
}

std::string currentTitle() { return support::trimRight(app::catalogue().record.get(catalog::MovieField::Title)); }
int currentMenu() { return app::mainState().menus->currentMenu->number(); }

// The query of the dramas before 1950, as the screen holds it.
reports::QueryDef dramasBefore1950() {
  reports::QueryDef q = reports::blankQuery();
  q.rows[0] = {"YEAR   ", "LT", "1950", "AND"};
  q.rows[1] = {"CAT    ", "EQ", "Drama", "END"};
  for (auto& r : q.rows) r.value.resize(reports::kValueWidth, ' ');
  return q;
}

// The search line on the bottom row, without the blanks around it.
std::string searchLine(const RmkHarness& h) { return support::trimLeft(support::trimRight(h.row(25))); }

// Main menu: Search (the query screen).
void openQueryScreen(platform::ScriptedInput& in) { rmktest::chooseCommand(in, 1, app::Command::OpenQueryScreen); }
// Query menu: a command by its hot letter.
void queryCommand(platform::ScriptedInput& in, app::Command command) {
  in.key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(command))));
}

void expectSound(const RmkHarness& h, int movies) {
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir(), "MYVIDS");
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, movies);
}

TEST(QueryScreenTest, EditSaveClearAndLoadBack) {
  RmkHarness h;
  buildMovies(h);
  h.scriptStart();
  openQueryScreen(h.keys());
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 3);
    EXPECT_EQ(reports::queryState().query, reports::blankQuery());
  });
  queryCommand(h.keys(), app::Command::EditQuery);
  h.keys().then([&] { EXPECT_EQ(h.row(25).substr(44), "Esc - Abort, F10 - Accept, F1 - Help"); });
  // Row 1: a name that is not one opens the list of names; Y chooses YEAR.
  h.keys().type("YERA").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("Choose"));
    EXPECT_TRUE(h.screenHas("COSTARL"));
  });
  h.keys().key('Y').key(keys::kEnter);
  h.keys().type("LT").key(keys::kEnter).type("1950").key(keys::kEnter).type("AND").key(keys::kEnter);
  // Row 2; F1 on the operator shows its help.
  h.keys().type("CAT").key(keys::kEnter).type("EQ").ext(keys::kF1).then([&] {
    EXPECT_TRUE(h.screenHas("EQ equal, NE not equal"));
  });
  h.keys().key(' ').key(keys::kEnter).type("drama").key(keys::kEnter).type("END");
  // F10 checks the rest (blank rows stand) and accepts: the menu after editing.
  h.keys().ext(keys::kF10).then([&] {
    EXPECT_EQ(currentMenu(), 4);
    EXPECT_EQ(reports::queryState().query, dramasBefore1950());
    EXPECT_EQ(h.console().cellsText(10, 4, 7), "YEAR   ");
    EXPECT_EQ(h.console().cellsText(23, 4, 2), "LT");
    EXPECT_EQ(h.console().cellsText(29, 4, 4), "1950");
    EXPECT_EQ(h.console().cellsText(64, 4, 3), "AND");
    EXPECT_EQ(h.console().cellsText(10, 5, 7), "CAT    ");
    EXPECT_EQ(h.console().cellsText(29, 5, 5), "Drama");
    EXPECT_EQ(h.console().cellsText(64, 5, 3), "END");
    EXPECT_FALSE(h.screenHas("Esc - Abort"));
  });
  // Save: a name with a slash is refused, then OLDDRAMA is taken.
  queryCommand(h.keys(), app::Command::SaveQuery);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("File Name (do not add an extension) :")); });
  h.keys().type("x/y").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("Invalid File Name -- Please Re-Enter -- PRESS ANY KEY"));
  });
  h.keys().key(' ').ext(keys::kF5).type("olddrama").key(keys::kEnter).then([&] {
    EXPECT_EQ(testkit::readFileBytes(h.path("OLDDRAMA.VS")), qf::encode(dramasBefore1950()));
    EXPECT_FALSE(rmktest::fileExists(h.path("X")));
  });
  // Back to the movies and into the query screen again: cleared.
  queryCommand(h.keys(), app::Command::LeaveQueryScreen);
  h.keys().then([&] { EXPECT_EQ(currentMenu(), 1); });
  openQueryScreen(h.keys());
  h.keys().then([&] {
    EXPECT_EQ(reports::queryState().query, reports::blankQuery());
    EXPECT_EQ(h.console().cellsText(10, 4, 7), "       ");
    EXPECT_EQ(h.console().cellsText(64, 4, 3), "   ");
  });
  // Load: the file dialog lists the query files of the data directory.
  queryCommand(h.keys(), app::Command::LoadQuery);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("OLDDRAMA.VS")); });
  h.keys().key(keys::kEnter).then([&] {
    EXPECT_EQ(currentMenu(), 4);
    EXPECT_EQ(reports::queryState().query, dramasBefore1950());
    EXPECT_EQ(h.console().cellsText(10, 4, 7), "YEAR   ");
    EXPECT_EQ(h.console().cellsText(29, 5, 5), "Drama");
  });
  queryCommand(h.keys(), app::Command::LeaveQueryScreen);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, 10);
}

TEST(QueryScreenTest, ALabelReportAsksOnlyForARangeOfTapes) {
  RmkHarness h;
  buildMovies(h);
  h.scriptStart();
  // The report screen with LABELS-REGULAR for selected movies, then Run report.
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().then([] {
    reports::reportOptions().reportKind = 'C';
    reports::reportOptions().reportQueryChoice = 'B';
  });
  queryCommand(h.keys(), app::Command::RunReport);
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 3);
    EXPECT_EQ(h.console().cellsText(10, 4, 7), "TAPE#  ");
    EXPECT_EQ(h.console().cellsText(23, 4, 2), "GE");
    EXPECT_EQ(h.console().cellsText(64, 4, 3), "AND");
    EXPECT_EQ(h.console().cellsText(10, 5, 7), "TAPE#  ");
    EXPECT_EQ(h.console().cellsText(23, 5, 2), "LE");
  });
  queryCommand(h.keys(), app::Command::EditQuery);
  // Through row 1 and row 2's name and operator to its value; the screen ends when the
  // cursor would reach row 2's connective.
  h.keys().key(keys::kEnter).key(keys::kEnter).type(" 12 ").key(keys::kEnter).key(keys::kEnter);
  h.keys().key(keys::kEnter).key(keys::kEnter).type("0020").key(keys::kEnter).then([&] {
    EXPECT_EQ(reports::queryState().firstTape, "12");
    EXPECT_EQ(reports::queryState().lastTape, "0020");
    EXPECT_EQ(currentMenu(), 4);
  });
  queryCommand(h.keys(), app::Command::LeaveQueryScreen);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(QueryScreenTest, ASaveThatFailsIsReportedAndKeepsTheOldFile) {
  RmkHarness h;
  buildMovies(h);
  rmktest::writeFile(h.path("KEEP.VS"), "the old query\r\n");
  platform::FaultyFileSystem faulty;
  faulty.onlyPaths(".VS");
  h.scriptStart();
  openQueryScreen(h.keys());
  h.keys().then([&] {
    platform::setFileSystem(&faulty);
    faulty.fullDisk(0, -1, 20);  // the disk fills up after 20 bytes
  });
  queryCommand(h.keys(), app::Command::SaveQuery);
  h.keys().type("keep").key(keys::kEnter).then([&] {
    // 39, the disk full, has no text of its own in the table of DOS errors.
    EXPECT_TRUE(h.screenHas("DOS Error No.39 - ERROR UNRECOGNIZED ??")) << h.screen();
    platform::setFileSystem(nullptr);
  });
  h.keys().key(' ');
  queryCommand(h.keys(), app::Command::LeaveQueryScreen);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  platform::setFileSystem(nullptr);
  EXPECT_EQ(testkit::readFileBytes(h.path("KEEP.VS")), "the old query\r\n");
  EXPECT_FALSE(rmktest::fileExists(h.path(".KEEP.VS.tmp")));
}

// Where Back on the query screen leads: the screen the query screen was opened from.
// Search opens it from the movies (also after a custom report was chosen before), a
// report of selected movies from the report screen, a custom report of selected movies
// from the layout screen.
TEST(QueryScreenTest, BackGoesWhereTheQueryScreenWasOpenedFrom) {
  enum class From { Search, ReportScreen, LayoutScreen };
  struct Case {
    const char* name;
    char kind;
    From from;
    int menuAfterBack;
  };
  for (const Case& c : {Case{"search after a custom report", 'H', From::Search, 1},
                        Case{"selected movies of SMALL", 'A', From::ReportScreen, 5},
                        Case{"selected movies of CUSTOM", 'H', From::LayoutScreen, 6}}) {
    SCOPED_TRACE(c.name);
    RmkHarness h;
    buildMovies(h);
    bool back = false;
    h.scriptStart();
    rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
    h.keys().then([&c] {
      reports::ReportOptions& o = reports::reportOptions();
      o.reportKind = c.kind;
      o.reportQueryChoice = c.from == From::Search ? 'A' : 'B';
    });
    if (c.from == From::Search) {
      queryCommand(h.keys(), app::Command::LeaveReportScreen);
      openQueryScreen(h.keys());
    } else {
      queryCommand(h.keys(), app::Command::RunReport);
      if (c.from == From::LayoutScreen) {
        h.keys().then([&] { EXPECT_EQ(currentMenu(), 6); });
        queryCommand(h.keys(), app::Command::RunLayoutReport);
      }
    }
    h.keys().then([&] { EXPECT_EQ(currentMenu(), 3); });
    queryCommand(h.keys(), app::Command::LeaveQueryScreen);
    h.keys().then([&] {
      back = true;
      const app::MainState& m = app::mainState();
      EXPECT_EQ(currentMenu(), c.menuAfterBack);
      EXPECT_FALSE(m.queryScreen.window(1)->visible);
      EXPECT_EQ(m.mainScreen.window(1)->visible, c.from == From::Search);
      EXPECT_EQ(m.reportScreen.window(1)->visible, c.from == From::ReportScreen);
      EXPECT_EQ(m.layoutScreen.window(1)->visible, c.from == From::LayoutScreen);
      // The report screen still shows the choice of selected movies.
      if (c.from == From::ReportScreen) {
        EXPECT_EQ(reports::reportOptions().reportQueryChoice, 'B');
      }
    });
    if (c.from == From::LayoutScreen) queryCommand(h.keys(), app::Command::LeaveLayoutScreen);
    if (c.from != From::Search) queryCommand(h.keys(), app::Command::LeaveReportScreen);
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    EXPECT_TRUE(back);
  }
}

// ---- the search ----

class SearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    buildMovies(h);
    rmktest::writeFile(h.path("DRAMA.VS"), qf::encode(dramasBefore1950()));
    // The movies have no rating, critics' stars or speed: no pick lists for them.
    catalog::SetupRecord setup = catalog::defaultSetup();
    setup.pickList = "N";
    ASSERT_TRUE(catalog::writeSetupFile(h.path("SETUP.DAT"), setup));
  }

  // From the main menu: the query screen, the query file loaded, Run.
  void startSearch(const std::string& file = "DRAMA.VS") {
    openQueryScreen(h.keys());
    queryCommand(h.keys(), app::Command::LoadQuery);
    h.keys().then([this, file] { EXPECT_TRUE(h.screenHas(file)); });
    h.keys().type(file.substr(0, 2)).key(keys::kEnter);
    queryCommand(h.keys(), app::Command::RunQuery);
  }

  RmkHarness h;
};

TEST_F(SearchTest, AReportForSelectedMoviesPrintsTheMoviesTheQueryAccepts) {
  h.scriptStart();
  // The report screen: SMALL to the file DRAMAS.TXT, for selected movies; Run report.
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().then([] {
    reports::ReportOptions& o = reports::reportOptions();
    o.device = reports::device::kDisk;
    o.reportFileName = "DRAMAS.TXT";
    o.reportQueryChoice = 'B';
  });
  queryCommand(h.keys(), app::Command::RunReport);
  // The query screen comes first: the query file loaded, Run prints the report.
  queryCommand(h.keys(), app::Command::LoadQuery);
  h.keys().type("DR").key(keys::kEnter);
  queryCommand(h.keys(), app::Command::RunQuery);
  h.keys().pause(1).then([&] { EXPECT_TRUE(h.screenHas("End of Data")) << h.screen(); });
  h.keys().key(' ').then([&] { EXPECT_EQ(currentMenu(), 5); });
  rmktest::chooseCommand(h.keys(), 1, app::Command::LeaveReportScreen);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  const std::string report = testkit::readFileBytes(h.path("DRAMAS.TXT"));
  for (const char* title : {"Bravo", "Echo", "India"}) EXPECT_NE(report.find(title), std::string::npos) << report;
  for (const char* title : {"Alpha", "Charlie", "Golf", "Juliet"}) {
    EXPECT_EQ(report.find(title), std::string::npos) << report;
  }
}

TEST_F(SearchTest, StopsAtEveryMatchAndEndsWithTheCounts) {
  std::vector<std::string> stops;
  h.scriptStart();
  startSearch();
  for (int i = 0; i < 3; ++i) {
    h.keys().then([&] { stops.push_back(currentTitle() + ": " + searchLine(h)); });
    h.keys().key('x').ext(keys::kF10).key(i == 1 ? 'N' : 'n');  // other keys are ignored
  }
  h.keys().then([&] {
    EXPECT_EQ(searchLine(h), "Movies Read = 10    Matches = 3      PRESS ANY KEY");
    EXPECT_EQ(h.console().cellsText(3, 25, 76),
              support::padText(std::string(12, ' ') + "Movies Read = 10    Matches = 3      PRESS ANY KEY", 76, true));
  });
  h.keys().key(' ').then([&] {
    // The last match on the form, the query cleared, the status line back.
    EXPECT_EQ(currentTitle(), "India");
    EXPECT_EQ(reports::queryState().query, reports::blankQuery());
    EXPECT_TRUE(h.screenHas("Index On - Title"));
    EXPECT_EQ(currentMenu(), 1);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(stops, (std::vector<std::string>{
                       "Bravo: Movies Read = 2    Matches = 1  N)ext  E)dit  Q)uit",
                       "Echo: Movies Read = 5    Matches = 2  N)ext  E)dit  Q)uit",
                       "India: Movies Read = 9    Matches = 3  N)ext  E)dit  Q)uit",
                   }));
  expectSound(h, 10);
}

TEST_F(SearchTest, NextEditAndQuit) {
  h.scriptStart();
  startSearch();
  h.keys().then([&] { EXPECT_EQ(currentTitle(), "Bravo"); });
  h.keys().key('N');
  h.keys().then([&] { EXPECT_EQ(currentTitle(), "Echo"); });
  // E: the movie is edited on the form (the search line makes way for the form's help
  // line); its new title moves it between Hotel and India.
  h.keys().key('E').then([&] { EXPECT_EQ(h.row(25).substr(44), "Esc - Abort, F10 - Accept, F1 - Help"); });
  h.keys().type("Hzzz").ext(keys::kF10).then([&] {
    EXPECT_EQ(currentTitle(), "Hzzz");
    EXPECT_EQ(searchLine(h), "Movies Read = 5    Matches = 2  N)ext  E)dit  Q)uit");
  });
  // The pass goes on from the new place: India is next.
  h.keys().key('n').then([&] {
    EXPECT_EQ(currentTitle(), "India");
    EXPECT_EQ(searchLine(h), "Movies Read = 6    Matches = 3  N)ext  E)dit  Q)uit");
  });
  h.keys().key('q').then([&] {
    EXPECT_EQ(searchLine(h), "Movies Read = 6    Matches = 3      PRESS ANY KEY");
  });
  h.keys().key(' ').then([&] { EXPECT_EQ(currentTitle(), "India"); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  // The edit is in the data file and the seven indexes.
  expectSound(h, 10);
}

TEST_F(SearchTest, QuitAtTheFirstStopShowsTheFirstMatch) {
  h.scriptStart();
  startSearch();
  h.keys().key('Q').then([&] { EXPECT_EQ(searchLine(h), "Movies Read = 2    Matches = 1      PRESS ANY KEY"); });
  h.keys().key(' ').then([&] { EXPECT_EQ(currentTitle(), "Bravo"); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST_F(SearchTest, WithoutAMatchTheMovieShownBeforeStays) {
  reports::QueryDef none = reports::blankQuery();
  none.rows[0] = {"YEAR   ", "LT", "1900", "   "};
  rmktest::writeFile(h.path("NONE.VS"), qf::encode(none));
  h.scriptStart();
  // Browse in star order: the movie shown first is not the first title.
  h.keys().ext(keys::altDigit('2')).then([&] { EXPECT_EQ(currentTitle(), "Delta"); });
  startSearch("NONE.VS");
  h.keys().then([&] { EXPECT_EQ(searchLine(h), "Movies Read = 10    Matches = 0      PRESS ANY KEY"); });
  h.keys().key(' ').then([&] {
    EXPECT_EQ(currentTitle(), "Delta");
    EXPECT_EQ(app::catalogue().currentIndex, 2);
    EXPECT_TRUE(app::catalogue().recordShown);
  });
  // The current index stands on Delta: the next movie in star order follows.
  h.keys().ext(keys::kDown).then([&] { EXPECT_EQ(currentTitle(), "Juliet"); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

// The movie browsed to stays on the form when the search finds nothing: the search
// starts from it, not from the first movie.
TEST_F(SearchTest, WithoutAMatchTheMovieBrowsedToStays) {
  h.scriptStart();
  h.keys().ext(keys::kDown).ext(keys::kDown).then([&] { EXPECT_EQ(currentTitle(), "Charlie"); });
  openQueryScreen(h.keys());
  queryCommand(h.keys(), app::Command::EditQuery);
  h.keys().type("TITLE").key(keys::kEnter).type("EQ").key(keys::kEnter).type("nosuch").ext(keys::kF10);
  queryCommand(h.keys(), app::Command::RunQuery);
  h.keys().then([&] { EXPECT_EQ(searchLine(h), "Movies Read = 10    Matches = 0      PRESS ANY KEY"); });
  h.keys().key(' ').then([&] {
    EXPECT_EQ(currentTitle(), "Charlie");
    EXPECT_EQ(support::trimRight(app::catalogue().record.get(catalog::MovieField::Title)), "Charlie");
  });
  h.keys().ext(keys::kDown).then([&] { EXPECT_EQ(currentTitle(), "Delta"); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

// YEAR LT 1950 AND, and nothing in row 2: the blank row is not used, and the search and
// a report of selected movies take the five movies from before 1950.
TEST_F(SearchTest, ABlankRowBroughtInByAndLeavesTheQueryAsItWas) {
  const auto typeQuery = [this] {
    queryCommand(h.keys(), app::Command::EditQuery);
    h.keys().type("YEAR").key(keys::kEnter).type("LT").key(keys::kEnter).type("1950").key(keys::kEnter);
    h.keys().type("AND").ext(keys::kF10);
  };
  const std::vector<std::string> before1950 = {"Alpha", "Bravo", "Echo", "Foxtrot", "India"};
  std::vector<std::string> stops;
  h.scriptStart();
  openQueryScreen(h.keys());
  typeQuery();
  queryCommand(h.keys(), app::Command::RunQuery);
  for (size_t i = 0; i < before1950.size(); ++i) h.keys().then([&] { stops.push_back(currentTitle()); }).key('N');
  h.keys().then([&] { EXPECT_EQ(searchLine(h), "Movies Read = 10    Matches = 5      PRESS ANY KEY"); });
  h.keys().key(' ');
  // The same query for a SMALL report of selected movies to disk.
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().then([] {
    reports::ReportOptions& o = reports::reportOptions();
    o.device = reports::device::kDisk;
    o.reportFileName = "OLD.TXT";
    o.reportQueryChoice = 'B';
  });
  queryCommand(h.keys(), app::Command::RunReport);
  typeQuery();
  queryCommand(h.keys(), app::Command::RunQuery);
  h.keys().pause(1).key(' ');
  queryCommand(h.keys(), app::Command::LeaveReportScreen);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(stops, before1950);
  const std::string report = testkit::readFileBytes(h.path("OLD.TXT"));
  for (const char* title : {"Alpha", "Bravo", "Echo", "Foxtrot", "India"}) {
    EXPECT_NE(report.find(title), std::string::npos) << report;
  }
  for (const char* title : {"Charlie", "Delta", "Golf", "Hotel", "Juliet"}) {
    EXPECT_EQ(report.find(title), std::string::npos) << report;
  }
}

TEST_F(SearchTest, AnEmptyFirstRowStopsAtEveryMovie) {
  rmktest::writeFile(h.path("ALL.VS"), qf::encode(reports::blankQuery()));
  int stops = 0;
  h.scriptStart();
  startSearch("ALL.VS");
  for (int i = 0; i < 10; ++i) h.keys().then([&] { ++stops; }).key('N');
  h.keys().then([&] { EXPECT_EQ(searchLine(h), "Movies Read = 10    Matches = 10      PRESS ANY KEY"); });
  h.keys().key(' ');
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(stops, 10);
}

}  // namespace
