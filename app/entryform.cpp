#include "app/entryform.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "app/catalogue.h"
#include "app/lookup.h"
#include "catalog/memochain.h"
#include "app/memoedit.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "platform/keycodes.h"
#include "platform/suspend.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/picture.h"
#include "screen/video.h"
#include "screen/windowfile.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

namespace {

namespace keys = platform::keys;

constexpr uint8_t kHelpLineAttr = 0x4F;
constexpr double kMessageSeconds = 4.0;

FormScreen& screenState() {
  static FormScreen s;
  return s;
}

FormState& state() {
  static FormState s;
  return s;
}

const FormFieldPlace& placeOf(int formField) {
  return kFormFieldPlaces[static_cast<size_t>(formField - 1)];
}

const FieldDescriptor& descriptorOf(const FormFieldPlace& p) { return recordDefinition().fields[p.field]; }

const KeyDefinition& keyDefinition(int k) { return recordDefinition().keys[static_cast<size_t>(k - 1)]; }

// The movie on the form is a stored movie.
bool haveCurrentMovie() {
  const CatalogueState& c = catalogue();
  return c.recordShown && c.currentRecordNumber > 0;
}

// ---- the last key of the form ----

bool lastKeyIs(uint8_t code, bool extended) {
  const FormState& s = state();
  return s.lastKey == code && s.lastKeyExtended == extended;
}
bool lastIsEsc() { return lastKeyIs(keys::kEsc, false); }
bool lastIsF10() { return lastKeyIs(keys::kF10, true); }
bool lastIsF1() { return lastKeyIs(keys::kF1, true); }
bool lastIsUp() { return lastKeyIs(keys::kUp, true); }
bool lastIsPgUp() { return lastKeyIs(keys::kPgUp, true); }

void takeEditorKey(const screen::EditResult& r) {
  FormState& s = state();
  s.lastKey = r.key;
  s.lastKeyExtended = r.extended;
  s.backward = r.movedBackward;
}

bool pickListOn() { return setupState().record.pickList == "Y"; }

// ---- scoped settings ----

// The running command's mode, none again at its end.
class CommandMode {
 public:
  explicit CommandMode(FormMode mode) { state().mode = mode; }
  ~CommandMode() { state().mode = FormMode::None; }
  CommandMode(const CommandMode&) = delete;
  CommandMode& operator=(const CommandMode&) = delete;
};

// The memo module's flag that the movie being edited is the stored one.
class StoredMovieFlag {
 public:
  explicit StoredMovieFlag(bool on) : saved_(memoState().editingStoredMovie) {
    memoState().editingStoredMovie = on;
  }
  ~StoredMovieFlag() { memoState().editingStoredMovie = saved_; }
  StoredMovieFlag(const StoredMovieFlag&) = delete;
  StoredMovieFlag& operator=(const StoredMovieFlag&) = delete;

