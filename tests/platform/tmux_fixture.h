// A GoogleTest fixture around a private tmux session (tmux_session.h): skipped where
// tmux is not installed, with the check that a program run in the pane has ended and
// given the terminal back in its normal mode.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/needs_tool.h"
#include "tests/platform/tmux_session.h"

namespace rmtest {

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RM_NEEDS_TOOL(TmuxSession::available(), "tmux");
    tmux_ = std::make_unique<TmuxSession>();
    ASSERT_TRUE(tmux_->ready()) << tmux_->lastCapture();
  }

  TmuxSession& tmux() { return *tmux_; }

  // The program has ended: the shell prompt is back, the alternate screen is left and
  // the terminal is in its normal (canonical, echoing) mode. Returns the exit status.
  std::string expectShellBack() {
    EXPECT_TRUE(tmux().waitForPrompt()) << tmux().lastCapture();
    std::string status = tmux().shellOutput("echo $?");
    EXPECT_FALSE(tmux().alternateScreen());
    // Cursor shown, cursor keys and keypad in normal mode, mouse reports off.
    EXPECT_EQ(tmux().format("#{cursor_flag}#{keypad_cursor_flag}#{keypad_flag}#{mouse_any_flag}"),
              "1000");
    EXPECT_EQ(tmux().shellOutput(
                  "stty -a | tr -s ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo | "
                  "sort | tr '\\n' ' '"),
              "echo icanon ");
    return status;
  }

  std::unique_ptr<TmuxSession> tmux_;
};

}  // namespace rmtest
