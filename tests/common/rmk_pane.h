// RMK started and quit in a tmux pane (tests/platform/tmux_session.h), as a user does it:
// the command line typed at the shell, the opening window and the file dialog passed,
// and the quit question answered. The helpers stop the test (ASSERT) when a screen does
// not come; call them through ASSERT_NO_FATAL_FAILURE where the rest depends on them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/tmux_session.h"

namespace rmtest {

// The program at `program`, started in `dir` with its screens from `shippedData` and its
// settings under dir/config, taken to the main screen: `dialogKey` in the file dialog
// ("Escape" keeps the catalogue of the settings, MYVIDS at first; "Enter" takes the one
// highlighted).
inline void startRmkInPane(TmuxSession& t, const std::string& dir, const std::string& program,
                           const std::string& shippedData, const std::string& dialogKey = "Escape") {
  t.run("cd " + dir + " && AFPATH=" + shippedData + " XDG_CONFIG_HOME=" + dir + "/config " + program);
  ASSERT_TRUE(t.waitForText("SPACE BAR")) << t.lastCapture();
  t.sendKeys({"Space"});
  ASSERT_TRUE(t.waitForText("Select A Data File")) << t.lastCapture();
  t.sendKeys({dialogKey});
  ASSERT_TRUE(t.waitForText("Index On - Title")) << t.lastCapture();
}

// Quits from the main screen: Alt+X, Enter on the question, a key on the closing
// screen; returns once the terminal's normal screen and the shell's prompt are back.
inline void quitRmkInPane(TmuxSession& t) {
  t.sendKeys({"M-x"});
  ASSERT_TRUE(t.waitForText("Quit Database (Y/N)?")) << t.lastCapture();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitForText("PRESS ANY KEY TO EXIT")) << t.lastCapture();
  t.sendKeys({"z"});
  ASSERT_TRUE(t.waitFor([&t](const std::string&) { return !t.alternateScreen(); })) << t.lastCapture();
  ASSERT_TRUE(t.waitForPrompt()) << t.lastCapture();
}

}  // namespace rmtest
