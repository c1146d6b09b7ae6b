/*
 * Runs a scrollable list of movies over an index: the entry the cursor stands on (the anchor) is
 * kept in the middle row, with the entries before and after it filled in above and below. ListRun
 * holds one run. refill() reads entries from the index around the anchor into the program-wide
 * slots and builds each line through the hooks, and draw() writes the header, the slots, the hint
 * and the typed text. Typing searches, the arrow and page keys step the anchor, and Tab and the
 * Alt keys pan, switch to brief lines, zoom, resize or move the window. Geometry per key, brief
 * mode and the hooks persist in MovieListState between runs, and startMovieList() wipes all of it,
 * hooks included, so installCatalogueListHooks() must follow it.
 */
#include "app/movielist.h"

#include <algorithm>
#include <vector>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/lookup.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace app {

namespace {

namespace keys = platform::keys;

// Attribute of the list rows; the next one is used for the frame, the header and hint rows and the
// typed text.
constexpr uint8_t kListFill = 0x0F;
constexpr uint8_t kListFrame = 0x1F;
constexpr uint8_t kBoxAttr = 0x1F;
constexpr int kBoxWidth = 19;
constexpr int kBoxHeight = 2;
// Entries stepped by PgUp and PgDn, and columns panned by Tab, Ctrl+Right, Shift+Tab and
// Ctrl+Left.
constexpr int kPageStep = 10;
constexpr int kTabStep = 10;
// A brief line is the entry's index key padded or cut to this width.
constexpr int kBriefWidth = 78;

constexpr std::string_view kSeparator = " \xB3 ";
constexpr std::string_view kHint = "Alt: B>rief Z>oom R>esize M>ove \x11\xC4\xD9 = Select";
constexpr std::string_view kBoxArrows = "Use \x1B\x1A\x18\x19";
constexpr std::string_view kBoxFinish = " \x11\xC4\xD9 when finished.";

// One state for the whole program, kept between runs; startMovieList() replaces it.
MovieListState& state() {
  static MovieListState s;
  return s;
}

// ---- lines ----

enum class Column { Title, Star, CoStar, Cast, Director, Rating, Cat, Year, TapeNo, Start, Stop, Speed, Time, MovNo };

using C = Column;
// Column order of a full line for each key, indexed by key - 1, with the key's own field first;
// each row must match the header cells of the same key in kHeaderCells.
const std::array<std::vector<Column>, kKeyCount> kColumns = {{
    {C::Title, C::Star, C::CoStar, C::Cast, C::Director, C::Rating, C::Cat, C::Year, C::TapeNo, C::Start, C::Stop,
     C::Speed, C::Time},
    {C::Star, C::Title, C::CoStar, C::Cast, C::Director, C::Rating, C::Cat, C::Year, C::TapeNo, C::Start, C::Stop,
     C::Speed, C::Time},
    {C::CoStar, C::Title, C::Star, C::Cast, C::Director, C::Rating, C::Cat, C::Year, C::TapeNo, C::Start, C::Stop,
     C::Speed, C::Time},
    {C::Director, C::Title, C::Star, C::CoStar, C::Cast, C::Rating, C::Cat, C::Year, C::TapeNo, C::Start, C::Stop,
     C::Speed, C::Time},
    {C::Cat, C::Title, C::Star, C::CoStar, C::Cast, C::Rating, C::Director, C::Year, C::TapeNo, C::Start, C::Stop,
     C::Speed, C::Time},
    {C::TapeNo, C::Title, C::Start, C::Stop, C::Speed, C::Time, C::Star, C::CoStar, C::Cast, C::Cat, C::Director,
     C::Year, C::Rating},
    {C::MovNo, C::TapeNo, C::Title, C::Start, C::Stop, C::Speed, C::Time, C::Star, C::CoStar, C::Cast, C::Cat,
     C::Director, C::Year, C::Rating},
}};

// Header cells are joined with a single separator character, while line columns use the
// three-character kSeparator, so each cell carries the spaces that cover its column's surrounding
// blanks.
const std::array<std::vector<std::string_view>, kKeyCount> kHeaderCells = {{
    {"                 TITLE                   ", "           STAR           ", "         CO-STAR          ",
     "                             CAST                             ", "         DIRECTOR         ", " RATING",
     "  CATEGORY  ", " YEAR ", " TAPENO ", "  START ", "  STOP  ", "SPEED", " TIME", " M"},
    {"           STAR          ", "                 TITLE                    ", "         CO-STAR          ",
     "                             CAST                             ", "         DIRECTOR         ", " RATING",
     "  CATEGORY  ", " YEAR ", " TAPENO ", " START  ", "  STOP  ", "SPEED", " TIME", " M"},
    {"         CO-STAR         ", "                 TITLE                    ", "           STAR           ",
     "                             CAST                             ", "         DIRECTOR         ", " RATING",
     "  CATEGORY  ", " YEAR ", " TAPENO ", " START  ", "  STOP  ", "SPEED", " TIME", " M"},
    {"        DIRECTOR         ", "                 TITLE                    ", "           STAR           ",
     "         CO-STAR          ", "                             CAST                             ", " RATING",
     "  CATEGORY  ", " YEAR ", " TAPENO ", "  START ", "  STOP  ", "SPEED", " TIME", " M"},
    {" CATEGORY  ", "                 TITLE                    ", "           STAR           ",
     "         CO-STAR          ", "                             CAST                             ", " RATING",
     "         DIRECTOR         ", " YEAR ", " TAPENO ", " START  ", "  STOP  ", "SPEED", " TIME", " M"},
    {"TAPENO ", "                 TITLE                    ", "  START ", "  STOP  ", "SPEED", " TIME",
     "           STAR           ", "         CO-STAR          ",
     "                             CAST                             ", "  CATEGORY  ", "         DIRECTOR         ",
     " YEAR ", " RATING", " M"},
    {"MOVIENO ", " TAPENO ", "                 TITLE                    ", "  START ", "  STOP  ", "SPEED",
     " TIME", "           STAR           ", "         CO-STAR          ",
     "                             CAST                             ", "  CATEGORY  ", "         DIRECTOR         ",
     " YEAR ", ""},
}};

constexpr int kNameColumnWidth = 24;

// A field's stored value at its full width (numbers right-aligned).
std::string fieldColumn(const MovieRecord& record, MovieField f) {
  // The layout gives the stored width (capacity) and kind; a longer value is cut to capacity
  // before padding, so every line's columns keep fixed positions.
  const FieldLayout& layout = layoutOf(f);
  std::string value = record.get(f);
  if (value.size() > static_cast<size_t>(layout.capacity)) value.resize(static_cast<size_t>(layout.capacity));
  return support::padText(value, layout.capacity, layout.kind != 'N');
}

// "LAST, FIRST" cut or padded to 24.
std::string nameColumn(const MovieRecord& record, MovieField last, MovieField first) {
  // Only the last name is trimmed; resize then pads or cuts the whole text, e.g. "SMITH   " and
  // "JOHN" give "SMITH, JOHN" plus 13 blanks.
  std::string name = support::trimRight(record.get(last)) + ", " + record.get(first);
  name.resize(kNameColumnWidth, ' ');
  return name;
}

std::string columnText(const MovieRecord& record, Column column) {
  switch (column) {
    case C::Title: return fieldColumn(record, MovieField::Title);
    case C::Star: return nameColumn(record, MovieField::StarL, MovieField::StarF);
    case C::CoStar: return nameColumn(record, MovieField::CoStarL, MovieField::CoStarF);
    case C::Cast: return fieldColumn(record, MovieField::Cast);
    case C::Director: return nameColumn(record, MovieField::DirL, MovieField::DirF);
    case C::Rating: return fieldColumn(record, MovieField::Rating);
    case C::Cat: return fieldColumn(record, MovieField::Cat);
    case C::Year: return fieldColumn(record, MovieField::Year);
    case C::TapeNo: return fieldColumn(record, MovieField::TapeNo);
    case C::Start: return fieldColumn(record, MovieField::Start);
    case C::Stop: return fieldColumn(record, MovieField::Stop);
    case C::Speed: return fieldColumn(record, MovieField::Speed);
    case C::Time: return fieldColumn(record, MovieField::Time);
    case C::MovNo: return fieldColumn(record, MovieField::MovNo);
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// ---- index entries ----

struct Entry {
  // Zero marks an empty list slot (see refill and draw).
  int32_t recordNumber = 0;
  std::string key;
};

// Positions the index on an entry (the first entry at or after its key, then on to its
// record among equal keys).
bool positionOn(engine::IndexFile& index, const Entry& e) {
  std::string key = e.key;
  int32_t ref = 0;
  // findAtLeast overwrites key with the key it landed on, so the loop below walks only the entries
  // that share the sought key.
  bool found = engine::findAtLeast(index, ref, key);
  while (found && ref != e.recordNumber && key == e.key) found = engine::stepNext(index, ref, key);
  // True only when the exact record was found. With key "X" held by records 5, 9 and 12, looking
  // for {9, "X"} lands on 5, steps to 9 and succeeds; otherwise the index is left on some later
  // entry.
  return found && ref == e.recordNumber;
}

// The entry the index stands on: the step forward and back again, which lands on the
// current entry also at the last one; the first entry when the index has no position.
bool currentEntry(engine::IndexFile& index, Entry& e) {
  int32_t ref = 0;
  std::string key;
  // Stepping forward and then back puts the index on the current entry and reads it into e.
  if (engine::stepNext(index, ref, key)) {
    if (engine::stepPrevious(index, e.recordNumber, e.key)) return true;
    // The step back failed, so the first entry is taken from a reset position.
    engine::resetPosition(index);
    return engine::stepNext(index, e.recordNumber, e.key);
  }
  // No next entry: the step back alone gives the entry; false when both steps fail, e.g. for an
  // empty index.
  return engine::stepPrevious(index, e.recordNumber, e.key);
}

// Screen rows left for the list window.
int maximumRows() { return screen::Rows() - 4; }

uint8_t highlightAttr() {
  const uint8_t av = screen::fieldSettings().displayAttr;
  // When the display attribute equals the list fill, its reverse is used so the middle row still
  // stands out.
  return av == kListFill ? screen::ReverseAttribute(kListFill) : av;
}

// Cells of a text for PutCells: the characters as they are (no cell codes), one
// attribute.
void putRow(screen::TextWindow* window, int row, const std::string& text, uint8_t attr) {
  // PutCells takes the characters and a parallel string with one attribute byte per cell.
  screen::PutCells(1, row, static_cast<int>(text.size()), text, std::string(text.size(), static_cast<char>(attr)),
                   window);
}

// Offset is 1-based. For example, "ABCDEF" at offset 3 and width 6 gives "CDEF  "; an offset past
// the end gives blanks only.
std::string cutLine(const std::string& line, int offset, int width) {
  std::string part = offset - 1 < static_cast<int>(line.size()) ? line.substr(static_cast<size_t>(offset - 1)) : "";
  part.resize(static_cast<size_t>(width), ' ');
  return part;
}

// One running list.
class ListRun {
 public:
  ListRun(int key, const std::string& startKey, engine::IndexFile& index)
      : key_(key), startKey_(startKey), index_(index), s_(state()) {}

  int32_t run();

 private:
  // The saved geometry of this run's key (key_ is 1-based).
  ListGeometry& geometry() { return s_.geometry[static_cast<size_t>(key_ - 1)]; }
  // Heights are kept odd, so the middle row has as many rows above as below: height 21 gives row
  // 11, with 10 on each side.
  int middle() const { return g_.height / 2 + 1; }

  bool open();
  void applyView();
  void refill();
  std::string lineOf(const Entry& e);
  void draw();
  void drawListText();
  bool moveCursor(int steps, bool forward);
  void search();
  void pan(uint8_t code, bool extended);
  void zoom();
  void resize();
  void move();
  screen::TextWindow* openBox(std::string_view title);

  int key_;
  std::string startKey_;
  engine::IndexFile& index_;
  MovieListState& s_;
  screen::TextWindow* window_ = nullptr;
  ListGeometry g_;
  // The entry shown in the middle row and returned on Enter or F10; haveAnchor_ is false while the
  // index has no entries.
  Entry anchor_;
  bool haveAnchor_ = false;
  std::string header_;
  // Length of the typed text last written, so a shorter text can be followed by frame cells over
  // the rest.
  size_t shownTextLength_ = 0;
};

bool ListRun::open() {
  // The saved geometry is clamped and written back before use, so a screen with fewer rows cannot
  // leave the window off screen.
  geometry() = clampListGeometry(geometry());
  g_ = geometry();
  // The buffer is made at full width and maximum height plus the header and hint rows, so zoom and
  // resize change only the view, never the buffer.
  const int bufferHeight = listMaximumHeight() + 2;
  if (!screen::OpenWindow(0, g_.column, g_.row, kListFullWidth, bufferHeight, kListFill, kListFrame, 0,
                          screen::kSingleFrame, screen::kTitleTopCentre, " Movie List ")) {
    return false;
  }
  window_ = screen::TopWindow();
  // The deltas are zero or negative and shrink the view to g_.width by g_.height + 2.
  screen::SetWindowView(0, 0, g_.width - kListFullWidth, (g_.height + 2) - bufferHeight, window_);
  return true;
}

void ListRun::applyView() {
  // SetWindowView takes changes relative to the current view, so only the difference is passed.
  const int dw = g_.width - window_->viewWidth;
  const int dh = g_.height + 2 - window_->viewHeight;
  if (dw != 0 || dh != 0) screen::SetWindowView(0, 0, dw, dh, window_);
  if (window_->viewX != g_.column || window_->viewY != g_.row) screen::MoveWindow(g_.column, g_.row, window_);
}

std::string ListRun::lineOf(const Entry& e) {
  const std::string brief = support::padText(e.key, kBriefWidth, true);
  if (s_.brief) return brief;
  // A record that cannot be read shows its brief line, and only that line.
  if (!s_.hooks.afterRead(e.recordNumber)) return brief;
  std::string line = s_.hooks.lineBuilder(key_, false);
  if (line.empty()) {
    // An empty full line switches the whole list to brief mode; refill sees the flag change and
    // fills again.
    s_.brief = true;
    return brief;
  }
  if (line.size() > static_cast<size_t>(kListLineLength)) line.resize(kListLineLength);
  return line;
}

void ListRun::refill() {
  // The loop runs a second time only when lineOf switched brief mode on partway through a fill.
  for (;;) {
    for (ListSlot& slot : s_.slots) slot = ListSlot{};
    // Without an anchor, every slot stays empty and draw shows blank rows.
    if (!haveAnchor_) return;
    const int mid = middle();
    std::vector<Entry> above;
    std::vector<Entry> below;
    Entry e;
    // Each walk starts again from the anchor because stepping moves the index; the last
    // positioning leaves the index on the anchor.
    positionOn(index_, anchor_);
    while (static_cast<int>(above.size()) < mid - 1 && engine::stepPrevious(index_, e.recordNumber, e.key))
      above.push_back(e);
    positionOn(index_, anchor_);
    while (static_cast<int>(below.size()) < g_.height - mid && engine::stepNext(index_, e.recordNumber, e.key))
      below.push_back(e);
    positionOn(index_, anchor_);

    auto put = [&](int row, const Entry& entry) {
      ListSlot& slot = s_.slots[static_cast<size_t>(row - 1)];
      slot.recordNumber = entry.recordNumber;
      slot.key = entry.key;
    };
    put(mid, anchor_);
    // above holds the nearest entry first, so above[0] goes just above the middle row. Rows for
    // which the index has no entries stay empty, e.g. the rows above the first entry.
    for (size_t i = 0; i < above.size(); ++i) put(mid - 1 - static_cast<int>(i), above[i]);
    for (size_t i = 0; i < below.size(); ++i) put(mid + 1 + static_cast<int>(i), below[i]);

    const bool briefBefore = s_.brief;
    for (ListSlot& slot : s_.slots)
      if (slot.recordNumber != 0) slot.line = lineOf(Entry{slot.recordNumber, slot.key});
    // Brief mode did not change during the fill, so every line is already in the right form.
    if (s_.brief == briefBefore) return;
    s_.offset = 1;  // brief lines came in part of the way: fill again in brief mode
  }
}

void ListRun::drawListText() {
  // The typed text sits on the bottom frame line, over the frame characters.
  std::string shown = s_.listText.substr(0, static_cast<size_t>(std::max(0, g_.width - 2)));
  std::replace(shown.begin(), shown.end(), '\xFF', ' ');
  // Frame cells are written over whatever the previous, longer text covered.
  const size_t clear = std::max(shownTextLength_, shown.size());
  std::string cells = shown;
  cells.resize(clear, '\xC4');
  if (!cells.empty()) screen::WriteText(cells, kListFrame, g_.column + 1, g_.row + g_.height + 2, nullptr);
  shownTextLength_ = shown.size();
}

void ListRun::draw() {
  const int width = g_.width;
  // The header is cut at the same offset as the lines, but at offset 1 in brief mode.
  putRow(window_, 1, cutLine(header_, s_.brief ? 1 : s_.offset, width), kListFrame);
  const int mid = middle();
  for (int r = 1; r <= g_.height; ++r) {
    const ListSlot& slot = s_.slots[static_cast<size_t>(r - 1)];
    const std::string text =
        slot.recordNumber != 0 ? cutLine(slot.line, s_.offset, width) : std::string(static_cast<size_t>(width), ' ');
    // Rows 2 .. height + 1 hold the slots; the middle slot, the anchor, is highlighted.
    putRow(window_, r + 1, text, r == mid ? highlightAttr() : kListFill);
  }
  putRow(window_, g_.height + 2, support::padText(support::centerText(kHint, width), width, true), kListFrame);
  // Zeroing the length makes drawListText write only the current text after the hint row has been
  // overwritten.
  shownTextLength_ = 0;
  drawListText();
}

bool ListRun::moveCursor(int steps, bool forward) {
  if (!haveAnchor_) {
    support::beep(support::Beep::Refusal);
    return false;
  }
  positionOn(index_, anchor_);
  bool moved = false;
  // The anchor moves as far as the index allows; at the first or last entry the step is refused
  // with a beep, so PgDn near the end moves only part of the way.
  for (int i = 0; i < steps; ++i) {
    Entry e;
    const bool found = forward ? engine::stepNext(index_, e.recordNumber, e.key)
                               : engine::stepPrevious(index_, e.recordNumber, e.key);
    if (!found) {
      support::beep(support::Beep::Refusal);
      break;
    }
    anchor_ = e;
    moved = true;
  }
  refill();
  return moved;
}

void ListRun::search() {
  // With nothing typed, e.g. after Backspace has removed the last character, the search goes back
  // to the start key.
  const std::string& text = s_.listText.empty() ? startKey_ : s_.listText;
  std::string sought = s_.hooks.keyBuilder ? s_.hooks.keyBuilder(1, key_, text) : text;
  Entry e;
  e.key = sought;
  if (engine::findAtLeast(index_, e.recordNumber, e.key)) {
    anchor_ = e;
    haveAnchor_ = true;
  } else {
    // Nothing at or after the key: the anchor becomes the last entry. An empty index leaves the
    // anchor as it was.
    engine::resetPosition(index_);
    Entry last;
    if (engine::stepPrevious(index_, last.recordNumber, last.key)) {
      anchor_ = last;
      haveAnchor_ = true;
    }
  }
  refill();
}

void ListRun::pan(uint8_t code, bool extended) {
  const int width = g_.width;
  // offset is the 1-based first column shown and is kept in the shared state.
  int& offset = s_.offset;
  const bool left = extended && code == keys::kLeft;
  const bool right = extended && code == keys::kRight;
  const bool tab = (!extended && code == keys::kTab) || (extended && code == keys::kCtrlRight);
  if (s_.brief) {
    support::beep(support::Beep::Refusal);
  } else if (left) {
    if (offset > 1) --offset; else support::beep(support::Beep::Refusal);
  } else if (right) {
    // Right stops when the line's last column is at the window's right edge.
    if (offset < kListLineLength - width) ++offset; else support::beep(support::Beep::Refusal);
  } else if (tab) {
    // Tab is refused once the window reaches the end of the line. Otherwise it moves 10 columns,
    // and past 244 - width it stops at the last position Right could reach.
    if (offset + width > kListLineLength - 1) {
      support::beep(support::Beep::Refusal);
    } else {
      offset += kTabStep;
      if (offset > 244 - width) offset = kListLineLength - width;
    }
  } else {  // Shift-Tab, Ctrl-Left
    if (offset == 1) support::beep(support::Beep::Refusal); else offset = std::max(1, offset - kTabStep);
  }
}

void ListRun::zoom() {
  const int maxHeight = listMaximumHeight();
  // Geometry before zooming, saved per key.
  std::optional<ListGeometry>& before = s_.beforeZoom[static_cast<size_t>(key_ - 1)];
  if (g_.width == kListFullWidth && g_.height == maxHeight) {
    // Unzoom returns to the saved geometry, or to a clamped default when nothing was saved.
    g_ = clampListGeometry(before.value_or(ListGeometry{}));
    before.reset();
  } else {
    before = g_;
    // Zoomed means full width and maximum height at column 2, row 2.
    g_ = ListGeometry{2, 2, kListFullWidth, maxHeight};
  }
  // Stored per key, so the next run of this key opens at the same size.
  geometry() = g_;
  applyView();
  refill();
}

screen::TextWindow* ListRun::openBox(std::string_view title) {
  // A small box one cell right of and below the list's corner, with two lines of instructions.
  if (!screen::OpenWindow(0, g_.column + 1, g_.row + 1, kBoxWidth, kBoxHeight, kBoxAttr, kBoxAttr, 0,
                          screen::kSingleFrame, screen::kTitleTopCentre, title)) {
    return nullptr;
  }
  screen::TextWindow* box = screen::TopWindow();
  screen::WriteText(support::centerText(kBoxArrows, kBoxWidth), kBoxAttr, 1, 1, box);
  screen::WriteText(support::centerText(kBoxFinish, kBoxWidth), kBoxAttr, 1, 2, box);
  screen::SetWindowVisible(true, box);
  return box;
}

void ListRun::resize() {
  screen::TextWindow* box = openBox(" Resize ");
  for (;;) {
    const uint8_t code = support::readKey();
    // Any key that is not extended, or any extended key other than an arrow, ends resizing.
    if (!screen::ExtendedKey()) break;
    if (code == keys::kDown) {
      // Height changes by 2 so it stays odd, never below 5. It grows only while the bottom stays
      // above maximumRows(); with 25 rows, row 2 stops growing at height 19.
      if (g_.row + g_.height < maximumRows()) g_.height += 2;
    } else if (code == keys::kUp) {
      if (g_.height > 6) g_.height -= 2;
    } else if (code == keys::kLeft) {
      if (g_.width > kListMinWidth) --g_.width;
    } else if (code == keys::kRight) {
      // Width changes by 1 between kListMinWidth and kListFullWidth, and grows only while the
      // right edge stays within column 80.
      if (g_.column + g_.width <= 79 && g_.width < kListFullWidth) ++g_.width;
    } else {
      break;
    }
    applyView();
    refill();
    draw();
  }
  // The new size is stored for the key and the list is filled once more for the final height.
  geometry() = g_;
  applyView();
  refill();
  screen::CloseWindow(box);
}

void ListRun::move() {
  screen::TextWindow* box = openBox(" Move ");
  for (;;) {
    const uint8_t code = support::readKey();
    if (!screen::ExtendedKey()) break;
    std::optional<screen::WindowStep> step;
    // An arrow at its limit does nothing and does not end the loop; only other keys end it.
    if (code == keys::kRight && g_.column + g_.width < 80) {
      step = screen::WindowStep::Right;
      ++g_.column;
    } else if (code == keys::kDown && g_.row + g_.height < maximumRows() + 2) {
      step = screen::WindowStep::Down;
      ++g_.row;
    } else if (code == keys::kLeft && g_.column >= 3) {
      step = screen::WindowStep::Left;
      --g_.column;
    } else if (code == keys::kUp && g_.row >= 3) {
      step = screen::WindowStep::Up;
      --g_.row;
    } else if (code != keys::kRight && code != keys::kDown && code != keys::kLeft && code != keys::kUp) {
      break;
    }
    if (step) {
      // The window is moved cell by cell; the slots are unchanged, so only draw is needed.
      screen::StepWindow(*step, window_);
      draw();
    }
  }
  geometry() = g_;
  screen::CloseWindow(box);
}

int32_t ListRun::run() {
  // Returns -1 when the hooks are missing or the window cannot be opened.
  if (!s_.hooks.afterRead || !s_.hooks.lineBuilder) return -1;
  if (!open()) return -1;
  // Typed text and panning start afresh on each run; brief mode and geometry are kept.
  s_.listText.clear();
  s_.offset = 1;
  header_ = s_.hooks.lineBuilder(key_, true);
  // The list opens on the entry the index currently stands on.
  haveAnchor_ = currentEntry(index_, anchor_);
  refill();
  screen::SetWindowVisible(true, window_);
  draw();
  platform::host().clock->sleepMs(100);
  // The pause and flush drop keys that were typed before the list appeared.
  screen::FlushKeyboard();

  int32_t result = 0;
  for (;;) {
    draw();
    const uint8_t code = support::readKey();
    const bool extended = screen::ExtendedKey();
    const bool character = !extended && code >= 32;
    // Any key other than a printable character or Backspace clears the typed text, so the next
    // character starts a new search.
    if (!character && !(code == keys::kBackspace && !extended)) s_.listText.clear();

    if (!extended && (code == keys::kEnter)) {
      // Enter and F10 give the anchor's record number, or 0 for an empty list; Esc leaves result
      // at 0.
      result = haveAnchor_ ? anchor_.recordNumber : 0;
      break;
    }
    if (!extended && code == keys::kEsc) break;
    if (character) {
      // A character beyond kListTextLength is dropped, but the search still runs.
      if (s_.listText.size() < static_cast<size_t>(kListTextLength)) s_.listText += static_cast<char>(code);
      search();
      continue;
    }
    if (!extended) {
      if (code == keys::kBackspace) {
        if (!s_.listText.empty()) s_.listText.pop_back();
        search();
      } else if (code == keys::kTab) {
        pan(code, extended);
      }
      continue;
    }
    switch (code) {
      case keys::kF10: result = haveAnchor_ ? anchor_.recordNumber : 0; break;
      case keys::kUp: moveCursor(1, false); break;
      case keys::kDown: moveCursor(1, true); break;
      case keys::kPgUp: moveCursor(kPageStep, false); break;
      case keys::kPgDn: moveCursor(kPageStep, true); break;
      case keys::kLeft:
      case keys::kRight:
      case keys::kCtrlRight:
      case keys::kShiftTab:
      case keys::kCtrlLeft: pan(code, extended); break;
      case keys::altLetter('B'):
        s_.brief = !s_.brief;
        s_.offset = 1;
        refill();
        break;
      case keys::altLetter('Z'): zoom(); break;
      case keys::altLetter('R'): resize(); break;
      case keys::altLetter('M'): move(); break;
      default: break;
    }
    if (code == keys::kF10) break;
  }
  // The index is left on the entry in the middle row, whichever key ended the run.
  if (haveAnchor_) positionOn(index_, anchor_);
  screen::CloseWindow(window_);
  return result;
}

}  // namespace

MovieListState& movieListState() { return state(); }
// Also clears the hooks, so run() returns -1 until they are installed again.
void startMovieList() { state() = MovieListState{}; }

void installCatalogueListHooks() {
  MovieListHooks& h = state().hooks;
  h.keyBuilder = [](int file, int key, std::string_view text) { return normaliseKey(file, key, text); };
  // Sets the catalogue's current record and reads it into catalogue().record with the display
  // paused; lineOf calls lineBuilder right after this, so the line is built from the record just
  // read.
  h.afterRead = [](int32_t recordNumber) {
    DisplayPause pause;
    catalogue().currentRecordNumber = recordNumber;
    return readMovie(1);
  };
  h.lineBuilder = [](int key, bool header) {
    return header ? movieListHeader(key) : movieListLine(key, catalogue().record);
  };
}

std::string movieListHeader(int key) {
  // An empty header for a key out of range.
  if (key < 1 || key > kKeyCount) return {};
  std::string header;
  const auto& cells = kHeaderCells[static_cast<size_t>(key - 1)];
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) header += '\xB3';
    header += cells[i];
  }
  return header;
}

