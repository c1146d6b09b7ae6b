// A label report for selected movies in the running program (headless): the report
// screen's run command opens the query screen for a range of tapes, and running the
// query prints the labels of those tapes only.
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"
#include "app/mainprogram.h"
#include "platform/keycodes.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
using rmktest::RmkHarness;

uint8_t letter(char type, int target) { return static_cast<uint8_t>(rmktest::hotLetter(type, target)); }

TEST(LabelScreenTest, ARangeOfTapesFromTheQueryScreen) {
  RmkHarness h;
  catalog::startRecordDefinition();
  const std::string text = testkit::readFileBytes(std::string(REPORTS_FIXTURES) + "/labels.txt");
  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "labels.txt");
  ASSERT_TRUE(parsed.ok());
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false).ok);
  h.scriptStart();
  // LABELS-REGULAR, selected movies, to DISK (TAPES.TXT).
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().key(letter('P', 12));
  h.keys().key('c').key(keys::kEnter).key('b').key(keys::kEnter).key(keys::kEnter).key(keys::kEnter);
  h.keys().key('c').type("tapes").key(keys::kEnter).ext(keys::kF10);
  // Run report: the query screen asks for the first and the last tape.
  h.keys().key(letter('P', 13));
  h.keys().then([&] { EXPECT_EQ(app::mainState().menus->currentMenu->number(), 3); });
  h.keys().key(letter('P', 21));
  h.keys().key(keys::kEnter).key(keys::kEnter).type("000002").key(keys::kEnter).key(keys::kEnter);
  h.keys().key(keys::kEnter).key(keys::kEnter).type("000003").key(keys::kEnter);
  h.keys().then([&] { EXPECT_EQ(app::mainState().menus->currentMenu->number(), 4); });
  h.keys().key(letter('P', 24));
  h.keys().pause(1).then([&] { EXPECT_TRUE(h.screenHas("End of Data -- Press Space Bar to Return to Report Menu")); });
  h.keys().key(' ');
  h.keys().then([&] { EXPECT_EQ(app::mainState().menus->currentMenu->number(), 5); });
  h.keys().key(letter('P', 14));
  h.scriptQuit();
  ASSERT_TRUE(h.run().returned());
  EXPECT_EQ(testkit::readFileBytes(h.path("TAPES.TXT")),
            testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/labels-disk-regular-tapes-2-3.txt"));
}

}  // namespace
