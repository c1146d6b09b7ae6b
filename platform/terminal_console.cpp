/*
 * Draws the program's cell screen on an ncursesw terminal. The constructor settles colour, blink
 * and a per-byte glyph table, then reads the terminal size. present() first takes the resize and
 * redraw flags set by the signal handlers. It shows the too-small message if the terminal cannot
 * hold the screen; otherwise it redraws only cells that differ from shown_, unless shown_ is
 * invalid. Then it places the cursor, flushes, and writes any new DECSCUSR shape straight to
 * standard output. Styles and colour pairs are built on first use and cached per attribute byte.
 */
#include "platform/terminal_console.h"

// Must come before curses.h so the wide-character API (cchar_t, setcchar, mvwadd_wch) is declared.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/terminal_signals.h"

namespace platform {
namespace {

// Text-mode colour numbers (blue is 1, red 4) to the terminal's (red is 1, blue 4).
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// DECSCUSR shapes: blinking block and blinking underline, as a text-mode cursor.
constexpr int kBlockShape = 1;
constexpr int kUnderlineShape = 3;

}  // namespace

TerminalConsole::TerminalConsole(const Capabilities& caps) : caps_(caps) {
  // COLORS is known only once colour is started: ask the description first.
  const int described = has_colors() ? tigetnum(const_cast<char*>("colors")) : 0;
  // Colour needs at least 8 described colours and no NO_COLOR; a failing start_color falls back to
  // monochrome.
  colour_ = !caps_.noColor && described >= 8;
  if (colour_ && start_color() == OK) {
    colours_ = COLORS;
  } else {
    colour_ = false;
  }
  const char* blink = tigetstr(const_cast<char*>("blink"));
  // tigetstr gives null for an absent capability and (char*)-1 for one that is not a string;
  // neither can blink.
  blink_ = blink != nullptr && blink != reinterpret_cast<char*>(-1);
  for (int b = 0; b < 256; ++b) {
    char32_t cp = cp437ToUnicode(static_cast<uint8_t>(b));
    // A glyph the terminal would show wider than one cell breaks the layout: use
    // its plain stand-in instead.
    if (!caps_.utf8 || wcwidth(static_cast<wchar_t>(cp)) != 1)
      cp = static_cast<uint8_t>(cp437ToAscii(static_cast<uint8_t>(b)));
    glyphs_[b] = cp;
  }
  readTerminalSize();
}

void TerminalConsole::readTerminalSize() {
  winsize ws{};
  // The kernel's size wins over ncurses' LINES/COLS; resizeterm runs only when they disagree.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
  }
  // A new size makes shown_ stale and drops the message, so the next present repaints everything.
  if (termColumns_ != COLS || termRows_ != LINES) {
    termColumns_ = COLS;
    termRows_ = LINES;
    valid_ = false;
    showingMessage_ = false;
  }
}

int TerminalConsole::setTallMode(bool tall) {
  if (!closed_) readTerminalSize();
  // With tall mode on, 45 terminal rows give 43 rows and 40 give 25.
  int want = 25;
  if (tall) {
    if (termRows_ >= 50)
      want = 50;
    else if (termRows_ >= 43)
      want = 43;
  }
  if (want != rows()) {
    setRows(want);
    valid_ = false;
  }
  return rows();
}

short TerminalConsole::pairFor(int foreground, int background) {
  // Keyed by terminal colour numbers 0..15, so bright white on blue (15, 4) uses slot 244; slot 0
  // means not yet allocated.
  short& pair = pairs_[(foreground & 15) * 16 + (background & 15)];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    if (init_pair(nextPair_, static_cast<short>(foreground), static_cast<short>(background)) ==
        OK) {
      pair = nextPair_++;
    }
  }
  return pair;  // 0 (the terminal's own colours) when the pairs ran out
}

const TerminalConsole::Style& TerminalConsole::styleFor(uint8_t attr) {
  Style& s = styles_[attr];
  if (s.ready) return s;
  // Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  attr_t a = A_NORMAL;
  if (colour_) {
    int fgc = kAnsi[fg & 7];
    int bgc = kAnsi[bg];
    // Bright foreground becomes colour+8 on 16-colour terminals and bold on 8-colour ones.
    if (fg & 8) {
      if (colours_ >= 16)
        fgc += 8;
      else
        a |= A_BOLD;
    }
    if (blink) {
      if (blink_)
        a |= A_BLINK;
      else if (colours_ >= 16)
        bgc += 8;
    }
    s.pair = pairFor(fgc, bgc);
  } else {
    // No colour: a background shows as reverse video, intensity as bold, dark grey as dim.
    if (bg != 0) a |= A_REVERSE;
    if (fg == 8 && bg == 0)
      a |= A_DIM;
    else if (fg & 8)
      a |= A_BOLD;
    if (blink && blink_) a |= A_BLINK;
    // Black on black, or a foreground equal to a non-black background, would show as a visible
    // glyph in reverse or bold, so it is drawn blank.
    s.invisible = (bg == 0 && fg == 0) || (bg != 0 && fg == bg);
  }
  s.attrs = a;
  s.ready = true;
  return s;
}

