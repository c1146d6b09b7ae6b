// RMK as a whole, headless: start-up, the main loop's keys, the quit prompt, the settings
// kept between runs, the count, log-on protection and the start-up failures. Every
// scenario ends with the catalogue checker on the files left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/catalogue.h"
#include "app/count.h"
#include "app/mainprogram.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "screen/menus.h"
#include "screen/params.h"
#include "screen/windowfile.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/datac/datac.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using rmktest::RmkHarness;

// The eight files of the catalogue MYVIDS. The first start must leave every one of them in an
// empty directory. The index-file test removes T3 from this set.
const std::vector<std::string> kMyvidsFiles = {"MYVIDS.TSC", "MYVIDS.T1", "MYVIDS.T2", "MYVIDS.T3",
                                               "MYVIDS.T4",  "MYVIDS.T5", "MYVIDS.T6", "MYVIDS.T7"};

// Parses the demo tool's built-in movie list under the name movies.txt. A parse failure is
// recorded as a test failure, but the movies are returned either way, so the calling test carries
// on.
std::vector<mkdemo::DemoMovie> demoMovies() {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  EXPECT_TRUE(parsed.ok());
  return parsed.movies;
}

// Builds the demo catalogue MYVIDS in the harness's directory; the number of movies.
int buildDemo(const RmkHarness& h) {
  const auto movies = demoMovies();
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(h.dir(), movies, false);
  // EXPECT rather than ASSERT, so a failed build reports the tool's error text and the test goes
  // on. The returned count is the one later compared with the catalogue checker's count.
  EXPECT_TRUE(built.ok) << built.error;
  return built.movies;
}

// The title of the first movie in the order of key k (ties in file order).
std::string firstTitleInOrder(int k) {
  // Linear scan for the smallest key of order k. The strict < keeps the earlier movie on ties: if
  // movies 0 and 3 share the smallest key, best stays 0, because movie 3's key is not less.
  const auto movies = demoMovies();
  size_t best = 0;
  for (size_t i = 1; i < movies.size(); ++i)
    if (catalog::buildKey(movies[i].record, k) < catalog::buildKey(movies[best].record, k)) best = i;
  // The title as stored, which can carry trailing blanks. Checks against the screen therefore trim
  // it first.
  return movies[best].record.get(catalog::MovieField::Title);
}

// Reads the record buffer the program holds as current, so a callback sees whichever movie the
// keys before it brought up.
std::string currentTitle() { return app::catalogue().record.get(catalog::MovieField::Title); }

// A movie count of -1 skips the count check, leaving only the soundness check. The log-on test
// relies on this default.
void expectCatalogueSound(const RmkHarness& h, const std::string& name = "MYVIDS", int movies = -1) {
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir(), name);
  EXPECT_TRUE(check.ok()) << check.report();
  if (movies >= 0) {
    EXPECT_EQ(check.movies, movies);
  }
}

// Row 25, the bottom row of the 25-row screen, holds the status line with the help key, the index
// in use and the catalogue path.
std::string statusLine(const RmkHarness& h) { return h.row(25); }

TEST(RmkStartTest, FirstStartInAnEmptyDirectoryCreatesTheEightFilesAndQuitsCleanly) {
  RmkHarness h;
  // The flags prove that the queued checks actually ran; a callback the script never reached would
  // otherwise let the test pass silently.
  bool sawMain = false, sawExitWindow = false;
  h.scriptStart();
  h.keys().then([&] {
    sawMain = true;
    for (const std::string& f : kMyvidsFiles) EXPECT_TRUE(rmktest::fileExists(h.path(f))) << f;
    // A first start uses the Title order, order 1, and shows the full path of the data file.
    EXPECT_NE(statusLine(h).find("F1 - Help   Index On - Title   Path - " + h.dir() + "/MYVIDS.TSC"),
              std::string::npos)
        << statusLine(h);
    EXPECT_NE(h.row(1).find(h.dir() + "/RMK"), std::string::npos) << h.row(1);
    // The long date at column 2 and the clock at column 72 (the virtual clock's time).
    EXPECT_EQ(h.console().cellsText(2, 1, 25), "Sunday, January  1, 1995.");
    EXPECT_EQ(h.console().cellsText(72, 2, 5), "10:00");
  });
  // Alt-X raises the quit prompt, and Enter answers it here, which leads on to the exit window.
  h.keys().ext(keys::altLetter('X')).key(keys::kEnter);
  h.keys().then([&] {
    sawExitWindow = true;
    EXPECT_TRUE(h.screenHas("PRESS ANY KEY TO EXIT")) << h.screen();
  });
  // The key for the exit window. The pending count of 1 at the end shows this 'q' was never
  // consumed.
  h.keys().key('q');
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_TRUE(sawMain);
  EXPECT_TRUE(sawExitWindow);
  // The key that closed the final window is left unread.
  EXPECT_EQ(h.keys().pending(), 1u);
  // After a clean quit the catalogue files are no longer marked ready. The checker then finds them
  // sound with no movies.
  EXPECT_FALSE(app::catalogue().filesReady);
  expectCatalogueSound(h, "MYVIDS", 0);
  // The delay did not change: the settings file is not written.
  EXPECT_FALSE(rmktest::fileExists(h.settingsFile()));
}

