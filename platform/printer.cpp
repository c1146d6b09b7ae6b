/*
 * Sends print jobs to a shell command chosen per port, and offers a fake set of ports for tests. A
 * port maps to the environment variable RMK_ plus the port name, whose value is a shell command
 * line, or "lp" when it is unset or empty; readiness checks whether the line's first program can
 * be found and the line parses, without running the command. Opening a port makes an unnamed spool
 * file, writes are buffered into it, and submit rewinds it and runs the command with the file as
 * its input. printerPorts() gives the set passed to setPrinterPorts, or the command ports when
 * none is set.
 */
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

// Passed to posix_spawn so the shells get this process's current environment.
extern char** environ;

namespace platform {

namespace {

// CommandPrintJob::write flushes once the buffer holds this much or more before appending, so one
// large write can push the buffer past it.
constexpr size_t kSpoolBuffer = 64 * 1024;

// The port as a variable name: blanks dropped, letters in upper case ("lpt2" is LPT2).
std::string trimmedPort(std::string_view port) {
  std::string p;
  for (char c : port) {
    if (c == ' ') continue;
    // Only ASCII a..z are raised; other bytes pass unchanged, so "lpt 2" gives "LPT2".
    p += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return p;
}

// ---- the command line as /bin/sh reads it ----

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }
// A newline counts as an operator, so a word never runs across lines.
bool isOperatorChar(char c) {
  return c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')' || c == '\n';
}
// A digit cannot start a name, so "$1" falls through to the case only the shell can work out.
bool isNameChar(char c, bool first) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

// One word of a command line from position i on: quotes and backslashes taken out,
// $NAME and ${NAME} replaced from the environment. `expandable` is cleared for a word
// the program cannot work out without running the shell (a command substitution, a
// parameter expansion with an operator). Ends at a blank or an operator character.
struct Word {
  std::string text;
  // The word's bytes as written, before quote removal and expansion; firstCommand tests
  // assignments, keywords and descriptor numbers on this form.
  std::string raw;
  bool expandable = true;
};
// Leaves i on the first byte after the word: a blank, an operator character, or the end.
Word readWord(std::string_view line, size_t& i) {
  Word w;
  const size_t start = i;
  // Entered with i on the '$'; leaves i past whatever it consumed.
  const auto expand = [&](bool inQuotes) {
    // At a '$': a name, a {name}, or something only the shell can work out.
    ++i;
    if (i < line.size() && line[i] == '{') {
      const size_t close = line.find('}', i);
      if (close == std::string_view::npos) {
        w.expandable = false;
        return;
      }
      const std::string name(line.substr(i + 1, close - i - 1));
      // An empty name or one with an operator, as in "${X:-y}", marks the word unknown and adds
      // nothing, though i still moves past the '}'.
      bool plain = !name.empty();
      for (size_t k = 0; k < name.size(); ++k) plain = plain && isNameChar(name[k], k == 0);
      if (!plain) w.expandable = false;
      // An unset variable adds nothing, as in the shell.
      const char* v = plain ? std::getenv(name.c_str()) : nullptr;
      if (v != nullptr) w.text += v;
      i = close + 1;
      return;
    }
    if (i < line.size() && isNameChar(line[i], true)) {
      const size_t from = i;
      while (i < line.size() && isNameChar(line[i], false)) ++i;
      const char* v = std::getenv(std::string(line.substr(from, i - from)).c_str());
      if (v != nullptr) w.text += v;
      return;
    }
    // A '$' before a blank, the end, or the closing quote inside quotes stays literal: "a$ b"
    // reads as "a$".
    if (i >= line.size() || isBlankChar(line[i]) || (inQuotes && line[i] == '"')) {
      w.text += '$';
      return;
    }
    w.expandable = false;  // $( ... ), $1, $?, ...
  };
  while (i < line.size() && !isBlankChar(line[i]) && !isOperatorChar(line[i])) {
    const char c = line[i];
    if (c == '\\') {
      // A backslash before a newline drops both, as a line continuation.
      if (i + 1 < line.size() && line[i + 1] != '\n') w.text += line[i + 1];
      i += 2;
    } else if (c == '\'') {
      const size_t close = line.find('\'', i + 1);
      // An unclosed single quote takes the rest of the line and makes the word unknown.
      if (close == std::string_view::npos) {
        w.expandable = false;
        i = line.size();
        break;
      }
      w.text += line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (c == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // Inside double quotes any backslash keeps just the character after it.
        if (line[i] == '\\' && i + 1 < line.size()) {
          w.text += line[i + 1];
          i += 2;
        } else if (line[i] == '$') {
          expand(true);
        } else if (line[i] == '`') {
          w.expandable = false;
          ++i;
        } else {
          w.text += line[i++];
        }
      }
      // Steps over the closing quote; with none, i passes the end and the loop stops.
      ++i;
    } else if (c == '$') {
      expand(false);
    } else if (c == '`') {
      w.expandable = false;
      ++i;
    } else if (c == '~' && i == start) {
      const char* home = std::getenv("HOME");
      w.text += home != nullptr ? home : "~";
      ++i;
    } else {
      w.text += c;
      ++i;
    }
  }
  w.raw = std::string(line.substr(start, i - start));
  return w;
}

// What the shell runs first for a command line: the program of its first simple
// command, after NAME=value assignments, redirections and the words exec and command.
struct FirstCommand {
  // kCompound is a subshell or a reserved word; kUnknown is a word only the shell can work out.
  enum Kind { kNone, kProgram, kCompound, kUnknown } kind = kNone;
  std::string program;
};
FirstCommand firstCommand(std::string_view line) {
  size_t i = 0;
  // Set after a redirection operator, so the next word, the file, is skipped.
  bool redirectTarget = false;
  while (i < line.size()) {
    while (i < line.size() && (isBlankChar(line[i]) || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    const char c = line[i];
    if (c == '(') return {FirstCommand::kCompound, {}};
    if (c == '<' || c == '>') {
      while (i < line.size() && (line[i] == '<' || line[i] == '>' || line[i] == '&' || line[i] == '|')) ++i;
      redirectTarget = true;
      continue;
    }
    if (isOperatorChar(c)) return {};  // ";", "&", "|" with no command before them
    Word w = readWord(line, i);
    // A descriptor number right before a redirection ("2>/dev/null").
    if (i < line.size() && (line[i] == '<' || line[i] == '>') &&
        w.raw.find_first_not_of("0123456789") == std::string::npos) {
      continue;
    }
    if (redirectTarget) {
      redirectTarget = false;
      continue;
    }
    // eq > 0 so a word starting with '=' is not an assignment; "LANG=C lp" gives lp.
    const size_t eq = w.raw.find('=');
    if (eq != std::string::npos && eq > 0) {
      bool name = true;
      for (size_t k = 0; k < eq; ++k) name = name && isNameChar(w.raw[k], k == 0);
      if (name) continue;  // an assignment
    }
    if (w.raw == "exec" || w.raw == "command") continue;
    // Compared on the raw word, so a quoted keyword such as 'if' is taken as a program.
    static constexpr std::string_view kReserved[] = {"{", "!", "if", "for", "while", "until", "case"};
    for (std::string_view r : kReserved)
      if (w.raw == r) return {FirstCommand::kCompound, {}};
    if (!w.expandable) return {FirstCommand::kUnknown, {}};
    return {FirstCommand::kProgram, w.text};
  }
  // An empty or all-blank line has no command.
  return {};
}

// Runs /bin/sh with these arguments (after "sh"), its input and output on /dev/null;
// true when it ends with status 0.
bool shellSucceeds(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three descriptors on /dev/null, so a check neither reads the terminal nor prints anything.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The program's own name is argv[0]; the caller's arguments follow it.
  args.insert(args.begin(), "sh");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A shell that cannot be started counts as failing.
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A shell ended by a signal is not a success.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool executableFile(const std::string& path) {
  struct stat st;
  // access() checks execute permission for this process, not only the mode bits.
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
  // O_TMPFILE gives a file that never has a name; where that fails, a named file is made and
  // unlinked at once, so either way it disappears when closed.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/rmk-print-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    // Only the fallback's errno is reported; the O_TMPFILE failure is not.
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
    // A write of zero bytes is taken as a full disk, so the loop cannot spin.
    if (w == 0) return dos::kDiskFull;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

class CommandPrintJob : public PrintJob {
 public:
  // Takes the spool descriptor; the destructor closes it.
  CommandPrintJob(std::string command, int fd) : command_(std::move(command)), fd_(fd) {}
  ~CommandPrintJob() override { ::close(fd_); }

  int write(std::string_view bytes) override {
    // A failed flush returns before appending, so the bytes of this call are not kept.
    if (buffer_.size() >= kSpoolBuffer) {
      if (const int e = flush(); e != 0) return e;
    }
    buffer_.append(bytes);
    return 0;
  }

  int submit() override {
    if (const int e = flush(); e != 0) return e;
    // The command reads its input from this file offset, so the file is rewound to its start
    // first.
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
    // Bytes that reached the file; the offset a failed flush goes back to.
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
    return 0;
  }

  int run() {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The dup2 copy on descriptor 0 carries no close-on-exec flag, so the command reads the spool
    // file, while the O_CLOEXEC original closes at exec.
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
    // A spawn failure, a wait failure and a nonzero or signalled end all give kPrinterWriteFault.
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
  // The variable is read on every call, so a changed environment takes effect at once; the shell
  // checks run each time.
  bool ready(std::string_view port) override { return printCommandFound(printCommandFor(port)); }
  int open(std::string_view port, std::unique_ptr<PrintJob>& job) override {
    // Cleared first, so job is empty whenever an error is returned.
    job.reset();
    int error = 0;
    const int fd = openSpoolFile(error);
    if (fd < 0) return error;
    job = std::make_unique<CommandPrintJob>(printCommandFor(port), fd);
    return 0;
  }
};

// Null means printerPorts() falls back to the command ports.
PrinterPorts* installed = nullptr;

class FakeJob : public PrintJob {
 public:
  FakeJob(FakePrinterPorts& ports, std::string port) : ports_(ports), port_(std::move(port)) {}
  int write(std::string_view bytes) override {
    // A write the schedule fails stores nothing.
    if (const int e = ports_.writeOutcome(); e != 0) return e;
    bytes_.append(bytes);
    return 0;
  }
  int submit() override {
    if (const int e = ports_.submitOutcome(); e != 0) return e;
    // Only a successful submit hands the port and all its bytes to accept.
    ports_.accept({port_, bytes_});
    return 0;
  }

 private:
  FakePrinterPorts& ports_;
  std::string port_;
  std::string bytes_;
};

}  // namespace

// "lpt2" gives "RMK_LPT2".
std::string printCommandVariable(std::string_view port) { return "RMK_" + trimmedPort(port); }

std::string printCommandFor(std::string_view port) {
  const char* v = std::getenv(printCommandVariable(port).c_str());
  if (v == nullptr || *v == '\0') return "lp";
  return v;
}

bool printCommandFound(std::string_view commandLine) {
  const FirstCommand first = firstCommand(commandLine);
  const std::string line(commandLine);
  switch (first.kind) {
    case FirstCommand::kNone: return false;
    case FirstCommand::kProgram:
      // A first word that expands to nothing, such as an unset "$X", finds no program.
      if (first.program.empty()) return false;
      // A program given with a path is checked as a file, then the whole line only for syntax.
      if (first.program.find('/') != std::string::npos) {
        return executableFile(first.program) && shellSucceeds({"-n", "-c", line});
      }
      // Found as the shell finds it (a built-in, or a program on PATH), in a line the
      // shell can read.
      return shellSucceeds({"-c", "command -v -- \"$1\" >/dev/null && exec /bin/sh -n -c \"$2\"", "sh",
                            first.program, line});
    case FirstCommand::kCompound:
    // Only the syntax of the line is checked: sh -n parses without running anything.
    case FirstCommand::kUnknown: return shellSucceeds({"-n", "-c", line});
  }
  return false;
}

PrinterPorts& commandPrinterPorts() {
  // Made on first use and kept for the rest of the run.
  static CommandPorts ports;
  return ports;
}

PrinterPorts& printerPorts() { return installed != nullptr ? *installed : commandPrinterPorts(); }

void setPrinterPorts(PrinterPorts* ports) { installed = ports; }

// ---- the fake side ----

bool FakePrinterPorts::ready(std::string_view port) {
  ++readinessTests_;
  auto it = offline_.find(port);
  // A port never set offline is always ready.
  if (it == offline_.end()) return true;
  // A count of 0 makes the port ready and removes it; a positive count drops by one per test; a
  // negative one stays offline for good. After setOffline("LPT1", 2) two tests fail and the third
  // succeeds.
  if (it->second == 0) {
    offline_.erase(it);
    return true;
  }
  if (it->second > 0) --it->second;
  return false;
}

int FakePrinterPorts::open(std::string_view port, std::unique_ptr<PrintJob>& job) {
  job.reset();
  // A nonzero openError_ fails every open until it is changed.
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
  // A negative count disables failures. After failWrites(2, 1, e) writes one and two succeed, the
  // third returns e and later ones succeed; a negative times fails every write from then on.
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
  // A positive count fails that many submits; a negative count fails every submit.
  if (failingSubmits_ == 0) return 0;
  if (failingSubmits_ > 0) --failingSubmits_;
  return submitError_;
}

}  // namespace platform
