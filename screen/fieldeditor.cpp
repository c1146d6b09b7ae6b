/*
 * Implements the one-field editor and its helpers: DisplayField shows a value under a picture,
 * EditField runs a FieldEdit over one field, and PickCharacter pops up a chart for choosing any
 * character. A FieldEdit turns the value into a working text as long as the expanded picture and
 * keeps the cursor on placeholder positions only. It edits that text key by key, and on an exit
 * key writes the data back into the caller's value and shows it again in the normal attribute.
 * Shared FieldSettings (insert mode, exit keys, attributes, hooks, the chart's last cell) live in
 * one static and the editor's last position in another; ResetFieldSettings resets both. Alt+F1
 * during an edit opens the chart, and a picked character is typed into the field.
 */
#include "screen/fieldeditor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "screen/picture.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace screen {

namespace keys = platform::keys;

namespace {

// What the editor remembers between edits besides the shared settings.
struct EditorMemory {
  // Used only when keepPosition is set: the next edit starts on the first slot at or after this
  // place.
  int lastPosition = 1;  // 1-based place in the display text where the last edit ended
};

EditorMemory& memory() {
  static EditorMemory m;
  return m;
}

// Gives the standard exit-key set; used on first use of the settings and by ResetFieldSettings.
FieldSettings defaultSettings() {
  FieldSettings s;
  s.extendedExitKeys = StandardExitKeys();
  return s;
}

// errorTone marks a refused key, and clickTone marks a move past either end of a field with more
// than one position.
void errorTone() { support::tone(1000, 0.1); }
void clickTone() { support::tone(6000, 0.01); }

// Field text as cells: the bytes 0 (keep the cell) and 0xFF (an inline code) would
// not show as themselves, so they show as blanks.
std::string cellsOf(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0' || static_cast<uint8_t>(c) == 0xFF) c = ' ';
  return out;
}

// A value of 0 means the shared display attribute, so callers can pass 0 for the usual colour.
uint8_t resolveAttr(uint8_t attr) {
  if (attr == 0) return fieldSettings().displayAttr;
  if (attr == 255) return 0;  // WriteText keeps the cells' attributes for 0
  return attr;
}

// The text DisplayField shows (whole, before cutting) for an expanded picture.
std::string displayText(std::string_view value, char type, std::string_view expanded) {
  // A picture containing B hides the value completely, showing as many blanks as the value has
  // characters.
  if (expanded.find('B') != std::string_view::npos) return std::string(value.size(), ' ');
  bool onlyPlaceholders = std::all_of(expanded.begin(), expanded.end(), IsPlaceholder);
  bool numericWithZ = IsNumericType(type) && expanded.find('Z') != std::string_view::npos;
  // A picture of placeholders only shows the value unchanged, except a numeric one with Z, which
  // still goes through the formatter.
  if (onlyPlaceholders && !numericWithZ) return std::string(value);
  return FormatExpandedField(value, type, expanded, true);
}

void showField(int column, int row, std::string_view value, char type, std::string_view expanded,
               int first, int count, uint8_t attr, TextWindow* window, bool check) {
  // run() reads fieldSettings().mismatch straight after this checked call to decide whether the
  // edit is refused.
  if (check) CheckFieldPicture(value, expanded, type);
  std::string text = CutField(displayText(value, type, expanded), first, count);
  WriteText(cellsOf(text), resolveAttr(attr), column, row, window);
}

// Letters, digits and the bytes 128 to 167 count as word characters for Ctrl+Left and Ctrl+Right.
bool isWordChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 128 && c <= 167);
}

// Used by the S placeholder: a character typed at position 0, or after one of these characters,
// has its case swapped.
bool startsWord(char previous) {
  static constexpr std::string_view kBreaks = " $()*,-./:[\\]";
  return kBreaks.find(previous) != std::string_view::npos;
}

