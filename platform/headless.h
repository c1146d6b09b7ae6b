// The headless host: console, keys, clock and speaker with no terminal, for tests.
//
// - HeadlessConsole: the cell array; tests read it back as UTF-8 text and attributes.
// - ScriptedInput: keys come from a script of keys, pauses (virtual time in which no
//   key is waiting) and actions (test code run when the program reaches that point of
//   the script, e.g. to inspect the screen while a dialog waits).
// - VirtualClock: timed waits and sleeps return at once and advance virtual time.
// - RecordingSpeaker: tones are recorded with frequency and length.
//
// When the program blocks for a key and the script is used up, ScriptedInput throws
// ScriptExhausted, so a test never hangs on a program that waits for more input.
//
// HeadlessHost owns all four and installs them as the host for its lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace platform {

class HeadlessConsole : public Console {
 public:
  HeadlessConsole();

  // Tall mode gives this many rows (50 by default; 25 simulates a short terminal).
  void setTallRows(int rows) { tallRows_ = rows; }
  int setTallMode(bool tall) override;
  bool prefersMonochrome() const override { return monochrome_; }
  void setPrefersMonochrome(bool m) { monochrome_ = m; }
  void present() override { ++presents_; }
  void bell() override { ++bells_; }

  // One screen row (1-based) as UTF-8 text, trailing blanks kept.
  std::string rowText(int row) const;
  // Part of a row: count cells from column.
  std::string cellsText(int column, int row, int count) const;
  // The whole screen, rows joined by '\n', trailing blanks of each row removed.
  std::string screenText() const;
  uint8_t attrAt(int column, int row) const { return at(column, row).attr; }
  uint8_t charAt(int column, int row) const { return at(column, row).ch; }
  int presents() const { return presents_; }
  int bells() const { return bells_; }

 private:
  int tallRows_ = 50;
  bool monochrome_ = false;
  int presents_ = 0;
  int bells_ = 0;
};

class VirtualClock : public Clock {
 public:
  // Starts at 1995-01-01 10:00:00.00 unless set.
  VirtualClock();
  void set(const LocalTime& t);
  void advanceMs(int64_t ms) { elapsedMs_ += ms; }
  LocalTime now() override;
  int64_t monotonicMs() override { return elapsedMs_; }
  void sleepMs(int ms) override { if (ms > 0) elapsedMs_ += ms; }

 private:
  int64_t baseDays_ = 0;      // days since 1970-01-01 of the start date
  int64_t baseMsOfDay_ = 0;   // ms since midnight at the start
  int64_t elapsedMs_ = 0;
};

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted while the program waits for a key") {}
};

class ScriptedInput : public KeyInput {
 public:
  explicit ScriptedInput(VirtualClock& clock) : clock_(clock) {}

  ScriptedInput& key(uint8_t code, bool extended = false);
  ScriptedInput& key(const Key& k);
  // An extended key (F1, arrows, Alt+letter, ...).
  ScriptedInput& ext(uint8_t code) { return key(code, true); }
  // Types code page 437 text, one key per byte.
  ScriptedInput& type(std::string_view text);
  // No key is waiting for this long (virtual time), counted from when the script
  // reaches this point.
  ScriptedInput& pause(int ms);
  // Runs test code when the script reaches this point (when the program next asks
  // for a key).
  ScriptedInput& then(std::function<void()> action);

  size_t pending() const { return script_.size(); }
  bool empty() const { return script_.empty(); }
  void setLocks(LockState s) { locks_ = s; }

  bool keyWaiting() override;
  bool waitForKey(int timeoutMs) override;
  Key readKey() override;
  bool peekKey(Key& key) override;
  void flush() override;
  LockState locks() override { return locks_; }

 private:
  struct Item {
    enum Kind { kKey, kPause, kAction } kind = kKey;
    Key key;
    int pauseMs = 0;
    int64_t pauseEnd = -1;  // set when the pause becomes the head
    std::function<void()> action;
  };
  // Runs actions and finished pauses at the head; true when a key is at the head.
  bool settle();

  VirtualClock& clock_;
  std::deque<Item> script_;
  LockState locks_;
  int64_t emptyPolls_ = 0;
};

class RecordingSpeaker : public Speaker {
 public:
  struct Tone {
    int frequencyHz;
    int ms;
    bool operator==(const Tone&) const = default;
  };
  explicit RecordingSpeaker(VirtualClock& clock) : clock_(clock) {}
  void tone(int frequencyHz, int ms) override;
  const std::vector<Tone>& tones() const { return tones_; }
  void clear() { tones_.clear(); }

 private:
  VirtualClock& clock_;
  std::vector<Tone> tones_;
};

class HeadlessHost {
 public:
  // Installs itself as the host; the previous host (if any) is put back at the end.
  HeadlessHost();
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  HeadlessConsole& console() { return console_; }
  ScriptedInput& keys() { return input_; }
  VirtualClock& clock() { return clock_; }
  RecordingSpeaker& speaker() { return speaker_; }

 private:
  HeadlessConsole console_;
  VirtualClock clock_;
  ScriptedInput input_{clock_};
  RecordingSpeaker speaker_{clock_};
  Host previous_;
  bool hadPrevious_ = false;
};

}  // namespace platform
