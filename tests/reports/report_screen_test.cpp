// The report screen and the report commands in the running program (headless): the
// options reset on entering, the choose lists, the DISK file name, F10 and Esc, the
// checks made again when a report is run, a report written to disk end to end, the
// printer choices and the setup's page length check.
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"
#include "app/mainprogram.h"
#include "catalog/setuprecord.h"
#include "platform/keycodes.h"
#include "reports/options.h"
#include "reports/reportscreen.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
using rmktest::RmkHarness;

uint8_t letter(char type, int target) { return static_cast<uint8_t>(rmktest::hotLetter(type, target)); }

// The fixture catalogue of the report tests, as MYVIDS in the harness's directory.
void buildFixture(const RmkHarness& h) {
  catalog::startRecordDefinition();  // blank fields as the entry form makes them
  const std::string text = testkit::readFileBytes(std::string(REPORTS_FIXTURES) + "/movies.txt");
  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "movies.txt");
  ASSERT_TRUE(parsed.ok());
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false).ok);
}

// Main menu: Reports; then Edit choices.
void openReportScreen(RmkHarness& h) { rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen); }
void editChoices(RmkHarness& h) { h.keys().key(letter('P', 12)); }
void runReport(RmkHarness& h) { h.keys().key(letter('P', 13)); }
void backToMovies(RmkHarness& h) { h.keys().key(letter('P', 14)); }

char optionShown(RmkHarness& h, int field) {
  return static_cast<char>(h.console().charAt(reports::kOptionColumns[field - 1], reports::kOptionRow));
}

// The items of the open choose list, top to bottom ("" when none is open).
std::string chooseItems(RmkHarness& h) {
  for (int r = 1; r <= 25; ++r) {
    const std::string row = h.row(r);
    const size_t title = row.find("Choose");
    if (title == std::string::npos) continue;
    const size_t corner = row.rfind("┌", title);
    if (corner == std::string::npos) continue;
    // The box's column: count the cells before the corner.
    int column = 1;
    for (size_t i = 0; i < corner; ++i)
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++column;
    std::string items;
    for (int below = r + 1; below <= 25 && h.console().charAt(column, below) == 0xB3; ++below) {
      int right = column + 1;
      while (right <= 80 && h.console().charAt(right, below) != 0xB3) ++right;
      items += h.console().cellsText(column + 1, below, right - column - 1) + "|";
    }
    return items;
  }
  return {};
}

