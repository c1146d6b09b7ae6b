// rmdemo on a real terminal: the demonstration program runs in a private tmux server;
// the tests read its screen, type keys, end it in its several ways and check that the
// terminal is back in its normal mode afterwards.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/tmux_fixture.h"

namespace {

using rmtest::TmuxSession;

const std::string kDemo = RM_DEMO_PROGRAM;

// Where text first appears on the pane: 1-based row and column (in characters, not
// bytes), or {0, 0}.
std::pair<int, int> placeOf(const std::string& pane, const std::string& text) {
  const std::vector<std::string> lines = TmuxSession::lines(pane);
  for (size_t r = 0; r < lines.size(); ++r) {
    const size_t at = lines[r].find(text);
    if (at == std::string::npos) continue;
    int column = 1;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(lines[r][i]) & 0xC0) != 0x80) ++column;
    return {static_cast<int>(r) + 1, column};
  }
  return {0, 0};
}

// The character (one UTF-8 sequence) at a 1-based row and column of the pane.
std::string characterAt(const std::string& pane, int row, int column) {
  const std::vector<std::string> lines = TmuxSession::lines(pane);
  if (row < 1 || row > static_cast<int>(lines.size())) return "";
  const std::string& line = lines[static_cast<size_t>(row - 1)];
  int c = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (++c != column) continue;
    size_t end = i + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    return line.substr(i, end - i);
  }
  return "";
}

// The process whose parent is the given one (the program the pane's shell runs).
pid_t childOf(pid_t parent) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (dirent* e = readdir(proc)) {
    const std::string name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(text.substr(paren + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) {
      found = static_cast<pid_t>(std::stoi(name));
      break;
    }
  }
  closedir(proc);
  return found;
}

bool allOnPane(const std::string& pane, const std::vector<std::string>& texts) {
  for (const std::string& t : texts)
    if (pane.find(t) == std::string::npos) return false;
  return true;
}

class DemoTest : public rmtest::TmuxTest {
 protected:
  // Starts the demo and waits for its screen; returns its process id.
  pid_t startDemo(const std::string& args = "") {
    tmux().run(kDemo + (args.empty() ? "" : " " + args));
    if (!tmux().waitForText("Press any key")) return -1;
    return childOf(static_cast<pid_t>(std::stoi(tmux().format("#{pane_pid}"))));
  }
};