// One run of the editor over one field.
class FieldEdit {
 public:
  // Slots are the indices of placeholders, so literals are never edited. A separator is looked for
  // only in numeric fields. A width is kept only for a non-numeric field shown narrower than its
  // picture; for example, a 40-long picture shown in 20 columns scrolls, while a numeric field is
  // always shown whole.
  FieldEdit(int column, int row, std::string& value, char type, std::string_view picture,
            int displayWidth, uint8_t attr, TextWindow* window, EditStart start)
      : column_(column), row_(row), value_(value), type_(type), attr_(attr), window_(window),
        replaceOnType_(start == EditStart::ReplaceOnType) {
    expanded_ = ExpandPicture(picture);
    numeric_ = IsNumericType(type);
    charField_ = type == 'C' || type == 'c';
    hidden_ = expanded_.find('B') != std::string::npos;
    for (int i = 0; i < static_cast<int>(expanded_.size()); ++i)
      if (IsPlaceholder(expanded_[static_cast<size_t>(i)])) slots_.push_back(i);
    if (numeric_) {
      size_t sep = expanded_.find(DecimalSeparator());
      if (sep != std::string::npos) separator_ = static_cast<int>(sep);
    }
    const int length = static_cast<int>(expanded_.size());
    width_ = (!numeric_ && displayWidth > 0 && displayWidth < length) ? displayWidth : 0;
  }

  EditResult run();

 private:
  int length() const { return static_cast<int>(expanded_.size()); }
  // Returns 0 when the picture has no placeholders; every editing method returns early on an empty
  // slots_ before it uses this.
  int pos() const { return slots_.empty() ? 0 : slots_[static_cast<size_t>(slot_)]; }
  int lastSlot() const { return static_cast<int>(slots_.size()) - 1; }
  bool onePosition() const { return slots_.size() == 1; }
  uint8_t at(int index) const { return static_cast<uint8_t>(text_[static_cast<size_t>(index)]); }
  void put(int index, char c) { text_[static_cast<size_t>(index)] = c; }
  // Without a decimal separator the whole numeric field counts as the integer part.
  bool inIntegerPart() const { return separator_ < 0 || pos() < separator_; }

  void applyShape();
  void draw();
  void placeCursor();
  // Example: screenX_ 10, pos 25 and scroll 16 put the cursor at screen column 19.
  int screenColumn() const { return screenX_ + pos() - scroll_; }

  bool moveRight(int steps);
  bool moveLeft(int steps);
  void moveToEnd();
  void wordRight();
  void wordLeft();
  void clearLine();
  void deleteAt();
  void backspace();
  void insertAt(char c);
  void decimalSeparatorTyped();
  // Returns true when the edit ends by itself (one-position field).
  bool typed(uint8_t c);
  EditResult finish(uint8_t key, bool extended);

  int column_, row_;
  std::string& value_;
  char type_;
  uint8_t attr_;
  TextWindow* window_;

  std::string expanded_;
  std::string text_;
  std::vector<int> slots_;  // indices of the placeholders in the display text
  int slot_ = 0;
  int separator_ = -1;      // numeric fields: index of the decimal separator
  int width_ = 0;           // 0: the whole text is shown
  int scroll_ = 0;          // index of the first shown character
  bool numeric_ = false;
  bool charField_ = false;
  bool hidden_ = false;
  bool cleared_ = false;    // numeric fields: the first numeric key has cleared the field
  bool replaceOnType_ = false;  // a character typed as the first key replaces the value
  int screenX_ = 1, screenY_ = 1;
  CursorState temporary_;
  CursorState* cursor_ = nullptr;
};

// Only the start and end lines are copied, so the cursor position is untouched. The block shape is
// used in insert mode, the normal one otherwise.
void FieldEdit::applyShape() {
  const CursorState& shape = fieldSettings().insertMode ? video().blockCursor : video().normalCursor;
  cursor_->startLine = shape.startLine;
  cursor_->endLine = shape.endLine;
  ApplyCursorShape(*cursor_);
}

