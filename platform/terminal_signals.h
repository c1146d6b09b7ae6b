// Signals of a program that runs on the terminal, and the self-pipe that wakes the
// key input when one arrives.
//
// The terminal host arms this module once the terminal is in program mode and disarms
// it when the terminal is handed back. While armed:
// - SIGWINCH notes a resize; SIGCONT re-enters program mode and notes a full redraw;
// - SIGTSTP hands the terminal back, stops the process, and continues as SIGCONT; while
//   stops are held (a file operation is in progress, platform/suspend.h) it is only
//   noted, and taken up when the hold ends. A stop the system throws away (no shell
//   with job control could continue the program) takes the terminal back at once;
// - SIGTERM, SIGHUP and SIGINT note a shutdown request: the key input sees it at its
//   next wait or key test and ends the program through platform::shutdownProgram()
//   from the main thread. A second one while the first is still pending hands the
//   terminal back and ends the process at once by the signal's default action;
// - SIGQUIT and the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) hand the
//   terminal back, then take the action that was in place before (by default the
//   signal's own: end, with a core dump where the system keeps one).
// Every handler only writes to the self-pipe, sets flags, calls tcsetattr and writes
// the prepared byte strings: all of it async-signal-safe.
#pragma once

#include <termios.h>

#include <string>

namespace platform::terminal {

struct TerminalModes {
  int inputFd = 0;    // the terminal whose modes are switched
  int outputFd = 1;   // where the enter and leave strings go
  termios shell{};    // the modes the program found
  termios program{};  // raw mode
  std::string enter;  // bytes that put the terminal in program mode
  std::string leave;  // bytes that hand it back (mouse off, keypad off, ...)
};

// Creates the self-pipe (once per process) and installs the handlers.
// Precondition: the terminal is in program mode.
void arm(const TerminalModes& modes);
// Removes the handlers (the ones before arm() come back) and forgets pending flags.
void disarm();
bool armed();

// Hands the terminal back right now: shell modes, then the leave string. Safe in a
// signal handler; does nothing when not armed.
void leaveNow();

// The read end of the self-pipe: readable after any of the signals above.
int wakeFd();
// Empties the self-pipe.
void drainWake();

// Each of these is true once per arrival and then clears.
bool takeResize();
bool takeRedraw();
// The pending shutdown request: the signal number, or 0. Stays set.
int shutdownSignal();
// Notes a shutdown request from the program itself (the terminal went away).
void requestShutdown(int signal);

// While held, SIGTSTP does not stop the program; takeHeldStop() tells, once, that one
// came in meanwhile.
void holdStops(bool held);
bool takeHeldStop();

// Suspends the program's job the way the terminal's Ctrl-Z would (SIGTSTP to the
// process group); returns when it continues. Does nothing when not armed.
void stopJob();

}  // namespace platform::terminal
