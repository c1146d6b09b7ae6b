// The movie record to the byte, the blank record, pictures, value lists, keys and the
// catalogue's file names.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "catalog/movierecord.h"
#include "support/casefold.h"
#include "tests/catalog/catalog_fixture.h"

namespace catalogtest {
namespace {

using catalog::MovieField;

// Adds nothing to the shared catalogue fixture, so each test starts from whatever state that
// fixture sets up.
class MovieRecordTest : public CatalogTest {};

// Copies count raw bytes from offset so a field's stored form can be compared byte for byte,
// status bytes included.
std::string bytesAt(const catalog::MovieRecord& r, int offset, int count) {
  return std::string(reinterpret_cast<const char*>(r.data()) + offset, static_cast<size_t>(count));
}

// A length-prefixed value as stored: length byte, text, zeros to the capacity.
std::string stored(const std::string& text, int capacity) {
  std::string s(1, static_cast<char>(text.size()));
  s += text;
  // Capacity plus one covers the length byte: stored("Jaws", 40) is the byte 4, then "Jaws", then
  // 36 zeros, 41 bytes in all, the size the TITLE row lists.
  s.resize(static_cast<size_t>(capacity + 1), '\0');
  return s;
}

// The fields lie end to end after the 4-byte status, each offset being the previous offset plus
// its size: CAST 4+61 gives CAT at 65, and YEAR at 332+5 ends at the record length 337.
TEST_F(MovieRecordTest, FieldsLieAtTheirOffsets) {
  struct Row {
    MovieField field;
    const char* name;
    int offset;
    int size;
  };
  const Row rows[] = {
      {MovieField::Cast, "CAST", 4, 61},          {MovieField::Cat, "CAT", 65, 11},
      {MovieField::Color, "COLOR", 76, 3},        {MovieField::Comment, "COMMENT", 79, 4},
      {MovieField::CoStarF, "CO_STAR_F", 83, 13}, {MovieField::CoStarL, "CO_STAR_L", 96, 13},
      {MovieField::Critics, "CRITICS", 109, 5},   {MovieField::DirF, "DIR_F", 114, 13},
      {MovieField::DirL, "DIR_L", 127, 13},       {MovieField::MovNo, "MOV_NO", 140, 8},
      {MovieField::Note, "NOTE", 148, 69},        {MovieField::Pub, "PUB", 217, 13},
      {MovieField::Rating, "RATING", 230, 6},     {MovieField::Speed, "SPEED", 236, 4},
      {MovieField::Start, "START", 240, 7},       {MovieField::StarF, "STAR_F", 247, 13},
      {MovieField::StarL, "STAR_L", 260, 13},     {MovieField::Stop, "STOP", 273, 7},
      {MovieField::TapeNo, "TAPE_NO", 280, 7},    {MovieField::Time, "TIME", 287, 4},
      {MovieField::Title, "TITLE", 291, 41},      {MovieField::Year, "YEAR", 332, 5},
  };
  const catalog::FieldTable& table = catalog::recordDefinition().fields;
  EXPECT_EQ(table.recordLength, 337);
  EXPECT_EQ(table.fieldCount, 22);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const catalog::FieldDescriptor& d = table[row.field];
    EXPECT_EQ(d.name, row.name);
    EXPECT_EQ(d.offset, row.offset);
    EXPECT_EQ(catalog::layoutOf(row.field).size(), row.size);
    EXPECT_EQ(table.find(row.name), &d);

    // Writing a field touches its own bytes and nothing else.
    catalog::MovieRecord r;
    // A field of kind 'M' is a 4-byte memo link, stored lowest byte first, so 0x01020304 reads
    // back as 04 03 02 01.
    if (d.kind == 'M') {
      r.setMemo(0x01020304);
      EXPECT_EQ(bytesAt(r, row.offset, 4), std::string("\x04\x03\x02\x01", 4));
    } else {
      // Five characters too many, so set must cut the value to the capacity, and get must return
      // exactly capacity characters.
      r.set(row.field, std::string(static_cast<size_t>(d.capacity + 5), 'x'));  // cut to capacity
      EXPECT_EQ(bytesAt(r, row.offset, row.size), stored(std::string(static_cast<size_t>(d.capacity), 'x'), d.capacity));
      EXPECT_EQ(r.get(row.field).size(), static_cast<size_t>(d.capacity));
    }
    // Counts non-zero bytes over the whole record: a new record must start all zeros, so the count
    // equals the field's own bytes and proves that no write spilled into a neighbour.
    int touched = 0;
    for (int i = 0; i < catalog::kMovieRecordSize; ++i) touched += r.data()[i] != 0;
    EXPECT_EQ(touched, d.kind == 'M' ? 4 : d.capacity + 1);
  }
  // Lookup by name is exact: a trailing blank or lower case finds nothing.
  EXPECT_EQ(table.find("TITLE "), nullptr);
  EXPECT_EQ(table.find("title"), nullptr);
}

TEST_F(MovieRecordTest, ShorterValueClearsTheRestOfTheField) {
  catalog::MovieRecord r;
  r.set(MovieField::Title, "A long title for a film");
  r.set(MovieField::Title, "Jaws");
  // The shorter value zeroes the rest of the field, so no letters of the old title remain after
  // "Jaws".
  EXPECT_EQ(bytesAt(r, 291, 41), stored("Jaws", 40));
  r.setStatus(-2);
  // The status is a little-endian 32-bit integer: -2 is FE FF FF FF.
  EXPECT_EQ(bytesAt(r, 0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
}

TEST_F(MovieRecordTest, DamagedLengthByteIsCutToTheCapacity) {
  catalog::MovieRecord r;
  // A length byte of 200 is larger than COLOR's capacity of 2, so get reads only the two bytes the
  // field holds.
  r.data()[76] = 200;  // COLOR holds 2 characters
  r.data()[77] = 'B';
  r.data()[78] = 'W';
  EXPECT_EQ(r.get(MovieField::Color), "BW");
}

// The blank record byte for byte, under both sets of pictures.
TEST_F(MovieRecordTest, BlankRecordByteForByte) {
  // The second pass applies the options and leaves them set, so the blank record must be the same
  // whichever pictures are in force.
  for (bool options : {false, true}) {
    SCOPED_TRACE(options ? "capitalisation and time pictures" : "default pictures");
    if (options) catalog::applyPictureOptions("Y", "T");
    catalog::MovieRecord r;
    // Filling with 0x55 makes any byte that blankRecord leaves alone show up; the status is one
    // such byte range, and the expected bytes copy it unchanged.
    std::memset(r.data(), 0x55, catalog::kMovieRecordSize);
    catalog::blankRecord(r);
    std::string expected = bytesAt(r, 0, 4);  // the status is not the blank record's business
    // Builds the expected record by walking the layouts in order, which holds only because they
    // lie end to end after the status.
    for (const catalog::FieldLayout& l : catalog::kFieldLayouts) {
      if (l.kind == 'M') {
        expected += std::string(4, '\0');
      } else if (l.name == "MOV_NO") {
        expected += stored("      0", 7);
      } else if (l.name == "TIME") {
        expected += stored("  0", 3);
      } else if (l.name == "YEAR") {
        expected += stored("   0", 4);
      } else {
        expected += stored(std::string(static_cast<size_t>(l.capacity), ' '), l.capacity);
      }
    }
    EXPECT_EQ(bytesAt(r, 0, catalog::kMovieRecordSize), expected);
    EXPECT_EQ(r.get(MovieField::Start), "      ");
    EXPECT_EQ(r.memo(), 0);
  }
}

TEST_F(MovieRecordTest, PicturesFollowTheSetupOptions) {
  struct Case {
    const char* caps;
    const char* time;
    const char* title;
    const char* rating;
    const char* color;
    const char* start;
  };
  // Caps "Y" turns the title and name pictures to S and rating and colour to U; any time option
  // but "N" gives the ##:##:## picture for START and STOP.
  const Case cases[] = {
      {"Y", "N", "40S", "5U", "2U", "6X"},
      {"N", "N", "40X", "5X", "2X", "6X"},
      {"y", "T", "40X", "5X", "2X", "##:##:##"},  // only an upper-case Y capitalises
      {"Y", "n", "40S", "5U", "2U", "##:##:##"},  // anything but N is the time picture
  };
  const catalog::FieldTable& t = catalog::recordDefinition().fields;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caps) + "/" + c.time);
    catalog::applyPictureOptions(c.caps, c.time);
    EXPECT_EQ(t[MovieField::Title].picture, c.title);
    // The star's last name follows the same capitalisation choice as the title, at 12 places.
    EXPECT_EQ(t[MovieField::StarL].picture, std::string(c.title) == "40S" ? "12S" : "12X");
    EXPECT_EQ(t[MovieField::Rating].picture, c.rating);
    EXPECT_EQ(t[MovieField::Color].picture, c.color);
    EXPECT_EQ(t[MovieField::Start].picture, c.start);
    EXPECT_EQ(t[MovieField::Stop].picture, c.start);
    EXPECT_EQ(t[MovieField::TapeNo].picture, "6X");
    EXPECT_EQ(t[MovieField::MovNo].picture, "7#");
    EXPECT_EQ(t[MovieField::Comment].picture, "68*3");
  }
  // Switching pictures leaves stored values as they are.
  catalog::MovieRecord r = movie({{MovieField::Title, "lower case"}});
  // The record was filled before the options changed, so a picture affects only what is typed
  // later.
  catalog::applyPictureOptions("Y", "N");
  EXPECT_EQ(r.get(MovieField::Title), "lower case");
}