 private:
  bool saved_;
};

// ---- list fields ----

// Puts the hardware cursor on a field, where the choose list opens beside it.
void cursorToField(const FormFieldPlace& p) {
  screen::TextWindow* form = screenState().form;
  screen::CursorState cursor;
  screen::CaptureCursor(cursor);
  cursor.column = static_cast<int16_t>(form ? form->x + p.column - 1 : p.column);
  cursor.row = static_cast<int16_t>(form ? form->y + p.row - 1 : p.row);
  screen::ApplyCursorPosition(cursor);
}

std::string blankValue(const FormFieldPlace& p) {
  return std::string(static_cast<size_t>(layoutOf(p.field).capacity), ' ');
}

// PgUp in a list field. True when the check is to be skipped.
bool listStep(int formField) {
  FormState& s = state();
  CatalogueState& c = catalogue();
  const FormFieldPlace& p = placeOf(formField);
  if (pickListOn()) {
    // PgUp leaves the field blank and moves on.
    c.record.set(p.field, blankValue(p));
    s.currentField = formField + 1;
    return true;
  }
  cursorToField(p);
  screen::ChooseResult chosen;
  {
    screen::EscAllowedScope esc;
    chosen = screen::Choose(listFieldValues(formField), "");
  }
  c.record.set(p.field, chosen.value.empty() ? blankValue(p) : chosen.value);
  return false;
}

// The list check: with the pick-list option on, a blank list field is filled from its
// list and edited again, unless the user left this very field with F10 or PgUp.
bool checkField(int formField) {
  if (!isListField(formField) || !pickListOn()) return true;
  const FormState& s = state();
  if (s.lastKeyFromThisField && (lastIsF10() || lastIsPgUp())) return true;
  CatalogueState& c = catalogue();
  const FormFieldPlace& p = placeOf(formField);
  if (!support::isBlank(c.record.get(p.field))) return true;
  cursorToField(p);
  // Esc closes the list: the field stays blank and is edited again, where Esc leaves
  // the form without storing.
  screen::ChooseResult chosen;
  {
    screen::EscAllowedScope esc;
    chosen = screen::Choose(listFieldValues(formField), "");
  }
  if (!chosen.value.empty()) c.record.set(p.field, chosen.value);
  return false;
}

// The cells a field takes on the form under any setup options: START and STOP take 8
// under the time picture and 6 under "6X".
int widestDisplay(MovieField f) {
  size_t widest = 0;
  for (std::string_view capitalisation : {"Y", "N"}) {
    for (std::string_view timeFormat : {"T", "N"})
      widest = std::max(widest, screen::ExpandPicture(pictureFor(f, capitalisation, timeFormat)).size());
  }
  return static_cast<int>(widest);
}

void displayField(const FormFieldPlace& p) {
  const FieldDescriptor& d = descriptorOf(p);
  screen::TextWindow* form = screenState().form;
  const int shown = p.shownWidth > 0 ? p.shownWidth : static_cast<int>(screen::ExpandPicture(d.picture).size());
  if (form != nullptr && p.shownWidth == 0) {
    // The cells a wider picture filled before the setup changed go back to the form.
    const int widest = widestDisplay(p.field);
    if (widest > shown) {
      screen::WriteText(std::string(static_cast<size_t>(widest - shown), ' '), form->fillAttr, p.column + shown,
                        p.row, form);
    }
  }
  // The whole place first: a stored text shorter than its field (a blank NOTE kept as an
  // empty text, an imported title) shows only itself, nothing of the movie shown before.
  screen::WriteText(std::string(static_cast<size_t>(shown), ' '), screen::fieldSettings().displayAttr, p.column,
                    p.row, form);
  screen::DisplayField(p.column, p.row, catalogue().record.get(p.field), d.kind, d.picture, 1, p.shownWidth,
                       0, form);
}

void editMemoField() {
  FormState& s = state();
  CatalogueState& c = catalogue();
  if (!c.files.isOpen()) return;
  const FormFieldPlace& p = placeOf(kMemoField);
  const screen::EditResult edit = editMemo(p.column, p.row, 0, c.record, screenState().form,
                                           screenState().helpWindow(p.helpWindow), c.data(), c.currentRecordNumber);
  s.untouched = false;
  s.lastEdited = kMemoField;
  s.lastKeyFromThisField = true;
  takeEditorKey(edit);
}

// ---- keys of the record commands ----

void refuseKey(int k) {
  support::beep(support::Beep::Error);
  screen::MessageBox("ERROR", "Key Already Exists. Please Re-Edit(" + std::string(keyDefinition(k).name) + ")",
                     kMessageSeconds);
}

void removeEntry(int k, int32_t recordNumber, const std::string& key) {
  std::string text = key;
  int32_t ref = recordNumber;
  engine::removeKey(catalogue().index(k), ref, text);
}

// Inserts the seven keys of a new movie; 0, or the number of the key an index refused
// (the keys inserted before it taken out again).
int insertAllKeys(int32_t recordNumber) {
  FormState& s = state();
  CatalogueState& c = catalogue();
  for (int k = 1; k <= kKeyCount; ++k) {
    if (keyDefinition(k).keyLength <= 0) continue;
    s.newKeys[static_cast<size_t>(k - 1)] = buildKey(1, k, c.record);
    std::string key = s.newKeys[static_cast<size_t>(k - 1)];
    if (engine::insertKey(c.index(k), recordNumber, key)) continue;
    for (int j = 1; j < k; ++j)
      if (keyDefinition(j).keyLength > 0) removeEntry(j, recordNumber, s.newKeys[static_cast<size_t>(j - 1)]);
    return k;
  }
  return 0;
}

// Inserts the keys of an edited movie that changed; 0, or the refused key's number (the
// changed keys inserted before it taken out again).
int insertChangedKeys(int32_t recordNumber) {
  FormState& s = state();
  CatalogueState& c = catalogue();
  for (int k = 1; k <= kKeyCount; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    if (keyDefinition(k).keyLength <= 0) continue;
    s.newKeys[i] = buildKey(1, k, c.record);
    if (s.newKeys[i] == s.oldKeys[i]) continue;
    std::string key = s.newKeys[i];
    if (engine::insertKey(c.index(k), recordNumber, key)) continue;
    for (int j = 1; j < k; ++j) {
      const size_t ij = static_cast<size_t>(j - 1);
      if (keyDefinition(j).keyLength > 0 && s.newKeys[ij] != s.oldKeys[ij])
        removeEntry(j, recordNumber, s.newKeys[ij]);
    }
    return k;
  }
  return 0;
}

// After an abandoned edit of a movie that had no memo: a memo the memo editor stored
// during the command is deleted again, and the stored movie keeps having none.
void dropMemoStoredDuringEdit(int32_t memoBefore) {
  if (memoBefore != 0) return;
  platform::FileOperation op;
  CatalogueState& c = catalogue();
  const int32_t inBuffer = c.record.memo();
  MovieRecord stored;
  const bool storedRead = readStoredMovie(c.currentRecordNumber, stored);
  const int32_t inFile = storedRead ? stored.memo() : 0;
  if (inFile != 0) {
    stored.setMemo(0);
    engine::writeRecord(c.data(), c.currentRecordNumber, stored.data());
    deleteMemoChain(c.data(), inFile, catalogueMemoGeometry());
  }
  if (inBuffer != 0 && inBuffer != inFile) deleteMemoChain(c.data(), inBuffer, catalogueMemoGeometry());
  c.record.setMemo(0);
}

// Shows the current movie as stored, or a blank form when there is none.
void showStoredCurrent() {
  CatalogueState& c = catalogue();
  if (c.currentRecordNumber > 0 && readStoredMovie(c.currentRecordNumber, c.record)) {
    c.recordShown = true;
    showMovie();
    return;
  }
  c.currentRecordNumber = 0;
  c.recordShown = false;
  clearMovie();
}

}  // namespace

