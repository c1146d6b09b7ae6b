// The repair utility's screens.
#include "repair/recovery_screen.h"

#include <algorithm>
#include <array>

#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace repair {

using screen::TextWindow;

namespace {

// The File Recovery screen as first shown: the text rows (rows 11 to 19 are drawn
// separately: the selected-files box and its labels).
struct TextRow {
  int row;
  std::string_view text;
};
// Each row is written from column 1 and cut at the window's width by writeAt; rows 4, 9, 10, 20
// and 22 get no text.
constexpr std::array<TextRow, 9> kTextRows = {{
    {1, "   This module will enable you to purge all deleted records, and/or rebuild   "},
    {2, "   any  damaged  index  files.   You  may  restrict the recovery process to   "},
    {3, "   specific files if desired.                                                 "},
    {5, "    NOTE :- Be sure to have at least  one  backup of your data BEFORE you     "},
    {6, "            continue with this process.  You may have to restore the data     "},
    {7, "            files  if  this process fails.  If you do not have any recent     "},
    {8, "            backups of your data files, press ESC and make some now.          "},
    {21, "        Press \"Y\" or \"N\" to select:--  Purge Deleted Records (Y/N)            "},
    {23, "                    Press Esc to Abort or F10 to Continue.                    "},
}};

struct Label {
  int column;
  int row;
  std::string_view text;
};
constexpr std::array<Label, 6> kBoxLabels = {{
    {4, 11, "Selected Files"},
    {2, 13, "Use \x18\x19\x1A\x1B to move"},
    {2, 14, "between Files."},
    {2, 15, "Press S to Select &"},
    {2, 16, "Unselect Files."},
    {2, 18, "Selected/UnSelected"},
}};

struct Highlight {
  int column;
  int row;
  int count;
  uint8_t attr;
};
// Each entry recolours count cells from (column, row) in attr. The nine rows 11 to 19 cover the
// box's 53 columns (22 to 74), the first four the NOTE block, and the last the word "Selected" of
// the label at column 2, row 18.
constexpr std::array<Highlight, 14> kHighlights = {{
    {5, 5, 69, 75},   {5, 6, 69, 75},   {5, 7, 69, 75},   {5, 8, 69, 75},
    {22, 11, 53, 31}, {22, 12, 53, 31}, {22, 13, 53, 31}, {22, 14, 53, 31},
    {22, 15, 53, 31}, {22, 16, 53, 31}, {22, 17, 53, 31},
    {22, 18, 53, 31}, {22, 19, 53, 31},
    {2, 18, 8, 112},
}};

// The selected-files box: 4 columns of 12 cells and 4 rows, columns 22 to 74, rows 11
// to 19.
constexpr int kBoxColumn = 22;
constexpr int kBoxTop = 11;
constexpr int kBoxColumns = 4;
constexpr int kBoxCellWidth = 12;
constexpr int kBoxRows = 4;

// One row of the box: the left character, then for each cell 12 fill characters followed by
// middle, or by right after the fourth. That is 1 + 4 × 13 = 53 characters, which fills columns 22
// to 74.
std::string boxLine(char left, char middle, char right, char fill) {
  std::string line(1, left);
  for (int c = 0; c < kBoxColumns; ++c) {
    line.append(static_cast<size_t>(kBoxCellWidth), fill);
    line += c + 1 < kBoxColumns ? middle : right;
  }
  return line;
}

}  // namespace

// Every 0xFF grows to four bytes, so the result is longer than text by three bytes per 0xFF; other
// bytes pass as they are.
std::string literalCells(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<uint8_t>(c) == 0xFF) {
      out += "\xFF\x01\x01\xFF";
    } else {
      out += c;
    }
  }
  return out;
}

void writeAt(TextWindow* window, int column, int row, std::string_view text) {
  if (window == nullptr || column > window->width) return;
  // room counts the cells from column to the right edge: width 78 and column 22 give 57. A column
  // past the edge writes nothing. The cut comes before literalCells, so the extra bytes of a 0xFF
  // do not use up room.
  const size_t room = static_cast<size_t>(window->width - column + 1);
  screen::WriteText(literalCells(text.substr(0, room)), kWindowFill, column, row, window);
}

