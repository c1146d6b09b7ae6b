// bench_idle: how much CPU our programs use while they wait for a key.
//
//   bench_idle [seconds]
//
// Runs each program on a pseudo-terminal of its own (80 x 25, TERM=xterm-256color, a
// UTF-8 locale), the way a user runs it, reads everything it writes, takes it to the
// screen where it waits and lets it settle, and then lets it wait for a key for the
// measured period (10 seconds unless given). The programs:
//   - RMK, the catalogue program, at its main screen on the demo catalogue (made by
//     mkdemo in a folder of this run): the opening window passed with Space, the
//     catalogue chosen in the file dialog with Enter; its clock runs on the title bar;
//   - rmdemo, the screen kit's demonstration, with its clock window.
// Over the period it reads the program's CPU time from /proc/<pid>/stat (utime + stime,
// in clock ticks) and, finer, from /proc/<pid>/schedstat (nanoseconds on the CPU), its
// voluntary context switches (how often it wakes up) and the bytes it sends to the
// terminal. Afterwards it ends the program with its own keys and reports the whole
// run's wall and CPU time (start-up, idle, end) from the child's resource usage.
// Goal: under 1% of one core while idle.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench/common/pty_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchkit::ChildLaunch;
using benchkit::Figure;
using benchkit::PtyProgram;

constexpr double kGoalPercent = 1.0;
constexpr int kDefaultSeconds = 10;
// How long a program has, after reaching its waiting screen, to finish drawing it.
constexpr int kSettleMs = 1000;
constexpr int kScreenTimeoutMs = 10'000;

struct Sample {
  long long ticks = -1;      // utime + stime
  long long cpuNs = -1;      // on-CPU time, when schedstat is there
  long long voluntary = -1;  // voluntary context switches
  Clock::time_point at;
};

long long ticksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && (fields >> field); ++n) {
    if (n == 14) utime = std::atoll(field.c_str());
    if (n == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

long long cpuNsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

long long voluntarySwitchesOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
      return std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
  }
  return -1;
}

Sample sample(pid_t pid) {
  Sample s;
  s.at = Clock::now();
  s.ticks = ticksOf(pid);
  s.cpuNs = cpuNsOf(pid);
  s.voluntary = voluntarySwitchesOf(pid);
  return s;
}

struct Idle {
  double wall = 0;
  double statCpu = 0;
  double nsCpu = -1;        // -1: no schedstat
  double wakeups = -1;      // per second; -1: not known
  double bytesPerSecond = 0;
  Figure whole;             // the whole run, start-up to end
  bool endedCleanly = false;

  double percent() const { return 100.0 * (nsCpu >= 0 ? nsCpu : statCpu) / wall; }
};

