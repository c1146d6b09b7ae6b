// RMK used as a user uses it, headless: each scenario walks the program with scripted
// keys through a path where something went wrong for the user (a field hidden while it
// was typed into, a menu bar out of sight, stale cells on the form, a stopped clock) and
// checks what the user sees and what lands in the files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/mainprogram.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "platform/cp437.h"
#include "platform/keycodes.h"
#include "screen/menus.h"
#include "screen/picture.h"
#include "reports/layoutscreen.h"
#include "reports/options.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
using catalog::MovieField;
using rmktest::RmkHarness;

// The entry form lies at column 3, row 6 of the screen (inside its frame).
constexpr int kFormColumn = 3;
constexpr int kFormRow = 6;
constexpr uint8_t kFormFill = 0x1F;

int buildDemo(const RmkHarness& h) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  EXPECT_TRUE(parsed.ok());
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false);
  EXPECT_TRUE(built.ok) << built.error;
  return built.movies;
}

void expectCatalogueSound(const RmkHarness& h, int movies) {
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir(), "MYVIDS");
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, movies);
}

// Screen text of a form field (column and row inside the form).
std::string formCells(RmkHarness& h, int column, int row, int count) {
  return h.console().cellsText(kFormColumn + column - 1, kFormRow + row - 1, count);
}

std::string currentValue(MovieField f) { return app::catalogue().record.get(f); }

// ---- the movie on the form ----

// Finds a movie by the beginning of its title (Find, the title key, the prefix).
void findTitle(RmkHarness& h, const std::string& prefix) {
  rmktest::chooseCommand(h.keys(), 1, app::Command::FindByKey);
  h.keys().key(keys::kEnter).type(prefix).key(keys::kEnter);
}

// Every field of the form and the memo's three lines show the movie in the record
// buffer, each in its whole place, and nothing else.
void expectFormShowsTheMovie(RmkHarness& h, const std::string& where) {
  const catalog::MovieRecord& movie = app::catalogue().record;
  for (int n = 1; n < app::kMemoField; ++n) {
    const app::FormFieldPlace& p = app::kFormFieldPlaces[static_cast<size_t>(n - 1)];
    const std::string picture = catalog::recordDefinition().fields[p.field].picture;
    const std::string expanded = screen::ExpandPicture(picture);
    const std::string value = movie.get(p.field);
    std::string shown;
    if (expanded.find(':') != std::string::npos) {  // a tape position as a time
      shown = support::isBlank(value) ? std::string(8, ' ')
                                      : value.substr(0, 2) + ":" + value.substr(2, 2) + ":" + value.substr(4, 2);
    } else {
      shown = support::padText(value, static_cast<int>(expanded.size()), true);
    }
    if (p.shownWidth > 0) shown.resize(static_cast<size_t>(p.shownWidth));
    EXPECT_EQ(formCells(h, p.column, p.row, static_cast<int>(shown.size())), platform::cp437ToUtf8(shown))
        << where << ": field " << n << " (" << catalog::layoutOf(p.field).name << ")";
  }
  std::string memo = catalog::blankMemoBuffer();
  const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
  if (movie.memo() != 0) catalog::readMemoForDisplay(app::catalogue().data(), movie.memo(), g, memo);
  for (int line = 0; line < g.linesShown; ++line) {
    EXPECT_EQ(formCells(h, 4, 14 + line, g.width),
              platform::cp437ToUtf8(memo.substr(static_cast<size_t>(line * g.width), static_cast<size_t>(g.width))))
        << where << ": memo line " << line + 1;
  }
}

