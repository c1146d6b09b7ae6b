#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/keycodes.h"

namespace platform {
namespace {

TEST(Cp437, RoundTripsEveryByteThroughUnicode) {
  // Byte 0 is left out; every other byte must map to Unicode and back to itself.
  for (int b = 1; b < 256; ++b) {
    auto back = unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB\xB0\xB1\xB2"), "╔═╗░▒▓");
  // A character with no code page 437 form becomes '?'.
  EXPECT_EQ(utf8ToCp437("Café ╚═╝ €"), "Caf\x82 \xC8\xCD\xBC ?");
}

TEST(Cp437, AsciiStandInsKeepTextReadable) {
  auto ascii = [](std::string_view cp437) {
    std::string out;
    for (char c : cp437) out += cp437ToAscii(static_cast<uint8_t>(c));
    return out;
  };
  EXPECT_EQ(ascii("\xC9\xCD\xBB\xBA\xB0\xDB"), "+-+|##");
  EXPECT_EQ(ascii("Caf\x82 \x11\xC4\xD9"), "Cafe <-+");
  // The critics' stars: a half is no digit.
  EXPECT_EQ(ascii("***\xAB"), "***+");
  EXPECT_EQ(ascii("\xAB   "), "+   ");
}

TEST(HeadlessConsole, TeletypeWrapsAndScrolls) {
  HeadlessHost h;
  auto& con = h.console();
  con.clearScreen();
  // Column 79 of row 25 leaves two cells on the bottom row. "ab" fills them, then "c" wraps, which
  // scrolls the screen up one row, so "ab" ends up on row 24 and "c" on row 25 at column 1.
  con.setCursorPosition(79, 25);
  con.writeTeletype("abc");
  EXPECT_EQ(con.cellsText(79, 24, 2), "ab");
  EXPECT_EQ(con.cellsText(1, 25, 1), "c");
  EXPECT_EQ(con.cursor().column, 2);
  EXPECT_EQ(con.cursor().row, 25);
}

TEST(HeadlessConsole, TeletypeFromACursorOffTheScreenStaysInside) {
  HeadlessHost h;
  auto& con = h.console();
  con.clearScreen();
  // A cursor off the screen is brought inside before writing: (-7,0) writes at the top-left cell,
  // and (200,90) writes at column 1 of the bottom row.
  con.setCursorPosition(-7, 0);
  con.writeTeletype("x");
  EXPECT_EQ(con.cellsText(1, 1, 1), "x");
  con.setCursorPosition(200, 90);
  con.writeTeletype("y");
  EXPECT_EQ(con.cellsText(1, 25, 1), "y");
}

TEST(ScriptedInput, PausesAdvanceVirtualTimeAndActionsRunInOrder) {
  HeadlessHost h;
  int seen = 0;
  h.keys().key('a').pause(5000).then([&] { seen = 1; }).ext(keys::kF1);
  EXPECT_EQ(h.keys().readKey().code, 'a');
  // Waiting 1000 ms inside the 5000 ms pause times out and moves the virtual clock forward by
  // exactly that much.
  EXPECT_FALSE(h.keys().waitForKey(1000));
  EXPECT_EQ(h.clock().monotonicMs(), 1000);
  // Waiting with no limit (-1) runs out the rest of the pause, bringing the clock to 5000, and
  // runs the action before F1 becomes readable.
  EXPECT_TRUE(h.keys().waitForKey(-1));
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(h.clock().monotonicMs(), 5000);
  Key k = h.keys().readKey();
  EXPECT_EQ(k.code, keys::kF1);
  EXPECT_TRUE(k.extended);
  EXPECT_THROW(h.keys().readKey(), ScriptExhausted);
}

TEST(VirtualClock, CrossesMidnight) {
  HeadlessHost h;
  h.clock().set(LocalTime{1999, 12, 31, 23, 59, 59, 50});
  // 23:59:59.50 plus 600 ms is 00:00:00.10 of the next day, so the day, month and year all roll
  // over.
  h.clock().sleepMs(600);
  LocalTime t = h.clock().now();
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 10);
}

TEST(ProgramEnd, ExitProceduresRunLastFirstThenTheEndStep) {
  std::string order;
  atProgramEnd([&] { order += "a"; });
  atProgramEnd([&] { order += "b"; });
  // Makes endProgram throw ProgramEnded instead of ending the process, so the exit code and the
  // order of procedures can be checked.
  throwOnProgramEnd();
  try {
    endProgram(3);
    FAIL();
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, 3);
  }
  EXPECT_EQ(order, "ba");
  // Resets the end step, so the throwing behaviour does not carry into later tests.
  setEndStep(nullptr);
}

}  // namespace
}  // namespace platform
