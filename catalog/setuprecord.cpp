/*
 * Keeps the program's setup options: a SetupRecord converted to and from a fixed-size byte image
 * of length-prefixed strings, read from and written to the setup file of a data directory. One
 * SetupState owned here holds the record in force and the flags derived from it. readSetup() loads
 * the file, or the defaults when it cannot be read, and then applySetupOptions() derives the flags
 * and switches the field table's pictures through applyPictureOptions(). Pictures follow a changed
 * record only after applySetupOptions() runs again.
 */
#include "catalog/setuprecord.h"

#include <memory>

#include "catalog/movierecord.h"
#include "platform/files.h"
#include "support/text.h"

namespace catalog {

namespace sf = setup_format;

namespace {

constexpr std::array<std::string_view, sf::kCategoryCount> kDefaultCategories = {
    "ACTION",    "ADVENTURE", "COMEDY", "DRAMA",   "MYSTERY", "SCI-FI",   "SUSPENSE",
    "CHILDREN",  "WESTERN",   "HORROR", "EDUCATION", "ADULT", "TV",       "MUSICAL",
    "FANTASY",   "FAMILY",    "WAR",    "CLASSICS", "RELIGIOUS", "VARIETY"};

SetupState& state() {
  static SetupState s;
  return s;
}

}  // namespace

// Only the categories are filled here; every other field keeps SetupRecord's own initial value.
SetupRecord defaultSetup() {
  SetupRecord r;
  for (int i = 0; i < sf::kCategoryCount; ++i)
    r.categories[static_cast<size_t>(i)] =
        support::padText(kDefaultCategories[static_cast<size_t>(i)], sf::kCategoryLength, true);
  return r;
}

// Each value longer than its capacity is cut by putLengthPrefixed. A four-character printer port
// field keeps only four characters.
void encodeSetup(const SetupRecord& r, uint8_t* out) {
  putLengthPrefixed(out + sf::kCapitalisationOffset, 1, r.capitalisation);
  putLengthPrefixed(out + sf::kTapeFormatOffset, 1, r.tapeFormat);
  putLengthPrefixed(out + sf::kPickListOffset, 1, r.pickList);
  putLengthPrefixed(out + sf::kPrinterPortOffset, 4, r.printerPort);
  putLengthPrefixed(out + sf::kPageLengthOffset, 2, r.pageLength);
  putLengthPrefixed(out + sf::kLabelPauseOffset, 1, r.labelPause);
  for (int i = 0; i < sf::kCategoryCount; ++i)
    putLengthPrefixed(out + sf::kCategoriesOffset + i * sf::kCategorySize, sf::kCategoryLength,
                      r.categories[static_cast<size_t>(i)]);
}

// A damaged length byte is cut to the field's capacity by getLengthPrefixed, so no read goes past
// a field.
SetupRecord decodeSetup(const uint8_t* in) {
  SetupRecord r;
  r.capitalisation = getLengthPrefixed(in + sf::kCapitalisationOffset, 1);
  r.tapeFormat = getLengthPrefixed(in + sf::kTapeFormatOffset, 1);
  r.pickList = getLengthPrefixed(in + sf::kPickListOffset, 1);
  r.printerPort = getLengthPrefixed(in + sf::kPrinterPortOffset, 4);
  r.pageLength = getLengthPrefixed(in + sf::kPageLengthOffset, 2);
  r.labelPause = getLengthPrefixed(in + sf::kLabelPauseOffset, 1);
  for (int i = 0; i < sf::kCategoryCount; ++i)
    r.categories[static_cast<size_t>(i)] =
        getLengthPrefixed(in + sf::kCategoriesOffset + i * sf::kCategorySize, sf::kCategoryLength);
  return r;
}

SetupFlags deriveSetupFlags(const SetupRecord& r) {
  SetupFlags f;
  // The comparisons are exact: a tape format of "n" or "" still selects the time pictures, and
  // only "Y" turns capitalisation on.
  f.timePictures = r.tapeFormat != "N";
  f.labelPause = r.labelPause != "N";
  f.capitalisation = r.capitalisation == "Y";
  return f;
}

// Values are joined with "|" and no trailing bar, so twenty categories give nineteen bars. The
// padding of each value is kept.
std::string categoryList(const SetupRecord& r) {
  std::string list;
  for (int i = 0; i < sf::kCategoryCount; ++i) {
    if (i > 0) list += '|';
    list += r.categories[static_cast<size_t>(i)];
  }
  return list;
}

bool readSetupFile(const std::string& path, SetupRecord& record) {
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().openForReading(path, file) != 0) return false;
  uint8_t bytes[sf::kRecordSize];
  size_t moved = 0;
  // A file shorter than the record counts as unreadable; record is then left untouched.
  const bool read = file->read(bytes, sizeof bytes, moved) == 0 && moved == sizeof bytes;
  (void)file->close();  // read only: nothing to lose
  if (!read) return false;
  record = decodeSetup(bytes);
  return true;
}

bool writeSetupFile(const std::string& path, const SetupRecord& record) {
  // Zeroed first, because encodeSetup writes only the fields and leaves the bytes between them as
  // they are.
  uint8_t bytes[sf::kRecordSize] = {};
  encodeSetup(record, bytes);
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().create(path, file) != 0) return false;
  size_t moved = 0;
  const bool written = file->write(bytes, sizeof bytes, moved) == 0 && moved == sizeof bytes;
  const bool closed = file->close() == 0;
  return written && closed;
}

std::string setupFilePath(const std::string& directory) {
  // "" gives the bare name in the current directory, and "data/" is joined without doubling the
  // slash.
  if (directory.empty()) return std::string(kSetupFileName);
  if (directory.back() == '/') return directory + std::string(kSetupFileName);
  return directory + "/" + std::string(kSetupFileName);
}

SetupState& setupState() { return state(); }

void startSetupOptions() { state() = SetupState{}; }

void applySetupOptions() {
  SetupState& s = state();
  s.flags = deriveSetupFlags(s.record);
  applyPictureOptions(s.record.capitalisation, s.record.tapeFormat);
}

bool readSetup(const std::string& directory) {
  SetupState& s = state();
  SetupRecord read;
  const bool found = readSetupFile(setupFilePath(directory), read);
  // A missing or short file falls back to the defaults without writing them; the return value
  // tells the caller which case happened.
  s.record = found ? read : defaultSetup();
  applySetupOptions();
  return found;
}

bool writeSetup(const std::string& directory) {
  return writeSetupFile(setupFilePath(directory), state().record);
}

}  // namespace catalog