void drawRecoveryScreen(TextWindow* window) {
  if (window == nullptr) return;
  // Texts and box are written first and the colours last, since each write puts its cells in
  // kWindowFill and would undo a colour set before it.
  for (const TextRow& t : kTextRows) writeAt(window, 1, t.row, t.text);
  // \xDA \xC2 \xBF, \xC3 \xC5 \xB4, \xB3, \xC0 \xC1 \xD9: the single-line box characters.
  const std::string top = boxLine('\xDA', '\xC2', '\xBF', '\xC4');
  const std::string cells = boxLine('\xB3', '\xB3', '\xB3', ' ');
  const std::string between = boxLine('\xC3', '\xC5', '\xB4', '\xC4');
  const std::string bottom = boxLine('\xC0', '\xC1', '\xD9', '\xC4');
  writeAt(window, kBoxColumn, kBoxTop, top);
  // With the top at row 11, r = 0 to 3 puts the cell rows at 12, 14, 16 and 18, the separators at
  // 13, 15 and 17, and the bottom at 19.
  for (int r = 0; r < kBoxRows; ++r) {
    writeAt(window, kBoxColumn, kBoxTop + 1 + 2 * r, cells);
    writeAt(window, kBoxColumn, kBoxTop + 2 + 2 * r, r + 1 < kBoxRows ? between : bottom);
  }
  for (const Label& l : kBoxLabels) writeAt(window, l.column, l.row, l.text);
  for (const Highlight& h : kHighlights) screen::ColourCells(h.column, h.row, h.count, h.attr, window);
  // Splits the row 18 label: "Selected" (columns 2 to 9) has 112 from the table, and "UnSelected"
  // (columns 11 to 20) gets 31.
  screen::ColourCells(11, 18, 10, 31, window);
  // The keys of row 23's prompt: "Esc" at columns 27 to 29 and "F10" at 43 to 45.
  screen::ColourCells(27, 23, 3, 75, window);
  screen::ColourCells(43, 23, 3, 75, window);
}

TextWindow* openRecoveryWindow() {
  // The newly opened window is taken as the top window and drawn before it is shown, so it appears
  // complete. Nothing is drawn when opening fails.
  if (!screen::OpenWindow(1, kWindowColumn, kWindowRow, kWindowWidth, kWindowHeight, kWindowFill,
                          kWindowFrame, 0, screen::kSingleFrame, screen::kTitleTopCentre, kRecoveryTitle)) {
    return nullptr;
  }
  TextWindow* window = screen::TopWindow();
  drawRecoveryScreen(window);
  screen::SetWindowVisible(true, window);
  return window;
}

void setWindowTitle(TextWindow* window, std::string_view title) {
  if (window == nullptr) return;
  // A title longer than 40 characters keeps only its first 40.
  window->title = std::string(title.substr(0, 40));
  screen::RefreshWindow(window);
}

// ---- progress line ----

int barCells(int64_t r, int64_t n) {
  // With n = 110, r = 1 gives (110 + 110) / 220 = 1, as 0.5 rounds up. With n = 111, r = 1 gives
  // 221 / 222 = 0. An r past n is held to 55.
  if (n <= 0 || r <= 0) return 0;
  // round(r * 55 / n) with halves away from zero, in whole numbers.
  const int64_t cells = (2 * r * kBarCells + n) / (2 * n);
  return static_cast<int>(std::min<int64_t>(cells, kBarCells));
}

void ProgressLine::startPass(int32_t n) {
  // shown_ is reset as the bar is drawn empty, so drawBar's difference starts from 0. n_ stays
  // until the next pass; before the first pass it is 0, and showRecord then draws nothing.
  n_ = n;
  shown_ = 0;
  screen::WriteText(std::string(static_cast<size_t>(kBarCells), static_cast<char>(kBarEmpty)), kWindowFill,
                    kBarColumn, row_, window_);
}

void ProgressLine::drawBar(int cells) {
  // Only the difference is written. Going from 10 to 14 writes 4 full cells at columns 34 to 37;
  // going back from 14 to 10 writes 4 empty cells from column 34.
  if (cells > shown_) {
    screen::WriteText(std::string(static_cast<size_t>(cells - shown_), static_cast<char>(kBarFull)), kWindowFill,
                      kBarColumn + shown_, row_, window_);
  } else {
    screen::WriteText(std::string(static_cast<size_t>(shown_ - cells), static_cast<char>(kBarEmpty)), kWindowFill,
                      kBarColumn + cells, row_, window_);
  }
  shown_ = cells;
}

