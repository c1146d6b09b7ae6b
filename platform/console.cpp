/*
 * Implements the teletype writer and the screen fills on the fixed cell array that console.h
 * declares. Cells below the rows in use are kept as well: the constructor and clearScreen fill all
 * kMaxRows rows, while scrolling moves only the rows currently shown.
 */
#include "platform/console.h"

namespace platform {

Console::Console() {
  for (auto& c : cells_) c = Cell{' ', 0x07};
}

void Console::scrollUp() {
  for (int r = 1; r < rows_; ++r)
    for (int c = 1; c <= kColumns; ++c) at(c, r) = at(c, r + 1);
  // The row that scrolls in at the bottom takes the current text attribute.
  for (int c = 1; c <= kColumns; ++c) at(c, rows_) = Cell{' ', textAttr_};
}

void Console::writeTeletype(std::string_view text) {
  // The cursor may have been left anywhere (windows can lie partly off the screen):
  // teletype output starts from the nearest cell on the screen.
  if (cursor_.column < 1) cursor_.column = 1;
  // Column kColumns + 1 is allowed here: it is the pending wrap left after the last column was
  // written.
  if (cursor_.column > kColumns + 1) cursor_.column = kColumns + 1;
  if (cursor_.row < 1) cursor_.row = 1;
  if (cursor_.row > rows_) cursor_.row = rows_;
  for (char ch : text) {
    auto b = static_cast<uint8_t>(ch);
    switch (b) {
      case '\r':
        cursor_.column = 1;
        break;
      case '\n':
        if (cursor_.row >= rows_) scrollUp(); else ++cursor_.row;
        break;
      case '\b':
        if (cursor_.column > 1) --cursor_.column;
        break;
      case 7:
        bell();
        break;
      default:
        // The wrap waits for the next printable byte, so a full 80-column line followed by CR LF
        // does not leave an empty line between.
        if (cursor_.column > kColumns) {
          cursor_.column = 1;
          if (cursor_.row >= rows_) scrollUp(); else ++cursor_.row;
        }
        at(cursor_.column, cursor_.row) = Cell{b, textAttr_};
        ++cursor_.column;
        break;
    }
  }
  // When the call ends, the cursor is never left past the last column: a text ending in column 80
  // moves it to column 1 of the next row, scrolling at the bottom.
  if (cursor_.column > kColumns) {
    cursor_.column = 1;
    if (cursor_.row >= rows_) scrollUp(); else ++cursor_.row;
  }
}

void Console::clearScreen() {
  for (int r = 1; r <= kMaxRows; ++r)
    for (int c = 1; c <= kColumns; ++c) at(c, r) = Cell{' ', textAttr_};
  cursor_.column = 1;
  cursor_.row = 1;
}

}  // namespace platform