// Blade Runner has a NOTE and a long cast; whatever shows another movie afterwards
// shows that movie only, with none of Blade Runner's text left in the cells its own
// shorter or blank fields do not fill.
TEST(RmkUsageTest, TheFormShowsTheMovieOnItAndNothingElse) {
  struct Path {
    const char* name;
    std::function<void(RmkHarness&)> keysFrom;  // from Blade Runner on the form
    bool sameTitle = false;                     // Blade Runner (edited) or its copy
  };
  const auto openAndBack = [](app::Command command) {
    return [command](RmkHarness& h) {
      rmktest::chooseCommand(h.keys(), 1, command);
      h.keys().ext(keys::kEnd).key(keys::kEnter);  // Back, the bar's last item
    };
  };
  const Path paths[] = {
      {"browse", [](RmkHarness& h) { h.keys().ext(keys::kDown); }},
      {"find", [](RmkHarness& h) { findTitle(h, "Butch"); }},
      {"list", [](RmkHarness& h) { findTitle(h, ""); h.keys().ext(keys::kDown).key(keys::kEnter); }},
      {"search stop",
       [](RmkHarness& h) {
         rmktest::chooseCommand(h.keys(), 1, app::Command::OpenQueryScreen);
         h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::EditQuery))));
         h.keys().type("TITLE").key(keys::kEnter).type("CT").key(keys::kEnter).type("Butch").ext(keys::kF10);
         h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::RunQuery))));
         h.keys().then([&h] { expectFormShowsTheMovie(h, "at the stop"); });
         h.keys().key('q').key(' ');
       }},
      {"add",
       [](RmkHarness& h) {
         rmktest::chooseCommand(h.keys(), 8, app::Command::AddMovie);
         h.keys().then([&h] { expectFormShowsTheMovie(h, "the new movie's form"); });
         h.keys().type("Zz").ext(keys::kF10).type("P").ext(keys::kF10).type("A").ext(keys::kF10);
         h.keys().type("*").ext(keys::kF10).type("S").ext(keys::kF10).key(keys::kEsc);
       }},
      {"copy",
       [](RmkHarness& h) {
         rmktest::chooseCommand(h.keys(), 8, app::Command::CopyMovie);
         h.keys().ext(keys::kF10).key(keys::kEsc);
       },
       true},
      {"delete",
       [](RmkHarness& h) {
         rmktest::chooseCommand(h.keys(), 8, app::Command::DeleteMovie);
         h.keys().key('Y').key(keys::kEsc);
       }},
      {"edit", [](RmkHarness& h) { h.keys().ext(keys::altLetter('N')).ext(keys::kF5).ext(keys::kF10); }, true},
      {"report screen", openAndBack(app::Command::OpenReportScreen)},
      {"query screen", openAndBack(app::Command::OpenQueryScreen)},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    RmkHarness h;
    buildDemo(h);
    bool arrived = false;
    h.scriptStart();
    findTitle(h, "Blade");
    h.keys().then([&] {
      ASSERT_EQ(support::trimRight(currentValue(MovieField::Title)), "Blade Runner");
      ASSERT_FALSE(support::isBlank(formCells(h, 4, 13, 68)));
    });
    path.keysFrom(h);
    h.keys().then([&] {
      arrived = true;
      EXPECT_EQ(support::trimRight(currentValue(MovieField::Title)) == "Blade Runner", path.sameTitle);
      expectFormShowsTheMovie(h, path.name);
    });
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    EXPECT_TRUE(arrived);
  }
}

// ---- the record commands of the Movie pull-down ----

// Edit, add and copy, chosen from the Movie pull-down, edit the form under it: the
// pull-down steps aside while the fields are typed into (the title and the star's names
// lie under it) and the status line leaves the last row to the form's help line; both
// are back, the pull-down still current, when the command ends.
TEST(RmkUsageTest, MoviePullDownStepsAsideWhileTheFormIsEdited) {
  struct Case {
    app::Command command;
    std::string accept;  // after F10: the letters chosen in the lists of blank list fields
    int moviesAfter;     // relative to the demo
  };
  for (const Case& c : {Case{app::Command::EditMovie, "", 0}, Case{app::Command::AddMovie, "PA*S", 1},
                        Case{app::Command::CopyMovie, "", 1}}) {
    RmkHarness h;
    const int movies = buildDemo(h);
    int checked = 0;
    h.scriptStart();
    rmktest::chooseCommand(h.keys(), 8, c.command);
    // The form waits on the title: typed text is in view where the pull-down was.
    h.keys().type("Zz").then([&] {
      EXPECT_FALSE(h.screenHas("Edit this movie")) << "command " << static_cast<int>(c.command) << "\n" << h.screen();
      const std::string title = formCells(h, 9, 1, 40);
      EXPECT_EQ(title.substr(0, 2), "Zz") << "command " << static_cast<int>(c.command) << ": " << title;
      EXPECT_EQ(formCells(h, 9, 3, 12), support::padText(currentValue(MovieField::StarF), 12, true).substr(0, 12));
      EXPECT_EQ(h.row(25).find("Index On"), std::string::npos) << h.row(25);
      EXPECT_NE(h.row(25).find("Esc - Abort, F10 - Accept, F1 - Help"), std::string::npos) << h.row(25);
      ++checked;
    });
    h.keys().ext(keys::kF10);
    for (const char letter : c.accept) h.keys().key(static_cast<uint8_t>(letter)).ext(keys::kF10);
    h.keys().then([&] {
      EXPECT_TRUE(h.screenHas("Edit this movie")) << "command " << static_cast<int>(c.command) << "\n" << h.screen();
      EXPECT_EQ(app::mainState().menus->currentMenu->number(), 8);
      EXPECT_NE(h.row(25).find("Index On - Title"), std::string::npos) << h.row(25);
      ++checked;
    });
    h.keys().key(keys::kEsc);  // back to the menu bar
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned()) << "command " << static_cast<int>(c.command);
    EXPECT_EQ(checked, 2) << "command " << static_cast<int>(c.command);
    expectCatalogueSound(h, movies + c.moviesAfter);
  }
}

