/*
 * Drives a private tmux server by running the tmux program once per request. Every member goes
 * through tmux(), which adds this session's socket name and an empty configuration file, and then
 * through runProgram, which forks, execs with a fixed UTF-8 locale and reads back standard output.
 * The constructor names the socket, starts a detached session called main, records the socket path
 * and waits for the prompt. Polling members capture the pane again and again until a deadline, and
 * capture keeps each result in last_ so that failure messages can show the pane as last seen.
 */
#include "tests/platform/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace rmtest {
namespace {

// Gives each session in this process its own socket name; atomic, so sessions made on different
// threads never get the same number.
std::atomic<int> sessionCounter{0};

// Runs argv with standard input from /dev/null; returns the exit status (-1 when it
// could not run) and the standard output.
// A command whose output is wanted must not start a server that outlives it.
int runProgram(const std::vector<std::string>& argv, std::string* out) {
  int pipeFds[2];
  // O_CLOEXEC closes both original ends at exec, so the child keeps only the copy that dup2 puts
  // on standard output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    // Without a reader the output goes nowhere: a server started by this command
    // must not hold the pipe open.
    dup2(out ? pipeFds[1] : devnull, 1);
    dup2(devnull, 2);
    // The child gets a fixed UTF-8 locale and no TMUX variable, so tmux does not see an enclosing
    // tmux session.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("TMUX");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the parent's exit handlers, and 127 is non-zero,
    // so available() reports false.
    _exit(127);
  }
  // The parent must close its write end, or read never sees end of file.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  // Reads until end of file and retries on EINTR; any other read error ends the loop with the text
  // so far.
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  // Retries waitpid on EINTR so the child is always collected.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out) *out = std::move(text);
  // A child ended by a signal gives -1, the same as one that could not run.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool TmuxSession::available() { return runProgram({"tmux", "-V"}, nullptr) == 0; }

TmuxSession::TmuxSession(int width, int height) {
  // For example, rmtest-4242-0 for the first session of process 4242 and rmtest-4242-1 for the
  // next.
  socket_ = "rmtest-" + std::to_string(getpid()) + "-" + std::to_string(sessionCounter++);
  // bash without rc files and with PS1 set here shows exactly kPrompt.
  std::string shell = std::string("env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= PS1='") + kPrompt +
                      "' bash --norc --noprofile -i";
  // On failure ready_ stays false and socketPath_ stays empty, so the destructor removes no file.
  if (tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(width), "-y",
            std::to_string(height), shell}) != 0)
    return;
  socketPath_ = format("#{socket_path}");
  // The window keeps the size asked for, attached client or not.
  tmux({"set-option", "-g", "window-size", "manual"});
  // capture-pane drops trailing blanks, so the prompt is looked for without its space.
  ready_ = waitForText(std::string(kPrompt).substr(0, std::string(kPrompt).size() - 1));
}

TmuxSession::~TmuxSession() {
  killServer();
  // The socket file is removed after the server is killed.
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
}

void TmuxSession::killServer() { tmux({"kill-server"}); }

int TmuxSession::tmux(const std::vector<std::string>& args, std::string* out) {
  // -u makes tmux use UTF-8, -L picks this session's server, and -f /dev/null ignores any user
  // configuration.
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, out);
}

void TmuxSession::run(const std::string& commandLine) {
  sendText(commandLine);
  sendKeys({"Enter"});
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

void TmuxSession::sendText(const std::string& text) {
  // -l sends the text as characters instead of reading it as key names.
  tmux({"send-keys", "-t", "main", "-l", text});
}

std::string TmuxSession::capture(bool joinWrapped) {
  std::string out;
  if (joinWrapped)
    tmux({"capture-pane", "-p", "-J", "-t", "main"}, &out);
  else
    tmux({"capture-pane", "-p", "-t", "main"}, &out);
  // Only capture updates last_; captureWithAttributes does not.
  last_ = out;
  return out;
}

std::string TmuxSession::captureWithAttributes() {
  std::string out;
  tmux({"capture-pane", "-p", "-e", "-t", "main"}, &out);
  return out;
}

bool TmuxSession::waitFor(const std::function<bool(const std::string&)>& condition,
                          std::chrono::milliseconds timeout, bool joinWrapped) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is checked at least once, even with a zero timeout.
    if (condition(capture(joinWrapped))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitFor([&](const std::string& pane) { return pane.find(text) != std::string::npos; },
                 timeout);
}

std::string TmuxSession::format(const std::string& fmt) {
  std::string out;
  tmux({"display-message", "-p", "-t", "main", fmt}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::resize(int width, int height) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::shellOutput(const std::string& commandLine) {
  // marker_ grows on each call, so output of an earlier call still on the pane never matches.
  const std::string n = std::to_string(++marker_);
  // The marker is split on the typed line ("@@""n:") so that only the output holds it whole.
  const std::string open = "@@" + n + ":";
  const std::string close = ":" + n + "@@";
  // With n = 3 and "echo $?", the typed line holds "@@""3:$(echo $?):3""@@", where the quotes keep
  // "@@3:" apart; the shell joins them and prints @@3:0:3@@.
  run("printf '%s\\n' \"@@\"\"" + n + ":$(" + commandLine + "):" + n + "\"\"@@\"");
  std::string result;
  // Wrapped rows are joined, so output longer than a row is matched whole; on timeout result stays
  // "".
  waitFor([&](const std::string& pane) {
    size_t a = pane.find(open);
    if (a == std::string::npos) return false;
    size_t b = pane.find(close, a);
    if (b == std::string::npos) return false;
    result = pane.substr(a + open.size(), b - a - open.size());
    return true;
  }, std::chrono::seconds(15), /*joinWrapped=*/true);
  return result;
}

bool TmuxSession::waitForPrompt() {
  // The prompt is trimmed like the pane's lines, since capture-pane drops its trailing space.
  const std::string prompt = lastNonBlankLine(kPrompt);
  return waitFor([&](const std::string& pane) { return lastNonBlankLine(pane) == prompt; });
}

std::vector<std::string> TmuxSession::lines(const std::string& pane) {
  std::vector<std::string> rows;
  std::istringstream in(pane);
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

std::string TmuxSession::lastNonBlankLine(const std::string& pane) {
  std::string last;
  for (const std::string& line : lines(pane)) {
    // Only spaces count as blank; a row of spaces leaves last unchanged.
    const size_t end = line.find_last_not_of(' ');
    if (end != std::string::npos) last = line.substr(0, end + 1);
  }
  return last;
}

}  // namespace rmtest