// One program: started, taken to its waiting screen by reach(), measured while it waits,
// ended by leave().
bool measure(const char* name, const ChildLaunch& launch, int seconds, const std::function<bool(PtyProgram&)>& reach,
             const std::function<bool(PtyProgram&)>& leave, Idle& idle) {
  PtyProgram p;
  if (!p.start(launch)) return false;
  if (!reach(p)) {
    std::fprintf(stderr, "bench_idle: %s did not reach its waiting screen; its last output:\n%s\n", name,
                 p.tail().c_str());
    return false;
  }
  p.drain(kSettleMs);
  if (p.closed()) {
    std::fprintf(stderr, "bench_idle: %s closed its terminal\n", name);
    return false;
  }
  const Sample before = sample(p.pid());
  const size_t bytes = p.drain(seconds * 1000);
  const Sample after = sample(p.pid());

  idle.wall = std::chrono::duration<double>(after.at - before.at).count();
  idle.statCpu = static_cast<double>(after.ticks - before.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  if (before.cpuNs >= 0 && after.cpuNs >= 0) idle.nsCpu = static_cast<double>(after.cpuNs - before.cpuNs) / 1e9;
  if (before.voluntary >= 0 && after.voluntary >= 0)
    idle.wakeups = static_cast<double>(after.voluntary - before.voluntary) / idle.wall;
  idle.bytesPerSecond = static_cast<double>(bytes) / idle.wall;

  if (!leave(p)) std::fprintf(stderr, "bench_idle: %s did not end by its keys; its last output:\n%s\n", name, p.tail().c_str());
  idle.endedCleanly = p.finish(10'000, idle.whole);
  return true;
}

void print(const char* what, const Idle& i) {
  std::printf("  %-40s %7.2f s %9.3f s %9.4f s %8.3f%% %9.1f %9.1f %8.3f s %8.3f s  %s\n", what, i.wall, i.statCpu,
              i.nsCpu, i.percent(), i.wakeups, i.bytesPerSecond, i.whole.wall, i.whole.cpu,
              i.endedCleanly ? (i.percent() < kGoalPercent ? "met" : "NOT met") : "NOT met (did not end cleanly)");
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = kDefaultSeconds;
  if (argc > 1) seconds = std::atoi(argv[1]);
  if (seconds < 1 || seconds > 3600) {
    std::fprintf(stderr, "usage: bench_idle [seconds 1..3600]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);

  // The demo catalogue in a folder of this run.
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-idle-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("bench_idle: mkdtemp");
    return 1;
  }
  Figure made;
  if (!benchkit::runProcess(ChildLaunch{{MKDEMO_PROGRAM, dir}, {}, "", -1}, made)) {
    std::fprintf(stderr, "bench_idle: %s %s failed\n", MKDEMO_PROGRAM, dir.c_str());
    fs::remove_all(dir);
    return 1;
  }

  Idle rmk, demo;
  ChildLaunch rmkLaunch{{RMK_PROGRAM}, {{"AFPATH", RMK_SHIPPED_DATA}, {"XDG_CONFIG_HOME", dir + "/config"}}, dir, -1};
  const bool rmkOk = measure(
      "RMK", rmkLaunch, seconds,
      [](PtyProgram& p) {
        if (!p.waitForText("SPACE BAR", kScreenTimeoutMs)) return false;
        p.send(" ");
        if (!p.waitForText("Select A Data File", kScreenTimeoutMs)) return false;
        p.send("\r");
        return p.waitForText("Index On - Title", kScreenTimeoutMs);
      },
      [](PtyProgram& p) {
        p.send("\x1bx");  // Alt+X: Quit
        if (!p.waitForText("Quit Database (Y/N)?", kScreenTimeoutMs)) return false;
        p.send("\r");
        if (!p.waitForText("PRESS ANY KEY TO EXIT", kScreenTimeoutMs)) return false;
        p.send("z");
        return true;
      },
      rmk);
  // A safety end for the demo well after the measurement, should this process die first.
  ChildLaunch demoLaunch{{RM_DEMO_PROGRAM, "/SECONDS=" + std::to_string(seconds + 30)}, {}, "", -1};
  const bool demoOk = measure(
      "rmdemo", demoLaunch, seconds,
      [](PtyProgram& p) {
        const auto until = Clock::now() + std::chrono::milliseconds(kScreenTimeoutMs);
        size_t seen = 0;
        while (seen == 0 && !p.closed() && Clock::now() < until) seen += p.drain(100);
        return seen > 0;
      },
      [](PtyProgram& p) {
        p.send("\x1b");  // Esc ends the demo
        return true;
      },
      demo);
  fs::remove_all(dir);
  if (!rmkOk || !demoOk) return 1;

  std::printf("bench_idle: programs waiting for a key on a terminal of their own, %d s each\n", seconds);
  std::printf("  %-40s %9s %11s %11s %9s %9s %9s %10s %10s  %s\n", "", "idle", "CPU stat", "CPU sched", "of a core",
              "wakeups/s", "bytes/s", "whole run", "whole CPU", "goal < 1%");
  print("RMK at its main screen (demo catalogue)", rmk);
  print("rmdemo (the screen kit's demonstration)", demo);
  std::printf("  differs: RMK redraws its title-bar clock, rmdemo its clock window; the whole run adds start-up\n"
              "  and end, and waiting for the key replies of this program.\n");
  // A missed goal is a figure to report, not a failed run.
  return 0;
}