std::string movieListLine(int key, const MovieRecord& record) {
  if (key < 1 || key > kKeyCount) return {};
  std::string line;
  const auto& columns = kColumns[static_cast<size_t>(key - 1)];
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += kSeparator;
    line += columnText(record, columns[i]);
  }
  // Every key but the last gets a trailing separator; the line is then cut to kListLineLength.
  if (key != kKeyCount) line += " \xB3";
  if (line.size() > static_cast<size_t>(kListLineLength)) line.resize(kListLineLength);
  return line;
}

int listMaximumHeight() {
  // The smaller of the free rows and the slot count, made odd: with 25 rows, 21 stays 21, while 22
  // would become 21.
  int height = std::min(maximumRows(), kListSlots);
  if (height % 2 == 0) --height;
  return height;
}

ListGeometry clampListGeometry(ListGeometry g) {
  const int columns = screen::Columns();
  const int rows = screen::Rows();
  // An even height drops by one; e.g. 20 becomes 19.
  if (g.height % 2 == 0) --g.height;
  g.height = std::max(g.height, 5);
  // Taller than the free rows: set to 21, then capped by the maximum height on the next line.
  if (g.height > rows - 4) g.height = 21;
  g.height = std::min(g.height, listMaximumHeight());
  g.width = std::clamp(g.width, kListMinWidth, columns - 2);
  g.column = std::clamp(g.column, 2, columns - 4);
  g.row = std::clamp(g.row, 2, rows - 4);
  // A window that still runs past the right or bottom edge goes back to column or row 2.
  if (g.column + g.width > columns) g.column = 2;
  // The header and hint rows and the bottom frame come below the list rows.
  if (g.row + g.height + 2 > rows) g.row = 2;
  return g;
}

int32_t movieList(int key, const std::string& startKey, engine::IndexFile& index) {
  // -1 for a key outside 1 .. kKeyCount; otherwise the record chosen, 0 or -1 as described for
  // ListRun::run.
  if (key < 1 || key > kKeyCount) return -1;
  ListRun run(key, startKey, index);
  return run.run();
}

}  // namespace app
