// The real programs RMK and AFFIX, each on a terminal of its own (a pseudo-terminal),
// with standard error apart: the exit status and the one line on standard error of every
// way a run ends. 0 only after a normal end; every failure its own code and one line
// naming the program, the file and the cause, written once the terminal is handed back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalog/setuprecord.h"
#include "engine/index_page.h"
#include "platform/host.h"
#include "tests/common/engine_check.h"
#include "tests/common/needs_tool.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
namespace exitcode = platform::exitcode;
using Clock = std::chrono::steady_clock;

// One step of a run: wait until the terminal output shows `text` (or, with no text,
// until the program has been quiet for a moment), then run `action` (when given), send
// `signal` (when not 0) and type `keys`.
struct Step {
  std::string text;
  std::string keys;
  std::function<void()> action = nullptr;
  int signal = 0;
};

// A resource limit of the program run (setrlimit before it starts).
struct Limit {
  int resource;
  rlim_t value;
};

struct Ended {
  int status = -1;     // the exit status, or 128 + the signal
  std::string screen;  // everything written to the terminal
  std::string errors;  // everything written to standard error
  bool timedOut = false;
};

// Runs program with args on a pseudo-terminal of 80 x 25 (TERM=xterm-256color, UTF-8)
// in directory cwd, standard error into a pipe of its own, and plays the steps.
Ended runOnTerminal(const std::vector<std::string>& command, const std::string& cwd,
                    const std::vector<std::string>& environment, const std::vector<Step>& steps,
                    const std::vector<Limit>& limits = {}) {
  Ended out;
  int err[2];
  if (pipe(err) != 0) return out;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return out;
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    clearenv();
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("RMK_QUIET", "1", 1);
    for (const std::string& e : environment) putenv(strdup(e.c_str()));
    for (const Limit& l : limits) {
      const rlimit lim{l.value, l.value};
      if (setrlimit(l.resource, &lim) != 0) _exit(125);
    }
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  size_t step = 0;
  size_t searchedFrom = 0;
  auto lastOutput = Clock::now();
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  bool masterOpen = true, errOpen = true, exited = false;
  int status = 0;
  while ((masterOpen || errOpen || !exited) && Clock::now() < deadline) {
    pollfd fds[2] = {{masterOpen ? master : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[4096];
    if (masterOpen) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        out.screen.append(buffer, static_cast<size_t>(n));
        lastOutput = Clock::now();
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        masterOpen = false;
      }
    }
    if (errOpen) {
      const ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n > 0) {
        out.errors.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        errOpen = false;
      }
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (step < steps.size() && masterOpen) {
      const Step& s = steps[step];
      bool ready;
      if (s.text.empty()) {
        ready = Clock::now() - lastOutput > std::chrono::milliseconds(300);
      } else {
        const size_t at = out.screen.find(s.text, searchedFrom);
        ready = at != std::string::npos;
        if (ready) searchedFrom = at + s.text.size();
      }
      if (ready) {
        if (s.action) s.action();
        if (s.signal != 0) kill(pid, s.signal);
        if (!s.keys.empty() && write(master, s.keys.data(), s.keys.size()) < 0) masterOpen = false;
        lastOutput = Clock::now();
        ++step;
      }
    }
  }
  if (!exited) {
    out.timedOut = true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (master >= 0) close(master);
  close(err[0]);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

class ExitStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rmk-exit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ + "/config");
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) fs::permissions(e.path(), fs::perms::all, ec);
    fs::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void buildDemo() {
    mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
    ASSERT_TRUE(parsed.ok());
    const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir_, parsed.movies, false);
    ASSERT_TRUE(built.ok) << built.error;
    catalog::SetupRecord setup = catalog::defaultSetup();
    ASSERT_TRUE(catalog::writeSetupFile(path("SETUP.DAT"), setup));
  }

  std::vector<std::string> environment() const {
    return {"AFPATH=" RM_BIN_DIR, "XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_};
  }

  // Copies the program and its screens and menus into bin, every file but `leftOut`,
  // readable and runnable by any user.
  void copyProgram(const std::string& bin, const std::string& leftOut = "") const {
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms::all);
    for (const auto& entry : fs::directory_iterator(RM_BIN_DIR)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name == leftOut || name == "AFFIX") continue;
      fs::copy_file(entry.path(), bin + "/" + name, fs::copy_options::overwrite_existing);
      fs::permissions(bin + "/" + name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    }
  }

  // RMK run by this user, or (when this is root) by the user nobody: then from a copy in
  // the test's own directory, which that user can reach wherever the build lies.
  Ended rmk(std::vector<std::string> args, const std::vector<Step>& steps, bool asAnotherUser = false) {
    std::vector<std::string> command{RMK_PROGRAM};
    std::vector<std::string> env = environment();
    if (asAnotherUser) {
      const std::string bin = path("bin");
      copyProgram(bin);
      command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", bin + "/RMK"};
      env[0] = "AFPATH=" + bin;
    }
    command.insert(command.end(), args.begin(), args.end());
    return runOnTerminal(command, dir_, env, steps);
  }
  Ended affix(std::vector<std::string> args, const std::vector<Step>& steps) {
    std::vector<std::string> command{AFFIX_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    return runOnTerminal(command, dir_, environment(), steps);
  }

  std::string dir_;
};