void FieldEdit::draw() {
  // Scrolling keeps pos() within [scroll_, scroll_+width_). With width 20, pos 25 and scroll 0,
  // scroll becomes 6.
  if (width_ > 0) {
    if (pos() < scroll_) scroll_ = pos();
    if (pos() >= scroll_ + width_) scroll_ = pos() - width_ + 1;
  }
  std::string shown = text_;
  // B positions are drawn blank while text_ keeps what was typed there.
  for (int i = 0; i < length(); ++i)
    if (expanded_[static_cast<size_t>(i)] == 'B') shown[static_cast<size_t>(i)] = ' ';
  if (width_ > 0) shown = shown.substr(static_cast<size_t>(scroll_), static_cast<size_t>(width_));
  WriteText(cellsOf(shown), fieldSettings().editAttr, column_, row_, window_);
}

void FieldEdit::placeCursor() {
  cursor_->column = static_cast<int16_t>(screenColumn());
  cursor_->row = static_cast<int16_t>(screenY_);
  ApplyCursorPosition(*cursor_);
}

// Negative steps count as 0. Going past the last slot clamps to it, clicks (unless the field has
// one position) and returns false; backspace relies on that false.
bool FieldEdit::moveRight(int steps) {
  if (slots_.empty()) return false;
  steps = std::max(steps, 0);
  int target = slot_ + steps;
  bool past = target > lastSlot();
  slot_ = std::min(target, lastSlot());
  if (past && !onePosition()) clickTone();
  return !past;
}

bool FieldEdit::moveLeft(int steps) {
  if (slots_.empty()) return false;
  steps = std::max(steps, 0);
  int target = slot_ - steps;
  bool past = target < 0;
  slot_ = std::max(target, 0);
  if (past && !onePosition()) clickTone();
  return !past;
}

// The cursor goes to the slot after the last non-blank one, or to the last slot. In an all-blank
// field it goes to slot 0; when slots up to index 2 are filled it goes to slot 3.
void FieldEdit::moveToEnd() {
  if (slots_.empty()) return;
  int lastFilled = -1;
  for (int k = lastSlot(); k >= 0; --k) {
    if (at(slots_[static_cast<size_t>(k)]) != ' ') {
      lastFilled = k;
      break;
    }
  }
  slot_ = std::min(lastFilled + 1, lastSlot());
}

// The rest of the current word is skipped, then the non-word characters after it, stopping at the
// last slot.
void FieldEdit::wordRight() {
  if (slots_.empty()) return;
  if (slot_ == lastSlot()) {
    if (!onePosition()) clickTone();
    return;
  }
  while (slot_ < lastSlot() && isWordChar(at(pos()))) ++slot_;
  while (slot_ < lastSlot() && !isWordChar(at(pos()))) ++slot_;
}

// One step back, then back over non-word characters, then to the first character of the word
// found.
void FieldEdit::wordLeft() {
  if (slots_.empty()) return;
  if (slot_ == 0) {
    if (!onePosition()) clickTone();
    return;
  }
  --slot_;
  while (slot_ > 0 && !isWordChar(at(pos()))) --slot_;
  while (slot_ > 0 && isWordChar(at(slots_[static_cast<size_t>(slot_ - 1)]))) --slot_;
}

// Only placeholders are blanked, so literals stay in place.
void FieldEdit::clearLine() {
  for (int i : slots_) put(i, ' ');
  slot_ = 0;
}