FormHelpLine::FormHelpLine() {
  const int width = static_cast<int>(kFormHelpLine.size());
  if (!screen::OpenWindow(0, screen::Columns() - width + 1, screen::Rows(), width, 1, kHelpLineAttr,
                          kHelpLineAttr, 0, screen::kNoFrame, 0, "")) {
    return;
  }
  window_ = screen::TopWindow();
  screen::WriteText(kFormHelpLine, kHelpLineAttr, 1, 1, window_);
  screen::SetWindowVisible(true, window_);
}

FormHelpLine::~FormHelpLine() { screen::CloseWindow(window_); }

// ---- the screen and the state ----

ScreenWaitingWork::ScreenWaitingWork() {
  std::function<void()> extra = screenState().whileWaiting;
  if (!extra) return;
  saved_ = screen::CurrentIdleHook();
  screen::SetIdleHook([previous = saved_, extra] {
    if (previous) previous();
    extra();
  });
  installed_ = true;
}

ScreenWaitingWork::~ScreenWaitingWork() {
  if (installed_) screen::SetIdleHook(saved_);
}

screen::TextWindow* FormScreen::helpWindow(int n) const { return help ? help->window(n) : nullptr; }

FormScreen& formScreen() { return screenState(); }
FormState& formState() { return state(); }

