// The window manager: the text screen, a stack of overlapping text windows, the
// hardware cursor and the one-line notice box.
//
// Video memory is platform::host().console->cells(). Every cell written there passes
// once through the active attribute map (the identity, or the monochrome map chosen at
// start-up). Window buffers and the composition buffer hold logical attributes.
//
// Ownership: the window manager owns every TextWindow (OpenWindow allocates it, the
// new window is TopWindow() right after a successful call). Callers keep a non-owning
// pointer and hand it back to CloseWindow, which frees the window and nulls the
// pointer. A null window makes every operation return at once unless stated otherwise.
//
// Only the top window is drawn straight to the screen over everything; every other
// visible window reaches the screen through the composition buffer (the Desktop), which
// holds the desktop fill and every visible window below the top one, in stack order.
//
// All state lives in VideoState, reset by InitVideo, so that a program can run several
// times in one process. Coordinates are 1-based (column 1, row 1 is the top-left cell).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace screen {

// A cursor shape (start and end scan line; start with bit 5 set is hidden, start 0 is
// a block) and place. Row and column are signed so that the cursor of a window lying
// partly off the screen keeps its true place.
struct CursorState {
  uint8_t startLine = 6;
  uint8_t endLine = 7;
  int16_t row = 1;
  int16_t column = 1;
  bool operator==(const CursorState&) const = default;
};

