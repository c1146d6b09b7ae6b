/*
 * Times stretches of work in wall and CPU seconds and prints side-by-side comparisons. A Stopwatch
 * notes both clocks when built, elapsed turns the difference into a Figure, median picks one
 * Figure of several runs, and compare prints two Sides with their ratios.
 */
#include "bench/common/measure.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace benchkit {

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Times add up, while peak memory keeps the larger of the two.
Figure& Figure::operator+=(const Figure& other) {
  wall += other.wall;
  cpu += other.cpu;
  peakMb = std::max(peakMb, other.peakMb);
  return *this;
}

double cpuSelf() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User and system time are summed: 1 s 600000 us user plus 0 s 500000 us system gives 1 + 1.1 =
  // 2.1 s.
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Stopwatch::Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpuSelf()) {}

Figure Stopwatch::elapsed() const { return Figure{seconds(wall_), cpuSelf() - cpu_}; }

Figure median(std::vector<Figure> runs) {
  if (runs.empty()) return Figure{};
  // Sorted by wall time alone, so the CPU figure is that of the median-wall run; of four runs,
  // index 2 is taken.
  std::sort(runs.begin(), runs.end(), [](const Figure& a, const Figure& b) { return a.wall < b.wall; });
  return runs[runs.size() / 2];
}

namespace {

void sideLine(const Side& s) {
  std::printf("      %-16s %9.3f s wall %9.3f s cpu   %s\n", s.name.c_str(), s.figure.wall, s.figure.cpu,
              s.does.c_str());
}

// A peer figure of zero gives a ratio of 0 instead of a division by zero.
double ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

void compare(const std::string& heading, const Side& ours, const Side& peer) {
  std::printf("    %s\n", heading.c_str());
  sideLine(ours);
  sideLine(peer);
  std::printf("      %-16s %9.2f   wall %9.2f   cpu   (%s/%s)\n", "ratio", ratio(ours.figure.wall, peer.figure.wall),
              ratio(ours.figure.cpu, peer.figure.cpu), ours.name.c_str(), peer.name.c_str());
}

void note(const std::string& text) { std::printf("      %s\n", text.c_str()); }

std::string scratchBase(int argc, char** argv, int index) {
  if (argc > index) return argv[index];
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

int movieCount(int argc, char** argv, int index, int fallback, int least) {
  int n = fallback;
  if (argc > index) {
    n = std::atoi(argv[index]);
  } else if (const char* v = std::getenv("RM_BENCH_MOVIES"); v && *v) {
    n = std::atoi(v);
  }
  // A non-numeric value parses as 0 and, like any value below least, is raised to least.
  return std::max(least, n);
}

}  // namespace benchkit