void startEntryForm() {
  screenState() = FormScreen{};
  state() = FormState{};
}

bool isListField(int formField) { return formField == 2 || formField == 11 || formField == 14 || formField == 19; }

std::string listFieldValues(int formField) {
  switch (formField) {
    case 2: return std::string(kRatingList);
    case 11: return categoryList(setupState().record);
    case 14: return std::string(kCriticsList);
    case 19: return std::string(kSpeedList);
    default: return {};
  }
}

bool formAbandoned() { return lastIsEsc(); }

DisplayPause::DisplayPause() : saved_(catalogue().displayEnabled) { catalogue().displayEnabled = false; }
DisplayPause::~DisplayPause() { catalogue().displayEnabled = saved_; }

// ---- display ----

void showMovie(int fileNumber, int screenNumber) {
  CatalogueState& c = catalogue();
  screen::TextWindow* form = screenState().form;
  if (!c.displayEnabled || fileNumber != 1 || screenNumber != 1 || form == nullptr) return;
  for (int f = 1; f < kMemoField; ++f) displayField(placeOf(f));
  if (c.files.isOpen()) {
    const FormFieldPlace& memo = placeOf(kMemoField);
    showMemo(memo.column, memo.row, 0, c.record, c.data(), form);
  }
}

void clearMovie(int fileNumber) {
  if (fileNumber == 1) blankRecord(catalogue().record);
  showMovie(fileNumber, 1);
}

// ---- editing ----

uint8_t editForm(int firstField) {
  FormState& s = state();
  CatalogueState& c = catalogue();
  FormHelpLine helpLine;
  ScreenWaitingWork waiting;

  s.lastKey = 0;
  s.lastKeyExtended = false;
  s.currentField = firstField == 0 ? 1 : firstField;
  s.skipMode = false;
  s.done = false;
  s.untouched = true;
  s.fieldEdited = false;
  s.backward = false;
  s.lastEdited = 0;

  while (!s.done) {
    if (s.currentField == 1) s.untouched = true;
    s.fieldEdited = false;
    s.lastKeyFromThisField = false;
    for (int f = kFormFields; f >= 1; --f) {
      if (c.fieldJump[static_cast<size_t>(f - 1)]) {
        s.currentField = f;
        break;
      }
    }

    if (s.currentField >= 1 && s.currentField < kMemoField) {
      editField(s.currentField);
    } else if (s.currentField == kMemoField) {
      if (!s.skipMode) editMemoField();
    } else if (s.untouched || lastIsF10()) {
      s.done = true;
    } else {
      s.currentField = 0;  // past the last field: on at the first
    }

    c.fieldJump.fill(false);
    if (s.skipMode || !s.fieldEdited)
      s.currentField += (s.backward && s.currentField > 1) ? -1 : 1;
    if (lastIsF10()) s.skipMode = true;
    if (lastIsEsc()) s.done = true;
    if (s.currentField > s.lastEdited) s.backward = false;
  }
  return s.lastKey;
}

void editField(int formField) {
  FormState& s = state();
  CatalogueState& c = catalogue();
  const FormFieldPlace& p = placeOf(formField);
  const FieldDescriptor& d = descriptorOf(p);
  for (;;) {
    bool skipCheck = false;
    s.lastKeyFromThisField = false;
    if (!s.skipMode) {
      std::string value = c.record.get(p.field);
      const screen::EditResult edit =
          screen::EditField(p.column, p.row, value, d.kind, d.picture, p.shownWidth, 0, screenState().form);
      s.untouched = false;
      s.fieldEdited = true;
      s.lastEdited = formField;
      s.lastKeyFromThisField = true;
      takeEditorKey(edit);
      s.currentField = edit.nextField(formField);
      if (!lastIsEsc()) c.record.set(p.field, value);
      if (lastIsF1()) {
        screen::ShowEditMenu(screenState().helpWindow(p.helpWindow));
      } else if (lastIsPgUp() && isListField(formField)) {
        skipCheck = listStep(formField);
      }
    }
    if (lastIsEsc() || lastIsF1() || lastIsUp()) break;
    const bool passed = skipCheck || checkField(formField);
    displayField(p);
    if (passed) break;
    s.currentField = formField;
    s.skipMode = false;
  }
  screen::ShowNotice(nullptr, "");
}

