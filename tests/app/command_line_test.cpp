// The real programs RMK, AFFIX and the demo tool on their command line: --help and -h,
// --version, an unknown option and a missing value, with and without a terminal. Help
// and version go to standard output with status 0 and leave the terminal alone; a wrong
// command line gives the usage on standard error and status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "catalog/movierecord.h"
#include "platform/host.h"
#include "repair/commandline.h"
#include "support/commandline.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Finished {
  int status = -1;
  std::string out;  // standard output (on a terminal: everything the terminal got)
  std::string err;
};

void readAll(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // end, or EIO once the terminal's other side has gone
    }
  }
}

int statusOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void execProgram(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  setenv("TERM", "xterm-256color", 1);
  execv(argv[0], argv.data());
  _exit(127);
}

// No terminal: standard input from /dev/null, standard output and error into pipes (or
// standard output into `stdoutPath` when given).
Finished runWithoutTerminal(const std::vector<std::string>& command, const char* stdoutPath = nullptr) {
  Finished r;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    const int to = stdoutPath != nullptr ? open(stdoutPath, O_WRONLY) : out[1];
    dup2(to, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    execProgram(command);
  }
  close(out[1]);
  close(err[1]);
  readAll(out[0], r.out);
  readAll(err[0], r.err);
  close(out[0]);
  close(err[0]);
  r.status = statusOf(pid);
  return r;
}

// On a terminal of its own (80 x 25), standard error there too.
Finished runOnTerminal(const std::vector<std::string>& command) {
  Finished r;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return r;
  if (pid == 0) execProgram(command);
  // A program that took the terminal over would wait for keys: give up after a while.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      r.out.append(buffer, static_cast<size_t>(n));
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  r.status = statusOf(pid);
  return r;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Program {
  std::string path;
  const support::ProgramCommandLine* commandLine;
};

std::vector<Program> programs() {
  return {{RMK_PROGRAM, &app::rmkCommandLine()}, {AFFIX_PROGRAM, &repair::affixCommandLine()}};
}

TEST(CommandLineTest, HelpAndVersionWithoutATerminal) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.path);
    const std::string help = support::helpText(*p.commandLine);
    for (const char* option : {"--help", "-h"}) {
      const Finished r = runWithoutTerminal({p.path, option});
      EXPECT_EQ(r.status, 0) << option;
      EXPECT_EQ(r.out, help) << option;
      EXPECT_EQ(r.err, "") << option;
    }
    // The help decides before the data directory or the terminal is looked at.
    EXPECT_EQ(runWithoutTerminal({p.path, "/no/such/directory", "/LCD", "--help"}).out, help);

    const Finished v = runWithoutTerminal({p.path, "--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string(p.commandLine->program) + " (Reelmark) " RM_PROJECT_VERSION "\n");
    EXPECT_EQ(v.err, "");

    // A help that cannot be written is not a success.
    EXPECT_EQ(runWithoutTerminal({p.path, "--help"}, "/dev/full").status, 1);
  }
}

