/*
 * These tests drive the file-selection dialog through a headless host. Each test queues keys and
 * `then` callbacks on host.keys() and then calls SelectFile through select. The callbacks run
 * while the dialog waits for input and inspect the console cells. After the dialog ends, the tests
 * check the returned path and the fileDialog() fields cancelled, createRequested and
 * dataDirectory. The last tests call MatchesFilePattern, DosErrorText and ReportDosError directly.
 */
#include "screen/filedialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"
#include "tests/common/engine_check.h"

namespace screen {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;

constexpr uint8_t kListAttrs = 0xB1;
// This is the default excluded-attribute mask that select passes to SelectFile. The movement test
// ORs file_attr::kDirectory into it so that the grid holds files only.
constexpr uint8_t kExcluded = 0x0E;
// The window of the dialog: interior from column 9, row 5; grid cells at columns 10,
// 25, 40 and 55; the directory on row 18, the bottom line on row 19, the frame's
// bottom line on row 20.
constexpr int kGridTop = 5;
// k runs from 0 to 3; for example, k = 2 gives 10 + 30 = 40.
int cellColumn(int k) { return 10 + 15 * k; }

class FileDialogTest : public ::testing::Test {
 protected:
  // The command line is cleared before the modules are initialised, so switches set by another
  // test are not read here. Turning data-file mode on gives the "Select A Data File" title and the
  // F2 help line; one test turns it off again.
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    InitKeyboard();
    InitDialogModule();
    fileDialog().dataFileMode = true;
  }
  // Runs the registered exit procedures and clears the key-entry state so that each test starts
  // fresh.
  void TearDown() override {
    platform::runExitProcedures();
    support::resetKeyEntries();
  }

  // The file holds one byte; only its name matters to the listing.
  void touch(const std::string& name) { testkit::writeFileBytes(dir.file(name), "x"); }
  // create_directories also creates missing parents, so "empty/inner" creates both levels.
  void mkdir(const std::string& name) { fs::create_directories(dir.file(name)); }
  // The usual tree: six catalogues, a text file, a hidden file, two directories and a
  // hidden one.
  void catalogueTree() {
    // The first test shows how these are listed under "*.TSC": names sort without regard to case,
    // NOTES.TXT fails the mask, and .hidden.TSC and .git do not appear.
    for (const char* name : {"ALPHA.TSC", "beta.tsc", "MAX.TSC", "MONTY.TSC", "MOVIES.TSC",
                             "averyveryverylongname.TSC", "NOTES.TXT", ".hidden.TSC"})
      touch(name);
    mkdir("sub1");
    mkdir("Zeta");
    mkdir(".git");
    touch("sub1/INNER.TSC");
  }

  std::string text(int column, int row, int count) { return host.console().cellsText(column, row, count); }
  // Grid rows are 1-based, so row 1 is screen row kGridTop. Each cell is read as 14 characters,
  // which is why the long name shows as "averyveryveryl".
  std::string cellText(int row, int k) { return text(cellColumn(k), kGridTop + row - 1, 14); }
  // The four cells of a grid row, trailing blanks removed, joined by "|".
  std::string gridRow(int row) {
    std::string out;
    for (int k = 0; k < 4; ++k) {
      std::string c = cellText(row, k);
      // For an all-blank cell, find_last_not_of returns npos, npos + 1 wraps to 0, and substr
      // yields "".
      c = c.substr(0, c.find_last_not_of(' ') + 1);
      // A separator goes before every cell except the first, so four empty cells give "|||".
      out += (k ? "|" : "") + c;
    }
    return out;
  }
  // Returns the first 1-based screen row that contains the text, or 0 when no row does. Tests use
  // != 0 to check that something is shown and == 0 to check that it is gone.
  int rowWith(const std::string& what) {
    for (int r = 1; r <= Rows(); ++r)
      if (host.console().rowText(r).find(what) != std::string::npos) return r;
    return 0;
  }