// Frame characters in the order: top line, top-right corner, right side, bottom-right
// corner, bottom line, bottom-left corner, left side, top-left corner. A top-line
// character of 0 means no frame.
using FrameChars = std::array<uint8_t, 8>;
inline constexpr FrameChars kNoFrame{0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr FrameChars kSingleFrame{0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xDA};
inline constexpr FrameChars kDoubleFrame{0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA, 0xC9};

// Where a title sits on the frame: 0-2 top line, 3-5 bottom line, 6-8 left side,
// 9-11 right side; in each group: near the start, centred, near the end.
enum TitlePosition : uint8_t {
  kTitleTopLeft = 0, kTitleTopCentre, kTitleTopRight,
  kTitleBottomLeft, kTitleBottomCentre, kTitleBottomRight,
  kTitleLeftTop, kTitleLeftCentre, kTitleLeftBottom,
  kTitleRightTop, kTitleRightCentre, kTitleRightBottom,
};

struct TextWindow {
  uint8_t id = 0;
  int16_t x = 1;  // screen column of the buffer's first cell (may be 0 or negative)
  int16_t y = 1;  // screen row of the buffer's first cell (may be 0 or negative)
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t fillAttr = 0;
  uint8_t frameAttr = 0;
  uint8_t shadowAttr = 0;  // 0: no shadow
  FrameChars frameChars = kNoFrame;
  uint8_t titlePos = 0;
  std::string title;  // at most 40 characters
  int16_t viewX = 1, viewY = 1;  // screen place of the visible part's top-left cell
  uint8_t viewWidth = 0, viewHeight = 0;
  uint16_t bufferSize = 0;              // width * height * 2
  std::vector<platform::Cell> buffer;   // width * height cells, row-major
  CursorState cursor;
  bool visible = false;
  TextWindow* next = nullptr;  // the window above
  TextWindow* prev = nullptr;  // the window below

  bool framed() const { return frameChars[0] != 0; }
  platform::Cell& cell(int column, int row) { return buffer[(row - 1) * width + (column - 1)]; }
  const platform::Cell& cell(int column, int row) const {
    return buffer[(row - 1) * width + (column - 1)];
  }
};

// The side a window's shadow falls on, as seen from the window.
enum class ShadowSide { LowerRight = 1, LowerLeft = 2, UpperLeft = 3, UpperRight = 4 };

// The directions StepWindow moves a window in.
enum class WindowStep { Up, Down, Left, Right };

inline constexpr std::array<uint8_t, 256> IdentityMap() {
  std::array<uint8_t, 256> m{};
  for (int a = 0; a < 256; ++a) m[a] = static_cast<uint8_t>(a);
  return m;
}

// The module's program-wide state.
struct VideoState {
  int columns = 80;
  int rows = 25;

  // Found at start-up, put back at program end.
  int startRows = 25;
  uint8_t startAttr = 0x07;
  platform::HardwareCursor startCursor;

  // The three shapes derived from the cursor found at start-up.
  CursorState normalCursor;
  CursorState blockCursor;
  CursorState hiddenCursor;
  bool insertCursorBlock = false;  // ToggleInsertCursor alternates from here

  bool monochrome = false;
  std::array<uint8_t, 256> map = IdentityMap();  // the active attribute map
  bool snow = false;               // accepted and kept; there is no retrace to wait for

  // The desktop: composition buffer, Columns x 50 cells, and its fill.
  uint8_t desktopFillChar = ' ';
  uint8_t desktopFillAttr = 0x0F;
  std::vector<platform::Cell> desktop;

  std::vector<std::unique_ptr<TextWindow>> windows;  // owned, in no particular order
  TextWindow* top = nullptr;
  TextWindow* bottom = nullptr;
  TextWindow* notice = nullptr;
  ShadowSide shadowDirection = ShadowSide::LowerRight;
  bool restoreFromComposition = true;

  int generation = 0;  // tells this run's exit procedures from an earlier run's
};

VideoState& video();

// Start-up: records the line mode, text attribute and cursor found, chooses the
// attribute map (/LCD or a console that prefers monochrome), takes /CS, sets up the
// desktop and registers the restore steps at program end. Run before any window.
void InitVideo();
// Puts back the text attribute and line mode found at start-up; frees the desktop.
void RestoreVideo();

int Columns();
int Rows();
TextWindow* TopWindow();
TextWindow* BottomWindow();
TextWindow* NoticeWindow();
ShadowSide ShadowDirection();
void SetShadowDirection(ShadowSide side);
void SetRestoreFromComposition(bool on);
void SetSnow(bool on);
void SetDesktopFill(uint8_t ch, uint8_t attr);

// The monochrome map's value for one logical attribute; the active map's value.
uint8_t MonochromeAttribute(uint8_t attr);
uint8_t MapAttribute(uint8_t attr);

// Creates a hidden window on top of the stack. False on a width of 0 or beyond
// Columns, a height of 0 or beyond Rows, or no memory.
[[nodiscard]] bool OpenWindow(uint8_t id, int x, int y, int width, int height, uint8_t fillAttr,
                              uint8_t frameAttr, uint8_t shadowAttr, const FrameChars& frameChars,
                              uint8_t titlePos, std::string_view title);
// Hides, unlinks and frees the window; window becomes null. A pointer that names no
// open window (already closed) is only nulled.
void CloseWindow(TextWindow*& window);
// Closes every window, bottom first; the hardware cursor stays as it was.
void CloseAllWindows();
void SetWindowVisible(bool visible, TextWindow* window);
void RefreshWindow(TextWindow* window);
void RefreshScreen();
void BringToFront(TextWindow* window);

// Writes a cell string (see VisibleLength for its inline codes) with attribute attr at
// (column, row) of the window's buffer, and onto the screen while the window is
// visible; with no window, straight onto the screen. The hardware cursor stays.
void WriteText(std::string_view cells, uint8_t attr, int column, int row, TextWindow* window);
// Cells the string occupies: 0xFF 0x02 a adds nothing, 0xFF 0x01 n c adds n.
int VisibleLength(std::string_view cells);

// Writes a cell string (as WriteText) into the composition buffer at the screen place
// (column, row), so that later redraws from the composition show it; the screen itself
// is not touched. An attribute of 0 keeps the attributes already there. Cut at the end
// of the screen.
void WriteComposition(std::string_view cells, uint8_t attr, int column, int row);

// A run of cells of the buffer (cut at the end of its row): characters, attributes.
std::pair<std::string, std::string> ReadCells(int column, int row, int count,
                                              const TextWindow* window);
void PutCells(int column, int row, int count, std::string_view chars, std::string_view attrs,
              TextWindow* window);

void ScrollWindow(bool up, TextWindow* window);
// Moves the window one cell; nothing when no row or column of it would stay on the
// screen in that direction.
void StepWindow(WindowStep direction, TextWindow* window);
void MoveWindow(int column, int row, TextWindow* window);
void SetWindowView(int left, int top, int right, int bottom, TextWindow* window);
void SetWindowAttribute(uint8_t attr, TextWindow* window);
void ClearWindow(TextWindow* window);
// Recolours count cells from (column, row), keeping their characters (null: the screen).
void ColourCells(int column, int row, int count, uint8_t attr, TextWindow* window);

// The one-line notice box, placed so as to avoid the given window; empty text only
// removes the current notice.
void ShowNotice(const TextWindow* avoid, std::string_view text);
// Highlights count cells (with fill repeated when fill is not 0) until a key is
// pending; the key stays unread.
void FlashUntilKey(int column, int row, int count, uint8_t attr, uint8_t fill, TextWindow* window);
// 25 lines <-> 43/50 lines when the display can show them.
void ToggleLineMode();
// Fills the desktop buffer with spaces in attribute 15.
void ClearDesktop();

// The highlight colour for selection bars: background and foreground swapped, the
// intensity bit inverted.
uint8_t ReverseAttribute(uint8_t attr);

void ApplyCursorShape(const CursorState& cursor);
void ApplyCursorPosition(const CursorState& cursor);
void CaptureCursor(CursorState& cursor);
// Gives the state the block shape, then the normal one, alternately, and applies it.
void ToggleInsertCursor(CursorState& cursor);

}  // namespace screen
