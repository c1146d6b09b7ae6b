/*
 * Implements the test host: a console read back as UTF-8 text, a clock that moves only when told,
 * a key script of keys, pauses and actions, and a speaker that records tones. The script and the
 * speaker share the one VirtualClock, so pauses run down only as virtual time is slept, waited or
 * beeped away. HeadlessHost installs the four for its lifetime.
 */
#include "platform/headless.h"

#include <chrono>

#include "platform/cp437.h"

namespace platform {

// ---- HeadlessConsole ----

HeadlessConsole::HeadlessConsole() = default;

int HeadlessConsole::setTallMode(bool tall) {
  setRows(tall ? tallRows_ : 25);
  return rows();
}

std::string HeadlessConsole::cellsText(int column, int row, int count) const {
  std::string bytes;
  // Stops at the row edge: column 78 with count 5 on an 80-column screen reads only 3 cells.
  for (int c = column; c < column + count && c <= columns(); ++c)
    bytes += static_cast<char>(at(c, row).ch);
  return cp437ToUtf8(bytes);
}

std::string HeadlessConsole::rowText(int row) const { return cellsText(1, row, columns()); }

std::string HeadlessConsole::screenText() const {
  std::string out;
  for (int r = 1; r <= rows(); ++r) {
    std::string bytes;
    for (int c = 1; c <= columns(); ++c) bytes += static_cast<char>(at(c, r).ch);
    size_t end = bytes.find_last_not_of(' ');
    // Only spaces are trimmed, and before conversion, so a blank row becomes an empty line.
    bytes.resize(end == std::string::npos ? 0 : end + 1);
    out += cp437ToUtf8(bytes);
    if (r < rows()) out += '\n';
  }
  return out;
}

// ---- VirtualClock ----

namespace {
constexpr int64_t kMsPerDay = 86'400'000;

int64_t daysFromCivil(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
      .time_since_epoch()
      .count();
}
}  // namespace

VirtualClock::VirtualClock() { set(LocalTime{1995, 1, 1, 10, 0, 0, 0}); }

void VirtualClock::set(const LocalTime& t) {
  baseDays_ = daysFromCivil(t.year, t.month, t.day);
  // 10:00:00.00 gives 36,000,000 ms. Resetting elapsedMs_ also restarts monotonicMs() at 0.
  baseMsOfDay_ = ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
  elapsedMs_ = 0;
}

LocalTime VirtualClock::now() {
  using namespace std::chrono;
  int64_t total = baseMsOfDay_ + elapsedMs_;
  // Elapsed time carries into the date: 10:00 plus 15 hours is a total of 90,000,000, one day on
  // with 3,600,000 ms left, so 01:00 the next day.
  int64_t days = baseDays_ + total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  LocalTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(ms / 3'600'000);
  t.minute = static_cast<int>(ms / 60'000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms % 1000 / 10);
  return t;
}

// ---- ScriptedInput ----

ScriptedInput& ScriptedInput::key(uint8_t code, bool extended) {
  Key k;
  k.code = code;
  k.extended = extended;
  return key(k);
}

ScriptedInput& ScriptedInput::key(const Key& k) {
  Item it;
  it.kind = Item::kKey;
  it.key = k;
  script_.push_back(std::move(it));
  return *this;
}

ScriptedInput& ScriptedInput::type(std::string_view text) {
  for (char c : text) key(static_cast<uint8_t>(c));
  return *this;
}

ScriptedInput& ScriptedInput::pause(int ms) {
  Item it;
  it.kind = Item::kPause;
  it.pauseMs = ms;
  script_.push_back(std::move(it));
  return *this;
}

ScriptedInput& ScriptedInput::then(std::function<void()> action) {
  Item it;
  it.kind = Item::kAction;
  it.action = std::move(action);
  script_.push_back(std::move(it));
  return *this;
}

// Actions leave the queue before they run, so one that reads or adds keys does not meet itself. A
// pause gets its end only when it first reaches the head, so its length counts from when the
// program gets there.
bool ScriptedInput::settle() {
  while (!script_.empty()) {
    Item& head = script_.front();
    if (head.kind == Item::kKey) return true;
    if (head.kind == Item::kAction) {
      auto action = std::move(head.action);
      script_.pop_front();
      if (action) action();
      continue;
    }
    if (head.pauseEnd < 0) head.pauseEnd = clock_.monotonicMs() + head.pauseMs;
    if (clock_.monotonicMs() < head.pauseEnd) return false;
    script_.pop_front();
  }
  return false;
}

bool ScriptedInput::keyWaiting() {
  if (settle()) {
    emptyPolls_ = 0;
    return true;
  }
  // A program polling for keys without ever sleeping on an empty script would spin
  // for ever: treat a very long run of empty polls as a program waiting for input.
  if (script_.empty() && ++emptyPolls_ > 10'000'000) throw ScriptExhausted();
  return false;
}

bool ScriptedInput::waitForKey(int timeoutMs) {
  if (settle()) return true;
  if (script_.empty()) throw ScriptExhausted();
  // The head is a pause: let virtual time run to its end or to the timeout.
  Item& head = script_.front();
  int64_t now = clock_.monotonicMs();
  int64_t until = head.pauseEnd;
  // A non-negative timeout earlier than the pause end wins: with the pause ending at 500, now 100
  // and timeout 200, the clock moves to 300 and no key is reported.
  if (timeoutMs >= 0 && now + timeoutMs < until) until = now + timeoutMs;
  clock_.advanceMs(until - now);
  return settle();
}

Key ScriptedInput::readKey() {
  // One wait may only end a pause and meet another pause or an action, so this loops until a key
  // heads the script or the script runs out.
  while (!settle()) {
    if (script_.empty()) throw ScriptExhausted();
    waitForKey(-1);
  }
  Key k = script_.front().key;
  script_.pop_front();
  emptyPolls_ = 0;
  return k;
}

bool ScriptedInput::peekKey(Key& key) {
  if (!keyWaiting()) return false;
  key = script_.front().key;
  return true;
}

void ScriptedInput::flush() {
  // Typed-ahead keys are those already waiting; the script is the user's future
  // typing, so flushing only drops nothing. (A real keyboard flush cannot see keys
  // the user has not pressed yet.)
}

// ---- RecordingSpeaker ----

void RecordingSpeaker::tone(int frequencyHz, int ms) {
  tones_.push_back(Tone{frequencyHz, ms});
  // The tone's length passes on the virtual clock, so scripted pauses run down while the program
  // beeps.
  clock_.sleepMs(ms);
}

// ---- HeadlessHost ----

HeadlessHost::HeadlessHost() {
  if (hostInstalled()) {
    previous_ = host();
    hadPrevious_ = true;
  }
  installHost(Host{&console_, &input_, &clock_, &speaker_});
}

HeadlessHost::~HeadlessHost() {
  // Puts back the host found at construction, so nested headless hosts unwind in order.
  if (hadPrevious_) installHost(previous_); else uninstallHost();
}

}  // namespace platform