  // The result starts as "left over" so a test can see that SelectFile overwrote it; for example,
  // Esc turns it into "". The key queue must be empty afterwards, because keys left over mean the
  // dialog ended before the script did.
  std::string select(const std::string& mask, uint8_t excluded = kExcluded, uint8_t colour = 0) {
    std::string result = "left over";
    SelectFile(result, mask, kListAttrs, excluded, colour, 0);
    EXPECT_TRUE(host.keys().empty());
    return result;
  }

  testkit::TempDir dir;
  platform::HeadlessHost host;
};

// Matching files fill the first rows. A blank row follows, then the parent entry and the
// directories, each directory marked with a trailing backslash. Esc returns "" and leaves
// dataDirectory as it was.
TEST_F(FileDialogTest, GridListsMatchingFilesThenTheDirectories) {
  catalogueTree();
  fileDialog().dataDirectory = "/kept";
  host.keys()
      .then([&] {
        EXPECT_EQ(gridRow(1), "ALPHA.TSC|averyveryveryl|beta.tsc|MAX.TSC");
        EXPECT_EQ(gridRow(2), "MONTY.TSC|MOVIES.TSC||");
        EXPECT_EQ(gridRow(3), "|||");
        EXPECT_EQ(gridRow(4), "[PARENT DIR]|sub1\\|Zeta\\|");
        EXPECT_EQ(gridRow(5), "|||");
        EXPECT_NE(host.console().rowText(4).find("Select A Data File"), std::string::npos);
        EXPECT_EQ(text(9, 18, 60), support::centerText(dir.path() + "/", 60));
        // The first character of the centred path gets attribute 0x70. For a path of 19 characters
        // plus "/", it starts at 9 + (60 - 19 - 1) / 2 = 29.
        EXPECT_EQ(host.console().attrAt(9 + (60 - static_cast<int>(dir.path().size()) - 1) / 2, 18), 0x70);
        EXPECT_EQ(text(9, 19, 60),
                  support::centerText("To Change Drives - <Ctrl>+<Drive Letter>,F2:Create New File", 60));
        EXPECT_EQ(host.console().attrAt(cellColumn(0), kGridTop), 0x70);  // the cursor cell
        EXPECT_EQ(host.console().attrAt(cellColumn(1), kGridTop), 0x1F);
        // Column 8 lies just left of the interior, which starts at column 9.
        EXPECT_EQ(host.console().attrAt(8, kGridTop), 0x1E);
      })
      .key(keys::kEsc);
  EXPECT_EQ(select(dir.path() + "/*.TSC"), "");
  EXPECT_TRUE(fileDialog().cancelled);
  EXPECT_FALSE(fileDialog().createRequested);
  EXPECT_EQ(fileDialog().dataDirectory, "/kept");
  // Once Esc is handled, the window is gone from the screen.
  EXPECT_EQ(rowWith("ALPHA.TSC"), 0);
}

TEST_F(FileDialogTest, TypedPrefixJumpsAndBackspaceWidensTheMatch) {
  catalogueTree();
  // The typed prefix is shown upper-cased over the frame's bottom line. Among MAX, MONTY and
  // MOVIES, "MO" lands on MONTY.TSC, the first name in sort order that starts with it.
  host.keys().type("mo").then([&] { EXPECT_EQ(text(9, 20, 4), "MO──"); }).key(keys::kEnter);
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.file("MONTY.TSC"));
  EXPECT_FALSE(fileDialog().cancelled);
  // Choosing a file records the directory it was listed from, with no trailing slash.
  EXPECT_EQ(fileDialog().dataDirectory, dir.path());

  // Backspace shortens the prefix to "M", so the cursor moves back to MAX.TSC.
  host.keys().type("MO").key(keys::kBackspace).then([&] { EXPECT_EQ(text(9, 20, 4), "M───"); }).key(keys::kEnter);
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.file("MAX.TSC"));

  // Directories are reached the same way; a prefix nothing starts with stops where it
  // would sort.
  host.keys()
      .type("ZE")
      .key(keys::kEnter)
      .then([&] { EXPECT_EQ(text(9, 18, 60), support::centerText(dir.file("Zeta/"), 60)); })
      .key(keys::kEsc);
  select(dir.path() + "/*.TSC");
  EXPECT_TRUE(fileDialog().cancelled);
  // None of the prefix searches above sounded a tone.
  EXPECT_TRUE(host.speaker().tones().empty());
  // No entry starts with "BZ". It would sort between beta.tsc and MAX.TSC, so the cursor stops on
  // MAX.TSC.
  host.keys().type("BZ").key(keys::kEnter);
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.file("MAX.TSC"));
}