TEST(ReportScreenTest, SmallToDiskThroughTheMenusWritesTheReportFile) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  openReportScreen(h);
  h.keys().then([&] {
    for (int f = 1; f <= 5; ++f) EXPECT_EQ(optionShown(h, f), 'A') << f;
  });
  editChoices(h);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help")); });
  h.keys().key(keys::kEnter);  // SMALL
  h.keys().key('c');           // DISK: the file name is asked
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("File Name (do not add an extension)")); });
  h.keys().type("my list").key(keys::kEnter);
  // Back on the device field: F10 accepts the rest.
  h.keys().then([&] { EXPECT_EQ(optionShown(h, 2), 'C'); });
  h.keys().ext(keys::kF10);
  h.keys().then([&] { EXPECT_FALSE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help")); });
  runReport(h);
  h.keys().pause(1).then([&] {
    EXPECT_TRUE(h.screenHas("*** Printing Report To Device: DSK ***"));
    EXPECT_TRUE(h.screenHas("End of Data -- Press Space Bar to Return to Report Menu"));
  });
  h.keys().key(' ');
  h.keys().then([&] {
    EXPECT_EQ(app::mainState().menus->currentMenu->number(), 5);
    EXPECT_EQ(optionShown(h, 2), 'C');
  });
  backToMovies(h);
  h.scriptQuit();
  ASSERT_TRUE(h.run().returned());
  // The blank inside the typed name is dropped.
  const std::string written = testkit::readFileBytes(h.path("MYLIST.TXT"));
  EXPECT_EQ(written, testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/disk-small-title-single.txt"));
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir());
  EXPECT_TRUE(check.ok()) << check.report();
}

TEST(ReportScreenTest, F10RefusesLargeOnTheScreenWithTheDevicesItCanUse) {
  RmkHarness h;
  h.scriptStart();
  openReportScreen(h);
  editChoices(h);
  h.keys().key('b');  // LARGE (one letter: the field is left by itself)
  h.keys().ext(keys::kF10);
  h.keys().then([&] { EXPECT_EQ(chooseItems(h), "PRINTER |DISK    |"); });
  h.keys().key('P');  // PRINTER; the device field is edited again
  h.keys().ext(keys::kF10);
  h.keys().then([&] {
    EXPECT_EQ(reports::reportOptions().reportKind, 'B');
    EXPECT_EQ(reports::reportOptions().device, 'B');
    EXPECT_EQ(optionShown(h, 2), 'B');
  });
  backToMovies(h);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(ReportScreenTest, ALetterOutsideTheListOpensTheChooseListAndEscKeepsWhatChanged) {
  RmkHarness h;
  h.scriptStart();
  openReportScreen(h);
  editChoices(h);
  h.keys().key('z');
  h.keys().then([&] { EXPECT_EQ(chooseItems(h).substr(0, 32), "SMALL          |LARGE          |"); });
  h.keys().key('I');  // INDEX CARDS, and the same field again
  h.keys().then([&] { EXPECT_EQ(optionShown(h, 1), 'F'); });
  h.keys().key(keys::kEnter);
  h.keys().key(keys::kEsc);
  h.keys().then([&] {
    EXPECT_EQ(reports::reportOptions().reportKind, 'F');
    EXPECT_FALSE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help"));
  });
  // Entering the report screen again resets every option.
  backToMovies(h);
  openReportScreen(h);
  h.keys().then([&] { EXPECT_EQ(reports::reportOptions().reportKind, 'A'); });
  backToMovies(h);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(ReportScreenTest, TheFileNameTakesOnlySafeCharactersAndEscThereEndsTheScreen) {
  RmkHarness h;
  h.scriptStart();
  openReportScreen(h);
  editChoices(h);
  h.keys().key(keys::kEnter).key('c');
  h.keys().type("../x").key(keys::kEnter);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("Use Letters, Digits, - and _ Only")); });
  h.keys().key(' ');   // closes the error box
  h.keys().key(keys::kEsc);
  h.keys().then([&] {
    EXPECT_FALSE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help"));
    EXPECT_TRUE(reports::reportOptions().reportFileName.empty());
  });
  backToMovies(h);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(ReportScreenTest, ARunChecksTheOptionsTheScreenWasLeftWith) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  openReportScreen(h);
  // CATALOG with the device left at SCREEN (Esc on the device field).
  editChoices(h);
  h.keys().key('j').key(keys::kEsc);
  runReport(h);
  h.keys().then([&] { EXPECT_EQ(chooseItems(h), "PRINTER |DISK    |"); });
  h.keys().key('D');  // DISK, never named: the name is asked now
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("File Name (do not add an extension)")); });
  h.keys().type("CAT").key(keys::kEnter);
  h.keys().pause(1).key(' ');
  backToMovies(h);
  h.scriptQuit();
  ASSERT_TRUE(h.run().returned());
  EXPECT_EQ(testkit::readFileBytes(h.path("CAT.TXT")),
            testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/disk-catalog-title-single.txt"));
}

TEST(ReportScreenTest, ThePrinterChoicesOfTheOptionsMenuAreSaved) {
  RmkHarness h;
  h.scriptStart();
  h.keys().key(letter('M', 9)).key(letter('M', 11)).key(letter('P', 39));
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("Printer Selected and Saved To Disk")); }).pause(3000);
  h.keys().then([&] { EXPECT_EQ(testkit::readFileBytes(h.path("PRINTER.PTR")), "3\n"); });
  h.keys().key(letter('M', 9)).key(letter('M', 11)).key(letter('P', 20)).pause(3000);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(testkit::readFileBytes(h.path("PRINTER.PTR")), "6\n");
}

TEST(ReportScreenTest, TheSetupRefusesAPageLengthNoReportCanUse) {
  RmkHarness h;
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), 9, app::Command::Setup);
  for (int i = 0; i < 4; ++i) h.keys().key(keys::kEnter);
  h.keys().type("5").key(keys::kEnter);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("Enter a page length of 16 to 99 lines")); });
  h.keys().type("20").key(keys::kEnter);
  h.keys().then([&] { EXPECT_FALSE(h.screenHas("Enter a page length of 16 to 99 lines")); });
  h.keys().ext(keys::kF10);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  catalog::SetupRecord r;
  ASSERT_TRUE(catalog::readSetupFile(h.path("SETUP.DAT"), r));
  EXPECT_EQ(r.pageLength, "20");
}

}  // namespace
