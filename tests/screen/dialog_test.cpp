/*
 * Drives the dialog module (timed and untimed message boxes, error reports, choose lists, help
 * windows, the edit menu line, device output with its abort/retry question, and field prompts)
 * against a headless host whose scripted keys, simulated clock, console and recording speaker
 * stand in for the machine. Each test queues keys and then() callbacks on host.keys() before
 * calling a dialog. The dialog's own key reads consume that script, so a callback runs while the
 * dialog is still drawn and waiting. Afterwards the test checks what the call returned, which keys
 * were left unread, the tones recorded and what the screen holds.
 */
#include "screen/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace screen {
namespace {

namespace keys = platform::keys;
using Tone = platform::RecordingSpeaker::Tone;

// Compared by value with the speaker's recorded tones; ReportError and a refused prompt value each
// record it once.
const Tone kErrorTone{897, 500};
// Recorded once for each key a choose list refuses, such as Esc when it is not allowed or a letter
// no item starts with.
const Tone kClickTone{3500, 25};

// Every test gets a fresh HeadlessHost, so scripted keys, tones and the clock start empty and at
// zero.
class DialogTest : public ::testing::Test {
 protected:
  // The command line is emptied before the video, keyboard and dialog modules are initialised, so
  // any of them that reads it sees no switches.
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    InitKeyboard();
    InitDialogModule();
  }
  // Exit procedures and key entries are cleared so nothing registered by one test reaches the
  // next.
  void TearDown() override {
    platform::runExitProcedures();
    support::resetKeyEntries();
  }
  // Console coordinates are 1-based, column first; text() reads count cells starting at (column,
  // row).
  std::string text(int column, int row, int count) { return host.console().cellsText(column, row, count); }
  std::string row(int r) { return host.console().rowText(r); }
  uint8_t attr(int column, int r) { return host.console().attrAt(column, r); }
  uint8_t ch(int column, int r) { return host.console().charAt(column, r); }
  void cursorAt(int column, int r) { host.console().setCursorPosition(column, r); }
  // The first screen row whose text contains what (0 when none).
  int rowWith(const std::string& what) {
    // Rows run from 1 to Rows() inclusive, so 0 can safely mean that no row matched.
    for (int r = 1; r <= Rows(); ++r)
      if (row(r).find(what) != std::string::npos) return r;
    return 0;
  }
  // Tones in the order they sounded; tests compare the whole list, so an unexpected extra tone
  // fails them.
  const std::vector<Tone>& tones() { return host.speaker().tones(); }

  platform::HeadlessHost host;
};

// Builds padding for the expected row texts; n is cast because std::string takes a size_t count.
std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// ---- message boxes ----