// A field shortcut typed while a pull-down is open edits the form the same way.
TEST(RmkUsageTest, FieldShortcutFromAnOpenPullDownEditsInView) {
  RmkHarness h;
  const int movies = buildDemo(h);
  bool checked = false;
  h.scriptStart();
  h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('M', 8)));  // the Movie pull-down
  h.keys().ext(keys::altLetter('S')).type("Q").then([&] {
    EXPECT_FALSE(h.screenHas("Edit this movie")) << h.screen();
    EXPECT_EQ(formCells(h, 9, 3, 1), "Q");
    checked = true;
  });
  h.keys().key(keys::kEsc).then([&] { EXPECT_TRUE(h.screenHas("Edit this movie")) << h.screen(); });
  h.keys().key(keys::kEsc);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_TRUE(checked);
  expectCatalogueSound(h, movies);
}

// A typed character the catalogue cannot hold (Hungarian, Japanese) is not dropped
// without a sign: the refusal tone sounds and the field keeps what was typed around it.
TEST(RmkUsageTest, ACharacterTheCatalogueCannotHoldSoundsTheRefusalTone) {
  RmkHarness h;
  const int movies = buildDemo(h);
  platform::Key refused;
  refused.refused = true;  // what the terminal's key decoder makes of "\u0151" or "\u65e5"
  bool checked = false;
  h.scriptStart();
  h.keys().ext(keys::altLetter('T')).ext(keys::kF5).then([&] { h.host().speaker().clear(); });
  h.keys().type("Zs").key(refused).type("x").key(refused).then([&] {
    EXPECT_EQ(formCells(h, 9, 1, 4), "Zsx ");
    EXPECT_EQ(h.host().speaker().tones(),
              (std::vector<platform::RecordingSpeaker::Tone>{{200, 50}, {200, 50}}));
    checked = true;
  });
  h.keys().key(keys::kEsc);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_TRUE(checked);
  expectCatalogueSound(h, movies);
}

// A movie whose required pick-list field is blank (imported without critics' stars):
// the list that opens at F10 is left with Esc, back on the form at that field, and Esc
// there leaves the edit without storing anything.
TEST(RmkUsageTest, EscLeavesTheListOfABlankRequiredField) {
  RmkHarness h;
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(
      "TITLE Imported\nYEAR 1977\nRATING PG\nCAT DRAMA\nSPEED SP\nCOLOR C\n", "movies.txt");
  ASSERT_TRUE(parsed.ok());
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false).ok);
  int checked = 0;
  h.scriptStart();
  // Alt-Y: the year; 1980 typed, F10: the critics' list for the blank CRITICS.
  h.keys().ext(keys::altLetter('Y')).type("1980").ext(keys::kF10).then([&] {
    EXPECT_TRUE(h.screenHas("Choose")) << h.screen();
    ++checked;
  });
  h.keys().key(keys::kEsc).then([&] {
    EXPECT_FALSE(h.screenHas("Choose")) << h.screen();
    EXPECT_NE(h.row(25).find("Esc - Abort, F10 - Accept, F1 - Help"), std::string::npos) << h.row(25);
    EXPECT_TRUE(support::isBlank(formCells(h, 59, 7, 4)));
    ++checked;
  });
  h.keys().key(keys::kEsc).then([&] {
    EXPECT_NE(h.row(25).find("Index On - Title"), std::string::npos) << h.row(25);
    EXPECT_EQ(support::trimRight(currentValue(MovieField::Year)), "1977");
    ++checked;
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(checked, 3);
  expectCatalogueSound(h, 1);
}

// ---- the query and report screens ----

// The query and report screens cover the whole screen; their own menu bar lies on row 3
// in front of them, where the user chooses what to do next.
TEST(RmkUsageTest, QueryAndReportScreensShowTheirMenuBar) {
  struct Case {
    app::Command command;
    const char* bar;
    const char* title;
  };
  for (const Case& c :
       {Case{app::Command::OpenQueryScreen, " Edit conditions  Load query  Run  Save query  Back", "Query"},
        Case{app::Command::OpenReportScreen, " Edit choices  Run report  Back to movies", "Reports"}}) {
    RmkHarness h;
    buildDemo(h);
    bool checked = false;
    h.scriptStart();
    rmktest::chooseCommand(h.keys(), 1, c.command);
    h.keys().then([&] {
      EXPECT_NE(h.row(2).find(c.title), std::string::npos) << h.row(2);
      EXPECT_EQ(h.row(3).substr(0, std::string(c.bar).size()), c.bar) << h.screen();
      checked = true;
    });
    // Back to the movies (the last item of both bars): the main menu bar again.
    h.keys().ext(keys::kEnd).key(keys::kEnter).then([&] {
      EXPECT_EQ(h.row(3).substr(0, 7), " Browse") << h.screen();
    });
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned()) << c.title;
    EXPECT_TRUE(checked) << c.title;
  }
}