TEST_F(FileDialogTest, F2EndsWithTheCreateFlagAndTheFileUnderTheCursor) {
  catalogueTree();
  host.keys().ext(keys::kRight).ext(keys::kF2);
  // Right moves to the second cell.
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.file("averyveryverylongname.TSC"));  // the full name
  EXPECT_TRUE(fileDialog().createRequested);
  EXPECT_FALSE(fileDialog().cancelled);
  EXPECT_EQ(fileDialog().dataDirectory, dir.path());

  // On a directory entry only the directory comes back.
  fileDialog().createRequested = false;
  // End reaches the last entry, Zeta\; F2 there returns the listed directory with a trailing
  // slash, not Zeta.
  host.keys().ext(keys::kEnd).ext(keys::kF2);
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.path() + "/");
  EXPECT_TRUE(fileDialog().createRequested);
}

TEST_F(FileDialogTest, EnterOpensDirectoriesAndTheParentEntryGoesBack) {
  catalogueTree();
  host.keys()
      .ext(keys::kEnd)
      .ext(keys::kLeft)
      .key(keys::kEnter)
      .then([&] {
        EXPECT_EQ(gridRow(1), "INNER.TSC|||");
        EXPECT_EQ(gridRow(2), "|||");
        EXPECT_EQ(gridRow(3), "[PARENT DIR]|||");
        EXPECT_EQ(text(9, 18, 60), support::centerText(dir.file("sub1/"), 60));
      })
      .ext(keys::kDown)  // over the blank row onto the parent entry
      .key(keys::kEnter)
      .then([&] { EXPECT_EQ(gridRow(1), "ALPHA.TSC|averyveryveryl|beta.tsc|MAX.TSC"); })
      .ext(keys::kEnd)
      .ext(keys::kLeft)
      .key(keys::kEnter)
      .key(keys::kEnter);
  // The final two Enters open sub1 again and then choose INNER.TSC, the first cell.
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.file("sub1/INNER.TSC"));
  // The chosen directory is recorded without a trailing slash.
  EXPECT_EQ(fileDialog().dataDirectory, dir.file("sub1"));
}

TEST_F(FileDialogTest, DirectoryWithoutMatchesShowsOnlyDirectoriesAndTheRootHasNoParent) {
  mkdir("empty/inner");
  touch("empty/README");
  // README does not match *.TSC, so grid row 1 is blank and the directories start in row 2. Enter
  // on the blank first cell is ignored. The two Rights skip the blanks, go through [PARENT DIR]
  // and reach inner\.
  host.keys()
      .then([&] {
        EXPECT_EQ(gridRow(1), "|||");
        EXPECT_EQ(gridRow(2), "[PARENT DIR]|inner\\||");
      })
      .key(keys::kEnter)  // on the blank first cell: nothing
      .ext(keys::kRight)
      .ext(keys::kRight)
      .key(keys::kEnter)
      .then([&] { EXPECT_EQ(text(9, 18, 60), support::centerText(dir.file("empty/inner/"), 60)); })
      .key(keys::kEsc);
  select(dir.file("empty/*.TSC"));
  EXPECT_TRUE(fileDialog().cancelled);

  bool rootChecked = false;
  // rootChecked proves the callback ran, that is, that the dialog really waited at "/". At the
  // root the listing has no parent entry.
  host.keys()
      .then([&] {
        rootChecked = true;
        EXPECT_EQ(gridRow(1), "|||");
        EXPECT_NE(cellText(2, 0), support::padText("[PARENT DIR]", 14, true));
        EXPECT_EQ(rowWith("[PARENT DIR]"), 0);
        EXPECT_EQ(text(9, 18, 60), support::centerText("/", 60));
      })
      .key(keys::kEsc);
  select("/*.NO-SUCH-EXTENSION");
  EXPECT_TRUE(rootChecked);
}