void TerminalConsole::drawCell(int column, int row, const Cell& cell) {
  const Style& s = styleFor(cell.attr);
  // Cell row and column are 1-based; ncurses is 0-based.
  wchar_t text[2] = {static_cast<wchar_t>(s.invisible ? U' ' : glyphs_[cell.ch]), 0};
  cchar_t cc;
  setcchar(&cc, text, static_cast<attr_t>(s.attrs), s.pair, nullptr);
  // The bottom-right cell of the terminal reports an error (the cursor cannot move
  // past it) although the cell is written.
  mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

std::vector<std::string> TerminalConsole::tooSmallMessage(int needColumns, int needRows,
                                                          int haveColumns, int haveRows) {
  char text[200];
  std::snprintf(text, sizeof text,
                "This terminal is too small. Please make it at least %d columns wide and %d rows "
                "high (it is %d x %d now).",
                needColumns, needRows, haveColumns, haveRows);
  std::vector<std::string> lines;
  // A width of at least 1 keeps the long-word loop from running forever.
  const int width = haveColumns < 1 ? 1 : haveColumns;
  std::string line;
  std::string word;
  auto flushWord = [&] {
    // At width 5, "columns" goes out as "colum", then "ns" continues the next line.
    while (static_cast<int>(word.size()) > width) {  // a word longer than a line
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      lines.push_back(word.substr(0, static_cast<size_t>(width)));
      word.erase(0, static_cast<size_t>(width));
    }
    if (word.empty()) return;
    if (line.empty()) {
      line = word;
    } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(line);
      line = word;
    }
    word.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p == ' ')
      flushWord();
    else
      word += *p;
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void TerminalConsole::showTooSmall() {
  // The message is painted once; a resize or redraw clears showingMessage_ to repaint it.
  if (showingMessage_) return;
  werase(stdscr);
  auto lines = tooSmallMessage(columns(), rows(), termColumns_, termRows_);
  for (int i = 0; i < static_cast<int>(lines.size()) && i < termRows_; ++i) {
    mvwaddnstr(stdscr, i, 0, lines[static_cast<size_t>(i)].c_str(), termColumns_);
  }
  if (cursorVisibility_ != 0) {
    curs_set(0);
    cursorVisibility_ = 0;
  }
  // Forces ncurses to repaint the whole physical screen instead of trusting its record of it.
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  showingMessage_ = true;
  valid_ = false;
}

void TerminalConsole::placeCursor() {
  const HardwareCursor cur = cursor();
  int visibility = cur.hidden() ? 0 : cur.block() ? 2 : 1;
  const bool onScreen =
      cur.column >= 1 && cur.column <= columns() && cur.row >= 1 && cur.row <= rows();
  if (!onScreen) visibility = 0;
  if (syncCursor_) {
    // The terminal was handed back meanwhile and shows a normal cursor now; tell
    // ncurses so before asking for the shape wanted.
    curs_set(1);
    cursorVisibility_ = -1;
    cursorShape_ = -1;
    syncCursor_ = false;
  }
  if (visibility != cursorVisibility_) {
    // A terminal without a very visible cursor refuses 2; the normal cursor stands in.
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    cursorVisibility_ = visibility;
  }
  // Moving before doupdate leaves the physical cursor there.
  if (onScreen) wmove(stdscr, cur.row - 1, cur.column - 1);
}

void TerminalConsole::present() {
  if (closed_) return;
  bool repaint = false;
  if (terminal::takeResize()) {
    readTerminalSize();
    repaint = true;
  }
  if (terminal::takeRedraw()) {
    repaint = true;
    syncCursor_ = true;
    showingMessage_ = false;
  }
  // Checked after the resize is taken, so a fresh size decides between message and screen.
  if (termColumns_ < columns() || termRows_ < rows()) {
    showTooSmall();
    return;
  }
  if (!valid_ || repaint) {
    werase(stdscr);
    clearok(curscr, TRUE);
    valid_ = false;
    showingMessage_ = false;
  }
  for (int r = 1; r <= rows(); ++r) {
    for (int c = 1; c <= columns(); ++c) {
      const Cell& cell = at(c, r);
      Cell& was = shown_[static_cast<size_t>((r - 1) * kColumns + (c - 1))];
      // Unchanged cells are skipped only while shown_ matches the terminal.
      if (valid_ && cell == was) continue;
      drawCell(c, r, cell);
      was = cell;
    }
  }
  valid_ = true;
  placeCursor();
  wnoutrefresh(stdscr);
  doupdate();
  // Written after doupdate so ncurses' output cannot overtake it; syncCursor_ resets cursorShape_
  // to -1, forcing a resend after a stop.
  if (caps_.cursorStyle && cursorVisibility_ > 0) {
    int shape = cursorVisibility_ == 2 ? kBlockShape : kUnderlineShape;
    if (shape != cursorShape_) {
      char seq[16];
      int n = std::snprintf(seq, sizeof seq, "\x1b[%d q", shape);
      [[maybe_unused]] ssize_t w = ::write(STDOUT_FILENO, seq, static_cast<size_t>(n));
      cursorShape_ = shape;
    }
  }
}

void TerminalConsole::bell() {
  // After close() the terminal belongs to the shell again, so no bell.
  if (!closed_) beep();
}

}  // namespace platform