TEST_F(DialogTest, TimedMessageBoxSitsTwoRowsBelowTheCursorAndCloses) {
  // With the cursor on row 10 the box's text row is 12 and its top frame row 11; the cursor must
  // come back to (5, 10) afterwards.
  cursorAt(5, 10);
  bool checked = false;
  // The callback runs on the box's first key read. The 10 s pause outlasts the 3 s timeout, so the
  // box closes on time and 'x' stays queued.
  host.keys()
      .then([&] {
        checked = true;
        EXPECT_EQ(row(12), "│" + spaces(36) + "Hello" + spaces(37) + "│");
        EXPECT_EQ(row(11).substr(0, 3), "┌");
        EXPECT_NE(row(11).find("─ Note ─"), std::string::npos);
        EXPECT_EQ(attr(2, 12), 0x4F);
        EXPECT_EQ(attr(1, 11), 0x4F);
        EXPECT_EQ(attr(3, 14), 0x08);  // shadow
      })
      .pause(10'000)
      .key('x');
  // A time of 3.0 makes the box wait on the clock rather than only for a key.
  MessageBox("Note", "Hello", 3.0);
  EXPECT_TRUE(checked);
  // The simulated clock advanced exactly the box's 3.0 seconds, showing that the timeout, not the
  // pending key, ended it.
  EXPECT_EQ(host.clock().monotonicMs(), 3000);
  EXPECT_EQ(rowWith("Hello"), 0);
  EXPECT_EQ(host.console().cursor().column, 5);
  EXPECT_EQ(host.console().cursor().row, 10);
  // The key that came later was not touched.
  EXPECT_EQ(support::readKey(), 'x');
}

TEST_F(DialogTest, MessageBoxRowFollowsTheCursorUnlessItIsLow) {
  struct Case {
    int cursorRow;
    int boxRow;
  };
  // The box sits two rows below the cursor while the cursor is on row 20 or above (20 gives 22);
  // from row 21 down it falls back to row 3.
  for (Case c : {Case{1, 3}, Case{10, 12}, Case{20, 22}, Case{21, 3}, Case{25, 3}}) {
    cursorAt(1, c.cursorRow);
    int seen = 0;
    host.keys().then([&] { seen = rowWith("Where"); }).key('k');
    // A time of 0 waits for a key but only looks at it; the loop reads it afterwards so the next
    // case starts with an empty script.
    MessageBox("", "Where", 0);
    EXPECT_EQ(seen, c.boxRow) << "cursor row " << c.cursorRow;
    // A box without a time leaves its key unread.
    EXPECT_EQ(support::readKey(), 'k');
  }
}

// The key arrives after 1000 ms of a 5 s box: the box closes at 1000 ms and the script is left
// empty because the key was consumed.
TEST_F(DialogTest, AKeyEndsATimedBoxEarlyAndIsThrownAway) {
  host.keys().pause(1000).key('q');
  MessageBox("", "Soon", 5.0);
  EXPECT_EQ(host.clock().monotonicMs(), 1000);
  EXPECT_TRUE(host.keys().empty());
}

// ReportError shows the text, sounds kErrorTone once, waits for and consumes one key, then removes
// the box.
TEST_F(DialogTest, ReportErrorSoundsTheAlarmAndEatsTheKey) {
  bool shown = false;
  host.keys().then([&] { shown = rowWith("Disk full") != 0; }).key('z');
  ReportError("Disk full");
  EXPECT_TRUE(shown);
  EXPECT_EQ(tones(), std::vector<Tone>{kErrorTone});
  EXPECT_TRUE(host.keys().empty());
  EXPECT_EQ(rowWith("Disk full"), 0);
}

// ---- choose lists ----

TEST_F(DialogTest, ChooseJumpsToTheFirstItemStartingWithTheLetter) {
  // The cursor sits in a field at column 10 with a 2-character value, so the list opens beside it
  // at column 13 (frame at 12) and vertically on the cursor's row.
  cursorAt(10, 5);
  host.keys()
      .then([&] {
        // Beside the field: column 10 + value width 2 + 1, box 8 wide.
        EXPECT_EQ(text(12, 4, 10), "┌─Choose─┐");
        EXPECT_EQ(text(12, 5, 10), "│G       │");
        EXPECT_EQ(text(12, 6, 10), "│PG      │");
        EXPECT_EQ(text(12, 7, 10), "│R       │");
        EXPECT_EQ(text(12, 8, 10), "└────────┘");
        EXPECT_EQ(attr(13, 5), 0x70);  // the highlight bar on the item
        EXPECT_EQ(attr(15, 5), 0x1F);
        EXPECT_EQ(attr(12, 5), 0x1E);
      })
      .key('p');
  // An empty display list makes the values themselves the items. 'p' selects "PG", the first item
  // starting with P; index is 1-based, and key comes back upper-cased.
  const ChooseResult chosen = Choose("G|PG|R", "");
  EXPECT_EQ(chosen.index, 2);
  EXPECT_EQ(chosen.value, "PG");
  EXPECT_EQ(chosen.key, 'P');  // the typed letter, as the list compares it
  // The list's cells are blank again after it closes, and a matching letter never clicks.
  EXPECT_EQ(text(12, 5, 10), spaces(10));
  EXPECT_TRUE(tones().empty());
}

TEST_F(DialogTest, ChooseShowsTheDisplayListAndReturnsTheValue) {
  cursorAt(10, 5);
  host.keys().key('t');
  // The display list is what is shown and searched ('t' finds "Two"), while the value comes from
  // the same position in the value list; the bars at both ends add no items, since index 2 maps to
  // "2".
  const ChooseResult chosen = Choose("|1|2|3|", "One|Two|Three");
  EXPECT_EQ(chosen.index, 2);
  EXPECT_EQ(chosen.value, "2");
}

TEST_F(DialogTest, ChooseGoesLeftOfTheCursorNearTheRightEdgeAndCentresOnRowOne) {
  // At column 75 the box would run past the right edge, so it opens to the left. On row 1 it is
  // centred vertically instead.
  cursorAt(75, 1);
  int column = 0, top = 0;
  host.keys()
      .then([&] {
        column = TopWindow()->x;
        top = TopWindow()->y;
      })
      .key(keys::kEnter);
  const ChooseResult chosen = Choose("AA|BB|CC", "");
  EXPECT_EQ(chosen.index, 1);
  EXPECT_EQ(chosen.value, "AA");
  // 75 minus the box width of 8 minus 2 gives column 65.
  EXPECT_EQ(column, 75 - 8 - 2);
  // Three items over 25 rows: (25 - 3) / 2 + 1 = 12.
  EXPECT_EQ(top, (25 - 3) / 2 + 1);
}

TEST_F(DialogTest, LongListScrollsAndMarksTheHiddenItems) {
  std::string values;
  // intToText pads to width 2, so the values run "I 0", "I 1" ... "I29", thirty items separated by
  // bars.
  for (int i = 0; i < 30; ++i) values += (i ? "|I" : "I") + support::intToText(i, 2);
  // Items "I 0".."I29": 23 of them fit (Rows - 2); the box is centred from row 2.
  cursorAt(1, 1);
  // Reads the two cells of the bottom frame row that change as items scroll out of view at either
  // end of the list.
  auto marks = [&] { return std::string{static_cast<char>(ch(6, 25)), static_cast<char>(ch(7, 25))}; };
  std::vector<std::string> seen;
  host.keys().then([&] { seen.push_back(marks()); });
  // Twenty-three Downs move from item 1 to item 24, one past the 23 visible rows, so the list must
  // scroll.
  for (int i = 0; i < 23; ++i) host.keys().ext(keys::kDown);
  host.keys().then([&] { seen.push_back(marks()); });
  for (int i = 0; i < 10; ++i) host.keys().ext(keys::kDown);  // the last 4 stop at the end
  host.keys().then([&] {
    seen.push_back(marks());
    // At the end the 23 visible rows, 2 to 24, hold "I 7" through "I29".
    EXPECT_EQ(text(5, 24, 3), "I29");
    EXPECT_EQ(text(5, 2, 3), "I 7");
  });
  // Up from the last item lands on item 29, whose value is "I28" because the texts count from 0
  // and the index from 1.
  host.keys().ext(keys::kUp).key(keys::kEnter);
  const ChooseResult chosen = Choose(values, "");
  EXPECT_EQ(chosen.index, 29);
  EXPECT_EQ(chosen.value, "I28");
  // Snapshots at the start, mid-list and at the end; the first and last differ on opposite cells,
  // the middle one marks both directions.
  EXPECT_EQ(seen, (std::vector<std::string>{"\xC4\x19", "\x18\x19", "\x18\xC4"}));
}

// By default Esc is refused: Esc and 'x' (no item starts with X) each click, and Enter then picks
// the highlighted first item.
TEST_F(DialogTest, EscLeavesTheListOnlyWhenAllowed) {
  host.keys().key(keys::kEsc).key('x').key(keys::kEnter);
  ChooseResult chosen = Choose("A|B", "");
  EXPECT_EQ(chosen.index, 1);
  EXPECT_EQ(chosen.value, "A");
  EXPECT_EQ(chosen.key, keys::kEnter);
  EXPECT_EQ(tones(), (std::vector<Tone>{kClickTone, kClickTone}));

  host.speaker().clear();
  // Once escAllowed is set, Esc leaves at once with index 0, an empty value, the Esc key as
  // non-extended, and no click.
  dialogState().escAllowed = true;
  host.keys().key(keys::kEsc);
  chosen = Choose("A|B", "");
  EXPECT_EQ(chosen.index, 0);
  EXPECT_EQ(chosen.value, "");
  EXPECT_EQ(chosen.key, keys::kEsc);
  EXPECT_FALSE(chosen.extended);
  EXPECT_TRUE(tones().empty());
}

// F1 opens the Choose Help window over the list. The next key, 'x', only closes the help and is
// not taken as a choice; Enter then picks item 1.
TEST_F(DialogTest, F1InAListShowsTheChooseHelpWindow) {
  bool shown = false;
  host.keys()
      .ext(keys::kF1)
      .then([&] {
        shown = true;
        int r = rowWith("Choose Help");
        ASSERT_GT(r, 0);
        EXPECT_NE(row(r).find("─ Choose Help ─"), std::string::npos);
        EXPECT_EQ(text(20, 10, 40), " Select  one of the  choices  listed in ");
        EXPECT_EQ(text(20, 15, 40), " first letter of the required choice.   ");
        EXPECT_EQ(attr(20, 10), 47);
        EXPECT_EQ(attr(19, 10), 46);
      })
      .key('x')
      .then([&] { EXPECT_EQ(rowWith("Choose Help"), 0); })
      .key(keys::kEnter);
  // The help left the list selection where it was, so Enter still returns the first item.
  EXPECT_EQ(Choose("A|B", "").index, 1);
  EXPECT_TRUE(shown);

  int calls = 0;
  // With listHelpHook set, each F1 calls the hook, counted twice here; 'b' then picks item 2.
  dialogState().listHelpHook = [&] { ++calls; };
  host.keys().ext(keys::kF1).ext(keys::kF1).key('b');
  EXPECT_EQ(Choose("A|B", "").index, 2);
  EXPECT_EQ(calls, 2);
}

// ChooseForField picks as Choose does but also lowers the caller's field number by one, from 5 to
// 4 here.
TEST_F(DialogTest, ChooseForFieldKeepsTheFormOnTheSameField) {
  int fieldNumber = 5;
  host.keys().key('b');
  const ChooseResult chosen = ChooseForField("A|B", "", fieldNumber);
  EXPECT_EQ(chosen.value, "B");
  EXPECT_EQ(chosen.index, 2);
  EXPECT_EQ(fieldNumber, 4);
}

// ---- help ----

TEST_F(DialogTest, F1OnAHelpWindowShowsItAgainAndAnyOtherKeyHidesIt) {
  // A framed help window whose text lands at screen cells (10, 10) onward, then an unframed
  // visible window that covers it completely.
  ASSERT_TRUE(OpenWindow(0, 10, 10, 20, 2, 0x2F, 0x2E, 0, kSingleFrame, 0, ""));
  TextWindow* help = TopWindow();
  WriteText("HELP TEXT", 0x2F, 1, 1, help);
  ASSERT_TRUE(OpenWindow(0, 1, 1, 30, 15, 0x07, 0x07, 0, kNoFrame, 0, ""));
  TextWindow* cover = TopWindow();
  SetWindowVisible(true, cover);
  int shown = 0;
  auto visibleNow = [&] {
    if (text(10, 10, 9) == "HELP TEXT") ++shown;
  };
  // visibleNow counts the help text on the first key read and after each F1. 'x' is the key that
  // hides it, so 'y' must still be queued.
  host.keys().then(visibleNow).ext(keys::kF1).then(visibleNow).ext(keys::kF1).then(visibleNow).key('x').key('y');
  ShowHelp(help);
  // Three counts: the help showed at first and again after each F1.
  EXPECT_EQ(shown, 3);
  EXPECT_FALSE(help->visible);
  EXPECT_NE(text(10, 10, 9), "HELP TEXT");
  // ShowHelp raised the help window to the top and left it open but hidden.
  EXPECT_EQ(TopWindow(), help);  // brought to the front and still loaded
  EXPECT_EQ(support::readKey(), 'y');
}

// ShowHelp(nullptr) draws a fixed "no help" box with a double top and bottom frame and a shadow.
// F1 closes it like any other key, so 'z' stays unread.
TEST_F(DialogTest, WithoutAHelpWindowTheNoHelpBoxShowsUntilAnyKey) {
  bool shown = false;
  host.keys()
      .then([&] {
        shown = true;
        EXPECT_EQ(text(9, 11, 3), "╒══");
        EXPECT_EQ(text(71, 11, 1), "╕");
        EXPECT_EQ(text(9, 13, 2), "╘═");
        EXPECT_EQ(text(11, 12, 59), "No \"Context Sensitive Help\" has been defined for this item.");
        EXPECT_EQ(attr(11, 12), 0x2F);
        EXPECT_EQ(attr(9, 12), 0x2E);
        EXPECT_EQ(attr(72, 13), 0x08);
      })
      .ext(keys::kF1)
      .key('z');
  ShowHelp(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(rowWith("Context Sensitive"), 0);
  EXPECT_EQ(support::readKey(), 'z');
}

// The edit menu line goes on row 24 unless the cursor is below row 21 (22 gives row 2). It shows
// together with the no-help box, and Esc closes both.
TEST_F(DialogTest, EditMenuLineGoesToTheBottomUnlessTheCursorIsLow) {
  struct Case {
    int cursorRow;
    int menuRow;
  };
  for (Case c : {Case{5, 24}, Case{21, 24}, Case{22, 2}}) {
    cursorAt(1, c.cursorRow);
    int seen = 0;
    host.keys()
        .then([&] {
          seen = rowWith("Esc-Exit F10-Save&Exit F5-Clear Line (Memos : Ctrl+PgUp/PgDn-Prev/Next Field)");
          // The menu's title " Edit Menu " is on the row just above the key list.
          EXPECT_NE(row(seen - 1).find(" Edit Menu "), std::string::npos);
          EXPECT_EQ(attr(2, seen), 63);
          EXPECT_GT(rowWith("Context Sensitive"), 0);  // ShowHelp without a window
        })
        .key(keys::kEsc);
    ShowEditMenu(nullptr);
    EXPECT_EQ(seen, c.menuRow) << "cursor row " << c.cursorRow;
    EXPECT_EQ(rowWith("Esc-Exit"), 0);
  }
}

// ---- device output ----

struct FakeDevice : OutputDevice {
  int failures = 0;  // writes that fail before the device works; -1 for ever
  int error = 152;
  int attempts = 0;
  std::string written;
  // Every call counts as an attempt. While failures is non-zero the call returns error, counting
  // down positive values only, so -1 never reaches zero. A working write appends the text and a
  // newline when lineEnd is set.
  int write(std::string_view text, bool lineEnd) override {
    ++attempts;
    if (failures != 0) {
      if (failures > 0) --failures;
      return error;
    }
    written += text;
    if (lineEnd) written += '\n';
    return 0;
  }
};

// 21 spaces, the 36-character question and 22 spaces fill the 79 cells the test reads on row 25.
const std::string kFailureLine = spaces(21) + "OutPut Device Failure. [Abort/Retry]" + spaces(22);

// A device that never works: after 25 attempts the bottom row asks Abort/Retry. 'x' is ignored,
// 'r' starts another 25 attempts (50 in all), and 'a' gives up.
TEST_F(DialogTest, FailingDeviceIsTried25TimesThenAsksAbortOrRetry) {
  FakeDevice printer;
  printer.failures = -1;
  cursorAt(3, 7);
  host.keys()
      .then([&] {
        EXPECT_EQ(printer.attempts, 25);
        EXPECT_EQ(host.clock().monotonicMs(), 500);  // one pause, after the tenth attempt
        EXPECT_EQ(text(1, 25, 79), kFailureLine);
        EXPECT_EQ(attr(1, 25), 0x4F);
      })
      .key('x')  // neither A nor R
      .key('r')
      .then([&] { EXPECT_EQ(printer.attempts, 50); })
      .key('a');
  WriteToDevice(printer, "line", true);
  // Aborting leaves the device's last error in outputStatus. The bottom row is cleared to spaces
  // and the cursor is put back where it was.
  EXPECT_EQ(dialogState().outputStatus, 152);
  EXPECT_EQ(printer.attempts, 50);
  EXPECT_EQ(text(1, 25, 80), spaces(80));
  EXPECT_EQ(attr(40, 25), 0x1F);
  EXPECT_EQ(host.console().cursor().column, 3);
  EXPECT_EQ(host.console().cursor().row, 7);
}

// 30 failures: 25 fail before the question, and the Retry round fails 5 more before attempt 31
// writes the line. The upper-case 'R' is accepted.
TEST_F(DialogTest, RetryAfterTheDeviceRecoversWritesTheLine) {
  FakeDevice printer;
  printer.failures = 30;
  host.keys().key('R');
  WriteToDevice(printer, "line", true);
  EXPECT_EQ(dialogState().outputStatus, 0);
  EXPECT_EQ(printer.attempts, 31);
  EXPECT_EQ(printer.written, "line\n");
}

// With singleWriteAttempt the question comes after the first failure, and 'A' aborts with that
// error (5) as the status.
TEST_F(DialogTest, RepairUtilityAsksAfterOneAttempt) {
  dialogState().singleWriteAttempt = true;
  FakeDevice printer;
  printer.failures = -1;
  printer.error = 5;
  host.keys().then([&] { EXPECT_EQ(printer.attempts, 1); }).key('A');
  WriteToDevice(printer, "x", false);
  EXPECT_EQ(dialogState().outputStatus, 5);
  EXPECT_EQ(printer.attempts, 1);
}

// A key waiting during output asks whether to stop: Esc sets kOutputStopped, Enter lets it go on.
// The text of each call is still written, as "abc\n" shows.
TEST_F(DialogTest, AKeyDuringOutputAsksWhetherToStop) {
  FakeDevice printer;
  WriteToDevice(printer, "a", false);  // no key waiting: no question
  EXPECT_EQ(dialogState().outputStatus, 0);

  host.keys()
      .key('x')
      .then([&] {
        EXPECT_EQ(text(1, 25, 79), support::centerText("Press <ESC> to Abort or <Enter> to Continue...", 79));
      })
      .key(keys::kEsc);
  // 'x' only triggers the question and is not part of the answer; the Esc after it is.
  WriteToDevice(printer, "b", false);
  EXPECT_EQ(dialogState().outputStatus, kOutputStopped);

  host.keys().key(keys::kEnter);
  WriteToDevice(printer, "c", true);
  EXPECT_EQ(dialogState().outputStatus, kOutputWritten);
  EXPECT_EQ(printer.written, "abc\n");
  EXPECT_EQ(text(1, 25, 80), spaces(80));
}

// ---- prompts ----

TEST_F(DialogTest, PromptIsCentredAtRowSixAndEscReturnsTheDefault) {
  // Prompt's box is centred across the screen and drawn on rows 5 to 7, with its text on row 6.
  host.keys()
      .then([&] {
        // " Name : " and a 5-character field: 13 wide, at round(67 / 2) + 1.
        EXPECT_EQ(text(35, 6, 13), " Name : DEF  ");
        // The top frame begins one column left of the text row and spans its 13 cells plus the two
        // corners.
        EXPECT_EQ(text(34, 5, 15), "┌" + std::string() + "─────────────┐");
        EXPECT_EQ(attr(35, 6), 0x07);
        EXPECT_EQ(attr(34, 5), 0x70);
      })
      .type("zz")
      .key(keys::kEsc);
  // Arguments: field type, label, default, picture, refusal message, validator and help action.
  // Esc throws away the typed "zz" and returns the default padded to the picture's 5 cells.
  const PromptResult answer = Prompt('C', "Name", "DEF", "5X", "Never", support::acceptAny, support::noAction);
  EXPECT_EQ(answer.text, "DEF  ");
  EXPECT_TRUE(answer.leftWithEsc());
  EXPECT_EQ(rowWith("Name"), 0);
  EXPECT_TRUE(tones().empty());
}

TEST_F(DialogTest, WidePromptStartsAtColumnTwoAndScrollsItsField) {
  const std::string longText(75, 'Q');  // cut to 70: " " + 70 + " : " leaves 4 cells
  host.keys()
      .then([&] {
        EXPECT_EQ(text(1, 5, 1), "┌");
        EXPECT_EQ(text(80, 5, 1), "┐");
        EXPECT_EQ(text(2, 6, 5), " QQQQ");
        EXPECT_EQ(text(72, 6, 8), "Q : abcd");
      })
      .type("ABCDEFGHIJ")
      .key(keys::kEnter);
  // The 20-character field shows only 4 cells, so it scrolls. The ten typed letters overwrite the
  // first ten positions, and the 'X' picture keeps their case.
  const PromptResult answer =
      Prompt('C', longText, "abcdefghijkl", "20X", "", support::acceptAny, support::noAction);
  // Untouched "kl" survives, and the value is padded to the picture's 20 characters.
  EXPECT_EQ(answer.text, "ABCDEFGHIJkl        ");
}

// The '3U' picture turns "xyz" into "XYZ", which the validator refuses. The message box then shows
// with the error tone and eats the space, and "abc" typed over it is accepted as "ABC".
TEST_F(DialogTest, RefusedValueIsReportedAndEditedAgain) {
  int reports = 0;
  auto startsWithA = [](const std::string& v) { return !v.empty() && v[0] == 'A'; };
  host.keys()
      .type("xyz")
      .key(keys::kEnter)
      .then([&] {
        if (rowWith("Bad code -- Please Re-Enter") != 0) ++reports;
      })
      .key(' ')
      .type("abc")
      .key(keys::kEnter);
  const PromptResult answer = Prompt('C', "Code", "", "3U", "Bad code -- Please Re-Enter", startsWithA, support::noAction);
  EXPECT_EQ(answer.text, "ABC");
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(std::count(tones().begin(), tones().end(), kErrorTone), 1);
  EXPECT_EQ(answer.key, keys::kEnter);
  EXPECT_FALSE(answer.extended);
}

// F1 runs the help action each time without calling the validator, and the prompt goes on. Esc
// then ends it with the default, unpadded because the picture is empty.
TEST_F(DialogTest, F1InAPromptRunsHelpWithoutCheckingTheValue) {
  int helped = 0;
  int checked = 0;
  auto refuse = [&](const std::string&) {
    ++checked;
    return false;
  };
  host.keys().ext(keys::kF1).ext(keys::kF1).key(keys::kEsc);
  const PromptResult answer = Prompt('C', "Anything", "ok", "", "Refused", refuse, [&] { ++helped; });
  EXPECT_EQ(answer.text, "ok");
  EXPECT_TRUE(answer.leftWithEsc());  // the ending key, not one help read
  EXPECT_EQ(helped, 2);
  EXPECT_EQ(checked, 0);
  EXPECT_TRUE(tones().empty());
}

// The prompt shows the current delay (150) on row 6. 300 is stored, 3 is refused and Esc keeps
// 300, and 0, which disables the screen save, is accepted.
TEST_F(DialogTest, ScreenSaveDelayIsAskedWithTheSetupPrompt) {
  SetScreenSaveDelay(150);
  bool shown = false;
  host.keys()
      .then([&] {
        shown = rowWith(" Delay Before Screen Save, 5..600 secs. [0 == Disable Screen Save] : 150") == 6;
      })
      .type("300")
      .key(keys::kEnter);
  AskScreenSaveDelay();
  EXPECT_TRUE(shown);
  EXPECT_EQ(ScreenSaveDelay(), 300);

  // 3 s is refused (the prompt stays), Esc keeps the delay.
  host.keys().type("3").key(keys::kEnter).key(keys::kEsc);
  AskScreenSaveDelay();
  EXPECT_EQ(ScreenSaveDelay(), 300);
  host.keys().type("0").key(keys::kEnter);
  AskScreenSaveDelay();
  EXPECT_EQ(ScreenSaveDelay(), 0);
}

}  // namespace
}  // namespace screen