// Keys: built from the stored values, upper-cased through the keyboard's table.
TEST_F(MovieRecordTest, KeysOfAMovie) {
  struct Case {
    const char* what;
    catalog::MovieRecord record;
    int key;
    std::string expected;
  };
  // Key 2 is the first 8 characters of the last name plus the first 4 of the first name,
  // upper-cased: "HOLLINGW" + "ANN " makes 12. Key 5 is 6 of the category plus 4 of the title. Key
  // 6 upper-cases only the tape part.
  const Case cases[] = {
      {"title, first 25 positions",
       movie({{MovieField::Title, "Close Encounters of the Third Kind"}}), 1, "CLOSE ENCOUNTERS OF THE T"},
      {"star, long last name", movie({{MovieField::StarL, "Hollingwood "}, {MovieField::StarF, "Ann         "}}),
       2, "HOLLINGWANN "},
      {"star, upper case", movie({{MovieField::StarL, "HOLLINGWAY  "}, {MovieField::StarF, "ANNE        "}}), 2,
       "HOLLINGWANNE"},
      {"co-star", movie({{MovieField::CoStarL, "Bergman"}, {MovieField::CoStarF, "Ingrid"}}), 3,
       "BERGMANINGR"},  // an unpadded value gives what it has
      {"director", movie({{MovieField::DirL, "Hitchcock   "}, {MovieField::DirF, "Alfred      "}}), 4,
       "HITCHCOCALFR"},
      {"category and title", movie({{MovieField::Cat, "drama     "}, {MovieField::Title, "casablanca"}}), 5,
       "DRAMA CASA"},
      {"tape and start (start left as it is)",
       movie({{MovieField::TapeNo, "ab0001"}, {MovieField::Start, "xy2345"}}), 6, "AB0001xy"},
      {"movie number", movie({{MovieField::MovNo, "     42"}}), 7, "     42"},
      {"movie number typed with a zero", movie({{MovieField::MovNo, "042"}}), 7, "     42"},
      {"accented letters", movie({{MovieField::Title, "\x82t\x82 \x87" "a \x83 \x81"}}), 1,
       "\x90T\x90 \x80" "A A \x9A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(catalog::buildKey(c.record, c.key), c.expected);
    // The overload that takes a file number first must give the same key for file 1.
    EXPECT_EQ(catalog::buildKey(1, c.key, c.record), c.expected);
  }
}

TEST_F(MovieRecordTest, KeysFollowTheKeyCaseTable) {
  // The built-in table, whatever the keyboard layer holds (nothing here started it).
  EXPECT_EQ(catalog::buildKey(movie({{MovieField::Title, "\x82t\x82"}}), 1), "\x90T\x90");
  // A country's table replaces the upper half.
  std::array<uint8_t, 128> map{};
  // Each upper-half byte maps to itself except 0x82, so only that byte's key changes.
  for (int i = 0; i < 128; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + i);
  map[0x82 - 128] = 'E';
  catalog::setKeyCaseTable(support::countryCaseTables(map));
  EXPECT_EQ(catalog::buildKey(movie({{MovieField::Title, "\x82t\x82"}}), 1), "ETE");
  // The module's start-up puts the built-in table back.
  catalog::startRecordDefinition();
  EXPECT_EQ(catalog::buildKey(movie({{MovieField::Title, "\x82t\x82"}}), 1), "\x90T\x90");
}

TEST_F(MovieRecordTest, KeyEdges) {
  const catalog::MovieRecord r = movie({{MovieField::Title, "Jaws"}});
  // Keys exist only for file 1 and key numbers 1 to 7; anything else gives an empty key.
  EXPECT_EQ(catalog::buildKey(2, 1, r), "");  // only file 1 has keys
  EXPECT_EQ(catalog::buildKey(r, 0), "");
  EXPECT_EQ(catalog::buildKey(r, 8), "");
  EXPECT_EQ(catalog::normaliseKey(2, 1, "jaws"), "jaws");
  // For key 7 blanks are dropped and the digits right-aligned in 7 places; text that is not a
  // number becomes 0.
  EXPECT_EQ(catalog::normaliseKey(1, 7, "42"), "     42");
  EXPECT_EQ(catalog::normaliseKey(1, 7, " 0 4 2 "), "     42");
  EXPECT_EQ(catalog::normaliseKey(1, 7, "abc"), "      0");
  EXPECT_EQ(catalog::normaliseKey(1, 6, "ab0001xy"), "AB0001xy");
  // Only the key's 12 characters are upper-cased: "hollingwooda" becomes "HOLLINGWOODA", and "nn
  // extra" is left as typed.
  EXPECT_EQ(catalog::normaliseKey(1, 2, "hollingwoodann extra"), "HOLLINGWOODAnn extra");
  // Blank movies all share the key of movie number 0.
  catalog::MovieRecord blank;
  catalog::blankRecord(blank);
  EXPECT_EQ(catalog::buildKey(blank, 7), "      0");
  EXPECT_EQ(catalog::buildKey(blank, 1), std::string(25, ' '));
}

TEST_F(MovieRecordTest, KeyDefinitions) {
  const auto& keys = catalog::recordDefinition().keys;
  // Arrays indexed by key number minus one; every key but the movie number allows duplicates.
  const int lengths[] = {25, 12, 12, 12, 10, 8, 7};
  const int prompts[] = {25, 8, 8, 8, 6, 6, 7};
  const int reEdit[] = {1, 3, 5, 8, 10, 15, 0};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(keys[static_cast<size_t>(k)].keyLength, lengths[k]);
    EXPECT_EQ(keys[static_cast<size_t>(k)].promptLength, prompts[k]);
    EXPECT_EQ(keys[static_cast<size_t>(k)].reEditField, reEdit[k]);
    EXPECT_EQ(keys[static_cast<size_t>(k)].duplicates, k != 6);
  }
  EXPECT_EQ(keys[6].name, "MOVIE NUMBER");
  EXPECT_EQ(keys[5].statusName, "Tape #");
  EXPECT_EQ(keys[2].promptField, MovieField::CoStarL);
  EXPECT_EQ(keys[6].kind, 'N');
}

