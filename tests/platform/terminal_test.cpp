// The terminal host on a real terminal: a small program runs in a private tmux
// server; the tests read the pane, type keys, send signals, and check that the
// terminal is back in its normal mode afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/platform/tmux_fixture.h"

namespace {

const std::string kProbe = RM_TERMINAL_PROBE;

// The process has ended (it is gone, or a zombie nobody has collected yet).
bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// The rows of the terminal a process has as standard input, as the process sees
// them (tmux applies a resize to the terminal a little after the command).
int terminalRowsOf(pid_t pid) {
  int fd = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NOCTTY);
  if (fd < 0) return -1;
  winsize ws{};
  int rows = ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_row : -1;
  close(fd);
  return rows;
}

bool waitForTerminalRows(pid_t pid, int rows) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (terminalRowsOf(pid) != rows) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

class TerminalTest : public rmtest::TmuxTest {
 protected:
  // Starts the probe and waits for its screen; returns its process id.
  pid_t startProbe(const std::string& args = "") {
    tmux().run(kProbe + (args.empty() ? "" : " " + args));
    if (!tmux().waitForText("Terminal probe  pid ")) return -1;
    const std::string pane = tmux().capture();
    return static_cast<pid_t>(std::stoi(pane.substr(pane.find("pid ") + 4)));
  }

  bool waitForKey(const std::string& shown) { return tmux().waitForText("key: " + shown); }
};

