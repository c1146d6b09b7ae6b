// Parts of the terminal side that need no terminal: the shutdown path of the host,
// the message a too small terminal shows, and Ctrl-Z: the key input's suspension
// request, and a suspension put off while a file operation is in progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "platform/suspend.h"
#include "platform/terminal_console.h"
#include "platform/terminal_input.h"
#include "platform/terminal_signals.h"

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

// Counts the suspensions carried out while it is installed.
class SuspensionCounter {
 public:
  SuspensionCounter() {
    setSuspender([this] {
      ++carriedOut;
      duringFileOperation = duringFileOperation || fileOperationInProgress();
    });
  }
  ~SuspensionCounter() { setSuspender(nullptr); }
  int carriedOut = 0;
  bool duringFileOperation = false;
};

TEST(Suspension, WaitsForTheEndOfTheOutermostFileOperation) {
  SuspensionCounter counter;
  requestSuspension();
  EXPECT_EQ(counter.carriedOut, 1);  // nothing in progress: at once

  {
    FileOperation outer;
    {
      FileOperation inner;
      requestSuspension();
      requestSuspension();  // asked twice: still one suspension
      EXPECT_TRUE(suspensionPending());
    }
    EXPECT_EQ(counter.carriedOut, 1) << "the outer operation is still in progress";
    EXPECT_TRUE(fileOperationInProgress());
  }
  EXPECT_EQ(counter.carriedOut, 2);
  EXPECT_FALSE(counter.duringFileOperation);
  EXPECT_FALSE(suspensionPending());

  { FileOperation quiet; }
  EXPECT_EQ(counter.carriedOut, 2) << "an operation without a request suspends nothing";
}

// SIGTSTP sent from outside waits like Ctrl-Z: the handler notes it while a file
// operation is in progress, and the program is suspended once the operation ends.
TEST(Suspension, SigtstpFromOutsideWaitsForTheFileOperation) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  terminal::TerminalModes modes;
  modes.inputFd = fds[0];  // no terminal: the mode switches fail harmlessly
  modes.outputFd = fds[1];
  terminal::arm(modes);
  SuspensionCounter counter;
  {
    FileOperation storing;
    ASSERT_EQ(raise(SIGTSTP), 0);  // held: the test process does not stop
    EXPECT_EQ(counter.carriedOut, 0);
  }
  EXPECT_EQ(counter.carriedOut, 1);
  terminal::disarm();
  close(fds[0]);
  close(fds[1]);
}

// The terminal key input fed through a pipe: Ctrl-Z is no key but a suspension request;
// with Alt it is a key (Alt-Z); the keys around it come as typed.
TEST(Suspension, CtrlZTypedAsksForASuspensionAndIsNoKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  HeadlessConsole console;
  KeyDecoder::Options options;
  options.escapeDelayMs = 0;
  TerminalInput input(console, KeyDecoder(options), fds[0]);
  SuspensionCounter counter;

  const std::string typed = "a\x1a" "b\x1b\x1a" "c";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(input.readKey().code, 'a');
  EXPECT_EQ(input.readKey().code, 'b');
  EXPECT_EQ(counter.carriedOut, 1);
  EXPECT_EQ(input.readKey().code, keys::altLetter('Z'));  // Alt+Ctrl-Z: Alt-Z
  EXPECT_EQ(input.readKey().code, 'c');
  EXPECT_EQ(counter.carriedOut, 1);

  // In a file operation the program goes on reading its keys; the suspension comes at
  // its end.
  {
    FileOperation rebuilding;
    const std::string more = "\x1a" "d";
    ASSERT_EQ(write(fds[1], more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ASSERT_TRUE(input.waitForKey(1000));
    EXPECT_EQ(input.readKey().code, 'd');
    EXPECT_EQ(counter.carriedOut, 1);
  }
  EXPECT_EQ(counter.carriedOut, 2);
  EXPECT_FALSE(counter.duringFileOperation);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform
