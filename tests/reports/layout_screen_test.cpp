// The custom layout screen in the running program (headless): entered from the report
// screen's run command with CUSTOM, edited (the choose list for a blank or unknown
// name, the standard width, the total, the wrap flag check, F10), saved to NAME.FS,
// loaded back through the file dialog, and the CUSTOM report run to disk.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/commands.h"
#include "app/mainprogram.h"
#include "platform/keycodes.h"
#include "reports/layoutfile.h"
#include "reports/layouts.h"
#include "reports/layoutscreen.h"
#include "support/text.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
using rmktest::RmkHarness;

uint8_t letter(char type, int target) { return static_cast<uint8_t>(rmktest::hotLetter(type, target)); }

void buildFixture(const RmkHarness& h) {
  catalog::startRecordDefinition();
  const std::string text = testkit::readFileBytes(std::string(REPORTS_FIXTURES) + "/movies.txt");
  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "movies.txt");
  ASSERT_TRUE(parsed.ok());
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false).ok);
}

int currentMenu() { return app::mainState().menus->currentMenu->number(); }

std::string cells(RmkHarness& h, int column, int row, int count) { return h.console().cellsText(column, row, count); }

// Reports; CUSTOM to DISK (CUSTOM.TXT) in movie-number order; Run report: the layout screen.
void openLayoutScreen(RmkHarness& h) {
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().key(letter('P', 12));
  // CUSTOM; the order MOVIE #; round to the device: DISK and its name; F10.
  h.keys().key('h').key(keys::kEnter).key(keys::kEnter).key('g').key(keys::kEnter).key(keys::kEnter);
  h.keys().key('c').type("custom").key(keys::kEnter).ext(keys::kF10);
  h.keys().key(letter('P', 13));
}

// A layout file of these rows (name, width, wrap flag), the rest of the twelve blank.
std::string layoutFile(const std::vector<std::tuple<const char*, const char*, const char*>>& rows) {
  std::string bytes;
  const auto line = [&bytes](std::string text, size_t width) {
    text.resize(width, ' ');
    bytes += text + "\r\n";
  };
  for (const auto& [name, width, wrap] : rows) {
    line(name, 9);
    line(width, 2);
    line(wrap, 1);
  }
  for (size_t r = rows.size() + 1; r <= 12; ++r) {
    line("", 9);
    line(" 0", 2);
    line("", 1);
  }
  return bytes;
}

// The narrow layout of the report tests: L-MARGIN 10 N, TITLE 30 Y, STAR 24 N, END.
std::string narrowLayoutFile() {
  return layoutFile({{"L-MARGIN", "10", "N"}, {"TITLE", "30", "Y"}, {"STAR", "24", "N"}, {"END", " 0", " "}});
}

