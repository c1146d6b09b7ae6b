// The demo's screens and its key loop.
#include "tools/demo/demo.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace demo {

namespace {

using screen::TextWindow;

// How long one wait for a key lasts before the clock is looked at again.
constexpr int kClockPollMs = 250;

// Window numbers start at 1 and follow in order; they are handed to screen::OpenWindow as each
// window's id.
enum WindowId : uint8_t { kHelpBarId = 1, kShowcaseId, kKeysId, kClockId, kMoverId };

constexpr uint8_t kDesktopAttr = 0x17;
constexpr uint8_t kShadowAttr = 0x08;  // dark: the characters under it stay readable

constexpr uint8_t kHelpAttr = 0x70;
constexpr uint8_t kHelpKeyAttr = 0x74;
constexpr uint8_t kShowcaseAttr = 0x1F;
constexpr uint8_t kShowcaseFrameAttr = 0x1E;
constexpr uint8_t kKeysAttr = 0x30;
constexpr uint8_t kKeysFrameAttr = 0x3F;
constexpr uint8_t kClockAttr = 0x5F;
constexpr uint8_t kClockFrameAttr = 0x5E;
constexpr uint8_t kMoverAttr = 0x2F;
constexpr uint8_t kMoverFrameAttr = 0x2E;

constexpr int kShowcaseWidth = 42;
constexpr int kSideWidth = 31;  // the keys and clock windows
constexpr int kMoverWidth = 26;

// A solid frame of block characters: lower halves on top, upper halves below.
constexpr screen::FrameChars kBlockFrame{0xDC, 0xDC, 0xDB, 0xDF, 0xDF, 0xDF, 0xDB, 0xDC};
// Double lines across, single lines down.
constexpr screen::FrameChars kMixedFrame{0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xD5};

// Unlike datac's FrameStyle, this one pairs a name shown in the mover's third line with the
// characters the screen kit draws.
struct FrameStyle {
  const char* name;
  screen::FrameChars chars;
};
// The order is the order F cycles through; entry 0 is the frame the mover opens with, and
// DemoState::moverFrame indexes this table.
constexpr FrameStyle kMoverFrames[] = {
    {"mixed", kMixedFrame}, {"single", screen::kSingleFrame}, {"double", screen::kDoubleFrame},
    {"block", kBlockFrame}, {"none", screen::kNoFrame},
};
// F wraps moverFrame with this count, so adding an entry to the table is enough to add a style to
// the cycle.
constexpr int kMoverFrameCount = static_cast<int>(std::size(kMoverFrames));

// The one DemoState of the process, made on first use; runDemo resets it and demoState() hands the
// same object out.
DemoState& state() {
  static DemoState s;
  return s;
}

// ---- cell strings ----

std::string attrRun(uint8_t attr) { return std::string{'\xFF', '\x02', static_cast<char>(attr)}; }

// An inline repeat code: 0xFF, kind 1, the count and the character, four bytes filling count
// cells. The count goes into a single byte, so it must stay below 256.
std::string repeatRun(int count, uint8_t ch) {
  return std::string{'\xFF', '\x01', static_cast<char>(count), static_cast<char>(ch)};
}

// Builds a byte string from code page 437 values, so that bytes above 0x7F need no escapes in
// string literals.
std::string bytes(std::initializer_list<uint8_t> codes) {
  std::string out;
  for (uint8_t c : codes) out += static_cast<char>(c);
  return out;
}

// A cell string padded with blanks (or cut) to width visible cells. Only plain text
// is cut; inline codes stay whole.
std::string fit(const std::string& cells, int width) {
  // VisibleLength counts cells, not bytes, so inline codes add nothing. For example, attrRun(x) +
  // "abc" at width 5 is three cells and gets two blanks.
  const int visible = screen::VisibleLength(cells);
  if (visible < width) return cells + std::string(static_cast<size_t>(width - visible), ' ');
  // A string holding 0xFF is returned whole even when too wide, because cutting by bytes could
  // split an inline code. Only plain text reaches the substr below.
  if (visible == width || cells.find('\xFF') != std::string::npos) return cells;
  return cells.substr(0, static_cast<size_t>(width));
}

// Writes one whole line of a window. The top window stays drawn over a lower one
// (text written into a visible window goes straight to the screen).
void writeLine(TextWindow* w, int row, const std::string& cells) {
  // Writing starts at column 1 with the window's own fill attribute, and fit makes the text
  // exactly the window's width, so old text on the row is blanked.
  screen::WriteText(fit(cells, w->width), w->fillAttr, 1, row, w);
  TextWindow* top = screen::TopWindow();
  // Without this refresh, text written into a lower visible window would show over the top window,
  // which here is normally the mover.
  if (top != nullptr && top != w && top->visible) screen::RefreshWindow(top);
}

// ---- the windows ----

bool openDemoWindow(TextWindow*& w, WindowId id, int x, int y, int width, int height, uint8_t fill,
                    uint8_t frame, uint8_t shadow, const screen::FrameChars& chars,
                    uint8_t titlePos, std::string_view title) {
  // On failure w is left as it was (nullptr after the reset in runDemo).
  if (!screen::OpenWindow(id, x, y, width, height, fill, frame, shadow, chars, titlePos, title))
    return false;
  // The window just opened is taken to be the top one, so its pointer is read back from the kit.
  w = screen::TopWindow();
  return true;
}

// Each key name is wrapped in two attribute codes: the key attribute before it and the bar's own
// attribute after it, so the text that follows is back in the bar's colours.
void fillHelpBar(TextWindow* w) {
  const auto key = [](const std::string& k) {
    return attrRun(kHelpKeyAttr) + k + attrRun(kHelpAttr);
  };
  writeLine(w, 1,
            " " + key("Esc") + " end   " + key(bytes({0x1B, 0x18, 0x19, 0x1A})) + " move   " +
                key("S") + " shadow   " + key("T") + " title   " + key("F") +
                " frame    (keys show codes)");
}

// Writes rows 12 and 13 of the showcase. It is called when the showcase is filled and again after
// S, so the shadow number shown follows each change.
void showSwitchState() {
  DemoState& d = state();
  const screen::KeyboardState& k = screen::keyboard();
  writeLine(d.showcase, 12,
            std::string("Attributes  ") + (screen::video().monochrome ? "monochrome" : "colour") +
                "   Shadow " + std::to_string(static_cast<int>(screen::ShadowDirection())));
  writeLine(d.showcase, 13,
            std::string("Keyboard    ") + (k.enhancedKeyboard ? "enhanced" : "standard") +
                "   Idle call " + (k.idleCall ? "on" : "off"));
}

// Every label is padded to 13 characters, the width of indent, so the samples line up in one
// column.
void fillShowcase(TextWindow* w) {
  const std::string indent(13, ' ');
  writeLine(w, 1,
            "Colour runs  " + attrRun(0x1E) + "yellow " + attrRun(0x1C) + "red " + attrRun(0x1A) +
                "green " + attrRun(0x4F) + "on red");
  writeLine(w, 2, "Repeat runs  [" + repeatRun(10, '=') + "]  " + repeatRun(6, 0xFE));
  writeLine(w, 3,
            "Shades       " + repeatRun(4, 0xB0) + repeatRun(4, 0xB1) + repeatRun(4, 0xB2) +
                repeatRun(4, 0xDB) + "  " + bytes({0xDC, 0xDF, 0xDD, 0xDE}));
  // Every line-drawing character: single, double and the two mixed kinds.
  const std::string lines[] = {
      bytes({0xDA, 0xC4, 0xC2, 0xC4, 0xBF, ' ', 0xC9, 0xCD, 0xCB, 0xCD, 0xBB, ' ',
             0xD5, 0xCD, 0xD1, 0xCD, 0xB8, ' ', 0xD6, 0xC4, 0xD2, 0xC4, 0xB7}),
      bytes({0xB3, ' ', 0xB3, ' ', 0xB3, ' ', 0xBA, ' ', 0xBA, ' ', 0xBA, ' ',
             0xB3, ' ', 0xB3, ' ', 0xB3, ' ', 0xBA, ' ', 0xBA, ' ', 0xBA}),
      bytes({0xC3, 0xC4, 0xC5, 0xC4, 0xB4, ' ', 0xCC, 0xCD, 0xCE, 0xCD, 0xB9, ' ',
             0xC6, 0xCD, 0xD8, 0xCD, 0xB5, ' ', 0xC7, 0xC4, 0xD7, 0xC4, 0xB6}),
      bytes({0xB3, ' ', 0xB3, ' ', 0xB3, ' ', 0xBA, ' ', 0xBA, ' ', 0xBA, ' ',
             0xB3, ' ', 0xB3, ' ', 0xB3, ' ', 0xBA, ' ', 0xBA, ' ', 0xBA}),
      bytes({0xC0, 0xC4, 0xC1, 0xC4, 0xD9, ' ', 0xC8, 0xCD, 0xCA, 0xCD, 0xBC, ' ',
             0xD4, 0xCD, 0xCF, 0xCD, 0xBE, ' ', 0xD3, 0xC4, 0xD0, 0xC4, 0xBD}),
  };
  // The five rows of line drawings go to rows 5 to 9; only the first carries the label.
  for (int i = 0; i < 5; ++i)
    writeLine(w, 5 + i, (i == 0 ? std::string("Lines        ") : indent) + lines[i]);
  // Card suits and faces, arrows, triangles, Greek letters, currency signs.
  writeLine(w, 11,
            "Glyphs       \x01\x02\x03\x04\x05\x06 \x18\x19\x1A\x1B \x10\x11\x1E\x1F "
            "\xE0\xE1\xE2\xE3\xE4\xE5 \x9B\x9C\x9D");
  showSwitchState();
}

// Rewrites all three lines after every move, frame change or title change, reading the position
// and title place back from the window.
void showMoverState() {
  DemoState& d = state();
  TextWindow* w = d.mover;
  writeLine(w, 1, "Arrow keys move me");
  writeLine(w, 2,
            "View at column " + std::to_string(w->viewX) + ", row " + std::to_string(w->viewY));
  writeLine(w, 3,
            std::string("Frame ") + kMoverFrames[d.moverFrame].name + "  Title " +
                std::to_string(w->titlePos));
}

// The && chain stops at the first window that fails to open. The windows opened so far are closed
// by runDemo. The mover is opened last, so it is the top window.
bool openWindows() {
  DemoState& d = state();
  // The help bar is one row high at the last screen row, as wide as the screen, with no frame and
  // no shadow.
  return openDemoWindow(d.helpBar, kHelpBarId, 1, screen::Rows(), screen::Columns(), 1, kHelpAttr,
                        kHelpAttr, 0, screen::kNoFrame, 0, "") &&
         openDemoWindow(d.showcase, kShowcaseId, 3, 2, kShowcaseWidth, 13, kShowcaseAttr,
                        kShowcaseFrameAttr, kShadowAttr, screen::kDoubleFrame,
                        screen::kTitleTopCentre, " Reelmark screen kit ") &&
         openDemoWindow(d.keys, kKeysId, 48, 2, kSideWidth, 6, kKeysAttr, kKeysFrameAttr,
                        kShadowAttr, screen::kSingleFrame, screen::kTitleTopRight, " Keys ") &&
         openDemoWindow(d.clock, kClockId, 48, 12, kSideWidth, 5, kClockAttr, kClockFrameAttr,
                        kShadowAttr, kBlockFrame, screen::kTitleRightCentre, "Clock") &&
         openDemoWindow(d.mover, kMoverId, 12, 20, kMoverWidth, 3, kMoverAttr, kMoverFrameAttr,
                        kShadowAttr, kMoverFrames[0].chars, screen::kTitleBottomLeft, " Move me ");
}

// The windows are made visible before they are written to, so writeLine's text goes straight to
// the screen.
void showAll() {
  DemoState& d = state();
  for (TextWindow* w : {d.helpBar, d.showcase, d.keys, d.clock, d.mover})
    screen::SetWindowVisible(true, w);
  fillHelpBar(d.helpBar);
  fillShowcase(d.showcase);
  writeLine(d.keys, 1, "Press any key");
  showMoverState();
}

// ---- clock and keys ----

int64_t elapsedMs() { return platform::host().clock->monotonicMs() - state().startMs; }

// Returns -1 when there is no timed end, otherwise the milliseconds left, never below 0. For
// example, with 5 seconds and 4200 ms gone it returns 800.
int64_t msLeft() {
  const DemoState& d = state();
  if (d.options.endAfterSeconds <= 0) return -1;
  return std::max<int64_t>(0, int64_t{d.options.endAfterSeconds} * 1000 - elapsedMs());
}

void showClock() {
  DemoState& d = state();
  const platform::LockState locks = platform::host().input->locks();
  std::string ending = "Esc ends the demo";
  const int64_t left = msLeft();
  // The seconds are rounded up, so 800 ms left shows as (800 + 999) / 1000 = 1 s, and "0 s" is
  // shown only once the time is up.
  if (left >= 0) ending = "Ends by itself in " + std::to_string((left + 999) / 1000) + " s";
  const std::string lines[] = {
      "Time   " + support::clockText(2),
      support::trimRight(support::longDate(support::todayDigits())),
      "Locks [" + screen::ShiftLockText() + "]" + (locks.known ? "" : " hidden"),
      "",
      ending,
  };
  std::string all;
  for (const std::string& l : lines) all += l + '\n';
  // The clock window is rewritten only when some line has changed. clockShown starts empty after
  // the reset in runDemo, so the first call always writes.
  if (all == d.clockShown) return;
  d.clockShown = all;
  for (int i = 0; i < 5; ++i) writeLine(d.clock, i + 1, lines[i]);
}

// Waits for a key while keeping the clock up to date; nothing when the time given
// with /SECONDS is up first.
std::optional<uint8_t> waitKey() {
  // Each pass redraws the clock and then waits for a key. On a timed run the wait is cut to the
  // time left, so the demo ends within one poll of the deadline.
  for (;;) {
    showClock();
    if (support::keyPressed()) return support::readKey();
    const int64_t left = msLeft();
    // A key already waiting is read before this check, so a key wins over a deadline that has just
    // run out.
    if (left == 0) return std::nullopt;
    const int wait =
        left < 0 ? kClockPollMs : static_cast<int>(std::min<int64_t>(kClockPollMs, left));
    platform::host().input->waitForKey(wait);
  }
}

// Rows 1 to 4 describe the last key; row 6 is the list of recent codes, with an "e" after extended
// ones.
void showKey(uint8_t code) {
  DemoState& d = state();
  const bool extended = screen::ExtendedKey();
  const auto yesNo = [](bool b) { return std::string(b ? "yes" : "no "); };
  writeLine(d.keys, 1, "Key    " + keyName(code, extended));
  writeLine(d.keys, 2, "Code   " + support::intToText(code, 3) + "   extended " + yesNo(extended));
  writeLine(d.keys, 3,
            "Ctrl   " + yesNo(screen::CtrlHeld()) + "   Alt      " + yesNo(screen::AltHeld()));
  writeLine(d.keys, 4, "Mouse  " + yesNo(screen::KeyFromMouse()));
  d.recent += " " + std::to_string(code) + (extended ? "e" : "");
  // Seven cells are taken by "Recent" and the space before the first code. The list keeps the
  // newest codes that fit in the remaining 24 cells.
  const size_t room = static_cast<size_t>(kSideWidth - 7);
  if (d.recent.size() > room) {
    d.recent.erase(0, d.recent.size() - room);
    // After the cut the string may begin inside a code, so everything before the first space is
    // dropped and the list starts with a whole code.
    d.recent.erase(0, d.recent.find(' '));  // whole codes only
  }
  writeLine(d.keys, 6, "Recent" + d.recent);
}

// The next side is the current value modulo 4, plus 1, which gives 1 to 2 to 3 to 4 and back to 1.
// A value of 0 also leads to 1.
void cycleShadow() {
  // The four sides in turn.
  screen::SetShadowDirection(static_cast<screen::ShadowSide>(static_cast<int>(screen::ShadowDirection()) % 4 + 1));
  // The whole screen is redrawn because every shadowed window changes at once.
  screen::RefreshScreen();
  showSwitchState();
}

// Changes the mover's frame or title place with the window off the screen, so that
// the cells its old frame covered come back.
template <typename Change>
void reshapeMover(Change change) {
  DemoState& d = state();
  screen::SetWindowVisible(false, d.mover);
  change(*d.mover);
  screen::SetWindowVisible(true, d.mover);
  showMoverState();
}

// StepWindow moves the window's view; showMoverState then shows the new column and row.
void moveMover(screen::WindowStep direction) {
  screen::StepWindow(direction, state().mover);
  showMoverState();
}

// Windows are closed and the screen cleared before endProgram, so the terminal is left blank. The
// function never returns.
[[noreturn]] void endDemo() {
  screen::CloseAllWindows();
  platform::host().console->clearScreen();
  platform::endProgram(0);
}

}  // namespace

