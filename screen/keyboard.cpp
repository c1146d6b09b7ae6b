#include "screen/keyboard.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/host.h"
#include "screen/video.h"
#include "support/casefold.h"
#include "support/datetime.h"
#include "support/keyentry.h"

namespace screen {

namespace {

// How long one wait for a key blocks before the key-pressed entry (and with it the
// idle hook) runs again.
constexpr int kKeyPollMs = 250;

// Plain stand-ins for the line-drawing characters 0xB3..0xDF.
constexpr std::string_view kPrintableLines =
    "|++++++\"+++++++++-++++++++=+++++++++++++|-||-";
static_assert(kPrintableLines.size() == 0xDF - 0xB3 + 1);

KeyboardState& state() {
  static KeyboardState s;
  return s;
}

platform::Host& host() { return platform::host(); }

// Pads on the left with half the spare room, then on the right to the full width.
std::string centred(std::string_view text, int width) {
  text = text.substr(0, static_cast<size_t>(std::max(width, 0)));
  int spare = width - static_cast<int>(text.size());
  std::string out(static_cast<size_t>(spare / 2), ' ');
  out += text;
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

int randomBelow(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(state().random);
}

// Shows what has been drawn, then lets ms pass.
void pauseMs(int ms) {
  host().console->present();
  host().clock->sleepMs(ms);
}

// Runs the saver over a blank screen and puts the screen back byte for byte, also
// when the saver is left by an exception (a program ending while it runs).
void runSaver() {
  auto& k = state();
  platform::Console& con = *host().console;
  constexpr size_t kCells = platform::Console::kColumns * platform::Console::kMaxRows;
  std::vector<platform::Cell> saved;
  try {
    saved.assign(con.cells(), con.cells() + kCells);
  } catch (const std::bad_alloc&) {
    return;  // tried again on the next idle call
  }
  CursorState cursor;
  CaptureCursor(cursor);
  struct Restore {
    platform::Console& con;
    const std::vector<platform::Cell>& saved;
    const CursorState& cursor;
    ~Restore() {
      con.clearScreen();
      std::copy(saved.begin(), saved.end(), con.cells());
      ApplyCursorPosition(cursor);
      ApplyCursorShape(cursor);
    }
  } restore{con, saved, cursor};

  con.clearScreen();
  ScreenSaverProcedure procedure = k.saver;
  procedure();
  k.activity = true;
  (void)support::readKey();  // the key that ends the saver is not passed on
}

}  // namespace

KeyboardState& keyboard() { return state(); }

void InitKeyboard() {
  auto& k = state();
  k = KeyboardState{};
  SetCaseTables(support::builtInCaseTables());
  k.saver = BuiltInScreenSaver;
  for (const std::string& arg : platform::commandLine()) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) continue;
    std::string sw = arg.substr(1);
    for (char& c : sw)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (sw == "K") k.enhancedKeyboard = false;
    if (sw == "NOIDLE") k.idleCall = false;
  }
  platform::LocalTime t = host().clock->now();
  k.random.seed(static_cast<unsigned>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths + 1));
  auto& entries = support::keyEntries();
  entries.readKey = ReadKeyHook;
  entries.keyPressed = KeyPressedHook;
}

bool KeyPressedHook() {
  auto& k = state();
  if (!k.idleRunning && k.idleHook) {
    k.idleRunning = true;
    struct Guard {
      ~Guard() { state().idleRunning = false; }
    } guard;
    IdleHook hook = k.idleHook;  // the hook may replace itself while it runs
    hook();
  }
  // Characters the code page cannot hold are answered with the refusal tone here, so
  // that they never count as a key; any other key stays where it is.
  platform::Key next;
  while (host().input->peekKey(next) && next.refused) {
    (void)host().input->readKey();
    k.activity = true;
    support::beep(support::Beep::Refusal);
  }
  const bool pending = host().input->keyWaiting();
  if (pending) k.activity = true;
  // With nothing pending the DOS idle call would go here; there is none to make.
  return pending;
}

uint8_t ReadKeyHook() {
  auto& k = state();
  while (!support::keyPressed()) host().input->waitForKey(kKeyPollMs);
  k.extended = false;
  platform::Key key;
  // A refused character that arrived after the key test (or an input that cannot look
  // ahead) is answered here.
  for (key = host().input->readKey(); key.refused; key = host().input->readKey()) support::beep(support::Beep::Refusal);
  k.fromMouse = key.fromMouse;
  if (key.fromMouse) {
    k.lastMouseKey = key.code;
  } else {
    k.ctrl = key.ctrl;
    k.alt = key.alt;
  }
  k.extended = key.extended;
  return key.code;
}

