// The wall clock: local time from the system's real-time clock, elapsed time from its
// monotonic clock, and real sleeps.
//
// A sleep is a moment the user looks at the screen, so the console given at
// construction (if any) is presented before each sleep. The console must outlive
// the clock.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"

namespace platform {

class WallClock : public Clock {
 public:
  explicit WallClock(Console* presentBeforeSleep = nullptr) : console_(presentBeforeSleep) {}

  LocalTime now() override;
  int64_t monotonicMs() override;
  // Sleeps the whole time even when signals interrupt it.
  void sleepMs(int ms) override;

 private:
  Console* console_;
};

}  // namespace platform
