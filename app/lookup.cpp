/*
 * Moves the form's current movie through the catalogue: to the first or last entry of the current
 * index, one step either way, straight to a record number, or to a movie found by a key the user
 * picks and a value the user types. All of them work on the catalogue's record buffer, current
 * record number, key buffer and current index, which the entry form shares. After each move the
 * current index stands on the entry of the shown movie, either by stepping to it or by finding it
 * again through resynchronise, so the next step starts from that movie. LookupState keeps the
 * prompt key and the search prefix from one lookup to the next.
 */
#include "app/lookup.h"

#include <algorithm>
#include <vector>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/movielist.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "platform/keycodes.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/picture.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/text.h"

namespace app {

namespace {

namespace keys = platform::keys;

constexpr double kMessageSeconds = 4.0;
constexpr uint8_t kPromptAttr = 0x1F;
constexpr int kPromptHintColumn = 4;
constexpr int kPromptFieldColumn = 32;
constexpr int kPromptFieldWidth = 40;
// The not-found message, value included, is cut to this many characters.
constexpr int kNotFoundLength = 76;
constexpr std::string_view kEnterSymbol = "\x11\xC4\xD9";

// One LookupState for the whole program; startLookup resets it.
LookupState& state() {
  static LookupState s;
  return s;
}

// Keys are numbered from 1, so k must be 1..kKeyCount.
const KeyDefinition& keyDefinition(int k) { return recordDefinition().keys[static_cast<size_t>(k - 1)]; }

engine::IndexFile& currentIndexFile() {
  CatalogueState& c = catalogue();
  // An out-of-range current index is reset to 1 here, so callers always get one of the key
  // indexes.
  if (c.currentIndex < 1 || c.currentIndex > kKeyCount) c.currentIndex = 1;
  return c.index(c.currentIndex);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Brings the current index to the movie on the form, when there is one.
void keepIndexOnShownMovie() {
  // Without a shown movie nothing is moved; the key is built for the current index from the record
  // buffer.
  const CatalogueState& c = catalogue();
  if (c.recordShown && c.currentRecordNumber > 0)
    resynchronise(1, c.currentRecordNumber, buildKey(1, c.currentIndex, c.record));
}

// Shows the movie of an entry just stepped to; when it cannot be shown, the movie
// shown before (saved) comes back. True when a movie is shown.
bool showSteppedMovie(int32_t saved) {
  // A failed read has already blanked the form, so the movie in saved is brought back instead.
  if (readMovie(1)) {
    showMovie();
    return true;
  }
  return gotoRecord(saved);
}

// The names of the keys for the choose list, starting with the prompt key; order gets
// the key numbers in the same order.
std::string keyChoices(int promptKey, std::vector<int>& order) {
  for (int i = 0; i < kKeyCount; ++i) {
    // The keys rotate to start at the prompt key: with seven keys and prompt key 3 the order is
    // 3,4,5,6,7,1,2. Keys of length 0 are left out.
    const int k = (promptKey - 1 + i) % kKeyCount + 1;
    if (keyDefinition(k).keyLength > 0) order.push_back(k);
  }
  size_t longest = 0;
  for (int k : order) longest = std::max(longest, keyDefinition(k).name.size());
  // When the padded names and their separators would overflow the longest text allowed, each name
  // is cut to 14 characters.
  if (kKeyCount * longest + kKeyCount > static_cast<size_t>(support::kMaxTextLength)) longest = 14;
  std::string values;
  for (int k : order) {
    std::string name(keyDefinition(k).name.substr(0, longest));
    // All names are padded to one width.
    name.resize(longest, ' ');
    if (!values.empty()) values += '|';
    values += name;
  }
  return values;
}

// Asks for the key; false on Esc.
bool chooseKey(int& promptKey) {
  std::vector<int> order;
  const std::string values = keyChoices(promptKey, order);
  // With no usable key the lookup is abandoned; with one key there is nothing to choose.
  if (order.empty()) return false;
  if (order.size() == 1) {
    promptKey = order.front();
    return true;
  }
  screen::CursorState cursor;
  screen::CaptureCursor(cursor);
  // The cursor is put at a point centred for a width of 20 columns, 11 rows above the bottom,
  // before Choose runs.
  cursor.column = static_cast<int16_t>((screen::Columns() - 20) / 2);
  cursor.row = static_cast<int16_t>(screen::Rows() - 11);
  screen::ApplyCursorPosition(cursor);
  const screen::EscAllowedScope esc;
  const int index = screen::Choose(values, "").index;
  // Choose's index counts from 1 in order; any other index, as on Esc, abandons the lookup.
  if (index < 1 || index > static_cast<int>(order.size())) return false;
  promptKey = order[static_cast<size_t>(index - 1)];
  return true;
}

// The " Enter Key : " window; false on Esc.
bool askKeyValue(int promptKey, const FieldDescriptor& field, std::string& value) {
  const KeyDefinition& key = keyDefinition(promptKey);
  // Starting value: zero in the picture's numeric form, or blanks as long as the picture's
  // character data.
  value = field.kind == 'N' ? screen::NumericFieldValue(0, screen::ExpandPicture(field.picture))
                            : std::string(static_cast<size_t>(screen::PictureDataLength(field.picture, 'C')), ' ');
  const std::string title = " Enter Key : " + support::trimRight(key.name) + " ";
  // A window that cannot be opened counts as Esc.
  if (!screen::OpenWindow(0, 2, screen::Rows() - 2, 78, 1, kPromptAttr, kPromptAttr, 0, screen::kSingleFrame,
                          screen::kTitleTopCentre, title)) {
    return false;
  }
  screen::TextWindow* window = screen::TopWindow();
  screen::WriteText(std::string(kEnterSymbol) + " for All, or ESC-Abort >", kPromptAttr, kPromptHintColumn, 1, window);
  screen::SetWindowVisible(true, window);
  const screen::EditResult edit =
      screen::EditField(kPromptFieldColumn, 1, value, field.kind, field.picture, kPromptFieldWidth, 0, window);
  screen::CloseWindow(window);
  return !edit.endedWith(keys::kEsc, false);
}

// The search prefix for a typed value: cut to the key's prompt length, normalised,
// without trailing blanks; empty for "all".
std::string searchPrefixFor(int promptKey, const FieldDescriptor& field, const std::string& value) {
  const KeyDefinition& key = keyDefinition(promptKey);
  // A numeric value of zero, which is the untouched starting value, means all movies.
  if (field.kind == 'N' && support::textToReal(value) == 0) return {};
  // The prefix is normalised the way the index keys are built, so it compares with the stored
  // entries.
  std::string prefix = support::trimRight(value.substr(0, static_cast<size_t>(std::max(0, key.promptLength))));
  if (!prefix.empty()) prefix = support::trimRight(normaliseKey(1, promptKey, prefix));
  return prefix;
}

}  // namespace

LookupState& lookupState() { return state(); }
void startLookup() { state() = LookupState{}; }

bool catalogueFilesOpen() {
  const CatalogueState& c = catalogue();
  // The files count as open only when the data file and the index of every key with a length are
  // open.
  if (!c.files.isOpen()) return false;
  for (int k = 1; k <= kKeyCount; ++k)
    if (keyDefinition(k).keyLength > 0 && !c.files.hasIndex(k)) return false;
  return true;
}

bool catalogueEmpty() {
  return !catalogueFilesOpen() || engine::liveRecords(catalogue().data()) <= 0;
}

bool readStoredMovie(int32_t n, MovieRecord& record) {
  CatalogueState& c = catalogue();
  if (!c.files.isOpen()) return false;
  // Record 0 and numbers past the last slot are refused; a slot not in use leaves record
  // unchanged.
  if (n <= 0 || n >= engine::recordSlots(c.data())) return false;
  MovieRecord read;
  engine::readRecord(c.data(), n, read.data());
  if (read.status() != kStatusInUse) return false;
  record = read;
  return true;
}

bool readMovie(int fileNumber) {
  CatalogueState& c = catalogue();
  // Only file 1 is read; any other file number is blanked and returns false.
  c.recordShown = fileNumber == 1 && readStoredMovie(c.currentRecordNumber, c.record);
  if (!c.recordShown || catalogueEmpty()) {
    c.recordShown = false;
    clearMovie(fileNumber);
  }
  return c.recordShown;
}

void firstMovie() {
  CatalogueState& c = catalogue();
  if (!catalogueFilesOpen()) {
    c.recordShown = false;
    c.currentRecordNumber = 0;
    clearMovie();
    return;
  }
  engine::IndexFile& index = currentIndexFile();
  engine::resetPosition(index);
  int32_t ref = 0;
  std::string key;
  // After resetPosition, stepNext yields the first entry; an empty index leaves the form blank.
  if (engine::stepNext(index, ref, key)) {
    c.keyBuffer = key;
    c.currentRecordNumber = ref;
    readMovie(1);
  } else {
    c.recordShown = false;
    c.currentRecordNumber = 0;
    clearMovie();
  }
  showMovie();
}

void stepMovie(BrowseDirection direction) {
  CatalogueState& c = catalogue();
  if (catalogueEmpty()) {
    support::beep(support::Beep::Refusal);
    return;
  }
  // Kept so that a stepped-to entry which cannot be read falls back to this movie.
  const int32_t saved = c.currentRecordNumber;
  engine::IndexFile& index = currentIndexFile();
  // The step starts from the shown movie even if the index position was moved elsewhere.
  keepIndexOnShownMovie();
  const bool forward = direction == BrowseDirection::Next;
  int32_t ref = 0;
  std::string key;
  const bool found = forward ? engine::stepNext(index, ref, key) : engine::stepPrevious(index, ref, key);
  bool onMovie = false;
  if (found) {
    c.keyBuffer = key;
    c.currentRecordNumber = ref;
    onMovie = showSteppedMovie(saved);
  } else {
    // Past the end: one step back puts the position where it was.
    onMovie = forward ? engine::stepPrevious(index, ref, key) : engine::stepNext(index, ref, key);
    support::beep(support::Beep::Refusal);
  }
  // When no movie ends up shown, the first movie of the index is shown.
  if (!onMovie) firstMovie();
}

void lastMovie() {
  CatalogueState& c = catalogue();
  if (catalogueEmpty()) {
    support::beep(support::Beep::Refusal);
    return;
  }
  const int32_t saved = c.currentRecordNumber;
  engine::IndexFile& index = currentIndexFile();
  engine::resetPosition(index);
  int32_t ref = 0;
  std::string key;
  // After resetPosition, stepPrevious yields the last entry.
  if (engine::stepPrevious(index, ref, key)) {
    c.keyBuffer = key;
    c.currentRecordNumber = ref;
    showSteppedMovie(saved);
  } else {
    firstMovie();
  }
}

bool gotoRecord(int32_t n) {
  CatalogueState& c = catalogue();
  // Set first: readMovie reads the movie at currentRecordNumber.
  c.currentRecordNumber = n;
  {
    // While the pause lives, readMovie and firstMovie do not redraw; the single showMovie after
    // the block draws the result.
    DisplayPause pause;
    if (n > 0 && catalogueFilesOpen()) {
      readMovie(1);
    } else {
      c.recordShown = false;
    }
    if (c.recordShown) {
      c.keyBuffer = buildKey(1, c.currentIndex, c.record);
      // The movie exists but no entry of the current index with its key refers to it.
      if (!resynchronise(1, n, c.keyBuffer)) {
        support::beep(support::Beep::Error);
        screen::MessageBox("ERROR", "Index File mismatch, Press any Key", kMessageSeconds);
        firstMovie();
      }
    } else {
      firstMovie();
    }
  }
  showMovie();
  return c.recordShown;
}

bool resynchronise(int fileNumber, int32_t recordNumber, const std::string& key) {
  if (fileNumber != 1 || !catalogueFilesOpen()) return false;
  engine::IndexFile& index = currentIndexFile();
  std::string entry = key;
  int32_t ref = 0;
  bool found = engine::findAtLeast(index, ref, entry);
  while (found && ref != recordNumber && startsWith(entry, key)) found = engine::stepNext(index, ref, entry);
  return found && ref == recordNumber && startsWith(entry, key);
}

void repositionCurrentMovie() {
  CatalogueState& c = catalogue();
  if (!catalogueFilesOpen()) return;
  c.keyBuffer = buildKey(1, c.currentIndex, c.record);
  // A movie that is not shown, or whose entry cannot be found, gives way to the first movie.
  if (!c.recordShown || !resynchronise(1, c.currentRecordNumber, c.keyBuffer)) firstMovie();
}

void lookupByKey() {
  CatalogueState& c = catalogue();
  LookupState& s = state();
  if (catalogueEmpty()) {
    support::beep(support::Beep::Refusal);
    return;
  }
  // Where the lookup returns when the list is left without a choice; 0 leads gotoRecord to the
  // first movie.
  const int32_t returnRecord = c.recordShown ? c.currentRecordNumber : 0;
  // A prompt key that is out of range or has no length falls back to key 1.
  if (s.promptKey < 1 || s.promptKey > kKeyCount || keyDefinition(s.promptKey).keyLength <= 0) s.promptKey = 1;
  if (!chooseKey(s.promptKey)) return;

  const FieldDescriptor& field = recordDefinition().fields[keyDefinition(s.promptKey).promptField];
  std::string value;
  if (!askKeyValue(s.promptKey, field, value)) return;
  const std::string prefix = searchPrefixFor(s.promptKey, field, value);
  s.searchPrefix = prefix;

  engine::IndexFile& index = c.index(s.promptKey);
  std::string entry = prefix;
  int32_t entryRef = 0;
  const bool found = engine::findAtLeast(index, entryRef, entry);
  // A miss is reported, but the lookup goes on to the movie list.
  if (!found || !startsWith(entry, prefix)) {
    support::beep(support::Beep::Refusal);
    const std::string shown =
        support::trimLeft(support::trimRight(screen::FormatField(value, field.kind, 1, 0, field.picture)));
    screen::MessageBox("", (" Exact Match Not Found, Press any Key..." + shown).substr(0, kNotFoundLength),
                       kMessageSeconds);
  }

  // The entry found (or the last one) and the one after it.
  bool haveCurrent = found;
  bool haveNext = false;
  std::string nextKey;
  if (found) {
    int32_t nextRef = 0;
    haveNext = engine::stepNext(index, nextRef, nextKey);
    std::string back;
    int32_t backRef = 0;
    // Stepping on to look at the next entry and back should return to the found entry; if it does
    // not, findAtLeast puts the position on it again.
    if (!engine::stepPrevious(index, backRef, back) || backRef != entryRef) {
      std::string again = entry;
      engine::findAtLeast(index, backRef, again);
    }
  } else {
    // Without a match the position goes to the last entry of the index.
    engine::resetPosition(index);
    haveCurrent = engine::stepPrevious(index, entryRef, entry);
  }

  const bool currentMatches = haveCurrent && startsWith(entry, prefix);
  // A value matching exactly one entry goes straight to that movie; an empty prefix always opens
  // the list.
  if (!prefix.empty() && currentMatches && !(haveNext && startsWith(nextKey, prefix))) {
    gotoRecord(entryRef);
    return;
  }
  // The list is limited to the prefix only when the current entry matches it; a choice of 0
  // returns to the movie shown before.
  const int32_t chosen = movieList(s.promptKey, currentMatches ? prefix : std::string(), index);
  gotoRecord(chosen != 0 ? chosen : returnRecord);
}

}  // namespace app
