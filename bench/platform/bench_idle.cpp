// bench_idle: how much CPU a program of ours uses while it waits for a key.
//
// Starts rmdemo on a pseudo-terminal of its own (forkpty, 80 x 25, TERM=xterm-256color,
// a UTF-8 locale), reads everything it writes, waits until its screen is up and has
// settled, and then lets it wait for a key for the measured period (10 seconds unless
// given as the first argument). Over that period it reads the program's CPU time from
// /proc/<pid>/stat (utime + stime, in clock ticks) and, finer, from
// /proc/<pid>/schedstat (nanoseconds on the CPU), its voluntary context switches (how
// often it wakes up) and the bytes it sends to the terminal (the clock's redraws).
// Afterwards it ends the program with Esc and reports its whole CPU time from the
// child's resource usage. Goal: under 1% of one core while idle.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalPercent = 1.0;
constexpr int kDefaultSeconds = 10;
// How long the program has, after its first output, to finish its start-up.
constexpr int kSettleMs = 1000;
constexpr int kStartTimeoutMs = 10'000;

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

// Reads what the program writes for up to ms milliseconds (so that it never blocks on a
// full terminal). Returns the bytes read; stops early once the terminal is closed.
size_t drain(int master, int ms, bool* closed = nullptr) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  size_t total = 0;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return total;
    pollfd p{master, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      if (closed) *closed = true;  // EIO: the program has closed the terminal
      return total;
    }
  }
}

// Waits until the program has drawn its screen, then lets it settle.
bool waitUntilSettled(int master) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  size_t seen = 0;
  while (seen == 0 && Clock::now() < deadline) {
    bool closed = false;
    seen += drain(master, 100, &closed);
    if (closed) return false;
  }
  if (seen == 0) return false;
  bool closed = false;
  drain(master, kSettleMs, &closed);
  return !closed;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = kDefaultSeconds;
  if (argc > 1) seconds = std::atoi(argv[1]);
  if (seconds < 1 || seconds > 3600) {
    std::fprintf(stderr, "usage: bench_idle [seconds 1..3600]\n");
    return 2;
  }
  // A safety end well after the measurement, should this process die first.
  const std::string endSwitch = "/SECONDS=" + std::to_string(seconds + 30);

  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("bench_idle: forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    execl(RM_DEMO_PROGRAM, RM_DEMO_PROGRAM, endSwitch.c_str(), static_cast<char*>(nullptr));
    std::perror("bench_idle: exec " RM_DEMO_PROGRAM);
    _exit(127);
  }

  if (!waitUntilSettled(master)) {
    std::fprintf(stderr, "bench_idle: rmdemo did not come up on its terminal\n");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }

  const Sample before = sample(pid);
  const size_t bytes = drain(master, seconds * 1000);
  const Sample after = sample(pid);

  // Esc ends the demo; its whole CPU time comes with its resource usage.
  const char esc = 0x1B;
  if (write(master, &esc, 1) != 1) kill(pid, SIGTERM);
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) drain(master, 100, &closed);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) std::perror("bench_idle: wait4");
  close(master);

  const double wall = std::chrono::duration<double>(after.at - before.at).count();
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double statCpu = static_cast<double>(after.ticks - before.ticks) / tick;
  const double statPercent = 100.0 * statCpu / wall;
  std::printf("rmdemo waiting for a key on its own terminal for %.2f s:\n", wall);
  std::printf("  CPU (utime+stime)         %8.3f s   %6.3f%% of one core\n", statCpu, statPercent);
  double percent = statPercent;
  if (before.cpuNs >= 0 && after.cpuNs >= 0) {
    const double nsCpu = static_cast<double>(after.cpuNs - before.cpuNs) / 1e9;
    percent = 100.0 * nsCpu / wall;
    std::printf("  CPU (schedstat)           %8.4f s   %6.3f%% of one core\n", nsCpu, percent);
  }
  if (before.voluntary >= 0 && after.voluntary >= 0)
    std::printf("  wake-ups                  %8.1f per second\n",
                static_cast<double>(after.voluntary - before.voluntary) / wall);
  std::printf("  output to the terminal    %8.1f bytes per second\n",
              static_cast<double>(bytes) / wall);
  const double total = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("  whole run (start-up, idle, end)  %.3f s CPU, exit %s %d\n", total,
              WIFEXITED(status) ? "code" : "signal",
              WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  // A missed goal is a figure to report, not a failed run.
  std::printf("  goal: under %.0f%% of one core while idle: %s\n", kGoalPercent,
              percent < kGoalPercent ? "met" : "NOT met");
  return 0;
}
