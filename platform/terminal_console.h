// The terminal console: the program's cells shown on a real terminal (ncursesw).
//
// The program's screen is 80 columns by 25 rows (43 or 50 in tall mode, when the
// terminal has the rows) at the top left of the terminal. present() sends only the
// cells that changed since the last present, the cursor place and its shape (normal
// underline, block, hidden). Glyphs go out as their Unicode characters (or as plain
// ASCII stand-ins when the locale is not UTF-8); attributes as colours (16 foreground,
// 8 background; bright foreground as bold on 8-colour terminals; the blink bit as
// blink, or as a bright background where the terminal cannot blink) or, without
// colour, as bold, dim and reverse. A terminal smaller than the screen shows a
// message asking for a larger one until it is enlarged; resizes (SIGWINCH) and
// continuing after a stop repaint everything.
//
// Precondition: the terminal host has set up the terminal (ncurses screen, program
// mode). The console does no output after close().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {

class TerminalConsole : public Console {
 public:
  struct Capabilities {
    bool utf8 = true;          // the locale is UTF-8: glyphs as Unicode
    bool noColor = false;      // NO_COLOR is set: no colour even where there is some
    bool cursorStyle = false;  // the terminal takes DECSCUSR cursor shapes
  };

  explicit TerminalConsole(const Capabilities& caps);
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  int setTallMode(bool tall) override;
  bool prefersMonochrome() const override { return !colour_; }
  void present() override;
  void bell() override;

  // No more output: the terminal is being handed back.
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

  // The text shown while the terminal is smaller than the screen, word-wrapped to
  // the terminal's width.
  static std::vector<std::string> tooSmallMessage(int needColumns, int needRows, int haveColumns,
                                                  int haveRows);

 private:
  struct Style {
    bool ready = false;
    bool invisible = false;  // foreground equals background: shows as a blank
    unsigned attrs = 0;      // curses attributes
    short pair = 0;
  };

  void readTerminalSize();
  const Style& styleFor(uint8_t attr);
  short pairFor(int foreground, int background);
  void drawCell(int column, int row, const Cell& cell);
  void showTooSmall();
  void placeCursor();

  Capabilities caps_;
  bool colour_ = false;
  int colours_ = 0;
  bool blink_ = false;
  bool closed_ = false;
  bool valid_ = false;  // shown_ matches the terminal
  bool showingMessage_ = false;
  bool syncCursor_ = false;  // the terminal's cursor state is unknown (after a stop)
  int termColumns_ = 0;
  int termRows_ = 0;
  int cursorVisibility_ = -1;  // as last set: 0 hidden, 1 normal, 2 block
  int cursorShape_ = -1;       // DECSCUSR value last sent
  std::array<char32_t, 256> glyphs_{};
  std::array<Style, 256> styles_{};
  std::array<short, 256> pairs_{};  // colour pair of foreground * 16 + background
  short nextPair_ = 1;
  std::array<Cell, kColumns * kMaxRows> shown_{};
};

}  // namespace platform
