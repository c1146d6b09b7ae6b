// Parts of the terminal side that need no terminal: the shutdown path of the host
// and the message a too small terminal shows.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/terminal_console.h"

namespace platform {
namespace {

TEST(ShutdownProgram, RunsTheHookOnceThenEndsWith128PlusTheSignal) {
  HeadlessHost h;
  throwOnProgramEnd();
  setProgramName("RMK");
  int hookRuns = 0;
  int exitRuns = 0;
  atProgramEnd([&] { ++exitRuns; });
  // A hook that itself ends up asking for the shutdown again must not loop.
  setShutdownHook([&] {
    ++hookRuns;
    shutdownProgram(1);
  });
  try {
    shutdownProgram(15);
    FAIL() << "shutdownProgram returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, 129);  // the inner request, SIGHUP, ended it
  }
  EXPECT_EQ(failureLine(), "RMK: ended by signal 1 (Hangup)");
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(exitRuns, 1);
  // The hook is spent: a later request just ends the program.
  try {
    shutdownProgram(15);
    FAIL() << "shutdownProgram returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, 143);
  }
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(failureLine(), "RMK: ended by signal 15 (Terminated)");
  setEndStep(nullptr);
}

TEST(FailureLine, NamesTheProgramTheFileAndTheCauseOnOneLine) {
  setProgramName("AFFIX");
  setFailureLine("/data/MYVIDS.TSC", "in use by another program");
  EXPECT_EQ(failureLine(), "AFFIX: /data/MYVIDS.TSC: in use by another program");
  setFailureLine("", "two\nlines");
  EXPECT_EQ(failureLine(), "AFFIX: two lines");
  // Kept while a terminal holds the screen, written (and forgotten) once it is handed back.
  holdScreen(true);
  writeFailureLine();
  EXPECT_EQ(failureLine(), "AFFIX: two lines");
  holdScreen(false);
  testing::internal::CaptureStderr();
  writeFailureLine();
  writeFailureLine();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "AFFIX: two lines\n");
  EXPECT_EQ(failureLine(), "");
  setProgramName("RMK");
}

TEST(TerminalConsole, TooSmallMessageWrapsToTheTerminalWidth) {
  for (int width : {200, 40, 17, 6}) {
    const std::string full =
        "This terminal is too small. Please make it at least 80 columns wide and 50 rows high (it "
        "is " +
        std::to_string(width) + " x 12 now).";
    auto lines = TerminalConsole::tooSmallMessage(80, 50, width, 12);
    std::string joined;
    for (const auto& line : lines) {
      EXPECT_LE(static_cast<int>(line.size()), width) << line;
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    // Wide enough for every word: the lines are the message, broken at spaces.
    if (width >= 17) {
      EXPECT_EQ(joined, full) << width;
    }
  }
  EXPECT_EQ(TerminalConsole::tooSmallMessage(80, 25, 200, 10).size(), 1u);
}

}  // namespace
}  // namespace platform