TEST_F(TerminalTest, DrawsGlyphsAndDecodesKeysThenRestoresTheTerminal) {
  ASSERT_GT(startProbe(), 0) << tmux().lastCapture();
  const std::string pane = tmux().capture();
  EXPECT_NE(pane.find("╔══════════"), std::string::npos) << pane;
  EXPECT_NE(pane.find("╚══════════"), std::string::npos) << pane;
  EXPECT_NE(pane.find("║"), std::string::npos) << pane;
  EXPECT_NE(pane.find("shades ░▒▓█  single ┌─┐│└┘  glyphs ►◄▲▼♥"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Café Über"), std::string::npos) << pane;
  EXPECT_TRUE(tmux().alternateScreen());
  // Yellow frame on blue, white text on blue: bright yellow and bright white as
  // the terminal's bright colours (93, 97), blue background (44).
  const std::string coloured = tmux().captureWithAttributes();
  EXPECT_NE(coloured.find("\x1b[93m\x1b[44m╔"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[97mTerminal probe"), std::string::npos) << coloured;
  // The screen sits at the top left, 80 columns wide.
  EXPECT_EQ(pane.substr(0, pane.find('\n')).find("╗"),
            std::string("╔").size() + 78 * std::string("═").size());

  struct {
    std::vector<std::string> keys;
    const char* shown;
  } typed[] = {
      {{"M-x"}, "173 ext 1 ctrl 0 alt 1"}, {{"F5"}, "191 ext 1"},     {{"S-F2"}, "213 ext 1"},
      {{"C-Left"}, "243 ext 1"},           {{"Home"}, "199 ext 1"},   {{"C-c"}, "  3 ext 0 ctrl 1"},
      {{"Escape"}, " 27 ext 0"},           {{"BSpace"}, "  8 ext 0"},
  };
  for (const auto& t : typed) {
    tmux().sendKeys(t.keys);
    EXPECT_TRUE(waitForKey(t.shown)) << t.keys[0] << "\n" << tmux().lastCapture();
  }
  tmux().sendText("é");
  EXPECT_TRUE(waitForKey("130 ext 0")) << tmux().lastCapture();

  tmux().sendKeys({"q"});
  EXPECT_EQ(expectShellBack(), "0");

  // Ending through endProgram (std::exit) restores the terminal too.
  ASSERT_GT(startProbe(), 0) << tmux().lastCapture();
  tmux().sendKeys({"x"});
  EXPECT_EQ(expectShellBack(), "3");
}

TEST_F(TerminalTest, PlainTerminalsGetAsciiGlyphsAndNoColour) {
  tmux().run("export NO_COLOR=1 LANG=C LC_ALL=C");
  ASSERT_GT(startProbe(), 0) << tmux().lastCapture();
  const std::string pane = tmux().capture();
  EXPECT_NE(pane.find("+--------"), std::string::npos) << pane;
  EXPECT_NE(pane.find("| Terminal probe"), std::string::npos) << pane;
  EXPECT_NE(pane.find("shades ####  single +-+|++  glyphs ><^v?"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Cafe Uber"), std::string::npos) << pane;
  const std::string attributes = tmux().captureWithAttributes();
  EXPECT_EQ(attributes.find("\x1b[44m"), std::string::npos) << attributes;
  // Yellow on blue: a background as reverse video, a bright foreground as bold.
  EXPECT_NE(attributes.find("\x1b[1;7m+-----"), std::string::npos) << attributes;
  tmux().sendKeys({"M-x"});
  EXPECT_TRUE(waitForKey("173 ext 1")) << tmux().lastCapture();
  tmux().sendKeys({"q"});
  EXPECT_EQ(expectShellBack(), "0");
}

TEST_F(TerminalTest, SignalsEndTheProgramWithTheTerminalRestored) {
  struct {
    int signal;
    bool hookRuns;  // the shutdown hook closes the files first, then the exit is 128 + signal
  } cases[] = {
      {SIGTERM, true},
      {SIGHUP, true},
      {SIGINT, true},
      {SIGSEGV, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string marker =
        "/tmp/rmk-probe-" + std::to_string(getpid()) + "-" + std::to_string(c.signal) + ".txt";
    std::remove(marker.c_str());
    pid_t pid = startProbe(marker);
    ASSERT_GT(pid, 0) << tmux().lastCapture();
    ASSERT_EQ(kill(pid, c.signal), 0);
    std::string status = expectShellBack();
    if (c.hookRuns) {
      EXPECT_EQ(status, std::to_string(128 + c.signal));
    } else {
      EXPECT_NE(status, "0");  // the crash signal's own end (or the sanitizer's report)
    }
    EXPECT_EQ(readFirstLine(marker), c.hookRuns ? "closed cleanly" : "");
    std::remove(marker.c_str());
  }
}

TEST_F(TerminalTest, ClosedTerminalStillClosesTheFilesAndEnds) {
  const std::string marker = "/tmp/rmk-probe-" + std::to_string(getpid()) + "-hangup.txt";
  std::remove(marker.c_str());
  pid_t pid = startProbe(marker);
  ASSERT_GT(pid, 0) << tmux().lastCapture();
  tmux().killServer();
  // The shutdown hook runs and the program ends: no hang on the dead terminal.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!processGone(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(processGone(pid));
  EXPECT_EQ(readFirstLine(marker), "closed cleanly");
  std::remove(marker.c_str());
}

TEST_F(TerminalTest, SuspendHandsTheTerminalBackAndContinueRedraws) {
  pid_t pid = startProbe();
  ASSERT_GT(pid, 0) << tmux().lastCapture();
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  expectShellBack();
  tmux().run("fg");
  EXPECT_TRUE(tmux().waitForText("╔══════════")) << tmux().lastCapture();
  EXPECT_TRUE(tmux().alternateScreen());
  tmux().sendKeys({"a"});
  EXPECT_TRUE(waitForKey(" 97 ext 0")) << tmux().lastCapture();
  tmux().sendKeys({"q"});
  EXPECT_EQ(expectShellBack(), "0");
}

// Ctrl-Z typed suspends the program like SIGTSTP; typed while a file operation is in
// progress it waits for the operation's end, and the program reads its keys meanwhile.
TEST_F(TerminalTest, CtrlZSuspendsAndWaitsForAFileOperation) {
  ASSERT_GT(startProbe(), 0) << tmux().lastCapture();
  tmux().sendKeys({"C-z"});
  expectShellBack();
  EXPECT_NE(tmux().shellOutput("jobs").find("Stopped"), std::string::npos) << tmux().lastCapture();
  tmux().run("fg");
  EXPECT_TRUE(tmux().waitForText("Terminal probe  pid ")) << tmux().lastCapture();
  EXPECT_TRUE(tmux().alternateScreen());

  tmux().sendKeys({"f"});
  ASSERT_TRUE(tmux().waitForText("file operation")) << tmux().lastCapture();
  tmux().sendKeys({"C-z", "a"});
  EXPECT_TRUE(waitForKey(" 97 ext 0")) << tmux().lastCapture();
  EXPECT_TRUE(tmux().alternateScreen()) << "suspended in the middle of the file operation";
  tmux().sendKeys({"g"});
  expectShellBack();
  tmux().run("fg");
  EXPECT_TRUE(tmux().waitFor([](const std::string& s) {
    return s.find("Terminal probe  pid ") != std::string::npos && s.find("file operation") == std::string::npos;
  })) << tmux().lastCapture();
  tmux().sendKeys({"q"});
  EXPECT_EQ(expectShellBack(), "0");
}

TEST_F(TerminalTest, ScreenFollowsTheTerminalSize) {
  pid_t pid = startProbe();
  ASSERT_GT(pid, 0) << tmux().lastCapture();
  // Tall mode needs the rows: 30 give 25, 45 give 43, 50 give 50.
  tmux().sendKeys({"T"});
  EXPECT_TRUE(tmux().waitForText("rows 25")) << tmux().lastCapture();
  tmux().sendKeys({"T"});  // back to normal
  tmux().resize(100, 45);
  ASSERT_TRUE(waitForTerminalRows(pid, 45));
  tmux().sendKeys({"T"});
  EXPECT_TRUE(tmux().waitForText("rows 43")) << tmux().lastCapture();
  tmux().sendKeys({"T"});
  tmux().resize(100, 50);
  ASSERT_TRUE(waitForTerminalRows(pid, 50));
  tmux().sendKeys({"T"});
  EXPECT_TRUE(tmux().waitForText("rows 50")) << tmux().lastCapture();
  // A terminal smaller than the screen in force gets a message until it grows.
  tmux().resize(70, 20);
  EXPECT_TRUE(tmux().waitForText("too small")) << tmux().lastCapture();
  std::string message = tmux().capture();
  std::replace(message.begin(), message.end(), '\n', ' ');  // the message is word-wrapped
  EXPECT_NE(message.find("at least 80 columns wide and 50 rows high (it is 70 x 20 now)"),
            std::string::npos)
      << message;
  EXPECT_EQ(tmux().capture().find("╔"), std::string::npos);
  tmux().resize(100, 50);
  EXPECT_TRUE(tmux().waitFor([](const std::string& pane) {
    return pane.find("╔══════════") != std::string::npos &&
           pane.find("too small") == std::string::npos;
  })) << tmux().lastCapture();
  // Keys still arrive after the repaint.
  tmux().sendKeys({"F1"});
  EXPECT_TRUE(waitForKey("187 ext 1")) << tmux().lastCapture();
  tmux().sendKeys({"q"});
  EXPECT_EQ(expectShellBack(), "0");
}

}  // namespace
