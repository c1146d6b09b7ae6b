// The collection at a glance in the real RMK program on a real terminal (a private tmux
// server): the bars drawn in block characters under a UTF-8 locale and as "#" under the
// C locale, and the room on the tapes reached from the same menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/commands.h"
#include "tests/common/engine_check.h"
#include "tests/common/needs_tool.h"
#include "tests/common/rmk_harness.h"
#include "tests/common/rmk_pane.h"
#include "tests/platform/tmux_session.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
using rmtest::TmuxSession;

std::string letter(char type, int target) { return std::string(1, rmktest::hotLetter(type, target)); }

class CollectionTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RM_NEEDS_TOOL(TmuxSession::available(), "tmux");
    std::string pattern = (fs::temp_directory_path() / "rmk-glance-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const std::string text = testkit::readFileBytes(std::string(TAPES_FIXTURE));
    const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "tapes.txt");
    ASSERT_TRUE(parsed.ok());
    ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir_, parsed.movies, false).ok);
    tmux_ = std::make_unique<TmuxSession>(80, 25);
    ASSERT_TRUE(tmux_->ready());
  }
  void TearDown() override {
    tmux_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Options, then the item of the command.
  void choose(app::Command command) {
    tmux_->sendKeys({letter('M', 9)});
    tmux_->sendKeys({letter('P', static_cast<int>(command))});
  }

  std::string dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(CollectionTerminalTest, BarsOfBlocksUnderUtf8AndOfHashesUnderTheCLocale) {
  ASSERT_NO_FATAL_FAILURE(rmtest::startRmkInPane(*tmux_, dir_, RMK_PROGRAM, RMK_SHIPPED_DATA));
  choose(app::Command::CollectionAtAGlance);
  // ACTION: 3 movies, the most of a category, a bar of 44 full blocks.
  const std::string fullBar = [] {
    std::string b;
    for (int i = 0; i < 44; ++i) b += "\u2588";
    return b;
  }();
  ASSERT_TRUE(tmux_->waitForText("ACTION      " + fullBar + "         3   19%")) << tmux_->lastCapture();
  EXPECT_NE(tmux_->capture().find("16 movies   9 tapes   23.1 hours   2 memos"), std::string::npos);
  tmux_->sendKeys({"Escape"});
  choose(app::Command::RoomOnTheTapes);
  ASSERT_TRUE(tmux_->waitForText("000007  LP          1       2     240     238")) << tmux_->lastCapture();
  tmux_->sendKeys({"Escape"});
  ASSERT_TRUE(tmux_->waitForText("Index On - Title")) << tmux_->lastCapture();
  ASSERT_NO_FATAL_FAILURE(rmtest::quitRmkInPane(*tmux_));

  // The C locale: the terminal shows ASCII, the bars are hashes and a half block too.
  tmux_->run("cd " + dir_ + " && LC_ALL=C AFPATH=" + std::string(RMK_SHIPPED_DATA) + " XDG_CONFIG_HOME=" + dir_ +
             "/config " + RMK_PROGRAM);
  ASSERT_TRUE(tmux_->waitForText("SPACE BAR")) << tmux_->lastCapture();
  tmux_->sendKeys({"Space"});
  ASSERT_TRUE(tmux_->waitForText("Select A Data File")) << tmux_->lastCapture();
  tmux_->sendKeys({"Escape"});
  ASSERT_TRUE(tmux_->waitForText("Index On - Title")) << tmux_->lastCapture();
  choose(app::Command::CollectionAtAGlance);
  // COMEDY: 1 of 3, fourteen cells and a half.
  ASSERT_TRUE(tmux_->waitForText("COMEDY      " + std::string(15, '#') + std::string(29, ' ') + "         1    6%"))
      << tmux_->lastCapture();
  tmux_->sendKeys({"Escape"});
  ASSERT_TRUE(tmux_->waitForText("Index On - Title")) << tmux_->lastCapture();
  ASSERT_NO_FATAL_FAILURE(rmtest::quitRmkInPane(*tmux_));
}

}  // namespace