TEST(RmkStartTest, OnlyTheSpaceBarLeavesTheOpeningWindow) {
  RmkHarness h;
  bool checked = false;
  // These keys are queued before the start script, so they reach the opening window first; the
  // window must still be asking for the space bar after all three.
  h.keys().key('x').key(keys::kEnter).ext(keys::kF10).then([&] {
    checked = true;
    EXPECT_TRUE(h.screenHas("SPACE BAR")) << h.screen();
  });
  h.scriptStart();
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_TRUE(checked);
}

TEST(RmkStartTest, AnInvalidDataDirectoryEndsTheProgramBeforeAnythingIsCreated) {
  RmkHarness h;
  bool shown = false;
  h.keys().then([&] {
    shown = h.screenHas("*** You have supplied an invalid path - Program Aborted ***");
  });
  // The pause outlasts the self-closing message, so the run reaches its end without any key.
  h.keys().pause(5000);  // the message closes by itself after 4 seconds
  // The only argument is taken as the data directory; it does not exist, so nothing may be created
  // and the exit code names the cause.
  const rmktest::RunOutcome out = h.run({h.dir() + "/no/such/dir"});
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, platform::exitcode::kDataDirectory);
  EXPECT_EQ(platform::failureLine(), "RMK: " + h.dir() + "/no/such/dir: the data directory does not exist");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(rmktest::fileExists(h.path("MYVIDS.TSC")));
  // An error tone sounds with the message; only the first tone's frequency is checked.
  EXPECT_EQ(h.host().speaker().tones().front().frequencyHz, 897);
}

TEST(RmkStartTest, SwitchesAndTheLauncherArgumentAreNoDataDirectory) {
  // A slash switch, a dash option and a second slash switch are each passed alone. In every case
  // the program starts in the harness directory as if given no argument, shown by MYVIDS.TSC
  // appearing there.
  for (const std::string arg : {"/LCD", "-k", "/noidle"}) {
    RmkHarness h;
    h.scriptStart();
    h.scriptQuit();
    const rmktest::RunOutcome out = h.run({arg});
    EXPECT_TRUE(out.returned()) << arg;
    EXPECT_TRUE(rmktest::fileExists(h.path("MYVIDS.TSC"))) << arg;
  }
}

TEST(RmkStartTest, AMissingIndexFileIsNotRepairedAndTheProgramEnds) {
  RmkHarness h;
  buildDemo(h);
  // One index file is removed after the build, leaving a catalogue with seven of its eight files.
  fs::remove(h.path("MYVIDS.T3"));
  bool shown = false;
  h.keys().key(' ').key(keys::kEsc).then([&] {
    shown = h.screenHas("* ERROR - Cannot Open or Create All Files Needed By The System *");
  });
  // Longer than the five seconds after which the error message closes itself.
  h.keys().pause(6000);  // the message closes by itself after 5 seconds
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, platform::exitcode::kCatalogue);
  EXPECT_EQ(platform::failureLine(), "RMK: " + h.dir() + "/MYVIDS.T3: missing");
  EXPECT_TRUE(shown);
  // The missing file stays missing: unlike a first start in an empty directory, the program does
  // not recreate it.
  EXPECT_FALSE(rmktest::fileExists(h.path("MYVIDS.T3")));
  EXPECT_FALSE(app::catalogue().filesReady);
}

// ---- the main loop ----