// Typed keys: Alt-X is ESC x, Enter CR, Esc a lone ESC.
const std::string kEsc = "\x1b";
const std::string kAltX = "\x1bx";
const std::string kEnter = "\r";

TEST_F(ExitStatusTest, AQuitEndsWithZeroAndNothingOnStandardError) {
  buildDemo();
  const Ended e = rmk({}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Index On", kAltX},
                           {"Quit Database", kEnter}, {"PRESS ANY KEY TO EXIT", "q"}});
  ASSERT_FALSE(e.timedOut) << e.screen;
  EXPECT_EQ(e.status, exitcode::kOk);
  EXPECT_EQ(e.errors, "");
}

TEST_F(ExitStatusTest, RmkFailuresEndWithTheirCodeAndOneLine) {
  // A data directory that does not exist.
  {
    const Ended e = rmk({dir_ + "/nowhere"}, {{"invalid path", " "}});
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kDataDirectory);
    EXPECT_EQ(e.errors, "RMK: " + dir_ + "/nowhere: the data directory does not exist\n");
  }
  buildDemo();
  // A catalogue another program holds: said as such on the screen and on standard error.
  {
    const int fd = ::open(path("MYVIDS.TSC").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const Ended e = rmk({}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Cannot Open", " "}});
    ::close(fd);
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kCatalogue);
    EXPECT_NE(e.screen.find("MYVIDS.TSC Is In Use By Another Program"), std::string::npos);
    EXPECT_EQ(e.screen.find("Check if Any Files Are Missing"), std::string::npos);
    EXPECT_EQ(e.errors, "RMK: " + path("MYVIDS.TSC") + ": in use by another program\n");
  }
  // An index file missing.
  {
    const std::string t5 = testkit::readFileBytes(path("MYVIDS.T5"));
    fs::remove(path("MYVIDS.T5"));
    const Ended e = rmk({}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Cannot Open", " "}});
    testkit::writeFileBytes(path("MYVIDS.T5"), t5);
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kCatalogue);
    EXPECT_NE(e.screen.find("Check if Any Files Are Missing"), std::string::npos);
    EXPECT_EQ(e.errors, "RMK: " + path("MYVIDS.T5") + ": missing\n");
  }
  // A damaged index page: the engine's fatal error.
  {
    std::string t1 = testkit::readFileBytes(path("MYVIDS.T1"));
    const std::string saved = t1;
    // Garbage over every page; the status record stays.
    for (size_t i = static_cast<size_t>(engine::page_format::pageSize(25)); i < t1.size(); ++i)
      t1[i] = static_cast<char>(0xEE);
    testkit::writeFileBytes(path("MYVIDS.T1"), t1);
    const Ended e = rmk({}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Press Any Key", " "}});
    testkit::writeFileBytes(path("MYVIDS.T1"), saved);
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kFatalError);
    EXPECT_EQ(e.errors.rfind("RMK: " + path("MYVIDS.T1") + ": fatal error ", 0), 0u) << e.errors;
    EXPECT_NE(e.errors.find("(see AFIOERR.OR)\n"), std::string::npos) << e.errors;
    EXPECT_EQ(std::count(e.errors.begin(), e.errors.end(), '\n'), 1);
    fs::remove(path("MYVIDS.USE"));  // left by the fatal end: the next start would rebuild
  }
}