// A text field closes up to the left and gets a blank at the end. In a numeric field, the integer
// part shifts right into the cursor's place: "  123" with the cursor on '2' becomes "   13".
// Decimals shift left and get a '0' at the end: ".250" with the cursor on '2' becomes ".500".
void FieldEdit::deleteAt() {
  if (slots_.empty()) return;
  if (!numeric_) {
    for (int k = slot_; k < lastSlot(); ++k)
      put(slots_[static_cast<size_t>(k)], static_cast<char>(at(slots_[static_cast<size_t>(k + 1)])));
    put(slots_.back(), ' ');
    return;
  }
  // Numeric: the integer part closes up from the left, the decimals from the right.
  std::vector<int> part;
  bool integer = inIntegerPart();
  for (int i : slots_)
    if ((separator_ < 0 || i < separator_) == integer) part.push_back(i);
  int k = static_cast<int>(std::find(part.begin(), part.end(), pos()) - part.begin());
  if (integer) {
    for (int j = k; j > 0; --j) put(part[static_cast<size_t>(j)], static_cast<char>(at(part[static_cast<size_t>(j - 1)])));
    put(part.front(), ' ');
  } else {
    for (int j = k; j + 1 < static_cast<int>(part.size()); ++j)
      put(part[static_cast<size_t>(j)], static_cast<char>(at(part[static_cast<size_t>(j + 1)])));
    put(part.back(), '0');
  }
}

// In every field the cursor moves left. Only character fields ('C' or 'c') then delete, in insert
// mode, or blank the character. At the first slot moveLeft fails and nothing changes.
void FieldEdit::backspace() {
  if (!moveLeft(1) || !charField_) return;
  if (fieldSettings().insertMode) {
    deleteAt();
  } else {
    put(pos(), ' ');
  }
}

// Characters from the cursor onward move one slot right, and the character in the last slot is
// lost.
void FieldEdit::insertAt(char c) {
  for (int k = lastSlot(); k > slot_; --k)
    put(slots_[static_cast<size_t>(k)], static_cast<char>(at(slots_[static_cast<size_t>(k - 1)])));
  put(pos(), c);
}

// A separator is refused when the picture has none, when it is the picture's last character, or
// when the cursor is already among the decimals. Otherwise the integer digits typed so far are
// reformatted to the integer width and the cursor jumps to the first decimal slot.
void FieldEdit::decimalSeparatorTyped() {
  if (separator_ < 0 || separator_ == length() - 1 || !inIntegerPart()) {
    errorTone();
    return;
  }
  std::vector<int> integer;
  std::string typedSoFar;
  for (int i : slots_) {
    if (i >= separator_) break;
    integer.push_back(i);
    typedSoFar.push_back(static_cast<char>(at(i)));
  }
  const int width = static_cast<int>(integer.size());
  std::string digits = support::intToText(support::textToInt(typedSoFar), width);
  // The number conversion drops the sign of a zero, so a typed minus is put back in the
  // second-to-last integer position.
  if (support::textToInt(typedSoFar) == 0 && typedSoFar.find('-') != std::string::npos && width >= 2)
    digits[static_cast<size_t>(width - 2)] = '-';
  // A result whose length differs from the integer part is not written back, and the typed digits
  // stay as they were.
  if (static_cast<int>(digits.size()) == width)
    for (int k = 0; k < width; ++k) put(integer[static_cast<size_t>(k)], digits[static_cast<size_t>(k)]);
  for (int k = 0; k <= lastSlot(); ++k) {
    if (slots_[static_cast<size_t>(k)] > separator_) {
      slot_ = k;
      break;
    }
  }
}