TEST_F(MovieRecordTest, CatalogueNames) {
  EXPECT_EQ(catalog::recordDefinition().names.dataFile, "MYVIDS.TSC");
  EXPECT_EQ(catalog::recordDefinition().names.indexFiles[6], "MYVIDS.T7");
  // Blanks are removed from the name, and the data file takes .TSC while index n takes .Tn, stored
  // at indexFiles[n-1].
  catalog::setCatalogueNames(" MY FILMS ");
  EXPECT_EQ(catalog::recordDefinition().names.dataFile, "MYFILMS.TSC");
  EXPECT_EQ(catalog::recordDefinition().names.indexFiles[0], "MYFILMS.T1");
  catalog::startRecordDefinition();
  EXPECT_EQ(catalog::recordDefinition().names.dataFile, "MYVIDS.TSC");

  struct Case {
    const char* name;
    bool valid;
  };
  // Wildcards, path separators, plus signs and dots are refused; letters, digits, blanks, hyphens,
  // underscores and the empty name pass.
  const Case cases[] = {{"FILMS", true},    {"MY FILM", true}, {"", true},      {"A*B", false},
                        {"A?", false},     {"A/B", false},    {"A+B", false},  {"MOVIES1", true},
                        {"../EVIL", false}, {"A.B", false},   {"..", false},   {"NEW-1_A", true}};
  for (const Case& c : cases) EXPECT_EQ(catalog::catalogueNameValid(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace catalogtest
