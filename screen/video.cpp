/*
 * Keeps a stack of text windows as a doubly linked list from bottom to top. Each window has its
 * own cell buffer, and the code keeps the screen in step with the buffers. A composition buffer
 * holds the desktop and every visible window except the top one. The top window is drawn straight
 * onto the screen, and a change below it recomposes, copies the affected area back from the
 * composition and redraws the top window when they overlap. Writes to video memory go through the
 * attribute map, so monochrome mapping applies there only. InitVideo must run first: it fills the
 * sizes, map and cursor shapes the other calls use.
 */
#include "screen/video.h"

#include <algorithm>
#include <new>

#include "platform/host.h"
#include "support/keyentry.h"

namespace screen {

using platform::Cell;

namespace {

// Rows in both surfaces are kColumns cells apart whatever the current column count, so an index
// stays valid after a mode change.
constexpr int kStride = platform::Console::kColumns;  // cells per row of video memory
constexpr int kDesktopRows = platform::Console::kMaxRows;
// Also used for shadows that are removed when restoring from the composition is off.
constexpr uint8_t kBlankAttr = 0x0F;  // uncovered cells when not restoring from composition
constexpr size_t kMaxTitle = 40;
constexpr int kKeyPollMs = 250;  // how long one wait for a key blocks before the idle hook runs

// One shared state per process; InitVideo overwrites it in place rather than making a new one.
VideoState& state() {
  static VideoState s;
  return s;
}

platform::Console& console() { return *platform::host().console; }

// ---- rectangles (inclusive screen coordinates) ----

struct Rect {
  // The default rectangle has x1 < x0, so it counts as empty and intersects nothing.
  int x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  bool empty() const { return x1 < x0 || y1 < y0; }
};

bool intersects(const Rect& a, const Rect& b) {
  // Edges are inclusive: rectangles that only share a border column overlap.
  return !a.empty() && !b.empty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

Rect clipToScreen(Rect r) {
  const auto& s = state();
  r.x0 = std::max(r.x0, 1);
  r.y0 = std::max(r.y0, 1);
  r.x1 = std::min(r.x1, s.columns);
  r.y1 = std::min(r.y1, s.rows);
  return r;
}

bool onScreen(int column, int row) {
  const auto& s = state();
  return column >= 1 && column <= s.columns && row >= 1 && row <= s.rows;
}

// The view can be smaller than the buffer after SetWindowView; frame and shadow surround the view,
// not the buffer.
Rect viewRect(const TextWindow& w) {
  return {w.viewX, w.viewY, w.viewX + w.viewWidth - 1, w.viewY + w.viewHeight - 1};
}

Rect frameRect(const TextWindow& w) {
  Rect r = viewRect(w);
  // A frameless window's frame rectangle is its view.
  if (w.framed()) {
    --r.x0;
    --r.y0;
    ++r.x1;
    ++r.y1;
  }
  return r;
}

void shadowOffset(int& dx, int& dy) {
  dx = 1;  // ShadowSide::LowerRight
  dy = 1;
  switch (state().shadowDirection) {
    case ShadowSide::LowerLeft: dx = -1; break;
    case ShadowSide::UpperLeft: dx = -1; dy = -1; break;
    case ShadowSide::UpperRight: dy = -1; break;
    case ShadowSide::LowerRight: break;
  }
}

// The window with its frame and, when it casts one, its shadow.
Rect areaRect(const TextWindow& w) {
  // The area grows by one cell on the shadow's side only, matching the one-cell offset from
  // shadowOffset.
  Rect r = frameRect(w);
  if (w.shadowAttr != 0) {
    int dx, dy;
    shadowOffset(dx, dy);
    if (dx < 0) --r.x0; else ++r.x1;
    if (dy < 0) --r.y0; else ++r.y1;
  }
  return r;
}

bool windowsOverlap(const TextWindow& a, const TextWindow& b) {
  return intersects(areaRect(a), areaRect(b));
}

// ---- surfaces: video memory (mapped) and the composition buffer (logical) ----

std::vector<Cell>& desktopCells() {
  auto& s = state();
  // Sized once for the largest console and filled with the desktop fill; later calls reuse it.
  if (s.desktop.empty()) s.desktop.assign(kStride * kDesktopRows, Cell{s.desktopFillChar, s.desktopFillAttr});
  return s.desktop;
}

struct Surface {
  Cell* cells;
  bool mapped;
  Cell& at(int column, int row) const { return cells[(row - 1) * kStride + (column - 1)]; }
  // Writes a cell; a character or attribute of 0 keeps what the cell has.
  void put(int column, int row, Cell c, bool keep = true) const {
    Cell& d = at(column, row);
    if (!keep || c.ch != 0) d.ch = c.ch;
    // Only the mapped surface, which is video memory, goes through the attribute map; the
    // composition keeps logical attributes, which are mapped when they are copied out.
    if (!keep || c.attr != 0) d.attr = mapped ? state().map[c.attr] : c.attr;
  }
  void recolour(int column, int row, uint8_t attr) const {
    at(column, row).attr = mapped ? state().map[attr] : attr;
  }
};

Surface screenSurface() { return {console().cells(), true}; }
Surface compositionSurface() { return {desktopCells().data(), false}; }

// Copies composed cells onto the screen, or blanks them when restoring from the
// composition is off.
void restoreFromComposition(int column, int row) {
  if (!onScreen(column, row)) return;
  Surface scr = screenSurface();
  // keep=false copies the composition cell exactly, including characters or attributes of 0.
  if (state().restoreFromComposition) {
    scr.put(column, row, compositionSurface().at(column, row), false);
  } else {
    scr.put(column, row, Cell{' ', kBlankAttr}, false);
  }
}

void restoreRect(const Rect& r) {
  Rect c = clipToScreen(r);
  for (int row = c.y0; row <= c.y1; ++row)
    for (int col = c.x0; col <= c.x1; ++col) restoreFromComposition(col, row);
}

// ---- frame, title, shadow ----

void placeTitle(std::string& line, const std::string& title, int where) {
  int length = static_cast<int>(line.size());
  if (length <= 2 || title.empty()) return;
  int t = std::min(static_cast<int>(title.size()), length - 2);
  int pos = 2;                                   // near the start
  // Example: a 12-cell side with a 4-character title gives pos 5 for the middle, 8 for near the
  // end and 2 for near the start; the corner cells at 1 and 12 are never overwritten.
  if (where == 1) pos = (length - t + 2) / 2;    // round((length - t + 1) / 2)
  if (where == 2) pos = length - t;              // near the end
  line.replace(static_cast<size_t>(pos - 1), static_cast<size_t>(t), title, 0, static_cast<size_t>(t));
}

void drawFrame(const TextWindow& w, const Surface& s) {
  if (!w.framed()) return;
  // The eight characters go clockwise from the top edge: 0 top, 1 top-right, 2 right, 3
  // bottom-right, 4 bottom, 5 bottom-left, 6 left, 7 top-left.
  const auto& f = w.frameChars;
  int across = w.viewWidth + 2;
  int down = w.viewHeight + 2;
  std::string top(static_cast<size_t>(across), static_cast<char>(f[0]));
  top.front() = static_cast<char>(f[7]);
  top.back() = static_cast<char>(f[1]);
  std::string bottom(static_cast<size_t>(across), static_cast<char>(f[4]));
  bottom.front() = static_cast<char>(f[5]);
  bottom.back() = static_cast<char>(f[3]);
  std::string left(static_cast<size_t>(down), static_cast<char>(f[6]));
  left.front() = static_cast<char>(f[7]);
  left.back() = static_cast<char>(f[5]);
  std::string right(static_cast<size_t>(down), static_cast<char>(f[2]));
  right.front() = static_cast<char>(f[1]);
  right.back() = static_cast<char>(f[3]);
  // titlePos / 3 picks the side (top, bottom, left, right) and titlePos % 3 picks start, middle or
  // end; above 11 no title is drawn.
  if (w.titlePos <= 11) {
    std::string* sides[4] = {&top, &bottom, &left, &right};
    placeTitle(*sides[w.titlePos / 3], w.title, w.titlePos % 3);
  }
  Rect r = frameRect(w);
  auto horizontal = [&](const std::string& text, int row) {
    if (row < 1 || row > state().rows) return;
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
      if (onScreen(r.x0 + i, row)) s.put(r.x0 + i, row, Cell{static_cast<uint8_t>(text[i]), w.frameAttr});
  };
  auto vertical = [&](const std::string& text, int column) {
    if (column < 1 || column > state().columns) return;
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
      if (onScreen(column, r.y0 + i)) s.put(column, r.y0 + i, Cell{static_cast<uint8_t>(text[i]), w.frameAttr});
  };
  horizontal(top, r.y0);
  horizontal(bottom, r.y1);
  vertical(left, r.x0);
  vertical(right, r.x1);
}

// Calls f(column, row) for every on-screen cell of the window's shadow.
template <class F>
void forShadowCells(const TextWindow& w, F f) {
  if (w.shadowAttr == 0) return;
  int dx, dy;
  shadowOffset(dx, dy);
  Rect r = frameRect(w);
  // Example: with the LowerRight offset and a frame spanning columns 10..20, rows 5..8, this
  // visits column 21 on rows 6..9 and row 9 on columns 11..21, so the corner cell is visited
  // twice.
  Rect shifted = clipToScreen({r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy});
  int column = dx > 0 ? r.x1 + 1 : r.x0 - 1;
  if (column >= 1 && column <= state().columns)
    for (int row = shifted.y0; row <= shifted.y1; ++row) f(column, row);
  int row = dy > 0 ? r.y1 + 1 : r.y0 - 1;
  if (row >= 1 && row <= state().rows)
    for (int col = shifted.x0; col <= shifted.x1; ++col) f(col, row);
}

void drawShadow(const TextWindow& w, const Surface& s) {
  // The shadow only recolours; the characters under it stay visible.
  forShadowCells(w, [&](int col, int row) { s.recolour(col, row, w.shadowAttr); });
}

void removeShadow(const TextWindow& w) {
  forShadowCells(w, [&](int col, int row) {
    // Without the composition, shadow cells get kBlankAttr and keep their characters.
    if (state().restoreFromComposition)
      screenSurface().put(col, row, compositionSurface().at(col, row), false);
    else
      screenSurface().recolour(col, row, kBlankAttr);
  });
}

// ---- drawing and composition ----

void drawWindow(const TextWindow& w, const Surface& s, bool toScreen) {
  Rect c = clipToScreen(viewRect(w));
  for (int row = c.y0; row <= c.y1; ++row) {
    // The buffer is addressed from the window origin (x, y), not the view, so a view inside the
    // buffer shows the matching part.
    const Cell* src = &w.buffer[static_cast<size_t>((row - w.y) * w.width + (c.x0 - w.x))];
    for (int col = c.x0; col <= c.x1; ++col) s.put(col, row, *src++, false);
  }
  drawFrame(w, s);
  drawShadow(w, s);
  if (toScreen) {
    // Only a window drawn on the screen takes over the hardware cursor; composing leaves it alone.
    ApplyCursorShape(w.cursor);
    ApplyCursorPosition(w.cursor);
  }
}

void recompose() {
  auto& s = state();
  auto& cells = desktopCells();
  // Rebuilt from scratch on every call; the loop stops before the top window, which is never in
  // the composition.
  std::fill(cells.begin(), cells.end(), Cell{s.desktopFillChar, s.desktopFillAttr});
  Surface comp = compositionSurface();
  for (TextWindow* w = s.bottom; w && w != s.top; w = w->next)
    if (w->visible) drawWindow(*w, comp, false);
}

void eraseWindow(const TextWindow& w) {
  if (clipToScreen(areaRect(w)).empty()) return;
  // The shadow is removed before the frame area is restored.
  removeShadow(w);
  restoreRect(frameRect(w));
}

void redrawTopIfOverlapping(const TextWindow& w) {
  TextWindow* top = state().top;
  if (top && top != &w && top->visible && windowsOverlap(w, *top)) drawWindow(*top, screenSurface(), true);
}

void shiftWindow(TextWindow& w, int dx, int dy) {
  w.x = static_cast<int16_t>(w.x + dx);
  w.y = static_cast<int16_t>(w.y + dy);
  w.viewX = static_cast<int16_t>(w.viewX + dx);
  w.viewY = static_cast<int16_t>(w.viewY + dy);
  w.cursor.column = static_cast<int16_t>(w.cursor.column + dx);
  w.cursor.row = static_cast<int16_t>(w.cursor.row + dy);
}

// Windows are recognised only by their address in the owned list, so a stale pointer is never
// followed.
bool ownsWindow(const TextWindow* w) {
  for (const auto& p : state().windows)
    if (p.get() == w) return true;
  return false;
}

// Decodes a cell string into cells (character or attribute 0: keep the cell's own),
// at most limit of them.
std::vector<Cell> decodeCells(std::string_view text, uint8_t attr, size_t limit) {
  std::vector<Cell> out;
  size_t i = 0;
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  while (i < n && out.size() < limit) {
    uint8_t b = byte(i);
    if (b != 0xFF) {
      out.push_back(Cell{b, attr});
      ++i;
      continue;
    }
    // A code needs its code byte and two more bytes after the 0xFF.
    if (n - i - 1 < 3) break;
    uint8_t code = byte(i + 1);
    // Codes 0x00 and 0x02 change the attribute for the cells that follow; 0x01 repeats a character
    // count times; any other code byte is written as a literal character.
    if (code == 0x02 || code == 0x00) {
      attr = byte(i + 2);
      i += 3;
    } else if (code == 0x01) {
      uint8_t count = byte(i + 2);
      uint8_t ch = byte(i + 3);
      for (int k = 0; k < count && out.size() < limit; ++k) out.push_back(Cell{ch, attr});
      i += 4;
    } else {
      out.push_back(Cell{code, attr});
      i += 2;
    }
  }
  return out;
}

// Writes decoded cells into the window's buffer from (column, row) on, running on into
// the next buffer rows, and brings the screen and the composition up to date for the
// part of them inside the visible view. With keep, a character or attribute of 0 keeps
// the buffer's own. The hardware cursor does not move.
void writeRun(TextWindow& w, int column, int row, const std::vector<Cell>& cells, bool keep) {
  const int total = w.width * w.height;
  // The index runs on across rows. Example: in a 10-wide window, 5 cells from column 8, row 1 fill
  // columns 8..10 of row 1 and 1..2 of row 2.
  int index = (row - 1) * w.width + (column - 1);
  std::vector<int> written;
  for (const Cell& c : cells) {
    if (index >= total) break;
    Cell& d = w.buffer[static_cast<size_t>(index)];
    if (!keep || c.ch != 0) d.ch = c.ch;
    if (!keep || c.attr != 0) d.attr = c.attr;
    written.push_back(index++);
  }
  if (!w.visible || written.empty()) return;

  auto& s = state();
  const Rect view = clipToScreen(viewRect(w));
  // The span starts inverted so that the first shown cell sets all four edges.
  Rect span{s.columns + 1, s.rows + 1, 0, 0};
  std::vector<int> shown;
  for (int k : written) {
    int col = w.x + k % w.width;
    int rw = w.y + k / w.width;
    // Buffer cells outside the view, or off the screen, are updated in the buffer only.
    if (col < view.x0 || col > view.x1 || rw < view.y0 || rw > view.y1) continue;
    shown.push_back(k);
    span.x0 = std::min(span.x0, col);
    span.x1 = std::max(span.x1, col);
    span.y0 = std::min(span.y0, rw);
    span.y1 = std::max(span.y1, rw);
  }
  if (shown.empty()) return;

  // Cells covered by a window above (or its frame or shadow) must not be painted over:
  // rebuild the area from the composition instead.
  for (TextWindow* above = w.next; above; above = above->next) {
    if (above->visible && intersects(areaRect(*above), span)) {
      CursorState kept;
      CaptureCursor(kept);
      RefreshWindow(&w);
      ApplyCursorShape(kept);
      ApplyCursorPosition(kept);
      return;
    }
  }
  Surface scr = screenSurface();
  bool isTop = &w == s.top;
  for (int k : shown) {
    int col = w.x + k % w.width;
    int rw = w.y + k / w.width;
    const Cell& c = w.buffer[static_cast<size_t>(k)];
    scr.put(col, rw, c, false);
    // The top window's cells are left out of the composition, which holds only the windows below
    // it.
    if (!isTop) compositionSurface().put(col, rw, c, false);
  }
}

void waitUntilKeyPending() {
  while (!support::keyPressed()) platform::host().input->waitForKey(kKeyPollMs);
}

}  // namespace

VideoState& video() { return state(); }

// ---- attribute maps ----

uint8_t MonochromeAttribute(uint8_t attr) {
  // 0x80 alone maps to 0x88 and does not follow the general rule below.
  if (attr == 0x80) return 0x88;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  uint8_t out;
  // The background is bits 4-6 and the foreground bits 0-3; bit 0x80 is kept. Example: 0x1E has
  // background 1 and foreground 14, giving 0x0F.
  if (bg == 0) {
    out = fg == 0 ? 0x00 : fg < 8 ? 0x07 : 0x0F;
  } else if (bg < 7) {
    out = fg == 0 ? 0x70 : fg == bg ? 0x08 : fg < 8 ? 0x07 : 0x0F;
  } else {
    out = fg == 7 ? 0x77 : 0x70;
  }
  return static_cast<uint8_t>(out | (attr & 0x80));
}

uint8_t MapAttribute(uint8_t attr) { return state().map[attr]; }

uint8_t ReverseAttribute(uint8_t attr) {
  // The low three bits of foreground and background are swapped, bits 0x88 are kept, and then bit
  // 0x08 flips. Example: 0x1F becomes 0x79 and then 0x71.
  int result = ((attr >> 4) & 0x07) | ((attr & 0x07) << 4) | (attr & 0x88);
  return static_cast<uint8_t>(result ^ 0x08);
}

// ---- start-up and end ----

void InitVideo() {
  auto& s = state();
  // Every call raises the generation, so program-end hooks registered by an earlier call become
  // no-ops.
  int generation = s.generation + 1;
  s = VideoState{};
  s.generation = generation;

  auto& con = console();
  s.startAttr = con.textAttribute();
  con.setTextAttribute(0x0F);
  s.startRows = con.rows();

  s.monochrome = con.prefersMonochrome();
  for (const std::string& arg : platform::commandLine()) {
    // Switches start with "/" or "-" in any case; LCD forces monochrome and CS turns snow handling
    // on.
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) continue;
    std::string sw = arg.substr(1);
    for (char& c : sw)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (sw == "LCD") s.monochrome = true;
    if (sw == "CS") s.snow = true;
  }
  // With colour the map stays as VideoState initialises it.
  if (s.monochrome)
    for (int a = 0; a < 256; ++a) s.map[a] = MonochromeAttribute(static_cast<uint8_t>(a));

