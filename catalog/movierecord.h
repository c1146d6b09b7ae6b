// The movie record: its bytes, the field table, the pictures, the value lists, the seven
// keys and the names of a catalogue's eight files.
//
// One movie is one 337-byte record of the catalogue's data file. After the 4-byte
// record status every field is a length-prefixed string (one length byte, then the
// field's capacity in bytes), except COMMENT, which holds the little-endian record
// number of the first record of the movie's memo chain (memochain.h). The fields lie in
// alphabetical order of their names:
//
//   offset size field      kind cap     offset size field      kind cap
//   0      4    status     -    -       148    69   NOTE       C    68
//   4      61   CAST       C    60      217    13   PUB        C    12
//   65     11   CAT        C    10      230    6    RATING     C    5
//   76     3    COLOR      C    2       236    4    SPEED      C    3
//   79     4    COMMENT    M    -       240    7    START      C    6
//   83     13   CO_STAR_F  C    12      247    13   STAR_F     C    12
//   96     13   CO_STAR_L  C    12      260    13   STAR_L     C    12
//   109    5    CRITICS    C    4       273    7    STOP       C    6
//   114    13   DIR_F      C    12      280    7    TAPE_NO    C    6
//   127    13   DIR_L      C    12      287    4    TIME       N    3
//   140    8    MOV_NO     N    7       291    41   TITLE      C    40
//                                       332    5    YEAR       N    4
//
// Bytes after a string's current length are kept zero by this module. MovieRecord is a
// plain byte image read and written field by field: nothing is ever cast onto it.
//
// Program-wide state (the field table with its pictures, the key definitions and the
// file-name block) lives in one RecordDefinition owned by this module and is reset by
// startRecordDefinition(), the module's start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/casefold.h"

namespace catalog {

// ---- the record layout ----

inline constexpr int kMovieRecordSize = 337;
inline constexpr int kMovieFieldCount = 22;
inline constexpr int kStatusOffset = 0;
inline constexpr int32_t kStatusInUse = 0;
// The most live records a catalogue may hold; a new movie is refused beyond it.
inline constexpr int32_t kMaxLiveRecords = 0x7FFFFFFE;
// The longest key of any index.
inline constexpr int kMaxKeyLength = 41;

// The fields in the order of the field table (alphabetical; index = table position - 1).
enum class MovieField : uint8_t {
  Cast, Cat, Color, Comment, CoStarF, CoStarL, Critics, DirF, DirL, MovNo, Note,
  Pub, Rating, Speed, Start, StarF, StarL, Stop, TapeNo, Time, Title, Year
};

struct FieldLayout {
  std::string_view name;
  char kind;     // 'C' character, 'N' numeric (digits), 'M' memo reference
  int offset;    // from the start of the record
  int capacity;  // characters of a C or N field; 4 (the record number) for M
  constexpr int size() const { return kind == 'M' ? 4 : capacity + 1; }
};

inline constexpr std::array<FieldLayout, kMovieFieldCount> kFieldLayouts = {{
    {"CAST", 'C', 4, 60},       {"CAT", 'C', 65, 10},       {"COLOR", 'C', 76, 2},
    {"COMMENT", 'M', 79, 4},    {"CO_STAR_F", 'C', 83, 12}, {"CO_STAR_L", 'C', 96, 12},
    {"CRITICS", 'C', 109, 4},   {"DIR_F", 'C', 114, 12},    {"DIR_L", 'C', 127, 12},
    {"MOV_NO", 'N', 140, 7},    {"NOTE", 'C', 148, 68},     {"PUB", 'C', 217, 12},
    {"RATING", 'C', 230, 5},    {"SPEED", 'C', 236, 3},     {"START", 'C', 240, 6},
    {"STAR_F", 'C', 247, 12},   {"STAR_L", 'C', 260, 12},   {"STOP", 'C', 273, 6},
    {"TAPE_NO", 'C', 280, 6},   {"TIME", 'N', 287, 3},      {"TITLE", 'C', 291, 40},
    {"YEAR", 'N', 332, 4},
}};

inline constexpr const FieldLayout& layoutOf(MovieField f) {
  return kFieldLayouts[static_cast<size_t>(f)];
}

// ---- length-prefixed strings in byte images ----

// The string stored at p: its length byte (cut to capacity when a damaged image says
// more), then that many bytes.
std::string getLengthPrefixed(const uint8_t* p, int capacity);
// Stores text at p, cut to capacity; the bytes after it up to the capacity become 0.
void putLengthPrefixed(uint8_t* p, int capacity, std::string_view text);

// ---- the record ----

class MovieRecord {
 public:
  MovieRecord() { bytes_.fill(0); }

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr int size() { return kMovieRecordSize; }

  int32_t status() const;
  void setStatus(int32_t status);

  // The value of a C or N field (the memo field gives its number as text).
  std::string get(MovieField f) const;
  // Sets a C or N field, cut to its capacity. Not for COMMENT.
  void set(MovieField f, std::string_view value);

  // The COMMENT field: record number of the memo chain's first record, 0 for none.
  int32_t memo() const;
  void setMemo(int32_t firstRecord);

  bool operator==(const MovieRecord&) const = default;

