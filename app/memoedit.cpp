/*
 * Edits and displays a memo kept as a grid of equal-width lines in one string, where a 1-based
 * position p maps to a line and a column. editMemo reads the stored memo, opens a one-column
 * scroll-bar window beside it and runs MemoEditor in a loop that resumes at the same place after
 * F1 shows the edit menu. When editing ends it redraws the memo in the caller's attribute and
 * stores it unless Esc ended the edit. While it runs, MemoEditor takes the moving keys out of the
 * field editor's shared exit set and restores them afterwards. Each key changes the buffer in
 * place; the next update then redraws all shown lines or just one cell. showMemo only reads a memo
 * and draws it from its first line.
 */
#include "app/memoedit.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "engine/coding.h"
#include "platform/keycodes.h"
#include "platform/suspend.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"

namespace app {

// One instance for the whole program; startMemoText resets it by assigning a default-constructed
// MemoState.
MemoState& memoState() {
  static MemoState s;
  return s;
}

void startMemoText() { memoState() = MemoState{}; }

namespace keys = platform::keys;

namespace {

// The bar's background cell and its thumb, each drawn as a single character with WriteText.
constexpr uint8_t kScrollBarChar = 176;  // light shade
constexpr uint8_t kThumbChar = 219;      // full block
constexpr uint8_t kThumbAttr = 15;

// The keys that move inside the memo rather than leave it.
constexpr std::array<uint8_t, 6> kMovingKeys = {keys::kUp,   keys::kPgUp,    keys::kDown,
                                                 keys::kPgDn, keys::kCtrlEnd, keys::kCtrlHome};

// 0 means the field settings' display attribute. 255 is turned into 0, so WriteText leaves the
// existing cell attributes. Any other value is used as given.
uint8_t resolveAttr(uint8_t attr) {
  if (attr == 0) return screen::fieldSettings().displayAttr;
  if (attr == 255) return 0;  // WriteText keeps the cells' attributes for 0
  return attr;
}

// Text for WriteText: 0xFF starts an inline code there and 0 is no character, so both
// show as blanks; the memo buffer itself keeps them.
std::string cellsOf(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0' || static_cast<uint8_t>(c) == 0xFF) c = ' ';
  return out;
}

// A null window counts as origin 1,1, so the view offsets added to it give screen coordinates.
int windowX(const screen::TextWindow* w) { return w ? w->x : 1; }
int windowY(const screen::TextWindow* w) { return w ? w->y : 1; }

// Takes the moving keys out of the field editor's exit set and puts each back as it
// was, also when the editor is left by an exception.
class MovingKeysInside {
 public:
  // Remembers each moving key's bit in the shared exit set and then clears it. run() therefore
  // treats these keys as editing keys instead of ending on them.
  MovingKeysInside() {
    auto& set = screen::fieldSettings().extendedExitKeys;
    for (size_t i = 0; i < kMovingKeys.size(); ++i) {
      saved_[i] = set.test(kMovingKeys[i]);
      set.reset(kMovingKeys[i]);
    }
  }
  // Puts back each bit exactly as it was saved, whether it was set or clear before.
  ~MovingKeysInside() {
    auto& set = screen::fieldSettings().extendedExitKeys;
    for (size_t i = 0; i < kMovingKeys.size(); ++i) set.set(kMovingKeys[i], saved_[i]);
  }
  MovingKeysInside(const MovingKeysInside&) = delete;
  MovingKeysInside& operator=(const MovingKeysInside&) = delete;

 private:
  std::array<bool, kMovingKeys.size()> saved_{};
};

// One run of the editor loop.
class MemoEditor {
 public:
  // Copies the geometry's width, usable size, line count and shown line count into W_, U_, NL_ and
  // L_. The buffer and view are held by reference and changed in place.
  MemoEditor(std::string& buffer, const MemoGeometry& g, MemoView& view)
      : buf_(buffer), g_(g), view_(view), W_(g.width), U_(g.usable), NL_(g.lines), L_(g.linesShown) {}

  screen::EditResult run(int& viewRow, int& viewColumn);