TEST(RmkMainLoopTest, AltDigitsChangeTheOrderAndTheStatusLineAtOnce) {
  RmkHarness h;
  const int movies = buildDemo(h);
  const char* names[] = {"Title", "Star", "Co-Star", "Director", "Category", "Tape #", "Movie #"};
  h.scriptStart();
  for (int k = 1; k <= 7; ++k) {
    // Maps the loop step to an order that differs from the one in use. For example, k=1 gives
    // order 2, k=6 gives 7, and k=7 gives 1, ending back on Title before quitting.
    const int order = k == 7 ? 1 : k + 1;  // 2, 3, ... 7, then back to 1
    // order is captured by value because the callbacks run during h.run(), after the loop has
    // finished. names and h live until the end of the test, so references to them are enough.
    h.keys().ext(keys::altDigit(static_cast<char>('0' + order))).then([&h, order, &names] {
      EXPECT_EQ(app::catalogue().currentIndex, order);
      // names[order - 1] is the word the status line shows for orders 1 to 7.
      EXPECT_NE(statusLine(h).find(std::string("Index On - ") + names[order - 1] + "   Path"), std::string::npos)
          << statusLine(h);
      EXPECT_EQ(currentTitle(), firstTitleInOrder(order)) << "order " << order;
      // The title is trimmed because the screen search would miss it with the stored trailing
      // blanks.
      EXPECT_TRUE(h.screenHas(support::trimRight(firstTitleInOrder(order))));
    });
  }
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectCatalogueSound(h, "MYVIDS", movies);
}

TEST(RmkMainLoopTest, QuitPromptEscAndNKeepTheProgramRunningAndYQuits) {
  RmkHarness h;
  int stillRunning = 0;
  auto running = [&] {
    // Counts a callback only when no quit is pending and the main status line is visible. The two
    // non-quitting answers below must each add one, giving 2.
    if (!app::catalogue().quitRequested && h.screenHas("Index On - Title")) ++stillRunning;
  };
  h.scriptStart();
  h.keys().ext(keys::altLetter('X')).then([&] { EXPECT_TRUE(h.screenHas("Quit Database (Y/N)? :")); });
  h.keys().key(keys::kEsc).then(running);
  h.keys().ext(keys::altLetter('X')).key('n').then(running);
  // Esc on the main menu asks as well; Y quits.
  h.keys().key(keys::kEsc).then([&] { EXPECT_TRUE(h.screenHas("Quit Database (Y/N)?")); });
  // y quits, and 'q' is the key for the exit window, which stays unread, as in the first-start
  // test.
  h.keys().key('y').key('q');
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(stillRunning, 2);
  EXPECT_EQ(h.keys().pending(), 1u);
}

