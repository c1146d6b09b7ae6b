// A private tmux server for tests that run a real program on a real terminal.
//
// Each TmuxSession starts its own server (a socket of its own, -L, so that tests can
// run side by side and never touch a user's tmux) with one window of the given size
// running an interactive bash with the prompt kPrompt, TERM=xterm-256color and
// LANG=C.UTF-8. Tests type into it (send-keys), read the pane back as UTF-8 text
// (capture-pane) and poll it against a deadline instead of sleeping. The server is
// killed when the session goes.
//
// Independent of the test framework, so that any test can use it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace rmtest {

class TmuxSession {
 public:
  static constexpr const char* kPrompt = "rmk-test$ ";

  // True when tmux can be run here.
  static bool available();

  TmuxSession(int width = 100, int height = 30);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The server came up and the shell shows its prompt.
  bool ready() const { return ready_; }

  // Types a command line and Enter.
  void run(const std::string& commandLine);
  // Sends tmux key names ("M-x", "F5", "C-c", "Enter", ...).
  void sendKeys(const std::vector<std::string>& keys);
  // Types text literally.
  void sendText(const std::string& text);

  // The visible pane, rows joined by '\n'. With joinWrapped, a line the terminal
  // wrapped over several rows comes back as one (capture-pane -J).
  std::string capture(bool joinWrapped = false);
  // The same with the colours and attributes as escape sequences (capture-pane -e).
  std::string captureWithAttributes();
  // The pane as of the last poll (for failure messages).
  const std::string& lastCapture() const { return last_; }

  // Polls the pane until the condition holds or the time is up.
  bool waitFor(const std::function<bool(const std::string&)>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(15),
               bool joinWrapped = false);
  bool waitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // A tmux format of the pane, such as "#{alternate_on}" or "#{pane_pid}".
  std::string format(const std::string& fmt);
  bool alternateScreen() { return format("#{alternate_on}") == "1"; }

  // Resizes the window.
  void resize(int width, int height);

  // Ends the server now: the pane's terminal closes under its programs (SIGHUP).
  void killServer();

  // Runs a shell command line in the pane and returns the line it prints after a
  // unique marker (the output of `printf %s "$(commandLine)"`), or "" on timeout.
  // Output longer than a row is read whole.
  std::string shellOutput(const std::string& commandLine);

  // Waits until the shell's prompt is the last line with text on the pane again.
  bool waitForPrompt();

  // The rows of a captured pane.
  static std::vector<std::string> lines(const std::string& pane);
  // The last row of a pane that has text, without its trailing blanks ("" for none).
  static std::string lastNonBlankLine(const std::string& pane);

 private:
  // Runs tmux with these arguments on this server; returns its exit status and
  // puts its standard output into out (when given).
  int tmux(const std::vector<std::string>& args, std::string* out = nullptr);

  std::string socket_;
  std::string socketPath_;  // removed when the session goes
  std::string last_;
  bool ready_ = false;
  int marker_ = 0;
};

}  // namespace rmtest