TEST_F(FileDialogTest, CtrlLetterReportsTheInvalidDriveAndKeepsTheListing) {
  catalogueTree();
  // Ctrl with code 1 is the letter A, which the dialog reports as an invalid drive.
  platform::Key ctrlA;
  ctrlA.code = 1;
  ctrlA.ctrl = true;
  bool reported = false;
  host.keys()
      .key(ctrlA)
      .then([&] { reported = rowWith("DOS Error No.15 - INVALID DRIVE NUMBER") != 0; })
      .key(' ')
      .then([&] { EXPECT_EQ(gridRow(1), "ALPHA.TSC|averyveryveryl|beta.tsc|MAX.TSC"); })
      .key(keys::kEnter);
  EXPECT_EQ(select(dir.path() + "/*.TSC"), dir.file("ALPHA.TSC"));
  EXPECT_TRUE(reported);
  // The report sounded one tone; the space key dismissed it, and the grid is unchanged.
  EXPECT_EQ(host.speaker().tones().size(), 1u);
}

TEST_F(FileDialogTest, DirectoryThatCannotBeListedIsReportedAndTheListingStays) {
  catalogueTree();
  bool reported = false;
  host.keys()
      .ext(keys::kEnd)
      .then([&] { fs::remove(dir.file("Zeta")); })  // gone before it is entered
      .key(keys::kEnter)
      .then([&] { reported = rowWith("DOS Error No. 3 - PATH NOT FOUND") != 0; })
      .key(' ')
      .then([&] {
        EXPECT_EQ(text(9, 18, 60), support::centerText(dir.path() + "/", 60));
        // The old listing stays, stale Zeta entry included.
        EXPECT_EQ(gridRow(4), "[PARENT DIR]|sub1\\|Zeta\\|");
      })
      .key(keys::kEsc);
  select(dir.path() + "/*.TSC");
  EXPECT_TRUE(reported);
}

// The listing goes through the platform's file system: a directory it cannot list is
// reported with the DOS error, the listing shown stays; a first listing that fails
// ends the dialog as cancelled.
TEST_F(FileDialogTest, ListingFailuresOfTheFileSystemAreReported) {
  catalogueTree();
  // The Uninstall guard puts back the default file system when the test returns, whether or not
  // its expectations passed.
  platform::FaultyFileSystem faulty;
  platform::setFileSystem(&faulty);
  struct Uninstall {
    ~Uninstall() { platform::setFileSystem(nullptr); }
  } uninstall;
  // The fault only applies to paths that contain sub1, so the starting listing succeeds and the
  // first attempt to open sub1 fails.
  faulty.onlyPaths("sub1");
  faulty.failList(0, 1, platform::dos::kAccessDenied);
  int reports = 0;
  host.keys()
      .ext(keys::kEnd)
      .ext(keys::kLeft)  // on sub1
      .key(keys::kEnter)
      .then([&] { reports += rowWith("DOS Error No. 5 - ACCESS DENIED") != 0; })
      .key(' ')
      .then([&] { EXPECT_EQ(gridRow(1), "ALPHA.TSC|averyveryveryl|beta.tsc|MAX.TSC"); })
      .key(keys::kEnter)  // the fault is spent: listed now
      .then([&] { EXPECT_EQ(gridRow(1), "INNER.TSC|||"); })
      .key(keys::kEsc);
  select(dir.path() + "/*.TSC");
  EXPECT_EQ(reports, 1);
  // The count includes only the two sub1 listings: the one that failed and the retry that
  // succeeded.
  EXPECT_EQ(faulty.count(platform::FaultyFileSystem::Step::kList), 2);

  // After reset the fault hits the dialog's first listing. With nothing to show, the dialog
  // reports the error and returns "" as cancelled.
  faulty.reset();
  faulty.failList(0, 1, platform::dos::kAccessDenied);
  host.keys().then([&] { reports += rowWith("DOS Error No. 5 - ACCESS DENIED") != 0; }).key(' ');
  EXPECT_EQ(select(dir.path() + "/*.TSC"), "");
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(fileDialog().cancelled);
}