 private:
  // 1-based access to the buffer.
  char at(int p) const { return buf_[static_cast<size_t>(p - 1)]; }
  char& at(int p) { return buf_[static_cast<size_t>(p - 1)]; }
  int lineOf(int p) const { return (p - 1) / W_ + 1; }
  int columnOf(int p) const { return (p - 1) % W_ + 1; }
  int startOf(int line) const { return (line - 1) * W_ + 1; }
  char cell(int line, int column) const { return at(startOf(line) + column - 1); }
  char& cell(int line, int column) { return at(startOf(line) + column - 1); }
  // Number of the last non-blank column of a line, 0 for a blank line.
  int lastNonBlank(int line) const {
    for (int c = W_; c >= 1; --c)
      if (cell(line, c) != ' ') return c;
    return 0;
  }
  bool blankFrom(int line, int column) const {
    for (int c = column; c <= W_; ++c)
      if (cell(line, c) != ' ') return false;
    return true;
  }
  // Columns column..W of the line move to the start of the line below (which the caller
  // has made blank) and become spaces where they were.
  void moveTailDown(int line, int column) {
    // With W_ = 10 and column 7, the cells at columns 7..10 go to columns 1..4 of the next line
    // and are blanked where they were.
    for (int c = column; c <= W_; ++c) {
      cell(line + 1, c - column + 1) = cell(line, c);
      cell(line, c) = ' ';
    }
  }
  // The first k characters of line `from` go to line `to` from column `column`; the
  // rest of line `from` moves k columns left and its last k columns become spaces.
  void pullUp(int from, int to, int column, int k) {
    // With W_ = 10 and k = 3, from's columns 1..3 land at to's columns column..column+2. Then
    // from's columns 4..10 shift to 1..7, and columns 8..10 become spaces.
    for (int i = 0; i < k; ++i) cell(to, column + i) = cell(from, i + 1);
    for (int c = 1; c <= W_; ++c) cell(from, c) = c + k <= W_ ? cell(from, c + k) : ' ';
  }

  // Every cursor move goes through here, so the view follows the cursor.
  void step(int delta) {
    p_ += delta;
    scrollIntoView();
  }
  void scrollIntoView();
  void redraw() { drawMemoLines(view_, buf_, g_, view_.top); }
  // Only sets a flag; the whole view is drawn at the next update().
  void changed() { fullRedraw_ = true; }

  void applyShape();
  void placeCursor(int& viewRow, int& viewColumn);
  void update();

  void editingKey(uint8_t key, bool extended);
  void end();
  void enter();
  void backspace();
  void del();
  void typed(char ch);
  void wordRight();
  void wordLeft();