// ---- record commands ----

void editMovie() {
  CatalogueState& c = catalogue();
  FormState& s = state();
  if (!catalogueFilesOpen() || catalogueEmpty() || !haveCurrentMovie()) {
    support::beep(support::Beep::Refusal);
    return;
  }
  StoredMovieFlag storedMovie(true);
  CommandMode mode(FormMode::Edit);
  if (!readStoredMovie(c.currentRecordNumber, c.record)) {
    support::beep(support::Beep::Refusal);
    showStoredCurrent();
    return;
  }
  showMovie();
  const int32_t memoBefore = c.record.memo();
  for (int k = 1; k <= kKeyCount; ++k) {
    s.oldKeys[static_cast<size_t>(k - 1)] = buildKey(1, k, c.record);
    s.newKeys[static_cast<size_t>(k - 1)] = s.oldKeys[static_cast<size_t>(k - 1)];
  }

  editForm(0);
  // From the first key inserted to the record written, the movie is being stored.
  std::optional<platform::FileOperation> storing;
  while (!formAbandoned()) {
    storing.emplace();
    const int refused = insertChangedKeys(c.currentRecordNumber);
    if (refused == 0) break;
    storing.reset();
    refuseKey(refused);
    editForm(keyDefinition(refused).reEditField);
  }

  if (formAbandoned()) {
    dropMemoStoredDuringEdit(memoBefore);
  } else {
    for (int k = 1; k <= kKeyCount; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      if (keyDefinition(k).keyLength > 0 && s.newKeys[i] != s.oldKeys[i])
        removeEntry(k, c.currentRecordNumber, s.oldKeys[i]);
    }
    c.record.setStatus(kStatusInUse);
    engine::writeRecord(c.data(), c.currentRecordNumber, c.record.data());
  }
  storing.reset();
  showStoredCurrent();
}

void addMovie(FormMode newMode) {
  CatalogueState& c = catalogue();
  FormState& s = state();
  if (!catalogueFilesOpen()) return;
  CommandMode mode(newMode);
  StoredMovieFlag notStored(false);
  if (engine::liveRecords(c.data()) >= kMaxLiveRecords) {
    screen::MessageBox("", "Maximum Number of Records Reached, Cannot Add Any More ...", kMessageSeconds);
    return;
  }
  if (newMode == FormMode::Copy && !haveCurrentMovie()) return;
  const int32_t previous = haveCurrentMovie() ? c.currentRecordNumber : 0;

  {
    DisplayPause displayOff;
    if (newMode == FormMode::Copy) {
      readStoredMovie(previous, c.record);
      c.record.setMemo(0);  // a copy never shares the memo of its original
    } else {
      blankRecord(c.record);
    }
    c.record.set(MovieField::TapeNo, "000000");
    c.record.set(MovieField::Color, "C ");
    c.record.set(MovieField::MovNo, support::padText(nextMovieNumber(), layoutOf(MovieField::MovNo).capacity, false));
  }
  showMovie();
  editForm(0);

  bool added = false;
  s.oldKeys.fill(std::string());
  while (!formAbandoned()) {
    c.record.setStatus(kStatusInUse);
    int32_t n = 0;
    int refused = 0;
    {
      platform::FileOperation storing;
      engine::addRecord(c.data(), n, c.record.data());
      c.currentRecordNumber = n;
      refused = insertAllKeys(n);
      if (refused == 0) {
        added = true;
        break;
      }
      // The movie leaves the data file while the user re-edits it, so that it is never
      // there without its keys.
      engine::deleteRecord(c.data(), n);
    }
    c.currentRecordNumber = previous;
    refuseKey(refused);
    editForm(keyDefinition(refused).reEditField);
  }

  if (!added) {
    c.currentRecordNumber = previous;
    // The memo the memo editor stored for the abandoned movie.
    deleteMemoChain(c.data(), c.record.memo(), catalogueMemoGeometry());
    c.record.setMemo(0);
  }
  showStoredCurrent();
}