TEST(LayoutScreenTest, EditSaveLoadAndRunTheCustomReport) {
  RmkHarness h;
  buildFixture(h);
  h.scriptStart();
  openLayoutScreen(h);
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 6) << h.screen();
    EXPECT_EQ(cells(h, 4, 4, 9), std::string(9, ' '));
    EXPECT_EQ(cells(h, 28, 4, 2), " 0");
    EXPECT_EQ(cells(h, 16, 17, 4), "   0");
  });
  h.keys().key(letter('P', 30));
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help")); });
  // Row 1: L-MARGIN, its standard width beside it, 10, N.
  h.keys().type("L-MARGIN").key(keys::kEnter);
  h.keys().then([&] { EXPECT_EQ(cells(h, 17, 4, 2), "10"); });
  h.keys().type("10").key(keys::kEnter);
  h.keys().then([&] { EXPECT_EQ(cells(h, 16, 17, 4), "  12"); });
  h.keys().key('n');
  // Row 2: a blank name opens the list of names; T chooses TITLE, edited again.
  h.keys().key(keys::kEnter);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("CO-STAR_L")); });
  h.keys().key('T');
  h.keys().then([&] { EXPECT_EQ(cells(h, 4, 5, 9), "TITLE    "); });
  h.keys().key(keys::kEnter);
  h.keys().then([&] { EXPECT_EQ(cells(h, 17, 5, 2), "40"); });
  h.keys().type("30").key(keys::kEnter);
  // A wrap flag other than Y or N is refused with the error tone and asked again.
  h.keys().key('x');
  h.keys().then([&] {
    EXPECT_TRUE(h.screenHas(std::string(reports::kWrapFlagMessage)));
    EXPECT_FALSE(h.host().speaker().tones().empty());
  });
  h.keys().key(' ');
  h.keys().key('y');
  // Row 3: a typed name that is no layout name opens the list too.
  h.keys().type("STARS").key(keys::kEnter);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("CO-STAR_L")); });
  h.keys().ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).key(keys::kEnter);  // STAR
  h.keys().then([&] { EXPECT_EQ(cells(h, 4, 6, 9), "STAR     "); });
  h.keys().key(keys::kEnter).type("24").key(keys::kEnter).key('n');
  // Row 4: END, and F10 accepts: the rows after the end are taken as they are.
  h.keys().type("END").ext(keys::kF10);
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 7);
    EXPECT_FALSE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help"));
    EXPECT_EQ(cells(h, 16, 17, 4), "  70");
  });
  // Save as NARROW.
  h.keys().key(letter('P', 35));
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("File Name (do not add an extension)")); });
  h.keys().type("narrow").key(keys::kEnter);
  h.keys().then([&] { EXPECT_EQ(testkit::readFileBytes(h.path("NARROW.FS")), narrowLayoutFile()); });
  // Back to the report screen; the run command clears the layout again.
  h.keys().key(letter('P', 36));
  h.keys().then([&] { EXPECT_EQ(currentMenu(), 5); });
  h.keys().key(letter('P', 13));
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 6);
    EXPECT_EQ(cells(h, 4, 4, 9), std::string(9, ' '));
    EXPECT_EQ(cells(h, 16, 17, 4), "   0");
  });
  // Load it: the file dialog lists NARROW.FS.
  h.keys().key(letter('P', 31));
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("NARROW.FS")); });
  h.keys().key(keys::kEnter);
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 7);
    EXPECT_EQ(cells(h, 4, 5, 9), "TITLE    ");
    EXPECT_EQ(cells(h, 17, 5, 2), "40");
    EXPECT_EQ(cells(h, 28, 5, 2), "30");
    EXPECT_EQ(cells(h, 38, 5, 1), "Y");
    EXPECT_EQ(cells(h, 16, 17, 4), "  70");
  });
  // Run report: to CUSTOM.TXT, then back to the report screen.
  h.keys().key(letter('P', 33));
  h.keys().pause(1).then([&] { EXPECT_TRUE(h.screenHas("End of Data -- Press Space Bar to Return to Report Menu")); });
  h.keys().key(' ');
  h.keys().then([&] { EXPECT_EQ(currentMenu(), 5); });
  h.keys().key(letter('P', 14));
  h.scriptQuit();
  ASSERT_TRUE(h.run().returned());
  EXPECT_EQ(testkit::readFileBytes(h.path("CUSTOM.TXT")),
            testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/custom-disk-narrow.txt"));
}