bool FieldEdit::typed(uint8_t c) {
  if (slots_.empty()) {
    errorTone();
    return false;
  }
  const char sep = DecimalSeparator();
  const bool numericKey = c == ' ' || c == '-' || (c >= '0' && c <= '9') || c == static_cast<uint8_t>(sep);
  // The first numeric key of an edit clears a numeric field, so typing replaces the number shown
  // instead of mixing with it; a blank does not clear it.
  if (numeric_ && numericKey && c != ' ' && !cleared_) {
    cleared_ = true;
    clearLine();
  }
  if (numeric_ && c == static_cast<uint8_t>(sep)) {
    decimalSeparatorTyped();
    return false;
  }
  char placeholder = expanded_[static_cast<size_t>(pos())];
  uint8_t ch = c;
  switch (placeholder) {
    case '#':
    case 'Z':
      // # and Z take digits, minus, separator and blank only. A blank is refused unless the field
      // type is character.
      if (!numericKey || (c == ' ' && !charField_)) {
        errorTone();
        return false;
      }
      break;
    case 'A':
      if (c >= '0' && c <= '9') {
        errorTone();
        return false;
      }
      break;
    case 'L': ch = LowerChar(c); break;
    case 'U': ch = UpperChar(c); break;
    // Case is swapped at a word start: "a" becomes "A", "A" becomes "a", and characters without
    // case stay as typed.
    case 'S':
      if (pos() == 0 || startsWord(static_cast<char>(at(pos() - 1)))) {
        if (UpperChar(c) != c) ch = UpperChar(c);
        else if (LowerChar(c) != c) ch = LowerChar(c);
      }
      break;
    default: break;  // X and B take the character as typed
  }
  // Numeric fields always overwrite; insert mode applies only to other fields.
  if (fieldSettings().insertMode && !numeric_) insertAt(static_cast<char>(ch));
  else put(pos(), static_cast<char>(ch));
  // A one-position field with autoExitOneChar set ends the edit here, and run() reports it as
  // Enter.
  if (onePosition() && fieldSettings().autoExitOneChar) return true;
  moveRight(1);
  return false;
}

EditResult FieldEdit::finish(uint8_t key, bool extended) {
  const std::string before = value_;
  const bool esc = !extended && key == keys::kEsc;
  if (numeric_) {
    value_ = NumericFieldValue(support::textToReal(esc ? std::string("0") : text_), expanded_);
  } else {
    std::string data;
    // A non-numeric value is only the characters at the slots, so literals are not stored.
    for (int i : slots_) data.push_back(text_[static_cast<size_t>(i)]);
    value_ = data;
  }
  // One-based, as keepPosition expects in run().
  memory().lastPosition = pos() + 1;

  const int count = width_;
  if (!window_ && !hidden_) {
    std::string shown = CutField(displayText(value_, type_, expanded_), 1, count);
    WriteComposition(cellsOf(shown), resolveAttr(attr_), column_, row_);
  }
  showField(column_, row_, value_, type_, expanded_, 1, count, attr_, window_, false);

  EditResult r;
  r.key = key;
  r.extended = extended;
  // valueChanged compares the stored value with the value on entry, so moving and retyping the
  // same text reports no change.
  r.movedBackward = extended && key == keys::kUp;
  r.valueChanged = value_ != before;
  return r;
}