 private:
  std::array<uint8_t, kMovieRecordSize> bytes_;
};

// The stored text of a C or N field without its trailing blanks (nor the zero bytes a
// damaged value may hold), read in place: valid while the record lives and is unchanged.
std::string_view trimmedValue(const MovieRecord& record, MovieField f);

// ---- pictures ----

// The picture of each field under the two setup options: capitalisation "Y" selects the
// S and U pictures of the text fields, anything else the X pictures; a tape position
// format other than "N" gives START and STOP the time picture "##:##:##", "N" gives
// "6X". Comparisons are exact ("y" is not "Y").
std::string_view pictureFor(MovieField f, std::string_view capitalisation,
                            std::string_view timeFormat);

// The memo field's picture: 68 columns, 3 lines shown.
inline constexpr std::string_view kMemoPicture = "68*3";

// ---- the field table ----

struct FieldDescriptor {
  char kind = 'C';
  uint8_t reserved = 0;
  std::string picture;       // the edit picture in force
  int offset = 0;            // where the field's value lies in the record buffer
  int capacity = 0;
  std::string_view name;
  MovieField field = MovieField::Cast;
};

struct FieldTable {
  int recordLength = kMovieRecordSize;
  int fieldCount = kMovieFieldCount;
  std::array<FieldDescriptor, kMovieFieldCount> fields;

  const FieldDescriptor& operator[](MovieField f) const { return fields[static_cast<size_t>(f)]; }
  // The descriptor of a field name (exact, upper case), or nullptr.
  const FieldDescriptor* find(std::string_view name) const;
};

// ---- keys ----

inline constexpr int kKeyCount = 7;

// One part of a key: positions first .. first + count - 1 of a field's stored value.
struct KeyPart {
  MovieField field;
  int first;
  int count;
};

struct KeyDefinition {
  std::string_view name;        // asked for by "Enter Key"
  std::string_view statusName;  // shown on the status line
  std::array<KeyPart, 2> parts;
  int partCount = 1;
  int keyLength = 0;
  int promptLength = 0;
  bool duplicates = true;
  char kind = 'C';
  int reEditField = 0;          // form field reopened when the key is refused (0: the first)
  MovieField promptField = MovieField::Title;  // first field of the key, edited by "Enter Key"
};

// The seven key definitions as shipped (prompt fields included).
const std::array<KeyDefinition, kKeyCount>& shippedKeyDefinitions();

// ---- the catalogue's file names ----

inline constexpr std::string_view kDefaultCatalogueName = "MYVIDS";

struct CatalogueNames {
  std::string dataFile;                       // N.TSC
  std::array<std::string, kKeyCount> indexFiles;  // N.T1 .. N.T7
};

// The names for catalogue name `name`, with all spaces removed from it.
CatalogueNames catalogueNamesFor(std::string_view name);

// ---- program-wide state of the record definition ----

struct RecordDefinition {
  FieldTable fields;
  std::array<KeyDefinition, kKeyCount> keys;
  CatalogueNames names;
  // The upper case of every byte as keys use it (support/casefold.h).
  std::array<uint8_t, 256> keyUpper = support::builtInCaseTables().upper;
};

RecordDefinition& recordDefinition();

// The module's start-up: the field table built, the key definitions as shipped, the
// file-name block naming MYVIDS and the built-in upper-case table for keys.
void startRecordDefinition();

// Sets the upper-case table keys are built with. RMK and AFFIX both give it the table of
// the country settings, the one the keyboard layer uses too, so that both programs keep
// the same key order.
void setKeyCaseTable(const support::CaseTables& tables);

// Fills the 22 descriptors and the header (record length 337, 22 fields), with the
// pictures of the default setup options (no capitalisation, counter positions).
void buildFieldTable();

// Switches the pictures of the field table as pictureFor() says. Stored values are not
// touched.
void applyPictureOptions(std::string_view capitalisation, std::string_view timeFormat);

// Replaces the file-name block for catalogue `name` (spaces removed).
void setCatalogueNames(std::string_view name);

// Whether a typed catalogue name is a name the catalogue's files can take in the data
// directory: the text with all spaces removed, judged by support::validPlainName
// (letters, digits, "-" and "_"; never a path, so no catalogue file is ever made outside
// the data directory).
bool catalogueNameValid(std::string_view name);

// ---- the blank record and the value lists ----

// Every C field filled with spaces to the input positions of its picture in force, every
// N field the number 0 right-aligned in its picture's width, COMMENT 0. The record
// status is left as it is.
void blankRecord(MovieRecord& record);

// The lists of the four list fields, values separated by "|".
inline constexpr std::string_view kRatingList = "PG   |PG-13|R    |NR   |G    |NC-17|X    |XXX  |";
// Four stars down to a half star; 0xAB is the half.
inline constexpr std::string_view kCriticsList =
    "****|***\xAB|*** |**\xAB |**  |*\xAB  |*   |\xAB   |";
inline constexpr std::string_view kSpeedList = "SP |LP |SLP|CLV|CAV";

// ---- building keys ----

// The key of the movie in `record` for key 1..7, normalised: at most 41 characters.
// Empty for a key number outside 1..7.
std::string buildKey(const MovieRecord& record, int keyNumber);
// The same for file number 1, the catalogue's data file; empty for any other file.
std::string buildKey(int fileNumber, int keyNumber, const MovieRecord& record);

// Normalises a key text: upper-cases the positions of the key's parts (keys 1-6), or
// rewrites the first 7 positions as a whole number right-aligned in 7 (key 7). For a
// file number other than 1 the text comes back unchanged.
std::string normaliseKey(int fileNumber, int keyNumber, std::string_view text);

// The upper case of a character as keys use it: the record definition's key case table,
// whatever the last key was.
uint8_t keyUpperChar(uint8_t c);

}  // namespace catalog
