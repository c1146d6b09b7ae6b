/*
 * These tests feed scripted keys from a headless host through support::readKey and check the
 * keyboard module's state afterwards. The extended flag and the Ctrl, Alt and mouse flags always
 * describe the last key read. Other tests cover the case tables, printable-character conversion,
 * command-line switches and the accepted screen-save delays. The idle hook and the screen saver
 * run while a read waits, and the host's pauses advance its simulated clock. The ScreenSaverTest
 * fixture draws a window first so that the tests can check the screen is restored cell for cell.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/video.h"
#include "support/keyentry.h"

namespace screen {
namespace {

namespace keys = platform::keys;

class KeyboardTest : public ::testing::Test {
 protected:
  // The command line is cleared before InitKeyboard, so switches set in SwitchesAreRecorded do not
  // reach the other tests.
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    InitKeyboard();
  }
  void TearDown() override {
    platform::runExitProcedures();
    support::resetKeyEntries();
  }
  platform::HeadlessHost host;
};

// F1 and Alt+V read as 187 and 175 with the extended flag set, while a typed 0xAF also reads as
// 175 with the flag clear. Likewise 0x84 (132) is upper-cased to 0x8E only when typed: after
// Ctrl+PgUp, which also reads as 132, UpperChar and LowerChar return the code unchanged.
TEST_F(KeyboardTest, ExtendedFlagDescribesTheLastKey) {
  host.keys().ext(keys::kF1).key(0xAF).ext(keys::altLetter('V')).key(0x81).ext(keys::kCtrlPgUp).key(0x84);
  EXPECT_EQ(support::readKey(), 187);
  EXPECT_TRUE(ExtendedKey());
  EXPECT_EQ(support::readKey(), 175);
  EXPECT_FALSE(ExtendedKey());
  EXPECT_EQ(support::readKey(), 175);  // Alt+V shares the code
  EXPECT_TRUE(ExtendedKey());
  EXPECT_EQ(support::readKey(), 0x81);
  EXPECT_EQ(UpperChar(0x81), 0x9A);  // a typed character goes through the table
  EXPECT_EQ(support::readKey(), 132);
  EXPECT_EQ(UpperChar(132), 132);    // an extended key's code comes back unchanged
  EXPECT_EQ(LowerChar('A'), 'A');
  EXPECT_EQ(support::readKey(), 0x84);
  EXPECT_EQ(UpperChar(0x84), 0x8E);
}

TEST_F(KeyboardTest, CtrlAltAndMouseStateAreKeptWithTheLastKey) {
  platform::Key ctrlKey{'a', false, true, false, false};
  platform::Key altKey{keys::altLetter('X'), true, false, true, false};
  platform::Key click{keys::kEnter, false, false, false, true};
  // Ctrl stays set across the mouse key because only keyboard keys update it. LastMouseKey keeps
  // Enter after the Alt key that follows.
  host.keys().key(ctrlKey).key(click).key(altKey);
  EXPECT_EQ(support::readKey(), 'a');
  EXPECT_TRUE(CtrlHeld());
  EXPECT_FALSE(KeyFromMouse());
  EXPECT_EQ(support::readKey(), keys::kEnter);
  EXPECT_TRUE(KeyFromMouse());
  EXPECT_EQ(LastMouseKey(), keys::kEnter);
  EXPECT_TRUE(CtrlHeld());  // recorded only with keyboard keys
  EXPECT_EQ(support::readKey(), keys::altLetter('X'));
  EXPECT_FALSE(KeyFromMouse());
  EXPECT_FALSE(CtrlHeld());
  EXPECT_TRUE(AltHeld());
  EXPECT_EQ(LastMouseKey(), keys::kEnter);
}

// A character the code page cannot hold is no key: it sounds the refusal tone (kind 2,
// 200 Hz for a twentieth of a second) and the next key is the one read; a key test
// with nothing else typed says no key.
TEST_F(KeyboardTest, ACharacterTheCodePageCannotHoldSoundsTheRefusalTone) {
  platform::Key refused;
  refused.refused = true;
  const platform::RecordingSpeaker::Tone refusal{200, 50};
  // readKey skips the first refused key (tone 1) and returns 'a'. keyPressed then uses up two
  // refused keys (tones 2 and 3), meets the pause and answers false. readKey returns 'b', and the
  // last refused key gives tone 4.
  host.keys().key(refused).key('a').key(refused).key(refused).pause(10).key('b').key(refused);
  EXPECT_EQ(support::readKey(), 'a');
  EXPECT_EQ(host.speaker().tones(), std::vector<platform::RecordingSpeaker::Tone>{refusal});
  EXPECT_FALSE(support::keyPressed());  // the two refused ones, then the pause
  EXPECT_EQ(host.speaker().tones().size(), 3u);
  EXPECT_EQ(support::readKey(), 'b');
  EXPECT_FALSE(support::keyPressed());
  EXPECT_EQ(host.speaker().tones().size(), 4u);
  // Any other key is left waiting by the key test.
  host.keys().key('c');
  EXPECT_TRUE(support::keyPressed());
  // keyPressed only peeks, so 'c' stays queued.
  EXPECT_EQ(host.keys().pending(), 1u);
  EXPECT_EQ(support::readKey(), 'c');
}

// The pause of 10,000 ms advances the host's monotonic clock exactly. Between 10 and 200 calls
// means the hook runs about once every 50 to 1,000 ms.
TEST_F(KeyboardTest, WaitingRunsTheIdleHookRegularlyWithoutSpinning) {
  int calls = 0;
  SetIdleHook([&] { ++calls; });
  host.keys().pause(10'000).key('x');
  EXPECT_EQ(support::readKey(), 'x');
  EXPECT_EQ(host.clock().monotonicMs(), 10'000);
  // Blocking waits of a few hundred ms between tests: some dozens of runs, not millions.
  EXPECT_GE(calls, 10);
  EXPECT_LE(calls, 200);
}

TEST_F(KeyboardTest, IdleHookIsNotReEntered) {
  int depth = 0, deepest = 0, calls = 0;
  // The hook calls keyPressed, which could run the hook again. deepest == 1 shows the nested wait
  // does not re-enter it, and idleRunning is clear again afterwards.
  SetIdleHook([&] {
    ++calls;
    ++depth;
    deepest = std::max(deepest, depth);
    (void)support::keyPressed();  // asks for keys itself, as the screen saver does
    --depth;
  });
  host.keys().pause(1000).key('x');
  EXPECT_EQ(support::readKey(), 'x');
  EXPECT_GT(calls, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_FALSE(keyboard().idleRunning);
}

TEST_F(KeyboardTest, CaseTables) {
  // Some upper-half codes upper-case to a plain ASCII capital, such as 0x83 to 'A'; others go to
  // another upper-half code, such as 0x81 to 0x9A. The lower table reverses such pairs.
  const std::pair<uint8_t, uint8_t> upper[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x81, 0x9A},
                                               {0x83, 'A'}, {0x87, 0x80}, {0x8A, 'E'}, {0x8D, 'I'}, {0x91, 0x92},
                                               {0x98, 'Y'}, {0xA4, 0xA5}, {0xA3, 'U'}, {0xE1, 0xE1}};
  for (auto [in, out] : upper) EXPECT_EQ(UpperChar(in), out) << int(in);
  const std::pair<uint8_t, uint8_t> lower[] = {{'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {0x80, 0x87},
                                               {0x8E, 0x84}, {0x9A, 0x81}, {0xA5, 0xA4}, {0x83, 0x83}};
  for (auto [in, out] : lower) EXPECT_EQ(LowerChar(in), out) << int(in);

  host.keys().ext(keys::kF2);
  (void)support::readKey();
  // The last key read was F2, which sets the extended flag. UpperText clears the flag first, so
  // 0x81 is still converted.
  EXPECT_EQ(UpperText("abc\x81"), "ABC\x9A");  // the extended flag is cleared first
  EXPECT_FALSE(ExtendedKey());

  std::array<uint8_t, 128> map{};
  // The upper half maps to itself except 0x82, which maps to 'E'. After the tables are installed,
  // 0x81 is no longer converted, while ASCII letters still are.
  for (int i = 0; i < 128; ++i) map[i] = static_cast<uint8_t>(128 + i);
  map[0x82 - 128] = 'E';
  SetCaseTables(support::countryCaseTables(map));
  EXPECT_EQ(UpperChar(0x82), 'E');
  EXPECT_EQ(UpperChar(0x81), 0x81);
  EXPECT_EQ(UpperChar('q'), 'Q');
}

TEST_F(KeyboardTest, ShiftLockTextIsAlwaysFifteenCharacters) {
  EXPECT_EQ(ShiftLockText(), std::string(15, ' '));  // the terminal cannot tell
  struct Case {
    platform::LockState locks;
    const char* text;
  };
  // Each word keeps a fixed column, with blanks standing in for a lock that is off. The flags
  // after the first select CAPS, NUM and SCROLL, and with those three off the text is all blanks.
  const Case cases[] = {
      {{true, true, true, true}, "CAPS NUM SCROLL"},
      {{true, true, false, true}, "CAPS     SCROLL"},
      {{true, false, true, false}, "     NUM       "},
      {{true, false, false, false}, "               "},
  };
  for (const Case& c : cases) {
    host.keys().setLocks(c.locks);
    EXPECT_EQ(ShiftLockText(), c.text);
    EXPECT_EQ(ShiftLockText().size(), 15u);
  }
}

TEST_F(KeyboardTest, PrintableCharacters) {
  struct Case {
    uint8_t in;
    uint8_t mode0, mode1, mode2;
  };
  const Case cases[] = {
      {'A', 'A', 'A', 'A'},   {0x07, ' ', ' ', 0x07}, {0x7F, 0x7F, 0x7F, 0x7F}, {0x82, ' ', 0x82, 0x82},
      {0xB3, '|', 0xB3, 0xB3}, {0xB4, '+', 0xB4, 0xB4}, {0xBA, '"', 0xBA, 0xBA}, {0xC4, '-', 0xC4, 0xC4},
      {0xC5, '+', 0xC5, 0xC5}, {0xCD, '=', 0xCD, 0xCD}, {0xDA, '+', 0xDA, 0xDA}, {0xDB, '|', 0xDB, 0xDB},
      {0xDC, '-', 0xDC, 0xDC}, {0xDE, '|', 0xDE, 0xDE}, {0xDF, '-', 0xDF, 0xDF}, {0xE0, ' ', 0xE0, 0xE0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableChar(c.in, PrintableMode::PlainAscii), c.mode0) << int(c.in);
    EXPECT_EQ(PrintableChar(c.in, PrintableMode::NoControls), c.mode1) << int(c.in);
    EXPECT_EQ(PrintableChar(c.in, PrintableMode::Unchanged), c.mode2) << int(c.in);
  }
}

TEST_F(KeyboardTest, SwitchesAreRecorded) {
  EXPECT_TRUE(keyboard().enhancedKeyboard);
  EXPECT_TRUE(keyboard().idleCall);
  // When InitKeyboard reads this command line again, both flags are cleared.
  platform::setCommandLine({"DATA", "/k", "-NOIDLE", "NOIDLE"});
  InitKeyboard();
  EXPECT_FALSE(keyboard().enhancedKeyboard);
  EXPECT_FALSE(keyboard().idleCall);
}

TEST_F(KeyboardTest, ScreenSaveDelayCheck) {
  // 0 is accepted and turns the saver off, as NeverStartsWithTheDelayAtZero shows. Other values
  // are accepted from 5 to 600, so 1 to 4, negatives and values above 600 are refused.
  for (int ok : {0, 5, 150, 600}) EXPECT_TRUE(ScreenSaveDelayAcceptable(ok)) << ok;
  for (int bad : {-1, 1, 4, 601, 65535}) EXPECT_FALSE(ScreenSaveDelayAcceptable(bad)) << bad;
}

// ---- the screen saver ----

class ScreenSaverTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    // The fixture draws a desktop and a "Movies" window with text and a cursor, so the test can
    // check that the screen, the cursor and the window come back after the saver.
    InstallScreenSaver();
    // Something on the screen to save and put back.
    SetDesktopFill(0xB0, 0x1F);
    RefreshScreen();
    ASSERT_TRUE(OpenWindow(1, 20, 8, 30, 5, 0x4E, 0x4F, 0x08, kDoubleFrame, kTitleTopCentre, "Movies"));
    TextWindow* w = TopWindow();
    WriteText("Casablanca", 0, 2, 2, w);
    w->cursor = CursorState{6, 7, 9, 22};
    SetWindowVisible(true, w);
  }
  std::vector<platform::Cell> screenCells() {
    const platform::Cell* c = host.console().cells();
    // Copies the whole cell buffer, kColumns × kMaxRows cells, so that two screens can be compared
    // cell by cell.
    return {c, c + platform::Console::kColumns * platform::Console::kMaxRows};
  }
  // True when the screen shows the saver: its window and nothing of the program's.
  bool saverShowing() {
    std::string all = host.console().screenText();
    return all.find("Screen Save Activated") != std::string::npos &&
           all.find("Press Any Key to Continue") != std::string::npos &&
           all.find("Casablanca") == std::string::npos;
  }
};

TEST_F(ScreenSaverTest, StartsAfterTheDelayRestoresTheScreenAndSwallowsItsKey) {
  // With a delay of 5, the saver is not showing at 4.9 s and is showing at 6.9 s.
  SetScreenSaveDelay(5);
  const auto before = screenCells();
  const auto cursorBefore = host.console().cursor();
  bool early = true, during = false;
  std::string clockLine;
  host.keys()
      .pause(4'900)
      .then([&] { early = saverShowing(); })
      .pause(2'000)
      .then([&] {
        during = saverShowing();
        TextWindow* w = TopWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_GE(w->x, 2);
        EXPECT_LE(w->x, Columns() - 29);
        EXPECT_GE(w->y, 2);
        EXPECT_LE(w->y, Rows() - 5);
        // The window lies at least 2 columns and rows from the top-left. The bounds Columns() - 29
        // and Rows() - 5 keep it inside the screen.
        clockLine = host.console().cellsText(w->x, w->y, 27);
      })
      .key('x')
      .key('y');
  // The 'x' that ends the saver is swallowed, so the first key read is 'y'.
  EXPECT_EQ(support::readKey(), 'y');
  EXPECT_FALSE(early);
  EXPECT_TRUE(during);
  // The 12-hour clock with seconds, centred on the window's first line.
  ASSERT_EQ(clockLine.size(), 27u);
  EXPECT_EQ(clockLine.substr(0, 15), "        10:00:0") << clockLine;
  EXPECT_TRUE(clockLine[15] >= '0' && clockLine[15] <= '9') << clockLine;
  EXPECT_EQ(clockLine.substr(16), " am        ") << clockLine;
  EXPECT_TRUE(screenCells() == before);
  EXPECT_EQ(host.console().cursor().column, cursorBefore.column);
  EXPECT_EQ(host.console().cursor().row, cursorBefore.row);
  EXPECT_EQ(host.console().cursor().startLine, cursorBefore.startLine);
  EXPECT_TRUE(video().restoreFromComposition);
  EXPECT_EQ(TopWindow()->title, "Movies");  // the program's windows are untouched
}

TEST_F(ScreenSaverTest, NeverStartsWithTheDelayAtZero) {
  int runs = 0;
  SetScreenSaverProcedure([&] { ++runs; });
  SetScreenSaveDelay(0);
  // A 700,000 ms pause with the delay at 0 never starts the saver. After the delay is set to 5, a
  // 6 s pause runs it once, and 'b' is swallowed.
  host.keys().pause(700'000).key('a');
  EXPECT_EQ(support::readKey(), 'a');
  EXPECT_EQ(runs, 0);
  SetScreenSaveDelay(5);
  host.keys().pause(6'000).key('b').key('c');
  EXPECT_EQ(support::readKey(), 'c');
  EXPECT_EQ(runs, 1);
}

TEST_F(ScreenSaverTest, WaitsTheFullDelayAcrossMidnight) {
  int runs = 0;
  SetScreenSaverProcedure([&] { ++runs; });
  SetScreenSaveDelay(5);
  // The clock starts 2 s before midnight. At 4 s the time of day has wrapped, yet the saver has
  // not run; it runs once after 6 s.
  host.clock().set(platform::LocalTime{1999, 12, 31, 23, 59, 58, 0});
  int seenEarly = -1;
  host.keys().pause(4'000).then([&] { seenEarly = runs; }).pause(2'000).key('b').key('c');
  EXPECT_EQ(support::readKey(), 'c');
  EXPECT_EQ(seenEarly, 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(ScreenSaverTest, TypingKeepsItAway) {
  int runs = 0;
  SetScreenSaverProcedure([&] { ++runs; });
  SetScreenSaveDelay(5);
  // Each key restarts the wait, and every 4 s gap is shorter than the 5 s delay, so the saver
  // never runs in 24 s.
  for (int i = 0; i < 6; ++i) host.keys().pause(4'000).key('k');
  for (int i = 0; i < 6; ++i) EXPECT_EQ(support::readKey(), 'k');
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace screen
