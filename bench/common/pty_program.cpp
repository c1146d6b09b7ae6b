/*
 * Runs child programs and measures them: PtyProgram drives one on a pseudo-terminal, and
 * runProcess runs one with /dev/null as its input and output. Both fork, then execChild applies
 * the environment changes, working folder and CPU pinning before execv. PtyProgram keeps
 * everything read from the terminal in output_; drain, waitForText, send and finish all append to
 * it, and waitForText resumes its search at searchFrom_. finish reaps the child with wait4 and
 * turns its resource usage into a Figure.
 */
#include "bench/common/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace benchkit {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds and microseconds are summed apart: user 1.6 s plus system 0.7 s gives 1 + (600000 +
// 700000) / 1e6 = 2.3.
double cpuOf(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// In the child: environment, folder, CPU, then the program. Never returns.
[[noreturn]] void execChild(const ChildLaunch& launch) {
  // Applied in order, so a later entry for the same name wins over an earlier one.
  for (const auto& [name, value] : launch.env) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) {
    std::perror(launch.directory.c_str());
    // _exit rather than exit in the forked child, so no exit handlers run and no stdio buffers
    // copied from the parent are flushed twice.
    _exit(127);
  }
  if (launch.cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(launch.cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
      std::perror("sched_setaffinity");
      _exit(127);
    }
  }
  std::vector<char*> args;
  for (const auto& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // argv[0] must be a path; execv does not search PATH and returns only on failure.
  execv(args[0], args.data());
  std::perror(args[0]);
  _exit(127);
}

// A child ended by a signal never counts as clean.
bool exitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

PtyProgram::~PtyProgram() {
  // Kills and reaps a child that finish never collected, so none is left running; finish sets pid_
  // to -1.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyProgram::start(const ChildLaunch& launch) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  // Taken before the fork, so the wall time includes starting the program.
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    std::perror("forkpty");
    return false;
  }
  if (pid_ == 0) {
    // The terminal's variables go in front, so the caller's own entries override them. The empty
    // values remove LC_ALL and NO_COLOR.
    ChildLaunch withTerminal = launch;
    withTerminal.env.insert(withTerminal.env.begin(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"},
                                                       {"LC_ALL", ""}, {"NO_COLOR", ""}});
    execChild(withTerminal);
  }
  return true;
}

size_t PtyProgram::drain(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  size_t total = 0;
  char buffer[8192];
  while (!closed_) {
    // The time left is recomputed on each pass, so an interrupted poll or a short read never
    // extends the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r <= 0) continue;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      closed_ = true;  // EIO: the program has closed the terminal
    }
  }
  return total;
}

bool PtyProgram::waitForText(const std::string& text, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t at = output_.find(text, searchFrom_);
    if (at != std::string::npos) {
      // The next search starts after this match, so waiting twice for the same text needs it to
      // appear twice.
      searchFrom_ = at + text.size();
      return true;
    }
    if (closed_ || Clock::now() >= until) return false;
    // Reads in 10 ms slices, so the deadline is checked often.
    drain(10);
  }
}

void PtyProgram::send(const std::string& keys) {
  // Written as the terminal takes them, the program's output read meanwhile: a program
  // that reads its keys slowly and writes while its input is full never waits on us.
  size_t sent = 0;
  char buffer[8192];
  while (sent < keys.size() && !closed_) {
    pollfd p{master_, POLLOUT | POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("pty poll");
      return;
    }
    // When there is both output to read and room to write, reading comes first.
    if (p.revents & POLLIN) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        closed_ = true;
      }
    } else if (p.revents & POLLOUT) {
      // As much as there is room for, without waiting for more.
      const int flags = fcntl(master_, F_GETFL);
      fcntl(master_, F_SETFL, flags | O_NONBLOCK);
      const ssize_t n = write(master_, keys.data() + sent, keys.size() - sent);
      // The old flags are restored, so reads elsewhere still block.
      fcntl(master_, F_SETFL, flags);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        std::perror("pty write");
        return;
      }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      closed_ = true;
    }
  }
}

bool PtyProgram::finish(int timeoutMs, Figure& figure) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  rusage usage{};
  bool killed = false;
  for (;;) {
    // WNOHANG, so the output keeps being read while waiting and a child writing to a full terminal
    // still gets to exit.
    const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) break;
    if (Clock::now() >= until && !killed) {
      // Killed only once; the loop goes on until wait4 reaps the child.
      kill(pid_, SIGKILL);
      killed = true;
    }
    drain(closed_ ? 0 : 5);
    // After the terminal closes there is nothing to poll, so a short sleep keeps the loop from
    // spinning.
    if (closed_) usleep(500);
  }
  figure.wall = seconds(started_);
  figure.cpu = cpuOf(usage);
  // Linux reports ru_maxrss in KiB: 51200 gives 50 MB.
  figure.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  pid_ = -1;
  return !killed && exitedCleanly(status);
}

std::string PtyProgram::tail(size_t bytes) const {
  return output_.size() <= bytes ? output_ : output_.substr(output_.size() - bytes);
}

bool runProcess(const ChildLaunch& launch, Figure& figure) {
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return false;
  }
  if (pid == 0) {
    // Only standard input and output are redirected; standard error stays shared with this
    // process.
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
    }
    execChild(launch);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  figure.wall = seconds(started);
  figure.cpu = cpuOf(usage);
  figure.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return exitedCleanly(status);
}

Figure runProcessOrExit(const ChildLaunch& launch) {
  Figure f;
  if (!runProcess(launch, f)) {
    std::fprintf(stderr, "%s did not end cleanly\n", launch.argv.empty() ? "?" : launch.argv[0].c_str());
    std::exit(1);
  }
  return f;
}

int allowedCpu(CpuEnd end) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    // For an affinity set {2, 3, 5}, kFirst gives 2 and kLast gives 5.
    const int c = end == CpuEnd::kFirst ? i : CPU_SETSIZE - 1 - i;
    if (CPU_ISSET(c, &set)) return c;
  }
  return 0;
}

}  // namespace benchkit
