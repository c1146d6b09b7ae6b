#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/suspend.h"
#include "platform/terminal_input.h"
#include "platform/terminal_signals.h"
#include "platform/wallclock.h"

namespace platform {
namespace {

constexpr int kDefaultEscapeDelayMs = 25;
// Mouse reports: button presses and releases (1000) in the SGR form (1006).
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";
// The terminal's own cursor shape back.
constexpr const char* kCursorShapeDefault = "\x1b[0 q";

std::string capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void writeOut(const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone
    p += n;
    left -= static_cast<size_t>(n);
  }
}

int escapeDelay() {
  const char* env = std::getenv("ESCDELAY");
  if (env == nullptr || *env == 0) return kDefaultEscapeDelayMs;
  char* end = nullptr;
  long v = std::strtol(env, &end, 10);
  if (*end != 0 || v < 0 || v > 10'000) return kDefaultEscapeDelayMs;
  return static_cast<int>(v);
}

bool envSet(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

std::vector<KeySequence> terminfoKeySequences(bool shiftedFunctionKeys) {
  std::vector<KeySequence> table;
  auto add = [&](const std::string& name, TermKey key, int mods) {
    std::string s = capability(name.c_str());
    if (!s.empty()) table.push_back(KeySequence{s, key, mods});
  };
  add("kcuu1", TermKey::kUp, 0);
  add("kcud1", TermKey::kDown, 0);
  add("kcub1", TermKey::kLeft, 0);
  add("kcuf1", TermKey::kRight, 0);
  add("khome", TermKey::kHome, 0);
  add("kend", TermKey::kEnd, 0);
  add("kpp", TermKey::kPgUp, 0);
  add("knp", TermKey::kPgDn, 0);
  add("kich1", TermKey::kIns, 0);
  add("kdch1", TermKey::kDel, 0);
  add("kcbt", TermKey::kBackTab, 0);
  add("kent", TermKey::kKeypadEnter, 0);
  add("kri", TermKey::kUp, keymod::kShift);
  add("kind", TermKey::kDown, keymod::kShift);
  // The shifted keys (kLFT, ...) and xterm's extended names with a modifier suffix:
  // 2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all three.
  const std::pair<const char*, TermKey> named[] = {
      {"UP", TermKey::kUp},     {"DN", TermKey::kDown},  {"LFT", TermKey::kLeft},
      {"RIT", TermKey::kRight}, {"HOM", TermKey::kHome}, {"END", TermKey::kEnd},
      {"PRV", TermKey::kPgUp},  {"NXT", TermKey::kPgDn}, {"IC", TermKey::kIns},
      {"DC", TermKey::kDel}};
  for (const auto& [base, key] : named) {
    add(std::string("k") + base, key, keymod::kShift);
    for (int suffix = 2; suffix <= 8; ++suffix)
      add(std::string("k") + base + std::to_string(suffix), key, suffix - 1);
  }
  // Function keys. xterm and its kind number 12 per modifier: kf13-24 Shift,
  // kf25-36 Ctrl, kf37-48 Ctrl+Shift, kf49-60 Alt, kf61-63 Alt+Shift. The Linux
  // console and rxvt have ten, and their F11..F20 are Shift+F1..F10.
  constexpr int kGroupMods[6] = {0,
                                 keymod::kShift,
                                 keymod::kCtrl,
                                 keymod::kCtrl | keymod::kShift,
                                 keymod::kAlt,
                                 keymod::kAlt | keymod::kShift};
  for (int n = 1; n <= 63; ++n) {
    std::string name = "kf" + std::to_string(n);
    if (shiftedFunctionKeys) {
      if (n <= 10)
        add(name, functionTermKey(n), 0);
      else if (n <= 20)
        add(name, functionTermKey(n - 10), keymod::kShift);
    } else {
      add(name, functionTermKey((n - 1) % 12 + 1), kGroupMods[(n - 1) / 12]);
    }
  }
  return table;
}

void TerminalSpeaker::tone(int frequencyHz, int ms) {
  if (!quiet_ && frequencyHz > 0) console_.bell();
  clock_.sleepMs(ms);
}

struct TerminalHost::Parts {
  SCREEN* screen = nullptr;
  termios shell{};
  std::string leaveExtras;  // mouse off, cursor shape back: sent before endwin
  std::unique_ptr<TerminalConsole> console;
  std::unique_ptr<TerminalInput> input;
  std::unique_ptr<WallClock> clock;
  std::unique_ptr<TerminalSpeaker> speaker;
  Host previous;
  bool hadPrevious = false;
  bool restored = false;

  void restore();
};

namespace {

// The active host, for the exit and terminate handlers.
struct TerminalHostState {
  TerminalHost* active = nullptr;
  bool exitHandlerRegistered = false;
  std::terminate_handler previousTerminate = nullptr;
};

TerminalHostState& hostState() {
  static TerminalHostState s;
  return s;
}

void restoreAtExit() {
  if (hostState().active) hostState().active->restore();
}

[[noreturn]] void restoreOnTerminate() {
  // The terminal first, so that the reason printed next is readable.
  if (hostState().active) hostState().active->restore();
  std::terminate_handler previous = hostState().previousTerminate;
  if (previous) previous();
  std::abort();
}

}  // namespace

void TerminalHost::Parts::restore() {
  if (restored) return;
  restored = true;
  setSuspender(nullptr);
  terminal::disarm();
  console->close();
  writeOut(leaveExtras);
  endwin();
  // Keys typed but never read (the closing screen leaves its key unread) are dropped:
  // they must not reach the shell as a command line.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &shell);
  delscreen(screen);
  screen = nullptr;
  // The terminal is the user's again: the reason a failing program ends goes there now.
  holdScreen(false);
  writeFailureLine();
}

TerminalHost::TerminalHost() : parts_(std::make_unique<Parts>()) {
  if (hostState().active)
    throw std::runtime_error("the terminal is already in use by this program");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  Parts& p = *parts_;

  std::setlocale(LC_CTYPE, "");  // only the character type: numbers and dates stay as they are
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  tcgetattr(STDIN_FILENO, &p.shell);

  p.screen = newterm(nullptr, stdout, stdin);
  const char* termName = std::getenv("TERM");
  const std::string quotedTerm = std::string("\"") + (termName ? termName : "") + "\"";
  if (p.screen == nullptr) throw std::runtime_error("unknown terminal type " + quotedTerm);
  set_term(p.screen);
  // A terminal that cannot put the cursor anywhere on the screen (TERM=dumb, a printing
  // terminal) would show nothing usable while the program acts on keys blind.
  if (capability("cup").empty() || tigetflag(const_cast<char*>("hc")) > 0) {
    endwin();
    tcsetattr(STDIN_FILENO, TCSANOW, &p.shell);
    delscreen(p.screen);
    p.screen = nullptr;
    throw std::runtime_error("terminal type " + quotedTerm +
                             " cannot address the cursor; run the program in a full-screen terminal "
                             "(TERM=xterm-256color, linux, tmux-256color, ...)");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // input is read by our own decoder: no type-ahead checks while drawing
  keypad(stdscr, TRUE);  // application keypad mode: the sequences terminfo names
  termios program{};
  tcgetattr(STDIN_FILENO, &program);

  const std::string term = std::getenv("TERM") ? std::getenv("TERM") : "";
  const bool shiftedFunctionKeys = startsWith(term, "linux") || startsWith(term, "rxvt");
  const bool cursorStyle =
      !capability("Ss").empty() || startsWith(term, "xterm") || startsWith(term, "tmux");
  const bool mouse = !envSet("RMK_NOMOUSE");

  KeyDecoder::Options options;
  options.utf8 = utf8;
  options.shiftedFunctionKeys = shiftedFunctionKeys;
  options.escapeDelayMs = escapeDelay();
  KeyDecoder decoder(options, terminfoKeySequences(shiftedFunctionKeys));

  TerminalConsole::Capabilities caps;
  caps.utf8 = utf8;
  caps.noColor = envSet("NO_COLOR") && *std::getenv("NO_COLOR") != 0;
  caps.cursorStyle = cursorStyle;

  // What hands the terminal back in a hurry (signal handlers) and what takes it again.
  terminal::TerminalModes modes;
  modes.inputFd = STDIN_FILENO;
  modes.outputFd = STDOUT_FILENO;
  modes.shell = p.shell;
  modes.program = program;
  if (mouse) p.leaveExtras += kMouseOff;
  if (cursorStyle) p.leaveExtras += kCursorShapeDefault;
  modes.leave = p.leaveExtras + capability("rmkx") + capability("sgr0") + capability("cnorm") +
                capability("rmcup");
  modes.enter = capability("smcup") + capability("smkx") + (mouse ? kMouseOn : "");

  p.console = std::make_unique<TerminalConsole>(caps);
  p.clock = std::make_unique<WallClock>(p.console.get());
  p.input = std::make_unique<TerminalInput>(*p.console, std::move(decoder), STDIN_FILENO);
  p.speaker = std::make_unique<TerminalSpeaker>(*p.console, *p.clock, envSet("RMK_QUIET"));

  if (hostInstalled()) {
    p.previous = host();
    p.hadPrevious = true;
  }
  installHost(Host{p.console.get(), p.input.get(), p.clock.get(), p.speaker.get()});

  hostState().active = this;
  holdScreen(true);
  if (!hostState().exitHandlerRegistered) {
    std::atexit(restoreAtExit);
    hostState().exitHandlerRegistered = true;
  }
  hostState().previousTerminate = std::set_terminate(restoreOnTerminate);
  terminal::arm(modes);
  setSuspender(terminal::stopJob);

  p.console->present();  // a clean screen from the start
  if (mouse) writeOut(kMouseOn);
}

TerminalHost::~TerminalHost() {
  restore();
  if (hostState().active == this) {
    std::set_terminate(hostState().previousTerminate);
    hostState().active = nullptr;
  }
  if (parts_->hadPrevious)
    installHost(parts_->previous);
  else
    uninstallHost();
}

void TerminalHost::restore() { parts_->restore(); }

TerminalConsole& TerminalHost::console() { return *parts_->console; }
KeyInput& TerminalHost::input() { return *parts_->input; }
Clock& TerminalHost::clock() { return *parts_->clock; }
Speaker& TerminalHost::speaker() { return *parts_->speaker; }

}  // namespace platform
