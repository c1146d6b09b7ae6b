#include "platform/terminal_input.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/host.h"
#include "platform/keycodes.h"
#include "platform/suspend.h"
#include "platform/terminal_signals.h"

namespace platform {
namespace {

// While a program polls keyWaiting() without waiting, the screen is brought up to
// date at most this often.
constexpr int64_t kPresentIntervalMs = 40;
// ... and the terminal is looked at for new input at most this often: a program that
// asks after every line it writes (a report of a million movies) costs no system call
// per line, and a key typed is still seen within a millisecond.
constexpr int64_t kPollIntervalMs = 1;

int64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Ctrl-Z typed on its own (with Alt it stays a key).
bool isSuspendKey(const Key& k) {
  return k.code == keys::kCtrlZ && k.ctrl && !k.extended && !k.alt && !k.fromMouse && !k.refused;
}

}  // namespace

TerminalInput::TerminalInput(Console& console, KeyDecoder decoder, int fd)
    : console_(console), decoder_(std::move(decoder)), fd_(fd) {}

void TerminalInput::checkShutdown() {
  if (shuttingDown_ || terminal::shutdownSignal() == 0) return;
  shuttingDown_ = true;
  shutdownProgram(terminal::shutdownSignal());
}

void TerminalInput::presentIfDue() {
  int64_t now = nowMs();
  if (now - lastPresentMs_ < kPresentIntervalMs) return;
  console_.present();
  lastPresentMs_ = now;
}

void TerminalInput::handleWake() {
  terminal::drainWake();
  console_.present();  // takes a resize or a redraw after a stop
  lastPresentMs_ = nowMs();
}

bool TerminalInput::keyReady() {
  while (decoder_.hasKey() && isSuspendKey(decoder_.peekKey())) {
    decoder_.takeKey();
    requestSuspension();
  }
  return decoder_.hasKey();
}

void TerminalInput::readInput() {
  uint8_t buffer[512];
  ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) decoder_.add(buffer[i]);
    lastByteMs_ = nowMs();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // End of input or an error: the terminal is gone.
  inputClosed_ = true;
  terminal::requestShutdown(SIGHUP);
}

bool TerminalInput::pump(int timeoutMs) {
  if (keyReady()) return true;
  int wait = timeoutMs;
  int pending = decoder_.pendingTimeoutMs();
  if (pending >= 0) {
    int64_t due = lastByteMs_ + pending - nowMs();
    if (due <= 0) {
      decoder_.timeout();
      if (keyReady()) return true;
    } else {
      wait = wait < 0 ? static_cast<int>(due) : std::min<int>(wait, static_cast<int>(due));
    }
  }
  pollfd fds[2];
  nfds_t count = 0;
  int inputSlot = -1;
  int wakeSlot = -1;
  if (!inputClosed_) {
    inputSlot = static_cast<int>(count);
    fds[count++] = pollfd{fd_, POLLIN, 0};
  }
  if (terminal::wakeFd() >= 0) {
    wakeSlot = static_cast<int>(count);
    fds[count++] = pollfd{terminal::wakeFd(), POLLIN, 0};
  }
  int r = ::poll(fds, count, wait);
  if (r < 0) {
    // EINTR: a signal came in; its flags are looked at by the caller.
    if (errno == EINTR) handleWake();
    return keyReady();
  }
  if (wakeSlot >= 0 && (fds[wakeSlot].revents & POLLIN)) handleWake();
  if (inputSlot >= 0) {
    short ev = fds[inputSlot].revents;
    if (ev & POLLIN) {
      readInput();
    } else if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
      inputClosed_ = true;
      terminal::requestShutdown(SIGHUP);
    }
  }
  pending = decoder_.pendingTimeoutMs();
  if (!keyReady() && pending >= 0 && nowMs() - lastByteMs_ >= pending) decoder_.timeout();
  return keyReady();
}

bool TerminalInput::keyWaiting() {
  checkShutdown();
  if (shuttingDown_) return true;
  if (!keyReady()) {
    const int64_t now = nowMs();
    if (now - lastPollMs_ < kPollIntervalMs && decoder_.pendingTimeoutMs() < 0) return false;
    lastPollMs_ = now;
    presentIfDue();
    pump(0);
    checkShutdown();
    if (shuttingDown_) return true;
  }
  return keyReady();
}

bool TerminalInput::waitForKey(int timeoutMs) {
  checkShutdown();
  if (shuttingDown_ || keyReady()) return true;
  console_.present();
  lastPresentMs_ = nowMs();
  const int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
  for (;;) {
    int left = -1;
    if (deadline >= 0) left = static_cast<int>(std::max<int64_t>(0, deadline - nowMs()));
    bool got = pump(left);
    checkShutdown();
    if (shuttingDown_ || got) return true;
    if (deadline >= 0 && nowMs() >= deadline) return false;
  }
}

Key TerminalInput::readKey() {
  for (;;) {
    checkShutdown();
    if (keyReady()) return decoder_.takeKey();
    if (shuttingDown_) {
      Key esc;
      esc.code = keys::kEsc;
      return esc;
    }
    waitForKey(-1);
  }
}

bool TerminalInput::peekKey(Key& key) {
  if (!keyWaiting()) return false;
  if (keyReady()) {
    key = decoder_.peekKey();
  } else {
    key = Key{};  // shutting down: readKey() gives Esc
    key.code = keys::kEsc;
  }
  return true;
}

void TerminalInput::flush() {
  tcflush(fd_, TCIFLUSH);
  decoder_.reset();
}

LockState TerminalInput::locks() {
  LockState s;
  if (noLeds_) return s;
  // Only a Linux virtual console can tell its keyboard lights.
  unsigned char leds = 0;
  if (ioctl(fd_, KDGETLED, &leds) != 0) {
    noLeds_ = true;
    return s;
  }
  s.known = true;
  s.caps = (leds & LED_CAP) != 0;
  s.num = (leds & LED_NUM) != 0;
  s.scroll = (leds & LED_SCR) != 0;
  return s;
}

}  // namespace platform
