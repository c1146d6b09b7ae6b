/*
 * Defines the movie record: its fixed field layout, checked at compile time, reading and writing
 * of length-prefixed fields, each field's picture, the shipped key definitions, the building and
 * normalising of keys, and the catalogue's file names. A single program-wide RecordDefinition,
 * reached through state(), holds the field table, the key definitions, the file names and the key
 * case table. startRecordDefinition resets it and fills it from the layout table and the shipped
 * keys. applyPictureOptions, setCatalogueNames and setKeyCaseTable later replace parts of it. Key
 * normalisation upper-cases through whatever case table the state holds at that moment.
 */
#include "catalog/movierecord.h"

#include <algorithm>

#include "engine/coding.h"
#include "screen/picture.h"
#include "support/text.h"

namespace catalog {

namespace {

// The layout table must describe the record exactly: each field right after the one
// before it, the last one ending at the record's end.
constexpr bool layoutIsContiguous() {
  // The first field starts at 4, after the record status.
  int next = 4;
  for (const FieldLayout& f : kFieldLayouts) {
    if (f.offset != next) return false;
    next = f.offset + f.size();
  }
  return next == kMovieRecordSize;
}
static_assert(layoutIsContiguous(), "the movie record layout has a gap or an overlap");

// Each key's parts are (field, first position, count). The Star key takes 8 characters of the last
// name and 4 of the first name, 12 in all. Category takes 6 + 4 = 10 and Tape # takes 6 + 2 = 8,
// matching the ranges normaliseKey upper-cases. A second part with count 0 is unused.
constexpr std::array<KeyDefinition, kKeyCount> kShippedKeys = {{
    {"TITLE", "Title", {{{MovieField::Title, 1, 25}, {MovieField::Title, 1, 0}}}, 1, 25, 25, true,
     'C', 1, MovieField::Title},
    {"STAR LAST NAME", "Star", {{{MovieField::StarL, 1, 8}, {MovieField::StarF, 1, 4}}}, 2, 12, 8,
     true, 'C', 3, MovieField::StarL},
    {"CO-STAR LAST NAME", "Co-Star", {{{MovieField::CoStarL, 1, 8}, {MovieField::CoStarF, 1, 4}}},
     2, 12, 8, true, 'C', 5, MovieField::CoStarL},
    {"DIRECTOR LAST NAME", "Director", {{{MovieField::DirL, 1, 8}, {MovieField::DirF, 1, 4}}}, 2,
     12, 8, true, 'C', 8, MovieField::DirL},
    {"CATEGORY", "Category", {{{MovieField::Cat, 1, 6}, {MovieField::Title, 1, 4}}}, 2, 10, 6, true,
     'C', 10, MovieField::Cat},
    {"TAPE NUMBER", "Tape #", {{{MovieField::TapeNo, 1, 6}, {MovieField::Start, 1, 2}}}, 2, 8, 6,
     true, 'C', 15, MovieField::TapeNo},
    {"MOVIE NUMBER", "Movie #", {{{MovieField::MovNo, 1, 7}, {MovieField::MovNo, 1, 0}}}, 1, 7, 7,
     false, 'N', 0, MovieField::MovNo},
}};

// Upper-cases positions first .. last (1-based) of text, as far as it reaches.
void upperRange(std::string& text, int first, int last) {
  // The loop stops at the end of the text, so a short key upper-cases only what it has.
  for (int i = first; i <= last && i <= static_cast<int>(text.size()); ++i) {
    char& c = text[static_cast<size_t>(i - 1)];
    c = static_cast<char>(keyUpperChar(static_cast<uint8_t>(c)));
  }
}

// Positions first .. first + count - 1 (1-based) of text; what there is of them.
std::string positions(const std::string& text, int first, int count) {
  const size_t from = static_cast<size_t>(first - 1);
  // A start past the text or a count of 0 or less gives "". substr clips at the end, so a count
  // running past it yields the rest of the text.
  if (from >= text.size() || count <= 0) return {};
  return text.substr(from, static_cast<size_t>(count));
}

RecordDefinition& state() {
  static RecordDefinition s;
  return s;
}

}  // namespace

// ---- length-prefixed strings ----

std::string getLengthPrefixed(const uint8_t* p, int capacity) {
  // The length byte is clamped to the capacity, so a damaged length never reads past the field.
  const int length = std::min<int>(p[0], capacity);
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length));
}

