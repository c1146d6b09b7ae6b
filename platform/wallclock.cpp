/*
 * Local time, monotonic milliseconds and sleeps, all read from the POSIX clocks, with the console
 * presented before each sleep.
 */
#include "platform/wallclock.h"

#include <cerrno>
#include <ctime>

namespace platform {

LocalTime WallClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second (60) is shown as the last second of its minute.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // Nanoseconds become hundredths by truncation: 987,654,321 ns gives 98.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return t;
}

int64_t WallClock::monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void WallClock::sleepMs(int ms) {
  // Presenting comes before the check on ms, so a zero or negative sleep still shows the screen.
  if (console_) console_->present();
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
  // On EINTR nanosleep stores the time still left in left, so each retry sleeps only the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