  std::string& buf_;
  const MemoGeometry& g_;
  MemoView& view_;
  const int W_, U_, NL_, L_;
  int p_ = 1;
  bool fullRedraw_ = false;
  int cellRewrite_ = 0;  // a position whose cell alone needs rewriting, 0 for none
  screen::CursorState temporary_;
  screen::CursorState* cursor_ = nullptr;
};

// The shown positions are (top-1)*W_+1 through (top-1+L_)*W_. With W_ = 40, L_ = 5 and top 1, p =
// 201 moves top to 2. top never passes NL_-L_+1 or drops below 1. Redrawing here also clears the
// pending full redraw, since all shown lines were just drawn.
void MemoEditor::scrollIntoView() {
  int top = view_.top;
  while (p_ > (top - 1) * W_ + L_ * W_ && top < NL_ - L_ + 1) ++top;
  while (p_ <= (top - 1) * W_ && top > 1) --top;
  if (top != view_.top) {
    drawMemoLines(view_, buf_, g_, top);
    fullRedraw_ = false;
  }
}

// Insert mode takes the block cursor shape, otherwise the normal shape. Only the start and end
// lines are copied, so the cursor position is kept.
void MemoEditor::applyShape() {
  const auto& v = screen::video();
  const screen::CursorState& shape = screen::fieldSettings().insertMode ? v.blockCursor : v.normalCursor;
  cursor_->startLine = shape.startLine;
  cursor_->endLine = shape.endLine;
  screen::ApplyCursorShape(*cursor_);
}

// A full redraw takes precedence over the one-cell rewrite. The single cell is written only if its
// line is in view, and both requests are cleared afterwards.
void MemoEditor::update() {
  if (fullRedraw_) {
    redraw();
  } else if (cellRewrite_ != 0) {
    const int line = lineOf(cellRewrite_);
    if (line >= view_.top && line < view_.top + L_) {
      const char c = at(cellRewrite_);
      screen::WriteText(cellsOf(std::string_view(&c, 1)), resolveAttr(view_.attr),
                        view_.column + columnOf(cellRewrite_) - 1, view_.row + line - view_.top,
                        view_.window);
    }
  }
  fullRedraw_ = false;
  cellRewrite_ = 0;
}

// viewRow is counted from the first shown line. The screen cursor is the window origin plus the
// view's offset plus the place within the view.
void MemoEditor::placeCursor(int& viewRow, int& viewColumn) {
  viewRow = lineOf(p_) - (view_.top - 1);
  viewColumn = columnOf(p_);
  cursor_->column = static_cast<int16_t>(windowX(view_.window) + view_.column - 1 + viewColumn - 1);
  cursor_->row = static_cast<int16_t>(windowY(view_.window) + view_.row - 1 + viewRow - 1);
  screen::ApplyCursorPosition(*cursor_);
}

screen::EditResult MemoEditor::run(int& viewRow, int& viewColumn) {
  // 1. The window's cursor record is the working cursor; it is put back at the end.
  cursor_ = view_.window ? &view_.window->cursor : &temporary_;
  const screen::CursorState remembered = *cursor_;
  // Its destructor puts the cursor record back however run() is left, including by an exception.
  struct CursorBack {
    screen::CursorState* cursor;
    screen::CursorState saved;
    ~CursorBack() { *cursor = saved; }
  } cursorBack{cursor_, remembered};
  applyShape();

  // 2. The moving keys are editing keys here.
  MovingKeysInside inside;

  // 3. The place in the text; the first shown line comes with the view.
  view_.top = std::clamp(view_.top, 1, NL_ - L_ + 1);
  viewRow = std::clamp(viewRow, 1, L_);
  viewColumn = std::clamp(viewColumn, 1, W_);
  p_ = W_ * (view_.top - 1 + viewRow - 1) + viewColumn;

  // 4. The loop.
  uint8_t key = 0;
  bool extended = false;
  for (;;) {
    update();
    placeCursor(viewRow, viewColumn);
    key = support::readKey();
    extended = screen::ExtendedKey();
    // Esc always ends the edit. Ctrl-PgUp, Ctrl-PgDn and any extended key still in the exit set
    // (the moving keys were removed) also end it and are returned to the caller.
    if (!extended && key == keys::kEsc) break;
    if (extended && (key == keys::kCtrlPgUp || key == keys::kCtrlPgDn ||
                     screen::fieldSettings().extendedExitKeys.test(key)))
      break;
    // Control characters and extended keys edit or move; every other byte is typed text.
    if (extended || key < 32) {
      editingKey(key, extended);
    } else {
      typed(static_cast<char>(key));
    }
  }
  screen::EditResult result;
  result.key = key;
  result.extended = extended;
  // Only Ctrl-PgUp counts as moving backward.
  result.movedBackward = extended && key == keys::kCtrlPgUp;
  return result;
}

void MemoEditor::editingKey(uint8_t key, bool extended) {
  const int n = lineOf(p_);
  if (!extended) {
    switch (key) {
      case keys::kTab:
        // Moves right up to tabStep times but never past U_.
        for (int i = 0; i < screen::fieldSettings().tabStep; ++i)
          if (p_ < U_) step(+1);
        break;
      case keys::kEnter: enter(); break;
      case keys::kBackspace: backspace(); break;
      default: break;
    }
    return;
  }
  switch (key) {
    case keys::kLeft:
      if (p_ > 1) step(-1);
      break;
    case keys::kRight:
      if (p_ < U_) step(+1);
      break;
    case keys::kUp:
      if (p_ - W_ >= 1) step(-W_);
      break;
    case keys::kDown:
      if (p_ + W_ <= U_) step(+W_);
      break;
    case keys::kPgUp:
      // A page moves L_-1 lines, so one line of the old view stays visible; each step stops at the
      // buffer's ends.
      for (int i = 0; i < L_ - 1; ++i)
        if (p_ - W_ >= 1) step(-W_);
      break;
    case keys::kPgDn:
      for (int i = 0; i < L_ - 1; ++i)
        if (p_ + W_ <= U_) step(+W_);
      break;
    case keys::kHome: p_ = startOf(n); break;
    case keys::kEnd: end(); break;
    // Sets top directly and asks for a full redraw, because step() is not used here.
    case keys::kCtrlHome:
      p_ = 1;
      view_.top = 1;
      changed();
      break;
    case keys::kCtrlEnd:
      p_ = startOf(NL_);
      view_.top = NL_ - L_ + 1;
      changed();
      break;
    case keys::kShiftTab:
      for (int i = 0; i < screen::fieldSettings().tabStep; ++i)
        if (p_ > 1) step(-1);
      break;
    case keys::kCtrlRight: wordRight(); break;
    case keys::kCtrlLeft: wordLeft(); break;
    case keys::kIns:
      // The mode lives in the shared field settings, so it stays toggled after the memo is left.
      screen::fieldSettings().insertMode = !screen::fieldSettings().insertMode;
      applyShape();
      break;
    case keys::kF5:
      // Blanks the line from the cursor to its end.
      for (int c = columnOf(p_); c <= W_; ++c) cell(n, c) = ' ';
      changed();
      break;
    case keys::kDel: del(); break;
    default: break;  // keys with no meaning in a memo
  }
}

// Goes just past the last non-blank character (column 1 on a blank line, at most W_); a second End
// then goes to column W_. With W_ = 40 and last = 10, the first press gives column 11 and the
// second gives column 40.
void MemoEditor::end() {
  const int n = lineOf(p_);
  const int last = lastNonBlank(n);
  const int target = last == 0 ? 1 : std::min(last + 1, W_);
  p_ = startOf(n) + (columnOf(p_) == target ? W_ : target) - 1;
}

// Skips the rest of the current word, then the gap after it, stopping at U_.
void MemoEditor::wordRight() {
  if (p_ >= U_) return;
  while (isMemoWordChar(static_cast<uint8_t>(at(p_))) && p_ < U_) step(+1);
  while (!isMemoWordChar(static_cast<uint8_t>(at(p_))) && p_ < U_) step(+1);
}

// Looks at the character before the cursor: it skips the gap, then the word, and ends on the
// word's first character.
void MemoEditor::wordLeft() {
  if (p_ <= 1) return;
  while (p_ > 1 && !isMemoWordChar(static_cast<uint8_t>(at(p_ - 1)))) step(-1);
  while (p_ > 1 && isMemoWordChar(static_cast<uint8_t>(at(p_ - 1)))) step(-1);
}

void MemoEditor::enter() {
  const int n = lineOf(p_);
  // Nothing happens on the last line.
  if (n >= NL_) return;
  if (screen::fieldSettings().insertMode) {
    // In insert mode a blank line is opened below and the text from the cursor on moves into it.
    // In either mode the cursor goes to the start of the next line.
    openLineBelow(buf_, g_, n);
    moveTailDown(n, columnOf(p_));
    changed();
  }
  step(startOf(n + 1) - p_);
}

void MemoEditor::backspace() {
  if (p_ <= 1) return;
  const int n = lineOf(p_);
  const int c = columnOf(p_);
  if (c > 1) {
    // Inside a line, the rest of the line shifts one left over the character before the cursor.
    for (int k = c; k <= W_; ++k) cell(n, k - 1) = cell(n, k);
    cell(n, W_) = ' ';
    changed();
    step(-1);
    return;
  }
  // Column 1: join this line to the one above as far as whole words fit.
  step(-1);
  const int lastAbove = lastNonBlank(n - 1);
  const int room = W_ - lastAbove;
  // Only text up to a blank moves, so no word is split. With W_ = 10, "abc" above and "de fgh ijk"
  // here, room is 7. Cell 7 is blank, so "de fgh " joins the line above and "ijk" stays. If no
  // blank is found, only the cursor has moved back.
  int k = room;
  while (k > 0 && cell(n, k) != ' ') --k;
  if (k == 0) return;
  pullUp(n, n - 1, lastAbove + 1, k);
  if (lastNonBlank(n) == 0) removeLine(buf_, g_, n);
  changed();
  // The cursor ends on the first character that was pulled up, just after the old end of the line
  // above.
  p_ = startOf(n - 1) + lastAbove;  // the first character moved
}

void MemoEditor::del() {
  const int n = lineOf(p_);
  const int c = columnOf(p_);
  // While text remains from the cursor on, Del shifts the rest of the line one to the left.
  if (!blankFrom(n, c)) {
    for (int k = c; k < W_; ++k) cell(n, k) = cell(n, k + 1);
    cell(n, W_) = ' ';
    changed();
    return;
  }
  if (n >= NL_) return;
  // The rest of this line is blank: join the next line to it as far as whole words fit.
  const int room = W_ - c + 1;
  int k = room;
  // At column 1 a whole line fits, so all of the next line moves up and, now blank, is removed.
  if (c > 1)
    while (k > 0 && cell(n + 1, k) != ' ') --k;
  if (k == 0) return;
  pullUp(n + 1, n, c, k);
  if (lastNonBlank(n + 1) == 0) removeLine(buf_, g_, n + 1);
  changed();
}

void MemoEditor::typed(char ch) {
  const int n = lineOf(p_);
  const int c = columnOf(p_);
  const bool insert = screen::fieldSettings().insertMode;

  // Typing a non-space at the last column wraps the line. It scans back for a space or hyphen, and
  // the part after it moves to a new line. With W_ = 10, "hello wor " and 'l' typed at column 10,
  // j = 6, "worl" moves down and the cursor goes to column 5 of the next line.
  if (c == W_ && p_ < U_ && ch != ' ') {
    // Word wrap: the word being typed goes on to a new line below.
    openLineBelow(buf_, g_, n);
    int j = W_ - 1;
    while (j >= 1 && cell(n, j) != ' ' && cell(n, j) != '-') --j;
    if (j >= 1) {
      cell(n, W_) = ch;
      moveTailDown(n, j + 1);
      changed();
      step(startOf(n + 1) + (W_ - j) - p_);
    } else {
      // With no break point in insert mode, the old last character starts the new line and the
      // typed one takes its place.
      if (insert) cell(n + 1, 1) = cell(n, W_);
      cell(n, W_) = ch;
      changed();
      step(startOf(n + 1) - p_);
    }
    return;
  }

  if (insert) {
    // A full line in insert mode, when not on the last line, sends its tail from the cursor to a
    // new line below. Otherwise the line shifts right by one, and on the last line that drops its
    // final cell.
    if (cell(n, W_) != ' ' && n < NL_) {
      // A full line: its tail goes to a new line below.
      openLineBelow(buf_, g_, n);
      moveTailDown(n, c);
    } else {
      for (int k = W_ - 1; k >= c; --k) cell(n, k + 1) = cell(n, k);
    }
    cell(n, c) = ch;
    changed();
  } else {
    at(p_) = ch;
    // Overwrite changes one cell, so only that cell is redrawn.
    cellRewrite_ = p_;
  }
  if (p_ < U_) step(+1);
}

}  // namespace

// ASCII letters and digits and the bytes 128 to 167 count as word characters.
bool isMemoWordChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c >= 128 && c <= 167);
}