TEST(CommandLineTest, AWrongCommandLineGivesTheUsageOnStandardError) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string problem;
  };
  const Case cases[] = {
      {RMK_PROGRAM, {"--bogus"}, "unknown option '--bogus'"},
      {RMK_PROGRAM, {"/tmp", "--Help"}, "unknown option '--Help'"},
      {RMK_PROGRAM, {"--import", "movies.csv"}, "missing argument to '--import' (--import FILE CATALOGUE)"},
      {RMK_PROGRAM, {"--export"}, "missing argument to '--export' (--export CATALOGUE [FILE])"},
      {AFFIX_PROGRAM, {"--export", "MYVIDS.TSC"}, "unknown option '--export'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {c.program};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const Finished r = runWithoutTerminal(command);
    const bool rmk = c.program == RMK_PROGRAM;
    const support::ProgramCommandLine& line = rmk ? app::rmkCommandLine() : repair::affixCommandLine();
    EXPECT_EQ(r.status, 2) << c.problem;
    EXPECT_EQ(r.out, "") << c.problem;
    EXPECT_EQ(r.err, support::misuseText(line, c.problem));
  }
  // What is no option stays as it always was: without a terminal the program says so.
  const Finished plain = runWithoutTerminal({RMK_PROGRAM, "-x", "--"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "RMK: standard input and output must be a terminal\n");
}

// On a terminal the answers are the same, and the terminal is never taken over (no
// alternate screen, no mode changes to undo).
TEST(CommandLineTest, OnATerminalTheTerminalIsLeftAlone) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.path);
    Finished r = runOnTerminal({p.path, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, withCrLf(support::helpText(*p.commandLine)));
    r = runOnTerminal({p.path, "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, withCrLf(support::versionText(*p.commandLine)));
    r = runOnTerminal({p.path, "--wrong"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, withCrLf(support::misuseText(*p.commandLine, "unknown option '--wrong'")));
  }
}

TEST(CommandLineTest, HelpTextsFitTheTerminalAndNameEveryOption) {
  for (const Program& p : programs()) {
    const std::string help = support::helpText(*p.commandLine);
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << p.path << ": " << line;
    for (const support::LongOption& o : p.commandLine->options)
      EXPECT_NE(help.find(std::string(o.name)), std::string::npos) << p.path << ": " << o.name;
    for (const char* word : {"--help", "--version", "/LCD", "AFPATH", "NO_COLOR", "Exit status"})
      EXPECT_NE(help.find(word), std::string::npos) << p.path << ": " << word;
  }
}

// RMK's help says what a CSV file must hold: the columns by the names the import
// matches (every field of the record), what CATALOGUE is, and the code page with
// characters it lacks. Each program's exit statuses are the rows of the one table.
TEST(CommandLineTest, TheHelpDescribesTheCsvFileAndTheExitStatuses) {
  const std::string help = support::helpText(app::rmkCommandLine());
  const std::string columns = help.substr(help.find("The CSV columns"), help.find("TITLE is required") - help.find("The CSV columns"));
  for (const catalog::FieldLayout& l : catalog::kFieldLayouts) {
    const std::string name(l.name);
    EXPECT_TRUE(columns.find(" " + name + " ") != std::string::npos || columns.find(" " + name + "\n") != std::string::npos)
        << name << "\n" << columns;
  }
  for (const char* words : {"CATALOGUE is one argument: DIR/NAME or DIR/NAME.TSC", "at most 8 letters, digits, - or _",
                            "code page 437", "U+0151", "U+20AC", "--spreadsheet", "- for standard input"})
    EXPECT_NE(help.find(words), std::string::npos) << words;
  for (const Program& p : programs()) {
    const std::string text = support::helpText(*p.commandLine);
    const unsigned program = p.commandLine == &app::rmkCommandLine() ? platform::exitcode::kRmk : platform::exitcode::kAffix;
    for (const platform::exitcode::Row& row : platform::exitcode::kTable) {
      const std::string code = row.code == platform::exitcode::kSignalBase ? "128+n" : std::to_string(row.code);
      const bool listed = text.find("\n  " + code + " ") != std::string::npos;
      EXPECT_EQ(listed, (row.programs & program) != 0) << p.path << ": " << code;
    }
  }
}

TEST(CommandLineTest, TheDemoToolAnswersToo) {
  const Finished help = runWithoutTerminal({MKDEMO_PROGRAM, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: mkdemo [--force] [--source FILE] DIRECTORY\n", 0), 0u) << help.out;
  const Finished version = runWithoutTerminal({MKDEMO_PROGRAM, "--version"});
  EXPECT_EQ(version.out, "mkdemo (Reelmark) " RM_PROJECT_VERSION "\n");
  const Finished none = runWithoutTerminal({MKDEMO_PROGRAM});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "mkdemo: one DIRECTORY is needed\nUsage: mkdemo [--force] [--source FILE] DIRECTORY\n"
            "Try 'mkdemo --help' for more.\n");
  EXPECT_EQ(runWithoutTerminal({MKDEMO_PROGRAM, "--source"}).status, 2);
}

}  // namespace