TEST_F(ExitStatusTest, MissingPermissionIsSaidAsSuch) {
  buildDemo();
  // Root reads and writes whatever the permissions say: the program runs as nobody.
  RM_NEEDS_TOOL(geteuid() != 0 || fs::exists("/usr/bin/setpriv"), "setpriv (to run as another user)");
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(path("config"), fs::perms::all);
  fs::permissions(path("MYVIDS.TSC"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Ended e = rmk({}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Cannot Open", " "}}, geteuid() == 0);
  ASSERT_FALSE(e.timedOut) << e.screen;
  EXPECT_EQ(e.status, exitcode::kCatalogue);
  EXPECT_NE(e.screen.find("No Permission To Read And Write MYVIDS.TSC"), std::string::npos);
  EXPECT_EQ(e.errors, "RMK: " + path("MYVIDS.TSC") + ": no permission to read and write it\n");

  // A new catalogue in a directory that refuses new files.
  const std::string readOnly = path("readonly");
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const Ended made =
      rmk({readOnly}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Cannot Open", " "}}, geteuid() == 0);
  ASSERT_FALSE(made.timedOut) << made.screen;
  EXPECT_EQ(made.status, exitcode::kCatalogue);
  EXPECT_NE(made.screen.find("No Permission To Create MYVIDS.TSC In The Data Directory"), std::string::npos);
  EXPECT_EQ(made.errors,
            "RMK: " + readOnly + "/MYVIDS.TSC: cannot be created: no permission to write in the data directory\n");
  EXPECT_TRUE(fs::is_empty(readOnly));
}

TEST_F(ExitStatusTest, AnUnreadableMenuFileEndsWithItsCode) {
  // The program on its own with its screens but without its menu file; an empty one in
  // the current directory, where the menu file is looked for first, so that an installed
  // data directory is never reached.
  const std::string bin = path("bin");
  copyProgram(bin, "AFPMENU.MEN");
  buildDemo();
  testkit::writeFileBytes(path("AFPMENU.MEN"), "");
  const Ended e = runOnTerminal({bin + "/RMK"}, dir_, {"XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_},
                                {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"No Files Found", " "},
                                 {"PRESS ANY KEY TO EXIT", " "}});
  ASSERT_FALSE(e.timedOut) << e.screen;
  EXPECT_EQ(e.status, exitcode::kProgramFiles);
  EXPECT_EQ(e.errors, "RMK: AFPMENU.MEN: missing or unreadable\n");
}

TEST_F(ExitStatusTest, AffixEndsWithZeroWhenItCompletesOrTheUserLeaves) {
  buildDemo();
  {
    const Ended e = affix({}, {{"MYVIDS", kEsc}});
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kOk);
    EXPECT_EQ(e.errors, "");
  }
  {
    const Ended e = affix({}, {{"MYVIDS", kEnter}, {"Purge Deleted Records", "N"}, {"Process Completed", " "}});
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kOk);
    EXPECT_EQ(e.errors, "");
  }
}

TEST_F(ExitStatusTest, AffixFailuresEndWithTheirCodeAndOneLine) {
  {
    const Ended e = affix({dir_ + "/nowhere"}, {{"invalid path", " "}});
    ASSERT_FALSE(e.timedOut) << e.screen;
    EXPECT_EQ(e.status, exitcode::kDataDirectory);
    EXPECT_EQ(e.errors, "AFFIX: " + dir_ + "/nowhere: the data directory does not exist\n");
  }
  buildDemo();
  const int fd = ::open(path("MYVIDS.TSC").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const Ended e = affix({}, {{"MYVIDS", kEnter}, {"Cannot Open", " "}});
  ::close(fd);
  ASSERT_FALSE(e.timedOut) << e.screen;
  EXPECT_EQ(e.status, exitcode::kCatalogue);
  EXPECT_NE(e.screen.find("MYVIDS.TSC Is In Use By Another Program"), std::string::npos);
  EXPECT_EQ(e.errors, "AFFIX: " + path("MYVIDS.TSC") + ": in use by another program\n");
}

// TERM=dumb (and any terminal without cursor addressing) is refused before the terminal
// is touched, like an unknown terminal: a clear line and status 1, nothing opened.
TEST_F(ExitStatusTest, ATerminalThatCannotShowTheProgramIsRefused) {
  buildDemo();
  const std::string t1 = testkit::readFileBytes(path("MYVIDS.T1"));
  for (const std::string program : {RMK_PROGRAM, AFFIX_PROGRAM}) {
    const std::string name = program.substr(program.rfind('/') + 1);
    for (const std::string term : {"dumb", "nosuchterminal"}) {
      std::vector<std::string> env = environment();
      env.push_back("TERM=" + term);
      // ncurses keeps what it allocated for a terminal type it does not know: not ours.
      env.push_back("ASAN_OPTIONS=detect_leaks=0");
      const Ended e = runOnTerminal({program}, dir_, env, {});
      ASSERT_FALSE(e.timedOut) << name << " " << term;
      EXPECT_EQ(e.status, exitcode::kTerminal) << name << " " << term;
      const std::string expected =
          term == "dumb" ? name + ": terminal type \"dumb\" cannot address the cursor; run the program in a "
                                  "full-screen terminal (TERM=xterm-256color, linux, tmux-256color, ...)\n"
                         : name + ": unknown terminal type \"nosuchterminal\"\n";
      EXPECT_EQ(e.errors, expected);
      EXPECT_EQ(e.screen.find("\x1b[?1049h"), std::string::npos) << name << " " << term;  // no full screen
    }
  }
  EXPECT_FALSE(fs::exists(path("MYVIDS.USE")));
  EXPECT_EQ(testkit::readFileBytes(path("MYVIDS.T1")), t1);
}

}  // namespace

// ---- the table of exit statuses, row by row ----

// Every row of the programs' one table of exit statuses (platform/host.h), for each
// program that has it, reached by running the real program; a row without a way to
// reach it here fails the test. Each run gets a directory of its own.
class ExitStatusTableTest : public ExitStatusTest {
 protected:
  struct Scenario {
    std::function<Ended(const std::string& dir)> run;
    std::string errors;  // how standard error starts ("" for nothing at all)
    int lines = 1;       // the lines on standard error
  };

  std::string directoryFor(const std::string& name) {
    const std::string d = path(name);
    fs::create_directories(d);
    return d;
  }
  void demoIn(const std::string& d) {
    mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
    ASSERT_TRUE(mkdemo::buildDemoCatalogue(d, parsed.movies, false).ok);
  }
  Ended program(const std::string& binary, const std::string& d, const std::vector<std::string>& args,
                const std::vector<Step>& steps, const std::vector<Limit>& limits = {},
                std::vector<std::string> env = {}) {
    std::vector<std::string> command{binary};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> all = environment();
    all.insert(all.end(), env.begin(), env.end());
    return runOnTerminal(command, d, all, steps, limits);
  }
};

// A file of many rows: checking it needs more memory than the limit below leaves.
void writeManyRows(const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  out << "TITLE\r\n";
  std::string block;
  for (int i = 0; i < 100000; ++i) block += "a\r\n";
  for (int i = 0; i < 30; ++i) out << block;
}

TEST_F(ExitStatusTableTest, EveryRowIsReachedByTheRealPrograms) {
  namespace ec = platform::exitcode;
  const rlim_t kSmallAddressSpace = 60u << 20;
  std::map<std::pair<int, unsigned>, Scenario> scenarios;
  auto rmkStart = [](const std::string& more) {
    return std::vector<Step>{{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {more, " "}};
  };
  // RMK
  scenarios[{ec::kOk, ec::kRmk}] = {[&](const std::string& d) {
    demoIn(d);
    return program(RMK_PROGRAM, d, {}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"Index On", kAltX},
                                        {"Quit Database", kEnter}, {"PRESS ANY KEY TO EXIT", "q"}});
  }, ""};
  scenarios[{ec::kTerminal, ec::kRmk}] = {[&](const std::string& d) {
    return program(RMK_PROGRAM, d, {}, {}, {}, {"TERM=dumb"});
  }, "RMK: terminal type \"dumb\""};
  scenarios[{ec::kUsage, ec::kRmk}] = {[&](const std::string& d) {
    return program(RMK_PROGRAM, d, {d + "/nowhere"}, {{"invalid path", " "}});
  }, "RMK: "};
  // A new catalogue that cannot be written (the file-size limit: every write fails).
  scenarios[{ec::kCatalogue, ec::kRmk}] = {[&](const std::string& d) {
    return program(RMK_PROGRAM, d, {}, rmkStart("Press Any Key"), {{RLIMIT_FSIZE, 0}});
  }, "RMK: " + path("3-1") + "/MYVIDS.TSC: fatal error 101"};
  scenarios[{ec::kFatalError, ec::kRmk}] = {[&](const std::string& d) {
    demoIn(d);
    std::string t1 = testkit::readFileBytes(d + "/MYVIDS.T1");
    for (size_t i = static_cast<size_t>(engine::page_format::pageSize(25)); i < t1.size(); ++i) t1[i] = '\xEE';
    testkit::writeFileBytes(d + "/MYVIDS.T1", t1);
    return program(RMK_PROGRAM, d, {}, rmkStart("Press Any Key"));
  }, "RMK: " + path("4-1") + "/MYVIDS.T1: fatal error "};
  scenarios[{ec::kProgramFiles, ec::kRmk}] = {[&](const std::string& d) {
    demoIn(d);
    testkit::writeFileBytes(d + "/AFPMENU.MEN", "");
    return program(RMK_PROGRAM, d, {}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, {"No Files Found", " "},
                                        {"PRESS ANY KEY TO EXIT", " "}});
  }, "RMK: AFPMENU.MEN: missing or unreadable"};
  scenarios[{ec::kNoMemory, ec::kRmk}] = {[&](const std::string& d) {
    writeManyRows(d + "/many.csv");
    return program(RMK_PROGRAM, d, {"--import", "many.csv", "NEW"}, {}, {{RLIMIT_AS, kSmallAddressSpace}});
  }, "RMK: not enough memory"};
  scenarios[{ec::kCsvFile, ec::kRmk}] = {[&](const std::string& d) {
    return program(RMK_PROGRAM, d, {"--import", "missing.csv", "NEW"}, {});
  }, "RMK: missing.csv: cannot be read: file not found"};
  scenarios[{ec::kCsvRows, ec::kRmk}] = {[&](const std::string& d) {
    testkit::writeFileBytes(d + "/bad.csv", "TITLE,YEAR\r\nA,19x0\r\n");
    return program(RMK_PROGRAM, d, {"--import", "bad.csv", "NEW"}, {});
  }, "bad.csv:2: YEAR: \"19x0\" is not a whole number", 2};
  scenarios[{ec::kSignalBase, ec::kRmk}] = {[&](const std::string& d) {
    demoIn(d);
    Step term{"Index On", ""};
    term.signal = SIGTERM;
    return program(RMK_PROGRAM, d, {}, {{"SPACE BAR", " "}, {"Select A Data File", kEsc}, term});
  }, "RMK: ended by signal 15"};
  // AFFIX
  scenarios[{ec::kOk, ec::kAffix}] = {[&](const std::string& d) {
    demoIn(d);
    return program(AFFIX_PROGRAM, d, {}, {{"MYVIDS", kEnter}, {"Purge Deleted Records", "N"}, {"Process Completed", " "}});
  }, ""};
  scenarios[{ec::kTerminal, ec::kAffix}] = {[&](const std::string& d) {
    return program(AFFIX_PROGRAM, d, {}, {}, {}, {"TERM=dumb"});
  }, "AFFIX: terminal type \"dumb\""};
  scenarios[{ec::kUsage, ec::kAffix}] = {[&](const std::string& d) {
    return program(AFFIX_PROGRAM, d, {"--bogus"}, {});
  }, "AFFIX: unknown option '--bogus'\nUsage: AFFIX", 4};
  scenarios[{ec::kCatalogue, ec::kAffix}] = {[&](const std::string& d) {
    demoIn(d);
    testkit::writeFileBytes(d + "/MYVIDS.TSC", "not a catalogue");
    return program(AFFIX_PROGRAM, d, {}, {{"MYVIDS", kEnter}, {"Cannot Open", " "}});
  }, "AFFIX: " + path("3-2") + "/MYVIDS.TSC: not a catalogue data file"};
  // The data file cut short under the running repair (another program truncating it):
  // reading its records fails.
  scenarios[{ec::kFatalError, ec::kAffix}] = {[&](const std::string& d) {
    demoIn(d);
    Step cut{"Purge Deleted Records", "N"};
    cut.action = [d] { fs::resize_file(d + "/MYVIDS.TSC", catalog::kMovieRecordSize * 2); };
    return program(AFFIX_PROGRAM, d, {}, {{"MYVIDS", kEnter}, cut, {"Press Any Key", " "}});
  }, "AFFIX: " + path("4-2") + "/MYVIDS.TSC: fatal error "};
  // The new files cannot be written: the file-size limit, as a full disk.
  scenarios[{ec::kRepairFailed, ec::kAffix}] = {[&](const std::string& d) {
    demoIn(d);
    return program(AFFIX_PROGRAM, d, {}, {{"MYVIDS", kEnter}, {"Press Any Key", " "}}, {{RLIMIT_FSIZE, 0}});
  }, "AFFIX: " + path("6-2") + "/AFFIX.A-A: fatal error 101"};
  // A data file far larger than the memory the program may take.
  scenarios[{ec::kNoMemory, ec::kAffix}] = {[&](const std::string& d) {
    demoIn(d);
    fs::resize_file(d + "/MYVIDS.TSC", static_cast<uintmax_t>(catalog::kMovieRecordSize) * 600000);
    return program(AFFIX_PROGRAM, d, {},
                   {{"MYVIDS", kEnter}, {"Purge Deleted Records", "Y"}, {"NOT ENOUGH MEMORY", " "}},
                   {{RLIMIT_AS, kSmallAddressSpace}});
  }, "AFFIX: not enough memory"};
  scenarios[{ec::kSignalBase, ec::kAffix}] = {[&](const std::string& d) {
    demoIn(d);
    Step term{"Purge Deleted Records", ""};
    term.signal = SIGTERM;
    return program(AFFIX_PROGRAM, d, {}, {{"MYVIDS", kEnter}, term});
  }, "AFFIX: ended by signal 15"};

  bool addressSpaceLimited = true;
#if defined(__SANITIZE_ADDRESS__)
  addressSpaceLimited = false;  // the sanitizer's shadow memory needs more than any small limit
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  addressSpaceLimited = false;
#endif
#endif
  bool skippedNoMemory = false;
  for (const ec::Row& row : ec::kTable) {
    for (const unsigned prog : {unsigned{ec::kRmk}, unsigned{ec::kAffix}}) {
      if ((row.programs & prog) == 0) continue;
      const std::string name = prog == ec::kRmk ? "RMK" : "AFFIX";
      const std::string what = name + " " + std::to_string(row.code);
      SCOPED_TRACE(what);
      const auto it = scenarios.find({row.code, prog});
      ASSERT_NE(it, scenarios.end()) << "no way to reach " << what << " (" << row.meaning << ")";
      if (row.code == ec::kNoMemory && !addressSpaceLimited) {
        skippedNoMemory = true;
        continue;
      }
      const std::string d = directoryFor(std::to_string(row.code) + "-" + std::to_string(prog));
      const Ended e = it->second.run(d);
      ASSERT_FALSE(e.timedOut) << e.screen;
      const int expected = row.code == ec::kSignalBase ? ec::kSignalBase + SIGTERM : row.code;
      EXPECT_EQ(e.status, expected) << e.errors;
      if (it->second.errors.empty()) {
        EXPECT_EQ(e.errors, "");
      } else {
        EXPECT_EQ(e.errors.rfind(it->second.errors, 0), 0u) << e.errors;
        EXPECT_EQ(std::count(e.errors.begin(), e.errors.end(), '\n'), it->second.lines) << e.errors;
      }
    }
  }
  if (skippedNoMemory) GTEST_SKIP() << "status 7 needs an address-space limit, which the sanitizers do not allow";
}