void openLineBelow(std::string& buffer, const MemoGeometry& g, int n) {
  if (n < 1 || n >= g.lines || static_cast<int>(buffer.size()) < g.usable) return;
  const size_t w = static_cast<size_t>(g.width);
  // Lines n + 1 .. N_L - 1 go to n + 2 .. N_L.
  for (int line = g.lines; line >= n + 2; --line)
    buffer.replace(static_cast<size_t>(line - 1) * w, w, buffer, static_cast<size_t>(line - 2) * w, w);
  buffer.replace(static_cast<size_t>(n) * w, w, w, ' ');
}

void removeLine(std::string& buffer, const MemoGeometry& g, int k) {
  // Lines after k move up one, and the last line becomes blank. When k is the last line, it is
  // only blanked.
  if (k < 1 || k > g.lines || static_cast<int>(buffer.size()) < g.usable) return;
  const size_t w = static_cast<size_t>(g.width);
  for (int line = k; line < g.lines; ++line)
    buffer.replace(static_cast<size_t>(line - 1) * w, w, buffer, static_cast<size_t>(line) * w, w);
  buffer.replace(static_cast<size_t>(g.lines - 1) * w, w, w, ' ');
}

int thumbRowFor(int t, const MemoGeometry& g) {
  const int L = g.linesShown;
  // With 20 lines, L = 5 and t = 6, the row is 55/20 = 2. Row 1 is only for the top and row L only
  // for the last page; middle positions are kept between 2 and L-1.
  int row = g.lines > 0 ? ((t + L) * L) / g.lines : 1;
  if (t <= 1) {
    row = 1;
  } else if (t + L - 1 >= g.lines) {
    row = L;
  } else {
    if (row < 2) row = 2;
    if (row >= L) row = L - 1;
  }
  return std::clamp(row, 1, std::max(L, 1));
}

