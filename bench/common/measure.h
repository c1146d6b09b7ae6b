// What every benchmark measures and how it prints a comparison.
//
// A figure is wall-clock seconds and CPU seconds (user + system) of one piece of work:
// of this process (all its threads, from getrusage(RUSAGE_SELF)) while the work runs in
// it, or of a whole child process (from the resource usage wait4 reports). A comparison
// prints each side on a line of its own with what that side does beside its figures
// (threads, memory, what is made durable), then the ratios ours/peer of wall and CPU
// time; below 1: ours used less.
//
// Preconditions: a Stopwatch measures CPU time correctly only while no other thread of
// this process works on something else.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace benchkit {

// Seconds from `from` until now (steady clock).
double seconds(std::chrono::steady_clock::time_point from);

struct Figure {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  double peakMb = 0;  // a child process's peak resident memory (0: not measured)
  Figure& operator+=(const Figure& other);  // times added, the larger peak kept
};

// User + system seconds this process has used so far (all its threads).
double cpuSelf();

// Wall and CPU time of this process from construction to elapsed().
class Stopwatch {
 public:
  Stopwatch();
  Figure elapsed() const;

 private:
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// The run of median wall time of one or more runs (the upper median of an even count).
Figure median(std::vector<Figure> runs);

// Times fn() in this process.
template <typename Fn>
Figure measure(Fn&& fn) {
  const Stopwatch watch;
  fn();
  return watch.elapsed();
}

// Runs ours() and peer() n times each, in turn (ours first), so that a change in the
// machine's load weighs on both alike; returns the median run of each by wall time.
template <typename Ours, typename Peer>
std::pair<Figure, Figure> alternate(int n, Ours&& ours, Peer&& peer) {
  std::vector<Figure> a, b;
  for (int i = 0; i < n; ++i) {
    a.push_back(ours());
    b.push_back(peer());
  }
  return {median(std::move(a)), median(std::move(b))};
}

// One side of a comparison: its name ("ours", "SQLite WAL", "AFFIX"), its figure and
// what it does that matters for the comparison.
struct Side {
  std::string name;
  Figure figure;
  std::string does;
};

// Prints a comparison under its heading:
//     heading
//       ours                 1.234 s wall     1.100 s cpu   what ours does
//       SQLite               2.345 s wall     2.300 s cpu   what SQLite does
//       ratio                 0.53   wall      0.48   cpu   (ours/SQLite)
void compare(const std::string& heading, const Side& ours, const Side& peer);

// A line of its own under a comparison, indented like the sides ("differs: ...").
void note(const std::string& text);

// The folder for a run's files: argv[index] when given, else $TMPDIR when set and not
// empty, else /tmp.
std::string scratchBase(int argc, char** argv, int index);

// The catalogue size of a run: argv[index] when given, else $RM_BENCH_MOVIES when set,
// else fallback; never below least.
int movieCount(int argc, char** argv, int index, int fallback, int least);

}  // namespace benchkit