TEST(RmkMainLoopTest, DownOnTheMenuBarStepsMoviesAndHomeGoesToTheFirstMovieAndItem) {
  RmkHarness h;
  buildDemo(h);
  screen::MenuItem* firstItem = nullptr;
  h.scriptStart();
  h.keys().then([&] {
    // The highlighted item's address is kept, so later checks compare the very same menu item, not
    // just one with the same text.
    firstItem = app::mainState().menus->currentItem;
    EXPECT_EQ(currentTitle(), firstTitleInOrder(1));
  });
  h.keys().ext(keys::kDown).then([&] {
    EXPECT_NE(currentTitle(), firstTitleInOrder(1));
    EXPECT_EQ(app::mainState().menus->currentItem, firstItem);  // the highlight stays
  });
  // Two Rights move the highlight along the bar; Home brings back both the first item and the
  // first movie in Title order.
  h.keys().ext(keys::kRight).ext(keys::kRight).ext(keys::kHome).then([&] {
    EXPECT_EQ(currentTitle(), firstTitleInOrder(1));
    EXPECT_EQ(app::mainState().menus->currentItem, firstItem);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(RmkMainLoopTest, AFieldShortcutEditsTheMovieAndKeepsItOnTheFormInAnotherOrder) {
  RmkHarness h;
  const int movies = buildDemo(h);
  int32_t shown = 0;
  h.scriptStart();
  // Star order, then two Downs, so the movie on the form is not the first one; its record number
  // is kept.
  h.keys().ext(keys::altDigit('2')).ext(keys::kDown).ext(keys::kDown).then([&] {
    shown = app::catalogue().currentRecordNumber;
  });
  // Alt-T: the title is edited (a letter typed over its start) and the form accepted.
  h.keys().ext(keys::altLetter('T')).key('Z').ext(keys::kF10).then([&] {
    // The edited movie stays on the form even though its title changed. In Star order its place
    // does not depend on the title.
    EXPECT_EQ(app::catalogue().currentRecordNumber, shown);
    EXPECT_EQ(currentTitle().substr(0, 1), "Z");
    EXPECT_TRUE(app::catalogue().recordShown);
    EXPECT_NE(statusLine(h).find("Index On - Star"), std::string::npos);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectCatalogueSound(h, "MYVIDS", movies);
}

TEST(RmkMainLoopTest, FieldShortcutOnAnEmptyCatalogueIsRefused) {
  RmkHarness h;
  h.scriptStart();
  // The speaker is cleared after start, so the single tone counted below can only be the refusal.
  h.keys().then([&] { h.host().speaker().clear(); });
  h.keys().ext(keys::altLetter('Y')).then([&] {
    // ASSERT so that tones()[0] is never read from an empty list.
    ASSERT_EQ(h.host().speaker().tones().size(), 1u);
    EXPECT_EQ(h.host().speaker().tones()[0].frequencyHz, 200);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectCatalogueSound(h, "MYVIDS", 0);
}

TEST(RmkMainLoopTest, CountShowsTheMoviesOfTheTitleIndex) {
  // Run once on a fresh empty catalogue (count 0) and once on the demo.
  for (const bool demo : {false, true}) {
    RmkHarness h;
    const int movies = demo ? buildDemo(h) : 0;
    bool shown = false;
    h.scriptStart();
    // Browse, Count movies.
    rmktest::chooseCommand(h.keys(), 2, app::Command::CountMovies);
    h.keys().then([&] {
      // The count is formatted six characters wide inside the expected line, so the empty
      // catalogue is checked with its 0 in the same field.
      shown = h.screenHas("Records Used = " + support::intToText(movies, 6) + "     PRESS ANY KEY TO EXIT");
      EXPECT_TRUE(h.screenHas("Movie Count"));
    });
    h.keys().key(' ').then([&] {
      // Back on the main menu with the first movie.
      EXPECT_EQ(app::mainState().menus->currentMenu->number(), 1);
      if (demo) {
        EXPECT_EQ(currentTitle(), firstTitleInOrder(1));
      }
    });
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    EXPECT_TRUE(shown) << "movies " << movies;
  }
}

TEST(RmkMainLoopTest, OrderMenuGoesBackTwoLevels) {
  RmkHarness h;
  buildDemo(h);
  h.scriptStart();
  // Browse, Order of browsing, Director.
  h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('M', 2))).key(static_cast<uint8_t>(rmktest::hotLetter('M', 10)));
  rmktest::chooseCommand(h.keys(), 1, app::Command::OrderByDirector);
  h.keys().then([&] {
    // Director is order 4, the fourth word in the status-line names of the Alt-digit test.
    EXPECT_EQ(app::catalogue().currentIndex, 4);
    // Choosing an order returns straight to the main menu, two levels up, not to the submenu.
    EXPECT_EQ(app::mainState().menus->currentMenu->number(), 1);
    EXPECT_EQ(currentTitle(), firstTitleInOrder(4));
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

TEST(RmkMainLoopTest, ReportAndQueryScreensSwitchMenusAndComeBack) {
  RmkHarness h;
  buildDemo(h);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  h.keys().then([&] {
    EXPECT_EQ(app::mainState().menus->currentMenu->number(), 5);
    // The report screen hides the status window; leaving it must bring the window back.
    EXPECT_FALSE(app::mainState().statusWindow);
  });
  // Run report: SMALL on the screen, stopped with Esc at its first page; back to movies.
  rmktest::chooseCommand(h.keys(), 1, app::Command::RunReport);
  // A short pause lets the report draw its first page before the screen is checked.
  h.keys().pause(1).then([&] {
    EXPECT_TRUE(h.screenHas("Reelmark Small Report"));
    EXPECT_TRUE(h.screenHas("Press <ESC> to Abort or <Enter> to Continue..."));
  });
  h.keys().key(keys::kEsc);
  // Esc at the first page stops the report but stays on the report screen's menu.
  h.keys().then([&] { EXPECT_EQ(app::mainState().menus->currentMenu->number(), 5); });
  rmktest::chooseCommand(h.keys(), 1, app::Command::LeaveReportScreen);
  h.keys().then([&] {
    EXPECT_EQ(app::mainState().menus->currentMenu->number(), 1);
    EXPECT_TRUE(app::mainState().statusWindow);
    EXPECT_EQ(currentTitle(), firstTitleInOrder(1));
  });
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenQueryScreen);
  h.keys().then([&] { EXPECT_EQ(app::mainState().menus->currentMenu->number(), 3); });
  rmktest::chooseCommand(h.keys(), 1, app::Command::LeaveQueryScreen);
  h.keys().then([&] { EXPECT_EQ(app::mainState().menus->currentMenu->number(), 1); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
}

// ---- settings kept between runs ----

TEST(RmkSettingsTest, AChangedScreenSaverDelaySurvivesARestart) {
  RmkHarness h;
  h.scriptStart();
  h.keys().ext(keys::altLetter('V')).type("45").key(keys::kEnter).then([&] {
    EXPECT_EQ(screen::ScreenSaveDelay(), 45);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  ASSERT_TRUE(rmktest::fileExists(h.settingsFile()));
  // The settings file's write time after the first run. An unchanged delay in the second run must
  // leave this time as it is.
  const auto written = fs::last_write_time(h.settingsFile());

  int delay = 0;
  // Same harness, so the same directory and settings file: a restart.
  h.scriptStart();
  h.keys().then([&] { delay = screen::ScreenSaveDelay(); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(delay, 45);
  // Unchanged in the second run: not written again.
  EXPECT_EQ(fs::last_write_time(h.settingsFile()), written);
}

// ---- log-on protection ----

// The shipped menu file with every item at log-on level 1.
std::string protectedMenuFile() {
  std::ifstream in(std::string(RMK_DATA_SOURCES) + "/AFPMENU.MEN.src");
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  // Appends " level 1" to every line made of a newline, two spaces, "item", a space and one of M,
  // P or Q. For example, "\n  item P Find" becomes "\n  item P Find level 1".
  source = std::regex_replace(source, std::regex("(\n  item [MPQ] [^\n]*)"), "$1 level 1");
  datac::Compiled compiled;
  // An empty error string means the source compiled.
  const std::string error = datac::compile(source, "AFPMENU.MEN.src", compiled);
  EXPECT_EQ(error, "");
  return std::string(compiled.bytes.begin(), compiled.bytes.end());
}

TEST(RmkLogOnTest, ProtectedItemsAnswerEveryKeyButAltXStillQuits) {
  RmkHarness h;
  buildDemo(h);
  // Overwrites the menu file in the catalogue directory, so this run loads the protected menus.
  rmktest::writeFile(h.path("AFPMENU.MEN"), protectedMenuFile());
  int messages = 0;
  auto protectedShown = [&] {
    if (h.screenHas("All Items Are Protected - You MUST Log On, (Alt-L), OR Quit, (Alt-X)")) ++messages;
  };
  h.scriptStart();
  // A hot letter opens a pull-down; with every item protected, the message appears instead, and a
  // space dismisses it.
  h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('M', 9))).then(protectedShown).key(' ');
  int32_t before = 0;
  h.keys().then([&] { before = app::catalogue().currentRecordNumber; });
  // Enter is answered too, and does not run the item (Browse).
  h.keys().key(keys::kEnter).then(protectedShown).key(' ').then([&] {
    EXPECT_EQ(app::mainState().menus->currentMenu->number(), 1);
  });
  // Esc asks to quit without the message; N keeps running.
  h.keys().key(keys::kEsc).then([&] { EXPECT_FALSE(h.screenHas("All Items Are Protected")); }).key('n');
  h.scriptQuit();
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(messages, 2);
  expectCatalogueSound(h);
}

// ---- screen-file failures ----

TEST(RmkScreenFileTest, MessagesFollowTheFileAndTheResultCode) {
  struct Case {
    const char* file;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"RMK.AFW", 2, "File RMK.AFW is Missing"},
      {"RMK.AFW", 3, "File RMK.AFW is Missing"},
      {"REPORT.DSH", 2, "File REPORT.DSH Missing"},
      {"FORM1.DSW", 2, "File FORM1.DSW Missing"},
      {"FORM1.DSH", 2, "File FORM1.DSH is Missing"},
      {"SETUP.DSW", 2, "File SETUP.DSW Missing"},
      {"QUERY.DSW", 8, "Not enough memory to open QUERY.DSW window"},
      {"SETUP.DSH", 8, "Not enough memory to open SetUp window"},
      {"QUERY.DSH", 100, "Disk read error - file QUERY.DSH probably corrupted"},
      {"REPORT.DSW", 5, "Unrecognized error loading file REPORT.DSW"},
      {"SETUP.DSW", 4, "Too many files open"},
      {"FORM1.DSH", 10, "Video Mismatch"},
  };
  // The message depends on both file name and code. Code 2 reads "is Missing" for RMK.AFW and
  // FORM1.DSH but plain "Missing" for REPORT.DSH. Codes 4 and 10 drop the name, and SETUP.DSH with
  // code 8 names the SetUp window.
  for (const Case& c : cases) EXPECT_EQ(app::screenFileMessage(c.file, c.code), c.text) << c.file << " " << c.code;
}

TEST(RmkScreenFileTest, FailedScreenFilesAreReportedInOrderAndTheProgramEndsInOrder) {
  RmkHarness h;
  const std::string data = h.path("data");
  RmkHarness::copyShippedData(data);
  // One screen file removed and another cut to 30 bytes, so two different failures arise in one
  // run.
  fs::remove(data + "/QUERY.DSH");
  fs::resize_file(data + "/REPORT.DSW", 30);  // cut short
  h.setDataDirectory(data);
  std::vector<std::string> seen;
  auto note = [&](const char* text) {
    // The text pointer is copied into the callback, which runs later; string literals outlive the
    // run. The text is recorded only if it is on screen, so the order of seen is the order of
    // display.
    return [&seen, &h, text] {
      if (h.screenHas(text)) seen.push_back(text);
    };
  };
  h.scriptStart();
  h.keys().then(note("File QUERY.DSH is Missing")).key(' ');
  h.keys().then(note("Disk read error - file REPORT.DSW probably corrupted")).key(' ');
  // Each message is dismissed with a space, then the exit window gets its key.
  h.keys().then([&] { EXPECT_TRUE(h.screenHas("PRESS ANY KEY TO EXIT")); }).key(' ');
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, platform::exitcode::kProgramFiles);
  // The failure line names only the first failure, QUERY.DSH, though both messages were shown.
  EXPECT_EQ(platform::failureLine(), "RMK: QUERY.DSH: File QUERY.DSH is Missing");
  EXPECT_EQ(seen, (std::vector<std::string>{"File QUERY.DSH is Missing",
                                            "Disk read error - file REPORT.DSW probably corrupted"}));
  EXPECT_FALSE(app::catalogue().filesReady);
  // The catalogue files were created before the screen files failed and are left empty but sound.
  expectCatalogueSound(h, "MYVIDS", 0);
}

TEST(RmkScreenFileTest, AMissingMenuFileIsReported) {
  RmkHarness h;
  const std::string data = h.path("data");
  RmkHarness::copyShippedData(data);
  fs::remove(data + "/AFPMENU.MEN");
  h.setDataDirectory(data);
  bool shown = false;
  h.scriptStart();
  // One space dismisses the message and the other answers the window that follows it.
  h.keys().then([&] { shown = h.screenHas("*** No Files Found *** [AFPMENU.MEN]"); }).key(' ').key(' ');
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, platform::exitcode::kProgramFiles);
  EXPECT_EQ(platform::failureLine(), "RMK: AFPMENU.MEN: missing or unreadable");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(app::catalogue().filesReady);
}

// ---- the fatal-error hook and the shutdown hook ----

TEST(RmkShutdownTest, TheShutdownHookClosesTheCatalogueFiles) {
  RmkHarness h;
  const int movies = buildDemo(h);
  catalog::SetupRecord setup = catalog::defaultSetup();
  // With pick lists off, F10 stores the new movie without a list opening for its blank list
  // fields.
  setup.pickList = "N";
  ASSERT_TRUE(catalog::writeSetupFile(h.path("SETUP.DAT"), setup));
  h.scriptStart();
  // Add a movie, then the terminal goes away.
  rmktest::chooseCommand(h.keys(), 8, app::Command::AddMovie);
  // The shutdown hook is called from inside the run, just after F10 has accepted the new movie.
  h.keys().type("Shutdown Movie").ext(keys::kF10).then([] { platform::shutdownProgram(15); });
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.endedByProgramEnd);
  // 128 plus the number passed to the hook, here 143.
  EXPECT_EQ(out.exitCode, 128 + 15);
  EXPECT_FALSE(app::catalogue().filesReady);
  // The movie accepted just before the shutdown is in the files, and they check as sound.
  expectCatalogueSound(h, "MYVIDS", movies + 1);
}

}  // namespace