TEST_F(FileDialogTest, MovesSkipBlanksStayInTheListAndScrollByWholeRows) {
  // Numbers below 10 get a leading zero so that the names sort in number order, for example F05
  // before F10.
  for (int i = 0; i < 60; ++i) touch((i < 10 ? "F0" : "F") + std::to_string(i) + ".TSC");
  // Without the directories (excluded): 60 files, 15 grid rows.
  const uint8_t noDirectories = kExcluded | file_attr::kDirectory;
  struct Case {
    std::vector<uint8_t> moves;
    std::string chosen;
    std::string firstShown;  // the top row after the moves
  };
  // The grid shows 13 rows (screen rows 5 to 17) of 4 cells each. End puts F59 in row 15 and
  // scrolls so that row 3 (F08) is on top. PgUp and PgDn move 12 rows, for example F59 to F11 or
  // F00 to F48; a move past either end clamps to F00 or F59. Down from F48 reaches F52 in row 14
  // and scrolls by exactly one row.
  const Case cases[] = {
      {{keys::kEnd}, "F59", "F08"},
      {{keys::kEnd, keys::kPgUp}, "F11", "F08"},
      {{keys::kEnd, keys::kPgUp, keys::kPgUp}, "F00", "F00"},
      {{keys::kPgDn}, "F48", "F00"},
      {{keys::kPgDn, keys::kPgDn}, "F59", "F08"},
      {{keys::kPgDn, keys::kDown}, "F52", "F04"},
      {{keys::kPgDn, keys::kDown, keys::kDown, keys::kDown, keys::kDown}, "F59", "F08"},
      {{keys::kLeft, keys::kUp, keys::kRight, keys::kRight}, "F02", "F00"},
      {{keys::kEnd, keys::kHome}, "F00", "F00"},
  };
  for (const Case& c : cases) {
    std::string top;
    for (uint8_t k : c.moves) host.keys().ext(k);
    // The first three characters of the top-left cell name the top row, for example "F08".
    host.keys().then([&] { top = cellText(1, 0).substr(0, 3); }).key(keys::kEnter);
    EXPECT_EQ(select(dir.path() + "/*.TSC", noDirectories), dir.file(c.chosen + ".TSC"));
    EXPECT_EQ(top, c.firstShown) << c.chosen;
  }
}

