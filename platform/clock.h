// Time: the wall clock in the terminal, a virtual clock headless.
//
// The date and time services, the timed waits, the screen saver and the clock
// display all ask this interface, so tests can drive time explicitly.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 1995;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // Milliseconds on a clock that never goes backwards.
  virtual int64_t monotonicMs() = 0;
  // Sleeps (headless: advances virtual time at once).
  virtual void sleepMs(int ms) = 0;
};

}  // namespace platform