EditResult FieldEdit::run() {
  auto& settings = fieldSettings();
  // 1. The field in the editing attribute; a reported mismatch refuses the edit.
  showField(column_, row_, value_, type_, expanded_, 1, width_, settings.editAttr, window_, true);
  // The flag is cleared so it does not refuse the next edit. The field is redrawn in its own
  // attribute, and Esc is returned with the value untouched.
  if (settings.mismatch) {
    settings.mismatch = false;
    showField(column_, row_, value_, type_, expanded_, 1, width_, attr_, window_, false);
    EditResult refused;
    refused.key = keys::kEsc;
    return refused;
  }

  // 2. Screen place and cursor.
  if (window_) {
    screenX_ = window_->x + column_ - 1;
    screenY_ = window_->y + row_ - 1;
    cursor_ = &window_->cursor;
  } else {
    screenX_ = column_;
    screenY_ = row_;
    cursor_ = &temporary_;
  }
  CursorState captured;
  CaptureCursor(captured);
  *cursor_ = captured;
  applyShape();

  // 3. The working text: the display text, with the picture's literals put back where
  // a blank display left them out (a blank field, a zero shown as blanks).
  text_ = FormatExpandedField(value_, type_, expanded_, false);
  text_.resize(expanded_.size(), ' ');
  for (int i = 0; i < length(); ++i) {
    char p = expanded_[static_cast<size_t>(i)];
    // Numeric fields keep the formatter's characters and put literals back only where a blank was
    // shown.
    if (!IsPlaceholder(p) && (!numeric_ || at(i) == ' ')) put(i, p);
  }
  slot_ = 0;
  // The first slot at or after the remembered place is used, or the last slot when the place lies
  // beyond it.
  if (settings.keepPosition && !slots_.empty()) {
    int wanted = memory().lastPosition - 1;
    while (slot_ < lastSlot() && slots_[static_cast<size_t>(slot_)] < wanted) ++slot_;
  }

  // 5. The key loop.
  uint8_t key = 0;
  bool extended = false;
  bool automatic = false;
  for (;;) {
    draw();
    placeCursor();
    if (settings.preKeyHook) settings.preKeyHook(screenColumn(), screenY_, text_);
    key = support::readKey();
    extended = ExtendedKey();
    // An offered answer: a character typed first replaces it, any other key keeps it.
    const bool replace = replaceOnType_ && !numeric_;
    // The offer lasts for the first key only, whatever that key is.
    replaceOnType_ = false;

    // Alt+F1 is handled before the exit-key test because StandardExitKeys' range includes it, so
    // it never ends the edit.
    if (extended && key == keys::kAltF1) {
      uint8_t picked = 0;
      bool got = PickCharacter(picked, 0, 0);
      applyShape();
      if (got && replace) clearLine();
      if (got && typed(picked)) {
        automatic = true;
        break;
      }
      continue;
    }
    if (!extended && (key == keys::kEnter || key == keys::kEsc)) break;
    if (extended && settings.extendedExitKeys.test(key)) break;

    // Plain keys from 32 upward are typed. Control characters other than Backspace and Tab, and
    // extended keys outside the exit set, do nothing.
    if (!extended && key >= 32) {
      if (replace) clearLine();
      if (typed(key)) {
        automatic = true;
        break;
      }
      continue;
    }
    if (!extended) {
      switch (key) {
        case keys::kBackspace: backspace(); break;
        case keys::kTab: moveRight(settings.tabStep); break;
        default: break;  // other control characters do nothing
      }
      continue;
    }
    switch (key) {
      case keys::kLeft: moveLeft(1); break;
      case keys::kRight: moveRight(1); break;
      case keys::kShiftTab: moveLeft(settings.tabStep); break;
      case keys::kHome:
        slot_ = 0;
        scroll_ = 0;
        break;
      case keys::kEnd: moveToEnd(); break;
      case keys::kF5: clearLine(); break;
      case keys::kIns:
        settings.insertMode = !settings.insertMode;
        applyShape();
        break;
      case keys::kDel: deleteAt(); break;
      case keys::kCtrlLeft: wordLeft(); break;
      case keys::kCtrlRight: wordRight(); break;
      default: break;  // keys outside the exit set with no editing meaning
    }
  }
  // A field that ends by itself is reported as Enter, so callers move on as after a confirmed
  // edit.
  if (automatic) {
    key = keys::kEnter;
    extended = false;
  }

  // 6-8. Store, show in the normal attribute, results, cursor back.
  const EditResult result = finish(key, extended);
  // The shape and cursor state captured before the edit are put back, also into the window's
  // cursor.
  ApplyCursorShape(captured);
  *cursor_ = captured;
  return result;
}

// ---- the character chart ----

constexpr int kChartColumns = 65;
constexpr int kChartRows = 13;
using Chart = std::array<std::array<uint8_t, kChartColumns>, kChartRows>;

