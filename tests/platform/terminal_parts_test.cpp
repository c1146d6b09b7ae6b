// Parts of the terminal side that need no terminal: the shutdown path of the host
// and the message a too small terminal shows.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/terminal_console.h"

namespace platform {
namespace {

TEST(ShutdownProgram, RunsTheHookOnceThenEndsWithCodeZero) {
  HeadlessHost h;
  throwOnProgramEnd();
  int hookRuns = 0;
  int exitRuns = 0;
  atProgramEnd([&] { ++exitRuns; });
  // A hook that itself ends up asking for the shutdown again must not loop.
  setShutdownHook([&] {
    ++hookRuns;
    shutdownProgram();
  });
  try {
    shutdownProgram();
    FAIL() << "shutdownProgram returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, 0);
  }
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(exitRuns, 1);
  // The hook is spent: a later request just ends the program.
  EXPECT_THROW(shutdownProgram(), ProgramEnded);
  EXPECT_EQ(hookRuns, 1);
  setEndStep(nullptr);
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