DemoState& demoState() { return state(); }

void runDemo(const DemoOptions& options) {
  DemoState& d = state();
  // Every field is reset, so that a run after another in the same process starts with no windows,
  // no recent keys and no clock text.
  d = DemoState{};
  d.options = options;

  // The kit modules, in the programs' order.
  screen::InitKeyboard();
  screen::InitVideo();
  support::initCountrySettings();
  // The screen saver as in the programs, but not on a timed run: it would hold the
  // end back until a key.
  screen::InstallScreenSaver();
  if (options.endAfterSeconds > 0) screen::SetScreenSaveDelay(0);
  platform::setShutdownHook({});  // nothing to close

  // The desktop fill is set before the windows open, so it is what the first RefreshScreen draws
  // under them.
  screen::SetDesktopFill(0xB0, kDesktopAttr);
  if (!openWindows()) {
    screen::CloseAllWindows();
    throw std::runtime_error("no memory for the windows");
  }
  screen::RefreshScreen();
  showAll();
  // Timing starts only once the windows are drawn, so startup time does not count towards
  // /SECONDS.
  d.startMs = platform::host().clock->monotonicMs();

  namespace k = platform::keys;
  for (;;) {
    const std::optional<uint8_t> key = waitKey();
    if (!key) endDemo();
    const uint8_t code = *key;
    showKey(code);
    // Only the four arrows act among extended keys. The continue keeps an extended code from being
    // read as the letter S, T or F below.
    if (screen::ExtendedKey()) {
      switch (code) {
        case k::kUp: moveMover(screen::WindowStep::Up); break;
        case k::kDown: moveMover(screen::WindowStep::Down); break;
        case k::kLeft: moveMover(screen::WindowStep::Left); break;
        case k::kRight: moveMover(screen::WindowStep::Right); break;
        default: break;
      }
      continue;
    }
    // A right click is Esc too; it is shown, but only the keyboard's Esc ends.
    if (code == k::kEsc && !screen::KeyFromMouse()) endDemo();
    // UpperChar makes lower- and upper-case letters act alike.
    switch (screen::UpperChar(code)) {
      case 'S': cycleShadow(); break;
      case 'T':
        reshapeMover(
            [](TextWindow& w) { w.titlePos = static_cast<uint8_t>((w.titlePos + 1) % 12); });
        break;
      case 'F':
        // The frame index lives in DemoState, because the window keeps only the characters, not
        // which named style they came from.
        reshapeMover([&d](TextWindow& w) {
          d.moverFrame = (d.moverFrame + 1) % kMoverFrameCount;
          w.frameChars = kMoverFrames[d.moverFrame].chars;
        });
        break;
      default: break;
    }
  }
}

}  // namespace demo
