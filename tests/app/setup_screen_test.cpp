// The setup screen (command 52) in the running program: defaults, the checks of its
// fields, the port list, writing SETUP.DAT after F10 and after Esc, and the pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/catalogue.h"
#include "app/mainprogram.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "app/setupscreen.h"
#include "platform/keycodes.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/rmk_harness.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using rmktest::RmkHarness;

// Options, Setup...
void openSetup(RmkHarness& h) { rmktest::chooseCommand(h.keys(), 9, app::Command::Setup); }

// Reads SETUP.DAT from the harness directory; a read that fails is only a non-fatal failure, so
// the caller still gets whatever r holds.
catalog::SetupRecord storedSetup(const RmkHarness& h) {
  catalog::SetupRecord r;
  EXPECT_TRUE(catalog::readSetupFile(h.path("SETUP.DAT"), r));
  return r;
}

// Runs the catalogue checker over the whole harness directory after a run and prints its report on
// failure, so a test also fails if it left the files inconsistent.
void expectSound(const RmkHarness& h) {
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir());
  EXPECT_TRUE(check.ok()) << check.report();
}

// While the form is up the status window is hidden; F10 accepts and brings it back. Without a
// SETUP.DAT beforehand, leaving by F10 writes the defaults.
TEST(SetupScreenTest, WithoutSetupFileTheDefaultsAreShownAndWrittenOnLeaving) {
  RmkHarness h;
  h.scriptStart();
  openSetup(h);
  h.keys().then([&] {
    EXPECT_EQ(catalog::setupState().record, catalog::defaultSetup());
    EXPECT_TRUE(h.screenHas("LPT1"));
    EXPECT_TRUE(h.screenHas("ADVENTURE"));
    EXPECT_TRUE(h.screenHas("Esc - Abort, F10 - Accept, F1 - Help"));
    EXPECT_FALSE(app::mainState().statusWindow);
  });
  h.keys().ext(keys::kF10).then([&] { EXPECT_TRUE(app::mainState().statusWindow); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(storedSetup(h), catalog::defaultSetup());
  expectSound(h);
}

TEST(SetupScreenTest, YesNoAndTimeFieldsRefuseOtherLettersWithANotice) {
  RmkHarness h;
  h.scriptStart();
  openSetup(h);
  // Cleared first so that tones().back() below is the tone of the refused "x" and not an earlier
  // beep.
  h.keys().then([&] { h.host().speaker().clear(); });
  // Field 1: "x" is refused, "y" (upper-cased by the picture) accepted.
  h.keys().key('x').then([&] {
    EXPECT_TRUE(h.screenHas("Enter Y or N only"));
    ASSERT_FALSE(h.host().speaker().tones().empty());
    EXPECT_EQ(h.host().speaker().tones().back().frequencyHz, 897);
    // A refused letter leaves the cursor in field 1; only the accepted "y" moves it on to field 2.
    EXPECT_EQ(app::setupScreenState().currentField, 1);
  });
  h.keys().key('y').then([&] {
    EXPECT_FALSE(h.screenHas("Enter Y or N only"));
    EXPECT_EQ(app::setupScreenState().currentField, 2);
  });
  // Field 2: "Y" is refused there, "t" becomes "T".
  h.keys().key('y').then([&] { EXPECT_TRUE(h.screenHas("Enter N or T only")); });
  h.keys().key('t').then([&] { EXPECT_EQ(app::setupScreenState().currentField, 3); });
  h.keys().ext(keys::kF10);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  const catalog::SetupRecord r = storedSetup(h);
  // Both letters are stored upper case, although lower case was typed.
  EXPECT_EQ(r.capitalisation, "Y");
  EXPECT_EQ(r.tapeFormat, "T");
  // The options are in force: S pictures for the names, the time picture for START.
  const catalog::FieldTable& table = catalog::recordDefinition().fields;
  // With tape format T accepted, START carries the time picture.
  EXPECT_EQ(table[catalog::MovieField::Start].picture, "##:##:##");
  EXPECT_NE(table[catalog::MovieField::Title].picture.find('S'), std::string::npos);
  expectSound(h);
}

// The program is run twice. Typed "lpt2" matches a listed port once both are upper-cased, and is
// stored as typed. "XYZ" matches nothing, so the port list opens.
TEST(SetupScreenTest, PortsAreComparedInUpperCaseAndOthersOpenThePortList) {
  for (const bool listed : {true, false}) {
    RmkHarness h;
    h.scriptStart();
    openSetup(h);
    // Three Enters accept fields 1 to 3 unchanged and leave the cursor in the port field.
    h.keys().key(keys::kEnter).key(keys::kEnter).key(keys::kEnter);  // to the port
    if (listed) {
      h.keys().type("lpt2").key(keys::kEnter);
    } else {
      h.keys().type("XYZ").key(keys::kEnter).then([&] { EXPECT_TRUE(h.screenHas("COM3")); });
      // From the list, two Downs and Enter pick LPT3. The extra Enter then accepts the field with
      // the chosen value, which is stored upper case.
      h.keys().ext(keys::kDown).ext(keys::kDown).key(keys::kEnter);  // LPT3, then edited again
      h.keys().key(keys::kEnter);
    }
    h.keys().ext(keys::kF10);
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    EXPECT_EQ(storedSetup(h).printerPort, listed ? "lpt2" : "LPT3");
  }
}

// Eight Downs from field 1 reach field 9. Enter accepts "FILM NOIR", stored padded to ten
// characters. "JUNK" is typed in field 10 and Esc is pressed before it is accepted, so category 4
// keeps its default, yet SETUP.DAT is still written.
TEST(SetupScreenTest, EscKeepsTheValuesAcceptedBeforeIt) {
  RmkHarness h;
  h.scriptStart();
  openSetup(h);
  // Down to category 3 (field 9), a new name, then Esc in the next field.
  for (int i = 0; i < 8; ++i) h.keys().ext(keys::kDown);
  h.keys().type("FILM NOIR").key(keys::kEnter).type("JUNK").key(keys::kEsc);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  const catalog::SetupRecord r = storedSetup(h);
  EXPECT_EQ(r.categories[2], "FILM NOIR ");
  EXPECT_EQ(r.categories[3], catalog::defaultSetup().categories[3]);
}

// Runs on a copy of the shipped data with SETUP.DSH removed. Opening the screen shows the
// missing-file notice, and a space dismisses it. The form never opens, the status window stays,
// and no SETUP.DAT is written.
TEST(SetupScreenTest, MissingSetupScreenFilesAreReportedAndTheFormDoesNotOpen) {
  RmkHarness h;
  const std::string data = h.path("data");
  RmkHarness::copyShippedData(data);
  fs::remove(data + "/SETUP.DSH");
  h.setDataDirectory(data);
  bool shown = false;
  h.scriptStart();
  openSetup(h);
  // The notice is read in its own callback, before the space clears it, and kept in shown to be
  // checked after the run.
  h.keys().then([&] { shown = h.screenHas("File SETUP.DSH Missing"); }).key(' ').then([&] {
    EXPECT_FALSE(h.screenHas("Esc - Abort, F10 - Accept"));
    EXPECT_TRUE(app::mainState().statusWindow);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_TRUE(shown);
  EXPECT_FALSE(rmktest::fileExists(h.path("SETUP.DAT")));
}

}  // namespace