  s.desktopFillChar = ' ';
  s.desktopFillAttr = 0x0F;
  desktopCells();
  s.columns = con.columns();
  s.rows = con.rows();

  // The cursor found, and the shapes derived from it.
  s.startCursor = con.cursor();
  uint8_t start = static_cast<uint8_t>(s.startCursor.startLine & ~0x20);
  uint8_t end = s.startCursor.endLine;
  s.normalCursor = CursorState{start, end, 1, 1};
  s.blockCursor = CursorState{0, end, 1, 1};
  s.hiddenCursor = CursorState{static_cast<uint8_t>(start | 0x20), end, 1, 1};

  // Two hooks are registered: one puts back the cursor found at start-up, the other runs
  // RestoreVideo; both check the generation and that a host is still installed.
  platform::atProgramEnd([generation] {
    auto& st = state();
    if (st.generation != generation || !platform::hostInstalled()) return;
    auto& c = console();
    c.setCursorShape(st.startCursor.startLine, st.startCursor.endLine);
    c.setCursorPosition(st.startCursor.column, st.startCursor.row);
  });
  platform::atProgramEnd([generation] {
    if (state().generation == generation && platform::hostInstalled()) RestoreVideo();
  });
}

void RestoreVideo() {
  auto& s = state();
  auto& con = console();
  con.setTextAttribute(s.startAttr);
  // The line mode is switched back only when the row count differs from the one at start-up.
  if (con.rows() != s.startRows) con.setTallMode(s.startRows > 25);
  s.rows = con.rows();
  // Frees the composition; a later desktopCells call allocates it again.
  s.desktop.clear();
  s.desktop.shrink_to_fit();
}

int Columns() { return state().columns; }
int Rows() { return state().rows; }
TextWindow* TopWindow() { return state().top; }
TextWindow* BottomWindow() { return state().bottom; }
TextWindow* NoticeWindow() { return state().notice; }
ShadowSide ShadowDirection() { return state().shadowDirection; }

void SetShadowDirection(ShadowSide side) { state().shadowDirection = side; }

void SetRestoreFromComposition(bool on) { state().restoreFromComposition = on; }
void SetSnow(bool on) { state().snow = on; }

void SetDesktopFill(uint8_t ch, uint8_t attr) {
  state().desktopFillChar = ch;
  state().desktopFillAttr = attr;
}

// ---- windows ----

bool OpenWindow(uint8_t id, int x, int y, int width, int height, uint8_t fillAttr, uint8_t frameAttr,
                uint8_t shadowAttr, const FrameChars& frameChars, uint8_t titlePos, std::string_view title) {
  auto& s = state();
  // The size must fit the screen; the position is checked separately below.
  if (width < 1 || width > s.columns || height < 1 || height > s.rows) return false;
  std::unique_ptr<TextWindow> w;
  try {
    w = std::make_unique<TextWindow>();
    w->buffer.assign(static_cast<size_t>(width * height), Cell{' ', fillAttr});
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The current top is about to be covered, so it is drawn into the composition, which never holds
  // the top window.
  if (s.top && s.top->visible) drawWindow(*s.top, compositionSurface(), false);

  // A window lying entirely off screen on an axis is moved to 1 on that axis; partly visible
  // positions are kept.
  if (x + width - 1 < 1 || x > s.columns) x = 1;
  if (y + height - 1 < 1 || y > s.rows) y = 1;
  w->id = id;
  w->x = static_cast<int16_t>(x);
  w->y = static_cast<int16_t>(y);
  w->width = static_cast<uint8_t>(width);
  w->height = static_cast<uint8_t>(height);
  w->fillAttr = fillAttr;
  w->frameAttr = frameAttr;
  w->shadowAttr = shadowAttr;
  w->frameChars = frameChars;
  w->titlePos = titlePos;
  w->title = std::string(title.substr(0, kMaxTitle));
  w->viewX = w->x;
  w->viewY = w->y;
  w->viewWidth = w->width;
  w->viewHeight = w->height;
  // Two bytes per cell.
  w->bufferSize = static_cast<uint16_t>(width * height * 2);
  // The new window starts hidden and invisible; SetWindowVisible must be called to show it.
  w->cursor = s.hiddenCursor;
  w->cursor.row = w->viewY;
  w->cursor.column = w->viewX;
  w->visible = false;

  TextWindow* raw = w.get();
  raw->prev = s.top;
  if (s.top) s.top->next = raw; else s.bottom = raw;
  s.top = raw;
  s.windows.push_back(std::move(w));
  return true;
}

void CloseWindow(TextWindow*& window) {
  TextWindow* w = window;
  if (!w) return;
  auto& s = state();
  // A pointer that is not in the owned list is only cleared by the caller's reference, and nothing
  // else changes.
  if (!ownsWindow(w)) {
    window = nullptr;
    return;
  }
  if (w->visible) SetWindowVisible(false, w);
  bool wasTop = w == s.top;
  if (w->prev) w->prev->next = w->next; else s.bottom = w->next;
  if (w->next) w->next->prev = w->prev; else s.top = w->prev;
  if (s.notice == w) s.notice = nullptr;
  if (window == w) window = nullptr;
  std::erase_if(s.windows, [w](const std::unique_ptr<TextWindow>& p) { return p.get() == w; });
  // The window below becomes the top, but its cells are still in the composition; recomposing
  // removes them.
  if (wasTop) recompose();
  if (s.top && s.top->visible) {
    ApplyCursorShape(s.top->cursor);
    ApplyCursorPosition(s.top->cursor);
  }
}

void CloseAllWindows() {
  CursorState kept;
  CaptureCursor(kept);
  while (TextWindow* w = state().bottom) CloseWindow(w);
  ApplyCursorShape(kept);
  ApplyCursorPosition(kept);
}

void SetWindowVisible(bool visible, TextWindow* window) {
  if (!window || window->visible == visible) return;
  auto& s = state();
  if (visible) {
    window->visible = true;
    RefreshWindow(window);
  } else if (window == s.top) {
    eraseWindow(*window);
    window->visible = false;
    ApplyCursorShape(s.hiddenCursor);
  } else {
    // A lower window is taken out of the composition before its area is restored, then the top is
    // drawn again if it covers that area.
    window->visible = false;
    recompose();
    eraseWindow(*window);
    redrawTopIfOverlapping(*window);
  }
}

void RefreshWindow(TextWindow* window) {
  if (!window || !window->visible) return;
  if (window == state().top) {
    drawWindow(*window, screenSurface(), true);
    return;
  }
  // For a lower window, the composition holds it and every visible window above it except the top,
  // so copying the area back is enough before the top is redrawn.
  recompose();
  restoreRect(areaRect(*window));
  redrawTopIfOverlapping(*window);
}

void RefreshScreen() {
  auto& s = state();
  recompose();
  Surface scr = screenSurface();
  Surface comp = compositionSurface();
  // Every cell is copied, and then the top window is drawn over them.
  for (int row = 1; row <= s.rows; ++row)
    for (int col = 1; col <= s.columns; ++col) scr.put(col, row, comp.at(col, row), false);
  RefreshWindow(s.top);
}

void BringToFront(TextWindow* window) {
  auto& s = state();
  if (!window || window == s.top) return;
  TextWindow* oldTop = s.top;
  if (window->prev) window->prev->next = window->next; else s.bottom = window->next;
  // The window is not the top here, so next is not null.
  window->next->prev = window->prev;
  window->prev = oldTop;
  window->next = nullptr;
  oldTop->next = window;
  s.top = window;
  // A newly visible top may overlap anything, so the whole screen is refreshed; an invisible one
  // only needs the old top redrawn from the composition.
  if (window->visible) RefreshScreen(); else RefreshWindow(oldTop);
}

// ---- text ----

int VisibleLength(std::string_view cells) {
  int length = 0;
  size_t i = 0;
  const size_t n = cells.size();
  while (i < n) {
    // Attribute codes add nothing; a repeat code adds its count. Example: "AB", a code setting the
    // attribute, then a repeat of 5 gives 7.
    if (static_cast<uint8_t>(cells[i]) == 0xFF && i + 2 < n) {
      uint8_t code = static_cast<uint8_t>(cells[i + 1]);
      if (code == 0x02) {
        i += 3;
        continue;
      }
      if (code == 0x01 && i + 3 < n) {
        length += static_cast<uint8_t>(cells[i + 2]);
        i += 4;
        continue;
      }
    }
    ++length;
    ++i;
  }
  return length;
}

void WriteText(std::string_view cells, uint8_t attr, int column, int row, TextWindow* window) {
  auto& s = state();
  if (column < 1 || row < 1) return;
  if (!window) {
    const int total = s.columns * s.rows;
    int index = (row - 1) * s.columns + (column - 1);
    // Without a window the text goes straight onto the screen, wraps at the screen width and stops
    // at the last cell.
    if (index >= total) return;
    Surface scr = screenSurface();
    for (const Cell& c : decodeCells(cells, attr, static_cast<size_t>(total - index))) {
      scr.put(index % s.columns + 1, index / s.columns + 1, c);
      ++index;
    }
    return;
  }
  // The start must lie inside the buffer; the text may then run on into later rows.
  if (column > window->width || row > window->height) return;
  const int total = window->width * window->height;
  const int index = (row - 1) * window->width + (column - 1);
  writeRun(*window, column, row, decodeCells(cells, attr, static_cast<size_t>(total - index)), true);
}

void WriteComposition(std::string_view cells, uint8_t attr, int column, int row) {
  auto& s = state();
  // Only the composition changes; the screen shows it only after a later restore or refresh.
  if (column < 1 || row < 1 || column > s.columns || row > s.rows) return;
  Surface comp = compositionSurface();
  int index = (row - 1) * s.columns + (column - 1);
  const int total = s.columns * s.rows;
  for (const Cell& c : decodeCells(cells, attr, static_cast<size_t>(total - index))) {
    comp.put(index % s.columns + 1, index / s.columns + 1, c);
    ++index;
  }
}

std::pair<std::string, std::string> ReadCells(int column, int row, int count, const TextWindow* window) {
  std::pair<std::string, std::string> out;
  if (!window || column < 1 || row < 1 || row > window->height) return out;
  // A column past the row's end makes n zero or less, so both strings stay empty.
  int n = std::min(count, window->width - column + 1);
  for (int i = 0; i < n; ++i) {
    const Cell& c = window->cell(column + i, row);
    // The characters go in first and the attributes in second, each one byte per cell.
    out.first.push_back(static_cast<char>(c.ch));
    out.second.push_back(static_cast<char>(c.attr));
  }
  return out;
}

void PutCells(int column, int row, int count, std::string_view chars, std::string_view attrs,
              TextWindow* window) {
  if (!window || column < 1 || row < 1 || row > window->height) return;
  // The shortest of count, the room left in the row and the two strings decides how many cells are
  // written.
  int n = std::min({count, window->width - column + 1, static_cast<int>(chars.size()),
                    static_cast<int>(attrs.size())});
  if (n <= 0) return;
  for (int i = 0; i < n; ++i)
    window->cell(column + i, row) = Cell{static_cast<uint8_t>(chars[i]), static_cast<uint8_t>(attrs[i])};
  if (window->visible) RefreshWindow(window);
}

void ScrollWindow(bool up, TextWindow* window) {
  if (!window) return;
  auto& buf = window->buffer;
  const auto w = static_cast<ptrdiff_t>(window->width);
  ptrdiff_t blankRow;
  if (up) {
    // The whole buffer scrolls, not just the view, and the freed row loses only its characters;
    // its attributes stay.
    std::copy(buf.begin() + w, buf.end(), buf.begin());
    blankRow = window->height - 1;
  } else {
    std::copy_backward(buf.begin(), buf.end() - w, buf.end());
    blankRow = 0;
  }
  for (ptrdiff_t i = 0; i < w; ++i) buf[static_cast<size_t>(blankRow * w + i)].ch = ' ';
  if (window->visible) RefreshWindow(window);
}

void StepWindow(WindowStep direction, TextWindow* window) {
  if (!window) return;
  auto& s = state();
  const Rect v = viewRect(*window);
  int dx = 0, dy = 0;
  switch (direction) {
    // A step is refused once the view would leave the screen entirely; for example, up stops when
    // the view's bottom row is already row 1.
    case WindowStep::Up: if (v.y1 <= 1) return; dy = -1; break;
    case WindowStep::Down: if (v.y0 >= s.rows) return; dy = 1; break;
    case WindowStep::Left: if (v.x1 <= 1) return; dx = -1; break;
    case WindowStep::Right: if (v.x0 >= s.columns) return; dx = 1; break;
  }
  if (!window->visible) {
    shiftWindow(*window, dx, dy);
    return;
  }
  if (window == s.top) {
    // The shadow is removed first, because its cells are not inside the strip.
    removeShadow(*window);
    Rect f = frameRect(*window);
    // Only the frame's trailing edge is uncovered by a one-cell move: moving up, the strip is the
    // frame's bottom row.
    Rect strip = f;  // the trailing one-cell strip, frame included
    if (dy < 0) strip.y0 = f.y1;
    if (dy > 0) strip.y1 = f.y0;
    if (dx < 0) strip.x0 = f.x1;
    if (dx > 0) strip.x1 = f.x0;
    restoreRect(strip);
    shiftWindow(*window, dx, dy);
    RefreshWindow(window);
  } else {
    SetWindowVisible(false, window);
    shiftWindow(*window, dx, dy);
    SetWindowVisible(true, window);
  }
}

void MoveWindow(int column, int row, TextWindow* window) {
  if (!window) return;
  auto& s = state();
  bool wasVisible = window->visible;
  if (wasVisible) {
    if (window == s.top) eraseWindow(*window); else SetWindowVisible(false, window);
  }
  // The new position is taken only if at least one column and one row of the view stay on screen;
  // otherwise the window is redrawn where it was.
  if (column <= s.columns && column + window->viewWidth - 2 >= 0 && row <= s.rows &&
      row + window->viewHeight - 2 >= 0)
    shiftWindow(*window, column - window->viewX, row - window->viewY);
  // Visibility is put back directly, and RefreshWindow does nothing for a window that was hidden.
  window->visible = wasVisible;
  RefreshWindow(window);
}

void SetWindowView(int left, int top, int right, int bottom, TextWindow* window) {
  if (!window) return;
  bool wasVisible = window->visible;
  if (wasVisible) SetWindowVisible(false, window);
  int vx = window->viewX - left;
  int vy = window->viewY - top;
  // The arguments grow the view on each side, and negative values shrink it. Example: a 10x5 view
  // at (3,3) with left 1 becomes 11x5 at (2,3), if the buffer reaches column 2.
  int vw = window->viewWidth + left + right;
  int vh = window->viewHeight + top + bottom;
  // A view that would leave the buffer is refused and left unchanged; the window is shown again
  // either way.
  if (vw >= 1 && vh >= 1 && vx >= window->x && vy >= window->y && vx + vw <= window->x + window->width &&
      vy + vh <= window->y + window->height) {
    window->viewX = static_cast<int16_t>(vx);
    window->viewY = static_cast<int16_t>(vy);
    window->viewWidth = static_cast<uint8_t>(vw);
    window->viewHeight = static_cast<uint8_t>(vh);
    // An accepted view moves the cursor to its top-left cell.
    window->cursor.column = window->viewX;
    window->cursor.row = window->viewY;
  }
  if (wasVisible) SetWindowVisible(true, window);
}

void SetWindowAttribute(uint8_t attr, TextWindow* window) {
  if (!window) return;
  // Only cells that still carry the old fill attribute change, so text written in other attributes
  // keeps its colours.
  for (Cell& c : window->buffer)
    if (c.attr == window->fillAttr) c.attr = attr;
  window->fillAttr = attr;
  if (window->visible) RefreshWindow(window);
}

void ClearWindow(TextWindow* window) {
  if (!window) return;
  std::fill(window->buffer.begin(), window->buffer.end(), Cell{' ', window->fillAttr});
  if (window->visible) RefreshWindow(window);
}

void ColourCells(int column, int row, int count, uint8_t attr, TextWindow* window) {
  if (count <= 0) return;
  // A repeat code with character 0: WriteText keeps the existing characters and sets only the
  // attribute on up to 255 cells.
  const char run[4] = {'\xFF', '\x01', static_cast<char>(std::min(count, 255)), '\0'};
  WriteText(std::string_view(run, 4), attr, column, row, window);
}

// ---- notice, flash, line mode, desktop ----

void ShowNotice(const TextWindow* avoid, std::string_view text) {
  auto& s = state();
  // The window to avoid may be the notice itself: take its place before closing it.
  const bool avoiding = avoid != nullptr;
  // The avoided window's edges are read before CloseWindow, because the avoided window may be the
  // notice that is about to be destroyed.
  const int avoidX = avoiding ? avoid->x : 0;
  const int avoidY = avoiding ? avoid->y : 0;
  const int avoidRight = avoiding ? avoid->x + avoid->width - 1 : 0;
  const int avoidBottom = avoiding ? avoid->y + avoid->height - 1 : 0;
  CloseWindow(s.notice);
  text = text.substr(0, 76);
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  const int boxWidth = length + 4;
  // Example: on 80 columns a 10-character text gives a 14-cell box that starts at column 67 and
  // ends at column 80.
  const int rightAligned = s.columns - length - 3;
  int column = rightAligned;
  int row = 1;
  // First choice: the top right. If the avoided window sits on row 1 and reaches that far, the top
  // left. If it also starts within the box width, the bottom row. If that row is taken too, the
  // bottom right. If that is still covered, no notice is shown.
  if (avoiding && avoidY == 1 && avoidRight >= column) {
    column = 1;
    if (avoidX < boxWidth) {
      row = s.rows;
      if (avoidBottom >= s.rows) {
        column = rightAligned;
        if (avoidRight >= column) return;
      }
    }
  }
  if (!OpenWindow(0, column, row, boxWidth, 1, 0x4F, 0x4F, 0, kNoFrame, 0, "")) return;
  TextWindow* box = s.top;
  // The two outer cells on each side use attribute 0xCF; the text uses 0x4F.
  box->cell(1, 1) = Cell{0x10, 0xCF};
  box->cell(2, 1) = Cell{' ', 0xCF};
  for (int i = 0; i < length; ++i) box->cell(3 + i, 1) = Cell{static_cast<uint8_t>(text[i]), 0x4F};
  box->cell(length + 3, 1) = Cell{' ', 0xCF};
  box->cell(length + 4, 1) = Cell{0x11, 0xCF};
  s.notice = box;
  SetWindowVisible(true, box);
}

void FlashUntilKey(int column, int row, int count, uint8_t attr, uint8_t fill, TextWindow* window) {
  if (!window) return;
  auto saved = ReadCells(column, row, count, window);
  std::vector<Cell> flash;
  for (size_t i = 0; i < saved.first.size(); ++i)
    flash.push_back(Cell{fill != 0 ? fill : static_cast<uint8_t>(saved.first[i]), attr});
  if (!flash.empty()) writeRun(*window, column, row, flash, false);
  // The hardware cursor is placed on the first flashed cell, measured from the buffer origin.
  console().setCursorPosition(window->x + column - 1, window->y + row - 1);
  waitUntilKeyPending();
  std::vector<Cell> back;
  for (size_t i = 0; i < saved.first.size(); ++i)
    back.push_back(Cell{static_cast<uint8_t>(saved.first[i]), static_cast<uint8_t>(saved.second[i])});
  // The saved characters and attributes are written back exactly, with keep off, so zeros are
  // restored too.
  if (!back.empty()) writeRun(*window, column, row, back, false);
}

void ToggleLineMode() {
  auto& s = state();
  CursorState kept;
  CaptureCursor(kept);
  auto& con = console();
  // Switches to tall mode from 25 rows or fewer, and back otherwise.
  con.setTallMode(con.rows() <= 25);
  con.setTextAttribute(0x07);
  s.rows = con.rows();
  RefreshScreen();
  // Only the cursor shape is put back; the position is left as RefreshScreen set it.
  ApplyCursorShape(kept);
}

void ClearDesktop() {
  auto& cells = desktopCells();
  // Uses a blank with 0x0F, not the configured desktop fill; the screen changes only on the next
  // refresh.
  std::fill(cells.begin(), cells.end(), Cell{' ', 0x0F});
}

// ---- cursor ----

void ApplyCursorShape(const CursorState& cursor) { console().setCursorShape(cursor.startLine, cursor.endLine); }

void ApplyCursorPosition(const CursorState& cursor) { console().setCursorPosition(cursor.column, cursor.row); }

void CaptureCursor(CursorState& cursor) {
  platform::HardwareCursor c = console().cursor();
  cursor.startLine = c.startLine;
  cursor.endLine = c.endLine;
  cursor.column = static_cast<int16_t>(c.column);
  cursor.row = static_cast<int16_t>(c.row);
}

void ToggleInsertCursor(CursorState& cursor) {
  auto& s = state();
  // The insert shape is one shared flag, so toggling for one cursor changes the shape every later
  // toggle starts from.
  s.insertCursorBlock = !s.insertCursorBlock;
  const CursorState& shape = s.insertCursorBlock ? s.blockCursor : s.normalCursor;
  // Only the shape lines are copied; the cursor's position stays.
  cursor.startLine = shape.startLine;
  cursor.endLine = shape.endLine;
  ApplyCursorShape(cursor);
}

}  // namespace screen