// The field shortcuts edit the movie on the entry form; on the query and report screens
// the form is out of sight, so they are refused with the tone instead of taking the
// user's keys into a hidden form.
TEST(RmkUsageTest, FieldShortcutsAreRefusedWhereTheFormIsHidden) {
  for (const app::Command command : {app::Command::OpenQueryScreen, app::Command::OpenReportScreen}) {
    RmkHarness h;
    const int movies = buildDemo(h);
    std::string title;
    bool checked = false;
    h.scriptStart();
    h.keys().then([&] { title = currentValue(MovieField::Title); });
    rmktest::chooseCommand(h.keys(), 1, command);
    h.keys().then([&] { h.host().speaker().clear(); });
    // Alt-T and a letter: the letter goes to the screen's own menu (no item has it).
    h.keys().ext(keys::altLetter('T')).key('Z').then([&] {
      ASSERT_FALSE(h.host().speaker().tones().empty());
      EXPECT_EQ(h.host().speaker().tones().front().frequencyHz, 200);
      EXPECT_EQ(h.row(25).find("Esc - Abort"), std::string::npos) << h.row(25);
      checked = true;
    });
    h.keys().ext(keys::kEnd).key(keys::kEnter);  // back to the movies
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned()) << static_cast<int>(command);
    EXPECT_TRUE(checked) << static_cast<int>(command);
    EXPECT_EQ(currentValue(MovieField::Title), title);
    expectCatalogueSound(h, movies);
  }
}

// ---- name prompts ----

// A name prompt filled in with the last name: a name typed over it replaces it whole
// (AB over LONGNAME is AB, not ABNGNAME); an editing key first (End) edits the name.
TEST(RmkUsageTest, ANameTypedOverTheOfferedOneReplacesItWhole) {
  struct Case {
    const char* name;
    std::function<void(RmkHarness&)> toPrompt;  // from the movies, up to the prompt
    std::string typed;                          // keys at the prompt, Enter after them
    bool endFirst;
    std::function<std::string(RmkHarness&)> nameTaken;
    std::string expected;
  };
  const auto reportFile = [](const std::string& before) {
    return [before](RmkHarness& h) {
      rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
      h.keys().then([before] { reports::reportOptions().reportFileName = before; });
      h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::AskReportFile))));
      h.keys().key(keys::kEnter).type("C");  // SMALL, then DISK: the file name prompt
    };
  };
  const auto fileNamed = [](const std::string& name) {
    return [name](RmkHarness& h) { return rmktest::fileExists(h.path(name)) ? name : std::string("(none)"); };
  };
  const Case cases[] = {
      {"report file", reportFile("LONGNAME.TXT"), "AB", false,
       [](RmkHarness&) { return reports::reportOptions().reportFileName; }, "AB.TXT"},
      {"report file, End first", reportFile("CLARGE.TXT"), "S", true,
       [](RmkHarness&) { return reports::reportOptions().reportFileName; }, "CLARGES.TXT"},
      {"layout file",
       [](RmkHarness& h) {
         rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
         h.keys().then([] { reports::reportOptions().reportKind = 'H'; });
         h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::RunReport))));
         h.keys().then([] { reports::layoutScreenState().fileName = "LONGNAME"; });
         h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(app::Command::SaveLayout))));
       },
       "AB", false, fileNamed("AB.FS"), "AB.FS"},
      {"CSV export",
       [](RmkHarness& h) { rmktest::chooseCommand(h.keys(), 9, app::Command::ExportToCsv); }, "AB", false,
       fileNamed("AB.CSV"), "AB.CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RmkHarness h;
    buildDemo(h);
    std::string taken;
    h.scriptStart();
    c.toPrompt(h);
    if (c.endFirst) h.keys().ext(keys::kEnd);
    h.keys().type(c.typed).key(keys::kEnter).then([&] { taken = c.nameTaken(h); });
    h.scriptQuit();
    h.run();
    EXPECT_EQ(taken, c.expected);
  }
}