// place() takes 1-based rows and columns. Row 9 holds codes 1 to 32 and rows 10 to 13 hold 128 to
// 255, each in every second column from 2 to 64.
Chart buildChart() {
  Chart chart;
  for (auto& row : chart) row.fill(' ');
  auto place = [&](int row, std::initializer_list<std::pair<int, int>> cells) {
    for (auto [column, code] : cells)
      chart[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = static_cast<uint8_t>(code);
  };
  place(1, {{8, 196}, {20, 179}, {32, 186}, {44, 205}, {56, 254}});
  place(3, {{6, 218}, {8, 194}, {10, 191}, {18, 213}, {20, 209}, {22, 184}, {30, 214}, {32, 210},
            {34, 183}, {42, 201}, {44, 203}, {46, 187}, {56, 220}});
  place(5, {{6, 195}, {8, 197}, {10, 180}, {18, 198}, {20, 216}, {22, 181}, {30, 199}, {32, 215},
            {34, 182}, {42, 204}, {44, 206}, {46, 185}, {54, 221}, {56, 219}, {58, 222}});
  place(7, {{6, 192}, {8, 193}, {10, 217}, {18, 212}, {20, 207}, {22, 190}, {30, 211}, {32, 208},
            {34, 189}, {42, 200}, {44, 202}, {46, 188}, {56, 223}});
  for (int k = 1; k <= 32; ++k) {
    chart[8][static_cast<size_t>(2 * k - 1)] = static_cast<uint8_t>(k);
    for (int r = 0; r < 4; ++r)
      chart[static_cast<size_t>(9 + r)][static_cast<size_t>(2 * k - 1)] = static_cast<uint8_t>(128 + 32 * r + k - 1);
  }
  chart[12][63] = 127;  // in place of 255, which shows as a blank
  return chart;
}

// The help box waits for any key and closes. A zero frame attribute falls back to 46.
void showChartHelp(uint8_t helpFrameAttr) {
  static constexpr std::array<std::string_view, 4> kLines = {
      " Use the cursor arrow keys to move the cursor block over ",
      " the character you desire,  then press the  <Enter> key. ",
      " You may also  select  any  character from the  standard ",
      " keyboard by pressing that key.  Press  <Esc> to  Abort. ",
  };
  const std::string title = "\xB4 Pick Character \xC3";
  uint8_t frame = helpFrameAttr != 0 ? helpFrameAttr : 46;
  if (!OpenWindow(0, 12, 17, 57, 4, 47, frame, 8, kSingleFrame, kTitleTopCentre, title)) return;
  TextWindow* help = TopWindow();
  for (int i = 0; i < 4; ++i) WriteText(kLines[static_cast<size_t>(i)], 47, 1, i + 1, help);
  SetWindowVisible(true, help);
  support::readKey();
  CloseWindow(help);
}

}  // namespace

// ---- settings and results ----

FieldSettings& fieldSettings() {
  static FieldSettings s = defaultSettings();
  return s;
}

// The range from kShiftF1 to kAltF1+9 sets every code between them, Alt+F1 included.
std::bitset<256> StandardExitKeys() {
  std::bitset<256> set;
  set.set(keys::kCtrlPgUp);
  for (int k = keys::kF1; k <= keys::kF4; ++k) set.set(static_cast<size_t>(k));
  for (int k = keys::kF6; k <= keys::kF10; ++k) set.set(static_cast<size_t>(k));
  set.set(keys::kUp);
  set.set(keys::kPgUp);
  set.set(keys::kDown);
  set.set(keys::kPgDn);
  for (int k = keys::kShiftF1; k <= keys::kAltF1 + 9; ++k) set.set(static_cast<size_t>(k));
  set.set(keys::kCtrlEnd);
  set.set(keys::kCtrlPgDn);
  set.set(keys::kCtrlHome);
  return set;
}

// Plain Enter and Esc always end an edit; extended keys end it only when they are in the shared
// set.
bool IsExitKey(uint8_t key, bool extended) {
  if (!extended) return key == keys::kEnter || key == keys::kEsc;
  return fieldSettings().extendedExitKeys.test(key);
}

// Enter and Down go to the next field and Up to the previous one, never below 1. Field 1 with Up
// stays 1, and any other key keeps the field.
int EditResult::nextField(int field) const {
  if (endedWith(keys::kEnter, false) || endedWith(keys::kDown, true)) return field + 1;
  if (endedWith(keys::kUp, true)) return std::max(1, field - 1);
  return field;
}

