// The console: the program's video memory and the hardware cursor.
//
// One Columns x Rows array of cells (a code page 437 character byte and an attribute
// byte, as in text-mode video memory) that the window manager writes into directly.
// Two implementations: the terminal console (presents the cells on a real terminal
// through ncurses) and the headless console (the same cells, readable by tests).
// Nothing is shown on a terminal until present(): callers present when they are about
// to wait for a key or to sleep, and only changed cells go out.
//
// "Writing to CON" (teletype output) goes into the same cells: at the cursor, with the
// console's text attribute, wrapping at the right edge and scrolling at the bottom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The hardware cursor as text-mode BIOS keeps it: scan lines and a 1-based place.
// Start line with bit 5 set hides the cursor; start line 0 is a full block;
// anything else is the normal underline cursor.
struct HardwareCursor {
  uint8_t startLine = 6;
  uint8_t endLine = 7;
  int column = 1;
  int row = 1;
  bool hidden() const { return (startLine & 0x20) != 0; }
  bool block() const { return !hidden() && startLine == 0; }
};

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kMaxRows = 50;

  virtual ~Console() = default;

  int columns() const { return kColumns; }
  int rows() const { return rows_; }

  // Video memory: rows() x columns() cells, row-major. Cells beyond rows() (up to
  // kMaxRows) exist but are not shown.
  Cell* cells() { return cells_; }
  const Cell* cells() const { return cells_; }
  Cell& at(int column, int row) { return cells_[(row - 1) * kColumns + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells_[(row - 1) * kColumns + (column - 1)]; }

  // The hardware cursor.
  HardwareCursor cursor() const { return cursor_; }
  void setCursorShape(uint8_t startLine, uint8_t endLine) {
    cursor_.startLine = startLine;
    cursor_.endLine = endLine;
  }
  void setCursorPosition(int column, int row) {
    cursor_.column = column;
    cursor_.row = row;
  }

  // The attribute teletype output uses (the console's "text attribute").
  uint8_t textAttribute() const { return textAttr_; }
  void setTextAttribute(uint8_t attr) { textAttr_ = attr; }

  // Teletype output at the cursor: printable bytes are written and the cursor
  // advances; CR returns to column 1, LF moves down a row, BS moves left, BEL rings;
  // writing past the last column wraps, moving below the last row scrolls up.
  void writeTeletype(std::string_view text);

  // Clears the whole screen to blanks in the text attribute; cursor to 1,1.
  void clearScreen();

  // Switches between 25 lines and the tall mode (50 or 43 lines, when the display
  // can show them). Returns the row count in force afterwards.
  virtual int setTallMode(bool tall) = 0;

  // True when the display cannot show colour or the user asked for none (NO_COLOR):
  // the window manager then uses its monochrome attribute map.
  virtual bool prefersMonochrome() const { return false; }

  // Brings the display up to date with the cells and the cursor.
  virtual void present() = 0;

  // Rings the bell once (used by BEL in teletype output and by the speaker).
  virtual void bell() {}

 protected:
  Console();
  void setRows(int rows) { rows_ = rows; }

 private:
  void scrollUp();

  Cell cells_[kColumns * kMaxRows];
  int rows_ = 25;
  HardwareCursor cursor_;
  uint8_t textAttr_ = 0x07;
};

}  // namespace platform