// Where the screen shows the title of a choose list ("Choose" on its frame): row and
// column, or 0, 0.
std::pair<int, int> chooseListPlace(RmkHarness& h) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 75; ++c)
      if (h.console().cellsText(c, r, 6) == "Choose") return {r, c};
  }
  return {0, 0};
}

// LARGE left on SCREEN (the report screen left with Esc after the kind was changed):
// Run report offers PRINTER and DISK in the list the report screen itself shows for the
// device, at the same place beside the device field, with its caption; the choice is
// shown on the report screen afterwards.
TEST(RmkUsageTest, TheRunsCheckOfTheChoicesShowsItsListWhereTheReportScreenDoes) {
  RmkHarness h;
  buildDemo(h);
  std::pair<int, int> onTheScreen, atTheRun;
  std::string shownAtTheRun;
  const auto command = [&h](app::Command c) {
    h.keys().key(static_cast<uint8_t>(rmktest::hotLetter('P', static_cast<int>(c))));
  };
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), 1, app::Command::OpenReportScreen);
  // LARGE typed, the screen left with Esc on the device (still SCREEN).
  command(app::Command::AskReportFile);
  h.keys().type("B").key(keys::kEsc);
  command(app::Command::RunReport);
  h.keys().then([&] {
    atTheRun = chooseListPlace(h);
    shownAtTheRun = h.screen();
  });
  // DISK, the file name, the report to the end.
  h.keys().type("D").type("X").key(keys::kEnter).pause(1).key(' ').then([&] {
    EXPECT_EQ(h.console().cellsText(30, 16, 1), "C") << h.screen();
  });
  // The report screen's own list for a letter the device does not take.
  command(app::Command::AskReportFile);
  h.keys().key(keys::kEnter).type("Z").then([&] { onTheScreen = chooseListPlace(h); });
  h.keys().key(keys::kEnter).key(keys::kEsc);
  command(app::Command::LeaveReportScreen);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_NE(onTheScreen.first, 0);
  EXPECT_EQ(atTheRun, onTheScreen) << shownAtTheRun;
  EXPECT_NE(shownAtTheRun.find("PRINTER"), std::string::npos) << shownAtTheRun;
  EXPECT_TRUE(rmktest::fileExists(h.path("X.TXT")));
}

// ---- the setup screen ----

// Types the tape position format into the setup (field 2) and accepts the setup.
void setTapeFormat(RmkHarness& h, char format) {
  rmktest::chooseCommand(h.keys(), 9, app::Command::Setup);
  h.keys().ext(keys::kDown).key(static_cast<uint8_t>(format)).ext(keys::kF10);
}

// START and STOP take 8 cells under the time picture and 6 without it: switching the
// times off leaves the two cells after them as the form's background, not the tail of
// the times shown before.
TEST(RmkUsageTest, TapePositionsLeaveNoTraceWhenTheTimesAreSwitchedOff) {
  RmkHarness h;
  buildDemo(h);
  int checked = 0;
  h.scriptStart();
  setTapeFormat(h, 'T');
  h.keys().then([&] {
    EXPECT_EQ(formCells(h, 26, 10, 3).substr(2, 1), ":") << h.row(15);
    ++checked;
  });
  setTapeFormat(h, 'N');
  h.keys().then([&] {
    struct Place {
      int column;
      MovieField field;
    };
    for (const Place& p : {Place{26, MovieField::Start}, Place{43, MovieField::Stop}}) {
      EXPECT_EQ(formCells(h, p.column, 10, 8), currentValue(p.field) + "  ") << h.row(15);
      for (int column = p.column + 6; column < p.column + 8; ++column) {
        EXPECT_EQ(h.console().attrAt(kFormColumn + column - 1, kFormRow + 9), kFormFill) << column;
      }
    }
    ++checked;
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(checked, 2);
}

// The clock on the title bar keeps running over the setup form as over the entry form
// (showing the setup window redraws the title bar without it).
TEST(RmkUsageTest, SetupScreenKeepsTheClockRunning) {
  RmkHarness h;
  int checked = 0;
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), 9, app::Command::Setup);
  h.keys().then([&] {
    EXPECT_EQ(h.console().cellsText(72, 2, 8), "10:00:00") << h.row(2);
    ++checked;
  });
  h.keys().pause(2500).then([&] {
    EXPECT_EQ(h.console().cellsText(72, 2, 8), "10:00:02") << h.row(2);
    ++checked;
  });
  h.keys().key(keys::kEsc);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(checked, 2);
}

}  // namespace