void ResetFieldSettings() {
  fieldSettings() = defaultSettings();
  memory() = EditorMemory{};
}

// ---- operations ----

void DisplayField(int column, int row, std::string_view value, char type, std::string_view picture,
                  int first, int count, uint8_t attr, TextWindow* window) {
  showField(column, row, value, type, ExpandPicture(picture), first, count, attr, window, true);
}

EditResult EditField(int column, int row, std::string& value, char type, std::string_view picture,
                     int displayWidth, uint8_t attr, TextWindow* window) {
  return EditField(column, row, value, type, picture, displayWidth, attr, window, EditStart::Edit);
}

EditResult EditField(int column, int row, std::string& value, char type, std::string_view picture,
                     int displayWidth, uint8_t attr, TextWindow* window, EditStart start) {
  FieldEdit edit(column, row, value, type, picture, displayWidth, attr, window, start);
  return edit.run();
}

// Enter picks the highlighted cell and any other plain key picks itself. Esc returns false and
// leaves ch as it was. Arrows move between non-blank cells, and F1 shows help.
bool PickCharacter(uint8_t& ch, uint8_t attr, uint8_t helpFrameAttr) {
  auto& settings = fieldSettings();
  const uint8_t fill = attr != 0 ? attr : 0x1F;
  if (!OpenWindow(0, 7, 3, kChartColumns, kChartRows, fill, fill, 8, kSingleFrame, 0, "")) return false;
  TextWindow* window = TopWindow();
  const Chart chart = buildChart();
  for (int r = 0; r < kChartRows; ++r)
    WriteText(std::string(chart[static_cast<size_t>(r)].begin(), chart[static_cast<size_t>(r)].end()),
              fill, 1, r + 1, window);
  SetWindowVisible(true, window);

  // The remembered cell is clamped into the chart, so settings from elsewhere cannot index past
  // it.
  int column = std::clamp(settings.chartColumn, 1, kChartColumns);
  int row = std::clamp(settings.chartRow, 1, kChartRows);
  auto cellAt = [&](int c, int r) { return chart[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; };
  // The next non-blank cell from (column, row) in direction (dc, dr); stays when none.
  auto step = [&](int dc, int dr) {
    for (int c = column + dc, r = row + dr; c >= 1 && c <= kChartColumns && r >= 1 && r <= kChartRows;
         c += dc, r += dr) {
      if (cellAt(c, r) != ' ') {
        column = c;
        row = r;
        return;
      }
    }
  };

  bool picked = false;
  for (;;) {
    const uint8_t here = cellAt(column, row);
    char code[4];
    std::snprintf(code, sizeof code, "%03d", here);
    // The code of the highlighted cell is shown as three digits on the line above the window's
    // text, at its left edge.
    WriteText(code, fill, window->x, window->y - 1, nullptr);
    WriteText(cellsOf(std::string(1, static_cast<char>(here))), 0xF0, column, row, window);
    uint8_t key = support::readKey();
    bool extended = ExtendedKey();
    WriteText(cellsOf(std::string(1, static_cast<char>(here))), fill, column, row, window);
    if (extended) {
      switch (key) {
        case keys::kUp: step(0, -1); break;
        case keys::kDown: step(0, 1); break;
        case keys::kLeft: step(-1, 0); break;
        case keys::kRight: step(1, 0); break;
        case keys::kF1: showChartHelp(helpFrameAttr); break;
        default: break;
      }
      continue;
    }
    if (key == keys::kEsc) break;
    ch = key == keys::kEnter ? here : key;
    picked = true;
    break;
  }
  // The position is stored even on Esc, so the next chart opens where this one was left.
  settings.chartColumn = column;
  settings.chartRow = row;
  CloseWindow(window);
  return picked;
}

}  // namespace screen