void deleteMovie() {
  CatalogueState& c = catalogue();
  CommandMode mode(FormMode::Delete);
  if (!catalogueFilesOpen() || catalogueEmpty() || !haveCurrentMovie()) {
    support::beep(support::Beep::Refusal);
    return;
  }
  const int32_t saved = c.currentRecordNumber;
  if (!readStoredMovie(saved, c.record)) {
    support::beep(support::Beep::Refusal);
    showStoredCurrent();
    return;
  }
  showMovie();

  for (;;) {
    screen::MessageBox("Warning !!", "Confirm Deletion of This Record [Y/Esc]", 0);
    const uint8_t key = screen::UpperChar(support::readKey());
    const bool extended = screen::ExtendedKey();
    if (!extended && key == 'Y') break;
    if (!extended && key == keys::kEsc) return;
  }

  engine::IndexFile& index = c.index(c.currentIndex);
  // The index is brought to the movie first, whatever moved it since it was shown.
  resynchronise(1, saved, buildKey(1, c.currentIndex, c.record));
  int32_t returnRecord = 0;
  std::string returnKey;
  const bool haveReturn = engine::stepPrevious(index, returnRecord, returnKey);
  if (haveReturn) c.keyBuffer = returnKey;
  int32_t found = 0;
  std::string foundKey;
  if (!engine::stepNext(index, found, foundKey) || found != saved) {
    support::beep(support::Beep::Error);
    screen::MessageBox("ERROR", "Bad Index File, Cannot Delete Record", kMessageSeconds);
    showStoredCurrent();
    return;
  }

  screen::ShowNotice(screenState().form, "Deletion in progress...");
  purgeMovie(1);
  screen::ShowNotice(nullptr, "");

  if (haveReturn) {
    c.currentRecordNumber = returnRecord;
    if (resynchronise(1, returnRecord, returnKey) && readMovie(1) && !catalogueEmpty()) {
      showMovie();
      return;
    }
  }
  firstMovie();
}

void purgeMovie(int fileNumber) {
  CatalogueState& c = catalogue();
  if (fileNumber != 1 || !catalogueFilesOpen()) return;
  const int32_t n = c.currentRecordNumber;
  if (!readStoredMovie(n, c.record)) return;
  const MovieRecord movie = c.record;
  platform::FileOperation op;
  // The movie leaves the data file before its memo records do: a program stopped part-way
  // then leaves at worst memo records nobody points to (the repair utility's purge takes
  // them away), never a stored movie whose memo link points at a freed, reusable record.
  engine::deleteRecord(c.data(), n);
  for (int k = 1; k <= kKeyCount; ++k)
    if (keyDefinition(k).keyLength > 0) removeEntry(k, n, buildKey(1, k, movie));
  deleteMemoChain(c.data(), movie.memo(), catalogueMemoGeometry());
  c.recordShown = false;
}

std::string nextMovieNumber() {
  CatalogueState& c = catalogue();
  if (!c.files.hasIndex(kKeyCount)) return "1";
  engine::IndexFile& index = c.index(kKeyCount);
  engine::resetPosition(index);
  int32_t ref = 0;
  std::string key;
  int64_t next = 1;
  if (engine::stepPrevious(index, ref, key)) next = static_cast<int64_t>(support::textToReal(key)) + 1;
  return std::to_string(next);
}

}  // namespace app