void drawMemoLines(MemoView& view, std::string_view buffer, const MemoGeometry& g, int t) {
  const size_t w = static_cast<size_t>(g.width);
  for (int i = 0; i < g.linesShown; ++i) {
    const size_t from = static_cast<size_t>(t - 1 + i) * w;
    // Lines past the buffer's end are shown as spaces. top is recorded, and the old thumb cell is
    // overwritten with the bar character before the new thumb is drawn.
    std::string line = from < buffer.size() ? std::string(buffer.substr(from, w)) : std::string();
    line.resize(w, ' ');
    screen::WriteText(cellsOf(line), resolveAttr(view.attr), view.column, view.row + i, view.window);
  }
  view.top = t;
  if (!view.scrollBar) return;
  const uint8_t barAttr = screen::dialogColours().promptFill;
  screen::WriteText(std::string(1, static_cast<char>(kScrollBarChar)), barAttr, 1, view.thumbRow,
                    view.scrollBar);
  view.thumbRow = thumbRowFor(t, g);
  screen::WriteText(std::string(1, static_cast<char>(kThumbChar)), kThumbAttr, 1, view.thumbRow,
                    view.scrollBar);
}

screen::EditResult editMemoText(std::string& buffer, const MemoGeometry& g, MemoView& view, int& viewRow,
                                int& viewColumn) {
  // Padding with spaces makes every position of the grid addressable. valueChanged compares the
  // buffer with its state at entry.
  if (static_cast<int>(buffer.size()) < kMemoBufferSize)
    buffer.resize(static_cast<size_t>(kMemoBufferSize), ' ');
  const std::string before = buffer;
  MemoEditor editor(buffer, g, view);
  screen::EditResult result = editor.run(viewRow, viewColumn);
  result.valueChanged = buffer != before;
  return result;
}