bool ExtendedKey() { return state().extended; }
bool CtrlHeld() { return state().ctrl; }
bool AltHeld() { return state().alt; }
bool KeyFromMouse() { return state().fromMouse; }
uint8_t LastMouseKey() { return state().lastMouseKey; }

void SetIdleHook(IdleHook hook) { state().idleHook = std::move(hook); }
const IdleHook& CurrentIdleHook() { return state().idleHook; }

uint8_t UpperChar(uint8_t c) { return state().extended ? c : state().upper[c]; }
uint8_t LowerChar(uint8_t c) { return state().extended ? c : state().lower[c]; }

std::string UpperText(std::string_view text) {
  state().extended = false;
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
  return out;
}

void SetCaseTables(const support::CaseTables& tables) {
  state().upper = tables.upper;
  state().lower = tables.lower;
}

std::string ShiftLockText() {
  platform::LockState locks = host().input->locks();
  if (!locks.known) return std::string(15, ' ');
  std::string out = locks.caps ? "CAPS" : "    ";
  out += locks.num ? " NUM " : "     ";
  out += locks.scroll ? "SCROLL" : "      ";
  return out;
}

uint8_t PrintableChar(uint8_t c, PrintableMode mode) {
  if (mode == PrintableMode::Unchanged) return c;
  if (c < 0x20) return ' ';
  if (mode == PrintableMode::PlainAscii && c > 0x7F) {
    if (c >= 0xB3 && c <= 0xDF) return static_cast<uint8_t>(kPrintableLines[c - 0xB3]);
    return ' ';
  }
  return c;
}

void FlushKeyboard() { host().input->flush(); }

// ---- screen saver ----

void InstallScreenSaver() {
  auto& k = state();
  k.saverDelay = 150;
  k.activity = true;
  k.saver = BuiltInScreenSaver;
  k.idleHook = ScreenSaverCheck;
}

void ScreenSaverCheck() {
  auto& k = state();
  if (!k.saver || k.saverDelay < 1) return;
  int64_t now = host().clock->monotonicMs();
  if (k.activity) {
    k.activity = false;
    k.lastActivityMs = now;
    return;
  }
  if (now - k.lastActivityMs > static_cast<int64_t>(k.saverDelay) * 1000) runSaver();
}

void BuiltInScreenSaver() {
  auto& k = state();
  constexpr int kWidth = 27;  // the longest line, 25 characters, + 2
  if (!OpenWindow(0, 2, 2, kWidth, 3, k.saverFillAttr, k.saverFrameAttr, 0, kSingleFrame, 0, "")) return;
  TextWindow* window = TopWindow();
  SetRestoreFromComposition(false);  // cells the moving window uncovers are blanked
  struct Done {
    TextWindow*& window;
    ~Done() {
      SetRestoreFromComposition(true);
      CloseWindow(window);
    }
  } done{window};
  const uint8_t attr = k.saverFillAttr;
  WriteText(centred("Screen Save Activated", kWidth), attr, 1, 2, window);
  WriteText(centred("Press Any Key to Continue", kWidth), attr, 1, 3, window);
  SetWindowVisible(true, window);
  while (!support::keyPressed()) {
    const int column = randomBelow(Columns() - 30) + 2;
    const int row = randomBelow(Rows() - 6) + 2;
    while (window->x != column) {
      int before = window->x;
      StepWindow(window->x < column ? WindowStep::Right : WindowStep::Left, window);
      if (window->x == before) break;
      pauseMs(5);
    }
    while (window->y != row) {
      int before = window->y;
      StepWindow(window->y < row ? WindowStep::Down : WindowStep::Up, window);
      if (window->y == before) break;
      pauseMs(20);
    }
    for (int i = 0; i < 50; ++i) {
      if (support::keyPressed()) break;
      WriteText(centred(support::clockText(2), kWidth), attr, 1, 1, window);
      host().input->waitForKey(100);  // presents the screen; a key ends the wait early
    }
  }
}

void SetScreenSaverProcedure(ScreenSaverProcedure procedure) { state().saver = std::move(procedure); }
void MarkActivity() { state().activity = true; }

bool ScreenSaveDelayAcceptable(int seconds) { return seconds == 0 || (seconds >= 5 && seconds <= 600); }
int ScreenSaveDelay() { return state().saverDelay; }
void SetScreenSaveDelay(int seconds) { state().saverDelay = seconds; }

void SetScreenSaverColours(uint8_t fillAttr, uint8_t frameAttr) {
  state().saverFillAttr = fillAttr;
  state().saverFrameAttr = frameAttr;
}

}  // namespace screen