void ProgressLine::showCounter(int32_t value) {
  std::string text = support::intToText(value, kCounterWidth);
  // A text wider than 6 keeps its last 6 characters.
  if (text.size() > static_cast<size_t>(kCounterWidth)) text = text.substr(text.size() - kCounterWidth);
  screen::WriteText(text, kWindowFill, kCounterColumn, row_, window_);
}

std::string statusText(int32_t copied, int32_t purged, int32_t duplicatesDeleted) {
  return support::padText("Copied " + std::to_string(copied) + ",", 15, true) +
         support::padText("Purged " + std::to_string(purged) + ",", 14, true) +
         support::padText("Deleted " + std::to_string(duplicatesDeleted) + " duplicates.", 26, true);
}

// ---- short-lived windows ----

TextWindow* openBox(int column, int row, int width, int height, uint8_t attr) {
  // Centring example: 80 screen columns and width 47 give (80 - 47 + 1) / 2 + 1 = 18.
  if (column == 0) column = (screen::Columns() - width + 1) / 2 + 1;
  if (!screen::OpenWindow(0, column, row, width, height, attr, attr, 0x08, screen::kSingleFrame,
                          screen::kTitleTopCentre, "")) {
    return nullptr;
  }
  TextWindow* box = screen::TopWindow();
  screen::SetWindowVisible(true, box);
  return box;
}

void TwoLineMessage(std::string_view first, std::string_view second, double seconds) {
  constexpr uint8_t kMessageAttr = 0x4F;
  screen::CursorState cursor;
  screen::CaptureCursor(cursor);
  // A cursor row above Rows() - 6 puts the box at row 3; otherwise it goes two rows below the
  // cursor. On 25 rows, cursor row 10 gives row 12, and cursor row 20 gives row 3.
  const int row = cursor.row > screen::Rows() - 6 ? 3 : cursor.row + 2;
  TextWindow* box = nullptr;
  if (screen::OpenWindow(0, 2, row, 78, 2, kMessageAttr, kMessageAttr, 0x08, screen::kSingleFrame,
                         screen::kTitleTopCentre, "")) {
    box = screen::TopWindow();
    // Each line is cut to 78 characters and centred in the box's 78 columns.
    screen::WriteText(literalCells(support::centerText(first.substr(0, 78), 78)), kMessageAttr, 1, 1, box);
    screen::WriteText(literalCells(support::centerText(second.substr(0, 78), 78)), kMessageAttr, 1, 2, box);
    screen::SetWindowVisible(true, box);
  }
  // The wait happens even when the box could not be opened. The cursor captured before is put back
  // after closing.
  support::waitKeyOrTimeout(seconds);
  screen::CloseWindow(box);
  screen::ApplyCursorPosition(cursor);
}

TextWindow* openInitializingBox() {
  TextWindow* box = openBox(21, 12, 37, 1, 31);
  // The 37-character text fills the box's width exactly.
  if (box != nullptr) screen::WriteText(kInitializing, 31, 1, 1, box);
  return box;
}

namespace {

void writeBoxLine(TextWindow* box, int row, std::string_view text, uint8_t attr) {
  // The text is cut to the box's width before literalCells, as in writeAt.
  screen::WriteText(literalCells(text.substr(0, static_cast<size_t>(box->width))), attr, 1, row, box);
}

std::string duplicateLine(int index) { return std::string(kDuplicateFound) + support::intToText(index, 2); }

}  // namespace

TextWindow* openDuplicateWindow(int index, std::string_view key) {
  TextWindow* box = openBox(0, 8, 47, 3, 78);
  if (box == nullptr) return nullptr;
  // Row 2 stays blank. "Key Value - " (12) plus at most 35 key characters fill the 47 columns. The
  // window stays open for the caller to close.
  writeBoxLine(box, 1, duplicateLine(index), 78);
  writeBoxLine(box, 3, std::string(kKeyValue) + std::string(key.substr(0, 35)), 78);
  return box;
}

void showStillDuplicate(int index, std::string_view key) {
  // Unlike openDuplicateWindow, the key sits on row 2 under the prompt. A key is read even when
  // the box failed to open.
  TextWindow* box = openBox(0, 12, 47, 3, 78);
  if (box != nullptr) {
    writeBoxLine(box, 1, duplicateLine(index), 78);
    writeBoxLine(box, 2, std::string(kKeyValue) + std::string(key.substr(0, 35)), 78);
    writeBoxLine(box, 3, kPressAnyKeyToContinue, 78);
  }
  (void)support::readKey();
  screen::CloseWindow(box);
}

}  // namespace repair
