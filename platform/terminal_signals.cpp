#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform::terminal {
namespace {

constexpr int kStopSignals[] = {SIGTSTP};
constexpr int kShutdownSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxBytes = 512;

// Everything the handlers touch. Filled before the handlers go in; the handlers only
// read the modes and strings and set the flags.
struct SignalState {
  int pipeRead = -1;
  int pipeWrite = -1;
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t resize = 0;
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t shutdown = 0;
  volatile sig_atomic_t insisted = 0;  // a SIGTERM or SIGINT came in already
  volatile sig_atomic_t stopsHeld = 0;  // a file operation is in progress: stops wait
  volatile sig_atomic_t heldStop = 0;   // a stop came in while they waited
  volatile sig_atomic_t continued = 0;  // SIGCONT came in since the last stop began
  int inputFd = 0;
  int outputFd = 1;
  termios shell{};
  termios program{};
  char enter[kMaxBytes] = {};
  size_t enterLength = 0;
  char leave[kMaxBytes] = {};
  size_t leaveLength = 0;
  struct sigaction previous[NSIG] = {};
  bool saved[NSIG] = {};
};

SignalState& state() {
  static SignalState s;
  return s;
}

void writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone (EIO after a hang-up): nothing to do
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void wake() {
  int fd = state().pipeWrite;
  if (fd < 0) return;
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);  // full pipe: a wake-up is pending anyway
}

void enterNow() {
  SignalState& s = state();
  if (!s.armed) return;
  tcsetattr(s.inputFd, TCSANOW, &s.program);
  writeAll(s.outputFd, s.enter, s.enterLength);
}

void install(int sig, void (*handler)(int, siginfo_t*, void*), int flags) {
  SignalState& s = state();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | flags;
  sigemptyset(&sa.sa_mask);
  struct sigaction old;
  if (sigaction(sig, &sa, &old) == 0 && !s.saved[sig]) {
    s.previous[sig] = old;
    s.saved[sig] = true;
  }
}

void putBack(int sig) {
  SignalState& s = state();
  if (!s.saved[sig]) return;
  sigaction(sig, &s.previous[sig], nullptr);
  s.saved[sig] = false;
}

// Takes the signal's default action now (ends or stops the process).
void raiseDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void onResize(int, siginfo_t*, void*) {
  int saved = errno;
  state().resize = 1;
  wake();
  errno = saved;
}

void onContinue(int, siginfo_t*, void*) {
  int saved = errno;
  state().continued = 1;
  if (state().armed) {
    enterNow();
    state().redraw = 1;
    wake();
  }
  errno = saved;
}

void onStop(int sig, siginfo_t*, void*) {
  int saved = errno;
  SignalState& s = state();
  if (s.stopsHeld) {
    s.heldStop = 1;  // taken up when the file operation ends
    errno = saved;
    return;
  }
  leaveNow();
  s.continued = 0;
  raiseDefault(sig);  // stops here until SIGCONT, whose handler re-enters program mode
  install(sig, onStop, 0);
  if (!s.continued && s.armed) {
    // The system threw the stop away: no shell with job control could ever continue
    // the program (its process group is orphaned). The program goes on on its screen.
    enterNow();
    s.redraw = 1;
    wake();
  }
  errno = saved;
}

void onShutdown(int sig, siginfo_t*, void*) {
  int saved = errno;
  SignalState& s = state();
  // SIGTERM or SIGINT sent again while the first request waits (the program is busy
  // elsewhere): go now. A hang-up comes several times (from the terminal and from
  // the shell), so SIGHUP never insists.
  if (!s.armed || (sig != SIGHUP && s.insisted)) {
    leaveNow();
    raiseDefault(sig);
  }
  if (sig != SIGHUP) s.insisted = 1;
  if (s.shutdown == 0) s.shutdown = sig;
  wake();
  errno = saved;
}

void onCrash(int sig, siginfo_t* info, void*) {
  leaveNow();
  SignalState& s = state();
  if (s.saved[sig]) {
    sigaction(sig, &s.previous[sig], nullptr);
  } else {
    signal(sig, SIG_DFL);
  }
  // A fault re-runs its instruction when the handler returns and so meets the
  // previous action; a signal that was sent must be sent again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGQUIT) raise(sig);
}

void copyBytes(const std::string& from, char* to, size_t& length) {
  length = std::min(from.size(), kMaxBytes);
  std::memcpy(to, from.data(), length);
}

}  // namespace

void arm(const TerminalModes& modes) {
  SignalState& s = state();
  if (s.pipeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      s.pipeRead = fds[0];
      s.pipeWrite = fds[1];
    }
  }
  drainWake();
  s.inputFd = modes.inputFd;
  s.outputFd = modes.outputFd;
  s.shell = modes.shell;
  s.program = modes.program;
  copyBytes(modes.enter, s.enter, s.enterLength);
  copyBytes(modes.leave, s.leave, s.leaveLength);
  s.resize = 0;
  s.redraw = 0;
  s.shutdown = 0;
  s.insisted = 0;
  s.armed = 1;
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  for (int sig : kStopSignals) install(sig, onStop, 0);
  for (int sig : kShutdownSignals) install(sig, onShutdown, 0);
  // SA_NODEFER: a fault inside the handler itself must not leave the signal blocked.
  for (int sig : kCrashSignals) install(sig, onCrash, SA_NODEFER);
}

void disarm() {
  SignalState& s = state();
  s.armed = 0;
  putBack(SIGWINCH);
  putBack(SIGCONT);
  for (int sig : kStopSignals) putBack(sig);
  for (int sig : kShutdownSignals) putBack(sig);
  for (int sig : kCrashSignals) putBack(sig);
  s.resize = 0;
  s.redraw = 0;
  s.shutdown = 0;
  drainWake();
}

bool armed() { return state().armed != 0; }

void leaveNow() {
  SignalState& s = state();
  if (!s.armed) return;
  tcsetattr(s.inputFd, TCSANOW, &s.shell);
  writeAll(s.outputFd, s.leave, s.leaveLength);
}

int wakeFd() { return state().pipeRead; }

void drainWake() {
  int fd = state().pipeRead;
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool takeResize() {
  if (!state().resize) return false;
  state().resize = 0;
  return true;
}

bool takeRedraw() {
  if (!state().redraw) return false;
  state().redraw = 0;
  return true;
}

int shutdownSignal() { return state().shutdown; }

void holdStops(bool held) { state().stopsHeld = held ? 1 : 0; }

bool takeHeldStop() {
  if (!state().heldStop) return false;
  state().heldStop = 0;
  return true;
}

void stopJob() {
  if (!state().armed) return;
  // The whole job, as the terminal's own Ctrl-Z would: a shell script or make that
  // started the program stops with it, so that the shell sees the job stopped.
  ::kill(0, SIGTSTP);
}

void requestShutdown(int signal) {
  if (state().shutdown == 0) state().shutdown = signal;
}

}  // namespace platform::terminal