TEST(LayoutScreenTest, HelpF10OnABlankWrapFlagEscAndAnUnsafeFileName) {
  RmkHarness h;
  h.scriptStart();
  openLayoutScreen(h);
  h.keys().key(letter('P', 30));
  // F1 on a width shows the width's help (FORM1.DSH window 2).
  h.keys().type("TITLE").key(keys::kEnter).ext(keys::kF1);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("The width of the column, two digits.")); });
  h.keys().key(keys::kEsc);
  h.keys().then([&] { EXPECT_FALSE(h.screenHas("The width of the column, two digits.")); });
  h.keys().type("25").key(keys::kEnter);
  // F10 on the wrap flag of a used row that was left blank.
  h.keys().ext(keys::kF10);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas(std::string(reports::kWrapFlagMessage))); });
  h.keys().key(' ');
  h.keys().key('n');
  // On to row 2, up to the width of row 1, Esc: the width stays 25.
  h.keys().ext(keys::kUp).ext(keys::kUp);
  h.keys().type("9").key(keys::kEsc);
  h.keys().then([&] {
    EXPECT_EQ(currentMenu(), 6);  // left with Esc: no layout accepted
    EXPECT_EQ(reports::reportLayout().rows[0].width, "25");
    EXPECT_EQ(reports::reportLayout().rows[0].wrap, "N");
    EXPECT_EQ(cells(h, 28, 4, 2), "25");
    EXPECT_EQ(cells(h, 16, 17, 4), "  27");
  });
  // A save under a name with characters other than letters, digits, - and _ is refused.
  h.keys().key(letter('P', 35)).type("../x").key(keys::kEnter);
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("Use Letters, Digits, - and _ Only")); });
  h.keys().key(' ').key(keys::kEsc);
  h.keys().key(letter('P', 36)).key(letter('P', 14));
  h.scriptQuit();
  ASSERT_TRUE(h.run().returned());
  EXPECT_FALSE(rmktest::fileExists(h.path("X.FS")));
}

// A layout file is checked at load as the screen checks a typed layout: a name in use
// that is no layout name (XYZZY) or a wrap flag other than Y or N is refused with its
// message, and the layout loaded before stays.
TEST(LayoutScreenTest, ALayoutFileIsCheckedLikeATypedLayout) {
  RmkHarness h;
  buildFixture(h);
  rmktest::writeFile(h.path("NARROW.FS"), narrowLayoutFile());
  rmktest::writeFile(h.path("XYZ.FS"), layoutFile({{"TITLE", "30", "Y"}, {"XYZZY", "10", "N"}, {"END", " 0", " "}}));
  rmktest::writeFile(h.path("WRAPQ.FS"), layoutFile({{"TITLE", "30", "Q"}, {"END", " 0", " "}}));
  // Rows after the end are not the layout's: a name there is not checked.
  rmktest::writeFile(h.path("AFTER.FS"), layoutFile({{"STAR", "24", "N"}, {"END", " 0", " "}, {"XYZZY", " 5", "N"}}));
  std::vector<std::string> messages;
  h.scriptStart();
  openLayoutScreen(h);
  const auto load = [&](const std::string& typed) { h.keys().key(letter('P', 31)).type(typed).key(keys::kEnter); };
  load("NA");
  for (const char* typed : {"XY", "WR"}) {
    load(typed);
    h.keys().then([&] {
      messages.push_back(h.screen());
      EXPECT_FALSE(h.host().speaker().tones().empty());
      h.host().speaker().clear();
    });
    h.keys().key(' ').then([&] {
      EXPECT_EQ(reports::reportLayout(), reports::layoutfile::decode(narrowLayoutFile()));
      EXPECT_EQ(cells(h, 4, 5, 9), "TITLE    ");
    });
  }
  // Run report: the narrow layout, as loaded first.
  h.keys().key(letter('P', 33)).pause(1).key(' ');
  // The layout ends before XYZZY: loaded.
  h.keys().key(letter('P', 13));
  load("AF");
  h.keys().then([&] { EXPECT_EQ(cells(h, 4, 4, 9), "STAR     "); });
  h.keys().key(letter('P', 36)).key(letter('P', 14));
  h.scriptQuit();
  ASSERT_TRUE(h.run().returned());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("XYZ.FS"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("XYZZY Is Not A Field Name"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("WRAPQ.FS"), std::string::npos) << messages[1];
  EXPECT_NE(messages[1].find(std::string(reports::kWrapFlagMessage)), std::string::npos) << messages[1];
  EXPECT_EQ(testkit::readFileBytes(h.path("CUSTOM.TXT")),
            testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/custom-disk-narrow.txt"));
}

}  // namespace