// ---- display ----

void showMemo(int column, int row, uint8_t attr, int recordSize, std::string_view picture,
              int32_t firstRecord, engine::DataFile& file, screen::TextWindow* window) {
  const MemoGeometry g = memoGeometry(picture, recordSize);
  // Records too small for a memo draw nothing.
  if (!g.valid()) return;
  std::string buffer;
  readMemoForDisplay(file, firstRecord, g, buffer);
  MemoView view;
  view.window = window;
  view.column = column;
  view.row = row;
  view.attr = attr;
  drawMemoLines(view, buffer, g, 1);
}

void showMemo(int column, int row, uint8_t attr, int recordSize, const FieldDescriptor& field,
              const uint8_t* record, engine::DataFile& file, screen::TextWindow* window) {
  // The field holds the memo's first record number as a 32-bit value.
  showMemo(column, row, attr, recordSize, field.picture, engine::getInt32(record + field.offset), file,
           window);
}

void showMemo(int column, int row, uint8_t attr, const MovieRecord& record, engine::DataFile& file,
              screen::TextWindow* window) {
  showMemo(column, row, attr, kMovieRecordSize, kMemoPicture, record.memo(), file, window);
}

// ---- the editor ----

namespace {

screen::EditResult editMemoField(int column, int row, uint8_t attr, int recordSize, std::string_view picture,
                                 uint8_t* memoField, int fieldOffset, screen::TextWindow* window,
                                 screen::TextWindow* help, engine::DataFile& file, int32_t& currentRecord) {
  screen::EditResult result;
  const MemoGeometry g = memoGeometry(picture, recordSize);
  if (!g.valid()) {
    // No memo can be kept in such records: the field is passed over.
    result.key = keys::kCtrlPgDn;
    result.extended = true;
    return result;
  }

  // 1. The memo as stored.
  std::string buffer;
  readMemo(file, engine::getInt32(memoField), g, buffer);
  const std::string before = buffer;

  MemoView view;
  view.window = window;
  view.column = column;
  view.row = row;

  // 2. The scroll bar, just right of the memo's last column.
  struct ScrollBar {
    screen::TextWindow* window = nullptr;
    // Closes the bar window if the function is left early, including by an exception.
    ~ScrollBar() { screen::CloseWindow(window); }
  } bar;
  const uint8_t barAttr = screen::dialogColours().promptFill;
  // The bar sits one column to the right of the memo's last column, given in screen coordinates
  // because it is its own window.
  const int barX = windowX(window) + column - 1 + g.width;
  const int barY = windowY(window) + row - 1;
  if (screen::OpenWindow(0, barX, barY, 1, g.linesShown, barAttr, barAttr, 0, screen::kNoFrame, 0, "")) {
    bar.window = screen::TopWindow();
    for (int r = 1; r <= g.linesShown; ++r)
      screen::WriteText(std::string(1, static_cast<char>(kScrollBarChar)), barAttr, 1, r, bar.window);
    screen::SetWindowVisible(true, bar.window);
  }
  view.scrollBar = bar.window;

  // 3. The lines in the edit attribute.
  view.attr = screen::fieldSettings().editAttr;
  drawMemoLines(view, buffer, g, 1);

  // 4, 5. The editor; F1 shows the edit menu and the help window and editing goes on at
  // the same place of the text.
  int viewRow = 1, viewColumn = 1;
  screen::CursorState captured;
  // The cursor is captured before editing so that its shape can be restored afterwards.
  screen::CaptureCursor(captured);
  for (;;) {
    result = editMemoText(buffer, g, view, viewRow, viewColumn);
    // viewRow, viewColumn and view.top survive each F1 round, so editing resumes at the same
    // place.
    if (!result.endedWith(keys::kF1, true)) break;
    screen::ShowEditMenu(help);
    drawMemoLines(view, buffer, g, view.top);
  }

  // 6. The scroll bar goes; the cursor shape comes back.
  screen::CloseWindow(bar.window);
  view.scrollBar = nullptr;
  screen::ApplyCursorShape(captured);

  // 7. The lines from the first in the caller's attribute.
  view.attr = attr;
  drawMemoLines(view, buffer, g, 1);

  // The comparison is with the memo as read at entry, so changes made across F1 rounds count.
  result.valueChanged = buffer != before;
  // 8. Esc stores nothing.
  if (result.endedWith(keys::kEsc, false)) return result;
  // 9, 10.
  platform::FileOperation storing;
  storeMemo(buffer, memoField, fieldOffset, file, g,
            memoState().editingStoredMovie ? currentRecord : 0);
  return result;
}

}  // namespace

screen::EditResult editMemo(int column, int row, uint8_t attr, int recordSize, const FieldDescriptor& field,
                            uint8_t* record, screen::TextWindow* window, screen::TextWindow* help,
                            engine::DataFile& file, int32_t& currentRecord) {
  // The memo field is the bytes at the field's offset within the caller's record.
  return editMemoField(column, row, attr, recordSize, field.picture, record + field.offset, field.offset, window,
                help, file, currentRecord);
}

screen::EditResult editMemo(int column, int row, uint8_t attr, MovieRecord& record, screen::TextWindow* window,
                            screen::TextWindow* help, engine::DataFile& file, int32_t& currentRecord) {
  // For movie records, the memo field is the Comment field and uses kMemoPicture.
  const int offset = layoutOf(MovieField::Comment).offset;
  return editMemoField(column, row, attr, kMovieRecordSize, kMemoPicture, record.data() + offset, offset, window,
                help, file, currentRecord);
}

}  // namespace app
