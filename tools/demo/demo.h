// rmdemo: a short tour of the run-time kit on a real terminal.
//
// The demonstration starts the keyboard layer and the window manager as the programs
// do, opens a few framed, titled and shadowed windows, writes inline-coded text,
// box-drawing characters and shades into them, lets the user move one window with the
// arrow keys, shows the decoded code of every key read (extended flag, Ctrl, Alt,
// mouse), the clock and the lock-key text, and ends on Esc or after a given time.
//
// Switches: the kit's own (/LCD, /CS, /K, /NOIDLE, also with "-", any case) work as in
// the programs, since the kit modules read them from the command line at start-up;
// the demo's own /SECONDS=n ends it n seconds after it starts, keys or not (for the
// idle benchmark and unattended runs).
//
// All state lives in DemoState, reset by runDemo, so that a run can follow another
// in one process (headless).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/video.h"

namespace demo {

// The longest timed run /SECONDS accepts: one day.
inline constexpr int kMaxSeconds = 86400;

struct DemoOptions {
  int endAfterSeconds = 0;  // 0: only Esc ends the demo
  bool usage = false;       // /? or --help: print the usage and stop
};

// Reads the demo's own switches from the program's arguments; every other argument is
// left to the kit modules. False, with a message in error, for a /SECONDS value that
// is not a whole number from 1 to kMaxSeconds.
bool parseDemoSwitches(const std::vector<std::string>& args, DemoOptions& options,
                       std::string& error);

// The usage text (plain ASCII, one line per switch).
std::string usageText();

// A key's name as the keyboard layer reports it, in code page 437: "F5", "Alt+X",
// "Ctrl+A", "Enter", "Up", "'a'". Codes without a name give "extended N" or
// "character N".
std::string keyName(uint8_t code, bool extended);

struct DemoState {
  DemoOptions options;
  screen::TextWindow* helpBar = nullptr;
  screen::TextWindow* showcase = nullptr;
  screen::TextWindow* keys = nullptr;
  screen::TextWindow* clock = nullptr;
  screen::TextWindow* mover = nullptr;  // the window the arrow keys move (the top one)
  int moverFrame = 0;                   // index into the demo's frame styles
  std::string recent;                   // the codes of the last keys read
  std::string clockShown;               // what the clock window shows now
  int64_t startMs = 0;                  // monotonic time the screen was up
};

DemoState& demoState();

// Runs the demo on the installed host; it ends through platform::endProgram(0) on Esc
// from the keyboard, when the time given with /SECONDS is up, or when the program is
// ended from outside. Throws std::runtime_error when its windows cannot be opened.
// Precondition: the command line is set (platform::setCommandLine).
[[noreturn]] void runDemo(const DemoOptions& options);

}  // namespace demo
