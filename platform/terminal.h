// The terminal host: the programs' console, keys, clock and speaker on a real
// terminal.
//
// Constructing a TerminalHost takes over the terminal on standard input and output:
// ncursesw output in the alternate screen, raw input (Ctrl+C and Ctrl+S are keys;
// Ctrl-Z suspends the program, platform/suspend.h), the keypad in application mode,
// mouse reports on, the signal handlers of terminal_signals.h armed. It installs its parts with platform::installHost and
// owns them. The terminal goes back to its normal mode on every way out: destruction,
// restore(), std::exit and platform::endProgram (an exit handler), an uncaught
// exception (a terminate handler), the crash signals and SIGQUIT, and SIGTERM,
// SIGHUP and SIGINT after the shutdown hook has run (see platform/host.h).
// SIGTSTP/SIGCONT hand the terminal back while stopped and redraw afterwards.
//
// One TerminalHost at a time. Environment: TERM (the terminal's description), the
// locale (UTF-8 or not), NO_COLOR (present without colour, prefersMonochrome),
// ESCDELAY (the escape delay in milliseconds, 25 by default), RMK_QUIET (no bell for
// tones), RMK_NOMOUSE (leave the mouse to the terminal).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keydecoder.h"
#include "platform/terminal_console.h"

namespace platform {

// A tone rings the terminal's bell (unless quiet) and lasts its length.
class TerminalSpeaker : public Speaker {
 public:
  TerminalSpeaker(Console& console, Clock& clock, bool quiet)
      : console_(console), clock_(clock), quiet_(quiet) {}
  void tone(int frequencyHz, int ms) override;

 private:
  Console& console_;
  Clock& clock_;
  bool quiet_;
};

class TerminalHost {
 public:
  // Throws std::runtime_error (before the terminal is changed) when standard input or
  // output is not a terminal, the terminal type is unknown or cannot address the cursor
  // (TERM=dumb, a printing terminal), or another TerminalHost is active.
  TerminalHost();
  ~TerminalHost();
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  TerminalConsole& console();
  KeyInput& input();
  Clock& clock();
  Speaker& speaker();

  // Hands the terminal back now; afterwards nothing more is shown. Idempotent.
  void restore();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The key sequences the current terminal's description names (ncurses must be set
// up). shiftedFunctionKeys: its F11..F20 are Shift+F1..F10 (Linux console, rxvt).
std::vector<KeySequence> terminfoKeySequences(bool shiftedFunctionKeys);

}  // namespace platform