void putLengthPrefixed(uint8_t* p, int capacity, std::string_view text) {
  // The text is cut to the capacity and to 255, the most one length byte can hold. The rest of the
  // field is zero-filled: "SMITH" in capacity 12 gives length 5, five characters, then 7 zeros.
  const size_t length = std::min(text.size(), static_cast<size_t>(std::clamp(capacity, 0, 255)));
  p[0] = static_cast<uint8_t>(length);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), length, p + 1);
  std::fill(p + 1 + length, p + 1 + capacity, uint8_t{0});
}

// ---- MovieRecord ----

int32_t MovieRecord::status() const { return engine::getInt32(bytes_.data() + kStatusOffset); }

void MovieRecord::setStatus(int32_t status) { engine::putInt32(bytes_.data() + kStatusOffset, status); }

std::string MovieRecord::get(MovieField f) const {
  const FieldLayout& l = layoutOf(f);
  // A memo field reads as the decimal number of its chain's first record. set() ignores memo
  // fields, which change only through setMemo.
  if (l.kind == 'M') return std::to_string(memo());
  return getLengthPrefixed(bytes_.data() + l.offset, l.capacity);
}

void MovieRecord::set(MovieField f, std::string_view value) {
  const FieldLayout& l = layoutOf(f);
  if (l.kind == 'M') return;
  putLengthPrefixed(bytes_.data() + l.offset, l.capacity, value);
}

int32_t MovieRecord::memo() const {
  return engine::getInt32(bytes_.data() + layoutOf(MovieField::Comment).offset);
}

void MovieRecord::setMemo(int32_t firstRecord) {
  engine::putInt32(bytes_.data() + layoutOf(MovieField::Comment).offset, firstRecord);
}

// ---- pictures ----

std::string_view pictureFor(MovieField f, std::string_view capitalisation,
                            std::string_view timeFormat) {
  // Only exactly "Y" selects the capitalising pictures. For times, "N" gives a plain 6-character
  // field and any other value gives "##:##:##".
  const bool caps = capitalisation == "Y";
  switch (f) {
    case MovieField::Cast: return caps ? "60S" : "60X";
    case MovieField::Cat: return caps ? "10S" : "10X";
    case MovieField::Color: return caps ? "2U" : "2X";
    case MovieField::CoStarF:
    case MovieField::CoStarL:
    case MovieField::DirF:
    case MovieField::DirL:
    case MovieField::Pub:
    case MovieField::StarF:
    case MovieField::StarL: return caps ? "12S" : "12X";
    case MovieField::Critics: return caps ? "4S" : "4X";
    case MovieField::Rating: return caps ? "5U" : "5X";
    case MovieField::Speed: return caps ? "3U" : "3X";
    case MovieField::Title: return caps ? "40S" : "40X";
    case MovieField::Start:
    case MovieField::Stop: return timeFormat == "N" ? "6X" : "##:##:##";
    case MovieField::TapeNo: return "6X";
    case MovieField::Note: return "68X";
    case MovieField::MovNo: return "7#";
    case MovieField::Time: return "3#";
    case MovieField::Year: return "4#";
    case MovieField::Comment: return kMemoPicture;
  }
  return "X";
}

// ---- field table ----

const FieldDescriptor* FieldTable::find(std::string_view name) const {
  for (const FieldDescriptor& d : fields)
    if (d.name == name) return &d;
  return nullptr;
}

const std::array<KeyDefinition, kKeyCount>& shippedKeyDefinitions() { return kShippedKeys; }

RecordDefinition& recordDefinition() { return state(); }

// Descriptor i takes layout i and the field MovieField(i), so kFieldLayouts must list the fields
// in enum order. Pictures start as the "N", "N" defaults.
void buildFieldTable() {
  FieldTable& t = state().fields;
  t.recordLength = kMovieRecordSize;
  t.fieldCount = kMovieFieldCount;
  for (int i = 0; i < kMovieFieldCount; ++i) {
    const FieldLayout& l = kFieldLayouts[static_cast<size_t>(i)];
    FieldDescriptor& d = t.fields[static_cast<size_t>(i)];
    d.kind = l.kind;
    d.reserved = 0;
    d.field = static_cast<MovieField>(i);
    d.picture = std::string(pictureFor(d.field, "N", "N"));
    d.offset = l.offset;
    d.capacity = l.capacity;
    d.name = l.name;
  }
}

void applyPictureOptions(std::string_view capitalisation, std::string_view timeFormat) {
  for (FieldDescriptor& d : state().fields.fields)
    d.picture = std::string(pictureFor(d.field, capitalisation, timeFormat));
}

void startRecordDefinition() {
  RecordDefinition& s = state();
  // The whole state is reset before the table is built, so earlier keys, names and pictures do not
  // survive.
  s = RecordDefinition{};
  buildFieldTable();
  s.keys = kShippedKeys;
  s.names = catalogueNamesFor(kDefaultCatalogueName);
}

