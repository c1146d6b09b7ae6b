// The real RMK program on a real terminal (a private tmux server): a movie typed in and
// found again after a restart, the main screen as the terminal shows it, Ctrl-Z and fg,
// and the terminal closed under the program with the catalogue files left whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/common/needs_tool.h"
#include "catalog/setuprecord.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/rmk_harness.h"
#include "tests/common/rmk_pane.h"
#include "tests/platform/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using rmtest::TmuxSession;

std::string letter(char type, int target) { return std::string(1, rmktest::hotLetter(type, target)); }

class RmkTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RM_NEEDS_TOOL(TmuxSession::available(), "tmux");
    std::string pattern = (fs::temp_directory_path() / "rmk-term-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // No pick lists, so that a movie is saved with its list fields blank.
    catalog::SetupRecord setup = catalog::defaultSetup();
    setup.pickList = "N";
    ASSERT_TRUE(catalog::writeSetupFile(dir_ + "/SETUP.DAT", setup));
    tmux_ = std::make_unique<TmuxSession>(80, 25);
    ASSERT_TRUE(tmux_->ready());
  }
  void TearDown() override {
    tmux_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Starts RMK in the folder and takes it to the main screen on MYVIDS.
  void startRmk() { rmtest::startRmkInPane(*tmux_, dir_, RMK_PROGRAM, RMK_SHIPPED_DATA); }

  void addMovie(const std::string& title) {
    tmux_->sendKeys({letter('M', 8), letter('P', 7)});
    ASSERT_TRUE(tmux_->waitForText("Esc - Abort, F10 - Accept")) << tmux_->lastCapture();
    tmux_->sendText(title);
    tmux_->sendKeys({"F10"});
    ASSERT_TRUE(tmux_->waitFor([](const std::string& s) { return s.find("Esc - Abort") == std::string::npos; }))
        << tmux_->lastCapture();
  }

  void quitRmk() {
    rmtest::quitRmkInPane(*tmux_);
    // The closing screen's key was left unread: it did not reach the shell.
    EXPECT_EQ(tmux_->shellOutput("echo clean"), "clean") << tmux_->lastCapture();
  }

  // True once no program holds the catalogue's data file any more.
  bool dataFileReleased() {
    for (int i = 0; i < 200; ++i) {
      const int fd = ::open((dir_ + "/MYVIDS.TSC").c_str(), O_RDWR);
      if (fd >= 0) {
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(RmkTerminalTest, AMovieTypedInIsFoundByTitleAfterARestart) {
  startRmk();
  addMovie("Casablanca");
  addMovie("Alien");
  quitRmk();

  startRmk();
  // The first movie in title order is on the form; Find, the title key, "Casa".
  ASSERT_TRUE(tmux_->waitForText("Alien")) << tmux_->lastCapture();
  tmux_->sendKeys({letter('P', 3)});
  ASSERT_TRUE(tmux_->waitForText("Title")) << tmux_->lastCapture();
  tmux_->sendKeys({"Enter"});
  tmux_->sendText("Casa");
  tmux_->sendKeys({"Enter"});
  ASSERT_TRUE(tmux_->waitFor([](const std::string& s) {
    return s.find("Casablanca") != std::string::npos && s.find("Alien") == std::string::npos;
  })) << tmux_->lastCapture();
  quitRmk();

  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir_);
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, 2);
}

TEST_F(RmkTerminalTest, TheMainScreenAsTheTerminalShowsIt) {
  startRmk();
  ASSERT_TRUE(tmux_->waitFor([](const std::string& s) { return s.find(" 0 min") != std::string::npos; }));
  const std::vector<std::string> rows = TmuxSession::lines(tmux_->capture());
  ASSERT_GE(rows.size(), 25u) << tmux_->lastCapture();
  // Row 1: the date and the data path; row 2 the title bar with the clock at column 72.
  EXPECT_NE(rows[0].find(dir_ + "/RMK"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].rfind("  REELMARK  ·  Home Movie Catalogue", 0), 0u) << rows[1];
  std::string shades;
  for (int i = 0; i < 80; ++i) shades += "░";
  const std::vector<std::string> expected = {
      " Browse↓ Movie↓ Find  Search  Reports  Options↓                           Quit",
      shades,
      "░╔══════════════════════════════════ Movie ═══════════════════════════════════╗░",
      "░║  Title                                           Rating       No.      0   ║░",
      "░║                                                                            ║░",
      "░║   Star                               Co-Star                               ║░",
      "░║        first name    last name               first name    last name       ║░",
      "░║   Cast                                  Dir.                               ║░",
      "░║                                                                            ║░",
      "░║ Categ.            Publ.              Year    0   Critics        Color      ║░",
      "░║                                                                            ║░",
      "░║─── Tape ───────────────────────────────────────────────────────────────────║░",
      "░║ Tape No.          Start             Stop           Speed      Time   0 min ║░",
      "░║                                                                            ║░",
      "░║─── Note and memo ──────────────────────────────────────────────────────────║░",
      "░║                                                                            ║░",
      "░║                                                                            ║░",
      "░║                                                                            ║░",
      "░║                                                                            ║░",
      "░╚════════════════════════════════════════════════════════════════════════════╝░",
      shades,
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i + 2], expected[i]) << "row " << i + 3;
  EXPECT_EQ(rows[23].rfind(" F1 Help  ↑↓ Movies  ←→ Menu  Alt+1-7 Order  Alt+X Quit", 0), 0u) << rows[23];
  std::string status = "F1 - Help   Index On - Title   Path - " + dir_ + "/MYVIDS.TSC";
  if (status.size() > 72) status.resize(72);
  EXPECT_NE(rows[24].find(status), std::string::npos) << rows[24];
  quitRmk();
}

// Ctrl-Z hands the terminal back to the shell with the job stopped; fg brings RMK back
// with its screen drawn again, and it goes on as before.
TEST_F(RmkTerminalTest, CtrlZSuspendsAndFgRedraws) {
  startRmk();
  addMovie("Casablanca");
  tmux_->sendKeys({"C-z"});
  ASSERT_TRUE(tmux_->waitForPrompt()) << tmux_->lastCapture();
  EXPECT_FALSE(tmux_->alternateScreen());
  EXPECT_NE(tmux_->shellOutput("jobs").find("Stopped"), std::string::npos) << tmux_->lastCapture();
  // The terminal is the shell's again: canonical and echoing.
  EXPECT_EQ(tmux_->shellOutput("stty -a | tr -s ' ;' '\\n\\n' | grep -x -e icanon -e -icanon | tr -d '\\n'"),
            "icanon");

  tmux_->run("fg");
  // The whole screen again: the menu bar with the Movie pull-down still open over the
  // form (on the movie just added), the status line.
  ASSERT_TRUE(tmux_->waitFor([](const std::string& s) {
    return s.find(" Browse↓ Movie↓ Find") != std::string::npos && s.find("│ Edit this movie") != std::string::npos &&
           s.find("No.      1") != std::string::npos && s.find("Index On - Title") != std::string::npos;
  })) << tmux_->lastCapture();
  EXPECT_TRUE(tmux_->alternateScreen());
  addMovie("Alien");
  quitRmk();

  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir_);
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, 2);
}

TEST_F(RmkTerminalTest, ClosingTheTerminalLeavesTheFilesWholeWithTheMovies) {
  startRmk();
  for (const char* title : {"Metropolis", "Nosferatu", "Vertigo", "Rebecca", "Psycho"}) addMovie(title);
  tmux_->killServer();
  ASSERT_TRUE(dataFileReleased());
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir_);
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, 5);
}

}  // namespace
