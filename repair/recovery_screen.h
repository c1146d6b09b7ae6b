// The repair utility's screens: the File Recovery window with its texts and highlights,
// the per-file progress line (name, Processed counter, 55-cell progress bar, status
// text), and the short-lived windows over it (initialising, duplicate key, abort).
//
// Every text is code page 437. Rows and columns count from 1 inside the File Recovery
// window's frame. The window itself is owned by the window manager; the caller keeps
// the pointer that openRecoveryWindow() hands back (RepairState::window).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screen {
struct TextWindow;
}

namespace repair {

// ---- the File Recovery window ----

inline constexpr int kWindowColumn = 2;
inline constexpr int kWindowRow = 2;
inline constexpr int kWindowWidth = 78;
inline constexpr int kWindowHeight = 23;
inline constexpr uint8_t kWindowFill = 63;
inline constexpr uint8_t kWindowFrame = 62;
inline constexpr std::string_view kRecoveryTitle = "\xC4 File Recovery \xC4";
inline constexpr std::string_view kRepairTitle = "Fix Module for RMK";

inline constexpr std::string_view kProcessingHeader =
    "Data File    Processed        Status..........................................";
inline constexpr std::string_view kPressAnyKeyToAbort = "Press any key to abort ...";

// Opens the window, draws the File Recovery screen and shows it; nullptr when the
// window cannot be opened.
screen::TextWindow* openRecoveryWindow();

// Draws the screen's texts and highlights into the window (also used by tests).
void drawRecoveryScreen(screen::TextWindow* window);

// Changes the window's title and redraws the window.
void setWindowTitle(screen::TextWindow* window, std::string_view title);

// A cell string that shows text exactly as it is: the byte 0xFF, which starts an inline
// code in cell strings (screen/video.h), is written through a repeat code of one.
std::string literalCells(std::string_view text);

// Writes text at (column, row) in the window's fill attribute, cut at the window's edge.
void writeAt(screen::TextWindow* window, int column, int row, std::string_view text);

// ---- the progress line of a data file ----

inline constexpr int kCounterColumn = 14;
inline constexpr int kCounterWidth = 6;
inline constexpr int kBarColumn = 24;
inline constexpr int kBarCells = 55;
inline constexpr uint8_t kBarEmpty = 176;
inline constexpr uint8_t kBarFull = 219;

// Full cells of the bar after r of n records: r / n * 55 rounded to the nearest whole
// number, halves away from zero. 0 when n is 0.
int barCells(int64_t r, int64_t n);

// The bar and the Processed counter of one file's row. The bar is drawn only when its
// figure changes; the counter only when asked.
class ProgressLine {
 public:
  ProgressLine(screen::TextWindow* window, int row) : window_(window), row_(row) {}

  // The empty bar, for a pass over n records.
  void startPass(int32_t n);
  // The bar for record r of the pass.
  void showRecord(int32_t r) {
    const int cells = barCells(r, n_);
    if (cells != shown_) drawBar(cells);
  }
  // The Processed counter, right-aligned in 6 cells at column 14.
  void showCounter(int32_t value);

 private:
  void drawBar(int cells);

  screen::TextWindow* window_;
  int row_;
  int32_t n_ = 0;
  int shown_ = 0;
};

// "Copied 12," (15) + "Purged 3," (14) + "Deleted 0 duplicates." (26): each part padded
// on the right with spaces, the numbers without spaces.
std::string statusText(int32_t copied, int32_t purged, int32_t duplicatesDeleted);

// ---- short-lived windows ----

inline constexpr std::string_view kInitializing = "*** Initializing, Please Wait ... ***";
inline constexpr std::string_view kCannotOpenFiles =
    "* ERROR - Cannot Open or Create All Files Needed By The System *";
inline constexpr std::string_view kCheckFiles =
    "* Check if Any Files Are Missing and That The Disk Is not Full *";
inline constexpr std::string_view kInvalidPath =
    "*** You have supplied an invalid path - Program Aborted ***";
inline constexpr std::string_view kCannotCreateTemporary = "Cannot Create Temporary File ";
inline constexpr std::string_view kPressAnyKeyToContinue = "Press Any Key to Continue";
inline constexpr std::string_view kClosingFiles = "*** Closing Files - Please Wait ***";
inline constexpr std::string_view kCompleted = "Process Completed - Press Any Key to Continue";
inline constexpr std::string_view kAbortQuestion = "Press F10 to Continue or ESC to Abort";
inline constexpr std::string_view kAbortWarning =
    "# WARNING #   Only COMPLETED files have been fixed !!!   # WARNING #";
inline constexpr std::string_view kDuplicateFound = "Duplicate key found for index number - ";
inline constexpr std::string_view kKeyValue = "Key Value - ";
// The Enter symbol (two cells), then the keys of the duplicate choice dialog.
inline constexpr std::string_view kChoiceKeys =
    "\xC4\xD9 = Select   Esc = Neither   F10 = Both   \x18,\x19 Swap Choice   \x1A,\x1B Pan Fields";

// A message box of two lines (the look and place of the kit's one-line message box:
// white on red across the screen, two rows below the cursor) for a message whose first
// line is too long for a title: stays for `seconds` or until a key, which is read.
void TwoLineMessage(std::string_view first, std::string_view second, double seconds);

// A framed window of width x height with fill and frame attr, shown; nullptr when it
// cannot be opened. column 0 centres it horizontally.
screen::TextWindow* openBox(int column, int row, int width, int height, uint8_t attr);

// The "Initializing" box (37 x 1 at column 21, row 12).
screen::TextWindow* openInitializingBox();

// The duplicate-key window (47 x 3, centred, at row 8): the index number and the first
// 35 characters of the key.
screen::TextWindow* openDuplicateWindow(int index, std::string_view key);

// The window shown when a removal still leaves an equal entry: 47 x 3 at row 12 with the
// index number, the key and "Press Any Key to Continue"; waits for a key, then closes.
void showStillDuplicate(int index, std::string_view key);

}  // namespace repair