// ---- file names ----

CatalogueNames catalogueNamesFor(std::string_view name) {
  const std::string base = support::removeBlanks(name);
  CatalogueNames n;
  n.dataFile = base + ".TSC";
  // Index files are numbered from 1: base + ".T1", ".T2" and so on up to kKeyCount.
  for (int k = 0; k < kKeyCount; ++k) n.indexFiles[static_cast<size_t>(k)] = base + ".T" + std::to_string(k + 1);
  return n;
}

void setCatalogueNames(std::string_view name) { state().names = catalogueNamesFor(name); }

bool catalogueNameValid(std::string_view name) {
  return support::validPlainName(support::removeBlanks(name));
}

// ---- blank record ----

void blankRecord(MovieRecord& record) {
  const FieldTable& t = state().fields;
  for (const FieldDescriptor& d : t.fields) {
    // A table not built yet has no pictures: the defaults stand in for them.
    const std::string_view picture =
        d.picture.empty() ? pictureFor(d.field, "N", "N") : std::string_view(d.picture);
    const FieldLayout& l = layoutOf(d.field);
    switch (l.kind) {
      case 'C':
        // Character fields become spaces as long as the picture's data length. Numeric fields
        // become the picture's text for 0. The default case covers memo fields, which are set to
        // no chain.
        record.set(d.field, std::string(static_cast<size_t>(screen::PictureDataLength(picture, 'C')), ' '));
        break;
      case 'N':
        record.set(d.field, screen::NumericFieldValue(0, screen::ExpandPicture(picture)));
        break;
      default:
        record.setMemo(0);
        break;
    }
  }
}

// ---- keys ----

uint8_t keyUpperChar(uint8_t c) { return recordDefinition().keyUpper[c]; }

void setKeyCaseTable(const support::CaseTables& tables) {
  recordDefinition().keyUpper = tables.upper;
}

std::string normaliseKey(int fileNumber, int keyNumber, std::string_view text) {
  std::string key(text);
  // Only file 1 has rules. Each key's upper-cased ranges match its parts in kShippedKeys.
  if (fileNumber != 1) return key;
  switch (keyNumber) {
    case 1: upperRange(key, 1, 25); break;
    case 2:
    case 3:
    case 4:
      upperRange(key, 1, 8);
      upperRange(key, 9, 12);
      break;
    case 5:
      upperRange(key, 1, 6);
      upperRange(key, 7, 10);
      break;
    case 6: upperRange(key, 1, 6); break;
    case 7: {
      // The first 7 characters are read as a number and written back 7 wide with no decimals.
      // Anything after them is kept as it is.
      const std::string digits = key.substr(0, std::min<size_t>(key.size(), 7));
      std::string number = support::realToText(support::textToReal(digits), 7, 0);
      key = number + (key.size() > 7 ? key.substr(7) : std::string());
      break;
    }
    default: break;
  }
  // The result is cut to kMaxKeyLength.
  if (key.size() > static_cast<size_t>(kMaxKeyLength)) key.resize(kMaxKeyLength);
  return key;
}

std::string buildKey(const MovieRecord& record, int keyNumber) {
  if (keyNumber < 1 || keyNumber > kKeyCount) return {};
  // The parts of a key never change at run time; only its prompt field does.
  const KeyDefinition& def = kShippedKeys[static_cast<size_t>(keyNumber - 1)];
  std::string key;
  for (int i = 0; i < def.partCount; ++i) {
    const KeyPart& p = def.parts[static_cast<size_t>(i)];
    key += positions(record.get(p.field), p.first, p.count);
  }
  // The key is cut to kMaxKeyLength before normalising, and normaliseKey cuts it again after the
  // number rewrite.
  if (key.size() > static_cast<size_t>(kMaxKeyLength)) key.resize(kMaxKeyLength);
  return normaliseKey(1, keyNumber, key);
}

std::string buildKey(int fileNumber, int keyNumber, const MovieRecord& record) {
  if (fileNumber != 1) return {};
  return buildKey(record, keyNumber);
}

std::string_view trimmedValue(const MovieRecord& record, MovieField f) {
  const FieldLayout& l = layoutOf(f);
  const uint8_t* p = record.data() + l.offset;
  // The length is clamped to the capacity, then trailing spaces and NULs are dropped. The view
  // points into the record and holds only while that record lives unchanged.
  size_t n = std::min<size_t>(p[0], static_cast<size_t>(l.capacity));
  const char* text = reinterpret_cast<const char*>(p + 1);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return {text, n};
}

}  // namespace catalog