TEST_F(DemoTest, ShowsGlyphsAndKeyCodesMovesTheWindowAndEndsOnEsc) {
  ASSERT_GT(startDemo(), 0) << tmux().lastCapture();
  const std::string pane = tmux().capture();
  EXPECT_TRUE(tmux().alternateScreen());
  for (const char* shown : {
           "╔══════════ Reelmark screen kit ═══════════╗",
           "║Repeat runs  [==========]  ■■■■■■",
           "║Shades       ░░░░▒▒▒▒▓▓▓▓████  ▄▀▌▐",
           "║Lines        ┌─┬─┐ ╔═╦═╗ ╒═╤═╕ ╓─╥─╖",
           "║             │ │ │ ║ ║ ║ │ │ │ ║ ║ ║",
           "║             ├─┼─┤ ╠═╬═╣ ╞═╪═╡ ╟─╫─╢",
           "║             └─┴─┘ ╚═╩═╝ ╘═╧═╛ ╙─╨─╜",
           "║Glyphs       ☺☻♥♦♣♠ ↑↓→← ►◄▲▼ αßΓπΣσ ¢£¥",
           "╚══════════════════════════════════════════╝",
           "┌───────────────────────── Keys ┐",
           "▄▄▄▄▄▄▄▄▄▄",
           "▀▀▀▀▀▀▀▀▀▀",
           "╒══════════════════════════╕",
           "╘ Move me ═════════════════╛",
       })
    EXPECT_NE(pane.find(shown), std::string::npos) << shown << "\n" << pane;
  // The side title runs down the clock's right frame.
  const auto clockTitle = placeOf(pane, "Time ");
  ASSERT_GT(clockTitle.first, 0) << pane;
  EXPECT_EQ(characterAt(pane, clockTitle.first, 79), "C") << pane;
  EXPECT_EQ(characterAt(pane, clockTitle.first + 4, 79), "k") << pane;

  // Attribute runs inside one written line; the yellow frame on the blue desktop.
  const std::string coloured = tmux().captureWithAttributes();
  EXPECT_NE(
      coloured.find("Colour runs  \x1b[93myellow \x1b[91mred \x1b[92mgreen \x1b[97m\x1b[41mon red"),
      std::string::npos)
      << coloured;
  EXPECT_NE(coloured.find("\x1b[44m░\x1b[93m╔"), std::string::npos) << coloured;

  struct {
    std::vector<std::string> keys;
    bool literal;
    std::vector<std::string> shown;
  } typed[] = {
      {{"M-x"}, false, {"Key    Alt+X ", "Code   173   extended yes", "Alt      yes"}},
      {{"F5"}, false, {"Key    F5 ", "Code   191   extended yes", "Alt      no "}},
      {{"S-F2"}, false, {"Key    Shift+F2 ", "Code   213   extended yes"}},
      {{"C-a"}, false, {"Key    Ctrl+A ", "Code     1   extended no ", "Ctrl   yes"}},
      {{"é"}, true, {"Key    'é' ", "Code   130   extended no "}},
  };
  for (const auto& t : typed) {
    if (t.literal)
      tmux().sendText(t.keys[0]);
    else
      tmux().sendKeys(t.keys);
    EXPECT_TRUE(tmux().waitFor([&](const std::string& p) { return allOnPane(p, t.shown); }))
        << t.keys[0] << "\n"
        << tmux().lastCapture();
  }
  EXPECT_TRUE(tmux().waitForText("Recent 173e 191e 213e 1 130")) << tmux().lastCapture();

  // Three steps right and one up: the window and its title follow, and the cells it
  // uncovers show the desktop again.
  const auto before = placeOf(tmux().capture(), "╘ Move me");
  ASSERT_GT(before.first, 0) << tmux().lastCapture();
  EXPECT_TRUE(tmux().waitForText("View at column 12, row 20"));
  tmux().sendKeys({"Right", "Right", "Right", "Up"});
  ASSERT_TRUE(tmux().waitForText("View at column 15, row 19")) << tmux().lastCapture();
  const std::string moved = tmux().capture();
  EXPECT_EQ(placeOf(moved, "╘ Move me"), std::make_pair(before.first - 1, before.second + 3))
      << moved;
  EXPECT_EQ(characterAt(moved, before.first, before.second), "░") << moved;
  EXPECT_EQ(characterAt(moved, before.first - 5, before.second + 3), "╒") << moved;

  tmux().sendKeys({"Escape"});
  EXPECT_EQ(expectShellBack(), "0");
}

TEST_F(DemoTest, SigtermEndsTheDemoWithTheTerminalRestored) {
  const pid_t pid = startDemo();
  ASSERT_GT(pid, 0) << tmux().lastCapture();
  tmux().sendKeys({"F1"});
  ASSERT_TRUE(tmux().waitForText("Code   187")) << tmux().lastCapture();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(expectShellBack(), "143");  // 128 + SIGTERM
}

TEST_F(DemoTest, KitSwitchesTakeEffect) {
  // Either prefix, any case, as in the programs.
  ASSERT_GT(startDemo("-lcd /K /noidle"), 0) << tmux().lastCapture();
  EXPECT_TRUE(tmux().waitFor([](const std::string& p) {
    return allOnPane(p, {"Attributes  monochrome", "Keyboard    standard   Idle call off"});
  })) << tmux().lastCapture();
  // The monochrome map leaves no coloured background: yellow on blue shows as bright
  // white on black.
  const std::string attributes = tmux().captureWithAttributes();
  EXPECT_EQ(attributes.find("\x1b[44m"), std::string::npos) << attributes;
  EXPECT_EQ(attributes.find("\x1b[93m"), std::string::npos) << attributes;
  tmux().sendKeys({"Escape"});
  EXPECT_EQ(expectShellBack(), "0");
}

TEST_F(DemoTest, TimedRunEndsByItself) {
  ASSERT_GT(startDemo("/SECONDS=2"), 0) << tmux().lastCapture();
  EXPECT_TRUE(tmux().waitForText("Ends by itself in ")) << tmux().lastCapture();
  EXPECT_EQ(expectShellBack(), "0");

  // A malformed time is refused before the terminal is touched.
  for (const char* bad : {"/SECONDS=0", "-seconds=x", "/SECONDS=86401", "/SECONDS"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(tmux().shellOutput(kDemo + " " + bad + " 2>&1 >/dev/null | grep -c 'n from 1 to'"),
              "1");
    EXPECT_EQ(tmux().shellOutput(kDemo + " " + bad + " 2>/dev/null; echo $?"), "2");
  }
}

}  // namespace
