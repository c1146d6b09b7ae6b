#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

extern char** environ;

namespace platform {

namespace {

constexpr size_t kSpoolBuffer = 64 * 1024;

// The port as a variable name: blanks dropped, letters in upper case ("lpt2" is LPT2).
std::string trimmedPort(std::string_view port) {
  std::string p;
  for (char c : port) {
    if (c == ' ') continue;
    p += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return p;
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

bool isAssignment(const std::string& w) {
  const size_t eq = w.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    const char c = w[i];
    const bool ok = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

bool executableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string spoolDirectory() {
  const char* t = std::getenv("TMPDIR");
  if (t != nullptr && *t != '\0') return t;
  return "/tmp";
}

// An unnamed file for the job's bytes; -1 when none can be made.
int openSpoolFile(int& error) {
  const std::string dir = spoolDirectory();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/rmk-print-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = dosErrorFromErrno(errno);
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

int writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return dosErrorFromErrno(errno);
    }
    if (w == 0) return dos::kDiskFull;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

class CommandPrintJob : public PrintJob {
 public:
  CommandPrintJob(std::string command, int fd) : command_(std::move(command)), fd_(fd) {}
  ~CommandPrintJob() override { ::close(fd_); }

  int write(std::string_view bytes) override {
    if (buffer_.size() >= kSpoolBuffer) {
      if (const int e = flush(); e != 0) return e;
    }
    buffer_.append(bytes);
    return 0;
  }

  int submit() override {
    if (const int e = flush(); e != 0) return e;
    if (::lseek(fd_, 0, SEEK_SET) < 0) return dosErrorFromErrno(errno);
    return run();
  }

 private:
  int flush() {
    if (buffer_.empty()) return 0;
    if (const int e = writeAll(fd_, buffer_.data(), buffer_.size()); e != 0) {
      // Whatever part went out is written again from the same place next time.
      (void)::lseek(fd_, written_, SEEK_SET);
      return e;
    }
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
    return 0;
  }

  int run() {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, fd_, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The command starts with the signals as a shell would give them, whatever the
    // program blocked or ignored for itself.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string sh = "/bin/sh", dashC = "-c";
    char* argv[] = {sh.data(), dashC.data(), command_.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return kPrinterWriteFault;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return kPrinterWriteFault;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kPrinterWriteFault;
  }

  std::string command_;
  int fd_;
  off_t written_ = 0;
  std::string buffer_;
};

class CommandPorts : public PrinterPorts {
 public:
  bool ready(std::string_view port) override { return printCommandFound(printCommandFor(port)); }
  int open(std::string_view port, std::unique_ptr<PrintJob>& job) override {
    job.reset();
    int error = 0;
    const int fd = openSpoolFile(error);
    if (fd < 0) return error;
    job = std::make_unique<CommandPrintJob>(printCommandFor(port), fd);
    return 0;
  }
};

PrinterPorts* installed = nullptr;

class FakeJob : public PrintJob {
 public:
  FakeJob(FakePrinterPorts& ports, std::string port) : ports_(ports), port_(std::move(port)) {}
  int write(std::string_view bytes) override {
    if (const int e = ports_.writeOutcome(); e != 0) return e;
    bytes_.append(bytes);
    return 0;
  }
  int submit() override {
    if (const int e = ports_.submitOutcome(); e != 0) return e;
    ports_.accept({port_, bytes_});
    return 0;
  }

 private:
  FakePrinterPorts& ports_;
  std::string port_;
  std::string bytes_;
};

}  // namespace

std::string printCommandVariable(std::string_view port) { return "RMK_" + trimmedPort(port); }

std::string printCommandFor(std::string_view port) {
  const char* v = std::getenv(printCommandVariable(port).c_str());
  if (v == nullptr || *v == '\0') return "lp";
  return v;
}

bool printCommandFound(std::string_view commandLine) {
  const std::vector<std::string> w = words(commandLine);
  size_t i = 0;
  while (i < w.size() && isAssignment(w[i])) ++i;
  while (i < w.size() && (w[i] == "exec" || w[i] == "command")) ++i;
  if (i >= w.size()) return false;
  const std::string& program = w[i];
  if (program.find('/') != std::string::npos) return executableFile(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (executableFile(dir + "/" + program)) return true;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return false;
}

PrinterPorts& commandPrinterPorts() {
  static CommandPorts ports;
  return ports;
}

PrinterPorts& printerPorts() { return installed != nullptr ? *installed : commandPrinterPorts(); }

void setPrinterPorts(PrinterPorts* ports) { installed = ports; }

// ---- the fake side ----

bool FakePrinterPorts::ready(std::string_view port) {
  ++readinessTests_;
  auto it = offline_.find(port);
  if (it == offline_.end()) return true;
  if (it->second == 0) {
    offline_.erase(it);
    return true;
  }
  if (it->second > 0) --it->second;
  return false;
}

int FakePrinterPorts::open(std::string_view port, std::unique_ptr<PrintJob>& job) {
  job.reset();
  if (openError_ != 0) return openError_;
  job = std::make_unique<FakeJob>(*this, std::string(port));
  return 0;
}

void FakePrinterPorts::setOffline(std::string_view port, int readyAfter) {
  offline_[std::string(port)] = readyAfter;
}

void FakePrinterPorts::failWrites(int after, int times, int error) {
  writesBeforeFailure_ = after;
  failingWrites_ = times;
  writeError_ = error;
}

void FakePrinterPorts::failSubmits(int times, int error) {
  failingSubmits_ = times;
  submitError_ = error;
}

int FakePrinterPorts::writeOutcome() {
  ++writeCalls_;
  if (writesBeforeFailure_ < 0) return 0;
  if (writesBeforeFailure_ > 0) {
    --writesBeforeFailure_;
    return 0;
  }
  if (failingWrites_ == 0) return 0;
  if (failingWrites_ > 0) --failingWrites_;
  return writeError_;
}

int FakePrinterPorts::submitOutcome() {
  ++submitAttempts_;
  if (failingSubmits_ == 0) return 0;
  if (failingSubmits_ > 0) --failingSubmits_;
  return submitError_;
}

}  // namespace platform