TEST_F(FileDialogTest, OtherModeShowsThePatternsAndItsHelp) {
  catalogueTree();
  // With data-file mode off, the masks appear in the title, the help line offers F1 instead of F2,
  // and NOTES.TXT matches the second mask.
  fileDialog().dataFileMode = false;
  bool helped = false;
  host.keys()
      .then([&] {
        EXPECT_NE(host.console().rowText(4).find("─*.TSC,*.TXT─"), std::string::npos);
        EXPECT_EQ(text(9, 19, 60), support::centerText("To Change Drives - <Ctrl>+<Drive Letter>, F1 - Help", 60));
        EXPECT_EQ(gridRow(2), "MONTY.TSC|MOVIES.TSC|NOTES.TXT|");
      })
      .ext(keys::kF2)  // not offered here
      .ext(keys::kF1)
      .then([&] {
        helped = true;
        EXPECT_NE(host.console().rowText(2).find("┤ Select Data Files ├"), std::string::npos);
        EXPECT_EQ(text(6, 3, 71),
                  support::padText(" To select a datafile, you should select the drive/directory where you", 71, true));
        EXPECT_EQ(text(6, 24, 71),
                  support::padText("        Press ESC to remove this help window from the screen", 71, true));
        EXPECT_EQ(host.console().attrAt(6, 3), 47);
        EXPECT_EQ(host.console().attrAt(5, 3), 46);
      })
      .key(keys::kEsc)
      .then([&] { EXPECT_EQ(rowWith("Select Data Files"), 0); })
      .key(keys::kEsc);
  select(dir.path() + "/*.TSC,*.TXT");
  EXPECT_TRUE(helped);
  EXPECT_TRUE(fileDialog().cancelled);
  EXPECT_FALSE(fileDialog().createRequested);
}

TEST_F(FileDialogTest, GivenColourIsUsedAndTheChooseColoursComeBack) {
  catalogueTree();
  // The colour passed in replaces the 0x1F used for grid cells when colour is 0.
  host.keys().then([&] { EXPECT_EQ(host.console().attrAt(cellColumn(1), kGridTop), 0x4E); }).key(keys::kEsc);
  select(dir.path() + "/*.TSC", kExcluded, 0x4E);
  // After the dialog ends, the choose colours are again the values the first test sees with colour
  // 0.
  EXPECT_EQ(dialogColours().chooseFill, 0x1F);
  EXPECT_EQ(dialogColours().chooseFrame, 0x1E);
}

TEST(FilePatternTest, WildcardsMatchCaseInsensitively) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" matches a name without a dot, "*.TSC" does not match a bare "TSC", a backtracking "*"
  // still matches "AxxBxxBxC", and the empty pattern matches nothing.
  const Case cases[] = {
      {"*.TSC", "movies.tsc", true}, {"*.TSC", "MOVIES.TSC", true}, {"*.TSC", "MOVIES.TSCX", false},
      {"*.TSC", "TSC", false},       {"*.*", "README", true},       {"*", "a.b.c", true},
      {"F?.DAT", "f1.dat", true},    {"F?.DAT", "F12.DAT", false},  {"*1.DAT", "AB1.DAT", true},
      {"A*B*C", "AxxBxxBxC", true},  {"A*B*C", "AxxBxxBx", false},  {"", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST_F(FileDialogTest, DosErrorsAreReportedWithTheirTexts) {
  EXPECT_EQ(DosErrorText(2), "FILE NOT FOUND");
  EXPECT_EQ(DosErrorText(15), "INVALID DRIVE NUMBER");
  EXPECT_EQ(DosErrorText(152), "DRIVE NOT READY");
  EXPECT_EQ(DosErrorText(1), "SWAP ERROR, NOT ENOUGH FREE DISK SPACE ??");
  // Codes without a text, zero included, share one fallback text.
  EXPECT_EQ(DosErrorText(4), "ERROR UNRECOGNIZED ??");
  EXPECT_EQ(DosErrorText(0), "ERROR UNRECOGNIZED ??");

  bool shown = false;
  // The report waits for a key, and the space key is what ends it.
  host.keys().then([&] { shown = rowWith("DOS Error No. 2 - FILE NOT FOUND") != 0; }).key(' ');
  ReportDosError(2);
  EXPECT_TRUE(shown);
  // Because code 0 shows nothing, the tone count stays at the 1 from the report of code 2.
  ReportDosError(0);  // nothing: no tone, no key
  EXPECT_EQ(host.speaker().tones().size(), 1u);
}

}  // namespace
}  // namespace screen
