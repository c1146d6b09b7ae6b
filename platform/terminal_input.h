// The terminal key input: reads the terminal's bytes itself and decodes them into
// keys with a KeyDecoder.
//
// Waiting presents the console first and then sleeps in poll() on the terminal and
// the signal self-pipe, never spinning; the decoder's escape delay is a poll timeout.
// keyWaiting() never blocks; while a program polls it in a loop it presents the
// console now and then so that the screen follows.
//
// A shutdown request (SIGTERM, SIGHUP, SIGINT, or the terminal's input closing) is
// acted on at the next wait or key test: shutdownProgram() runs from here, on the
// main thread. While the shutdown hook runs, key tests report a key and readKey()
// gives Esc, so that nothing waits for a user who is gone.
//
// Ctrl-Z is no key: where it comes among the keys it asks for a suspension
// (platform/suspend.h), which happens there and then unless a file operation is in
// progress; the keys after it follow as usual.
//
// Precondition: the terminal is in program mode (raw input) while this is used.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/input.h"
#include "platform/keydecoder.h"

namespace platform {

class TerminalInput : public KeyInput {
 public:
  TerminalInput(Console& console, KeyDecoder decoder, int fd);
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  bool keyWaiting() override;
  bool waitForKey(int timeoutMs) override;
  Key readKey() override;
  bool peekKey(Key& key) override;
  void flush() override;
  LockState locks() override;

 private:
  void checkShutdown();
  // Takes a Ctrl-Z waiting at the front of the keys out and asks for a suspension;
  // true when a key is waiting.
  bool keyReady();
  // Waits up to timeoutMs (negative: no limit) for input or a wake-up, reads and
  // decodes what arrived, handles the escape delay. True when a key is decoded.
  bool pump(int timeoutMs);
  void readInput();
  void handleWake();
  void presentIfDue();

  Console& console_;
  KeyDecoder decoder_;
  int fd_;
  bool inputClosed_ = false;
  bool shuttingDown_ = false;
  bool noLeds_ = false;     // the terminal cannot report its keyboard LEDs
  int64_t lastByteMs_ = 0;  // when the last input byte arrived
  int64_t lastPresentMs_ = 0;
  int64_t lastPollMs_ = -1;  // when keyWaiting() last looked at the terminal
};

}  // namespace platform
