// Import and export of CSV files on real catalogue files: a table of fixture files with
// the exact lines the user reads and what lands in the catalogue (checked by the
// catalogue checker after every one), the two ways of adding giving the same files, and
// the export's order and text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/csvtransfer.h"
#include "catalog/fileset.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"
#include "support/text.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/common/catalogue_check.h"

namespace {

namespace fs = std::filesystem;
using catalog::CsvImport;
using catalog::FileSet;
using catalog::ImportWay;
using catalog::MovieField;
using catalog::MovieRecord;

// The catalogue's base name. Its data file is kName.TSC and its indexes are .T1 to .T7, as the
// comparison of both ways of adding reads them.
constexpr const char* kName = "FIXT";

// Binary mode writes CR LF and any byte unchanged, so the CSV bytes reach the import exactly as
// the test gives them.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds a movie (and its memo) with its seven keys, as the entry form does.
void addMovie(FileSet& files, MovieRecord record, const std::string& memoText = "") {
  // Only records with the in-use status are counted as movies by storedMovies and listed by the
  // export.
  record.setStatus(catalog::kStatusInUse);
  if (!memoText.empty()) {
    // The memo text overwrites the start of a blank memo buffer and the rest stays blank.
    // storeMemo runs before addRecord, so the memo takes a slot ahead of its movie; the export
    // test counts on that order.
    std::string buffer = catalog::blankMemoBuffer();
    buffer.replace(0, memoText.size(), memoText);
    catalog::storeMemo(buffer, record, files.data(), 0);
  }
  // addRecord fills n with the record number it gave the movie, and each index key refers to that
  // number.
  int32_t n = 0;
  engine::addRecord(files.data(), n, record.data());
  // Keys 1 to kKeyCount are built from the finished record, memo reference included. A failed
  // insert ends the helper through ASSERT.
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    std::string key = catalog::buildKey(record, k);
    ASSERT_TRUE(engine::insertKey(files.index(k), n, key));
  }
}

MovieRecord numbered(int number, const std::string& title) {
  // The title is padded to 40 characters, and the number is right-aligned in 7, the widths the
  // width test checks.
  MovieRecord r = catalogtest::movie({{MovieField::Title, support::padText(title, 40, true)}});
  r.set(MovieField::MovNo, support::intToText(number, 7));
  return r;
}

// The live movies of a catalogue by number, with their memo lines.
struct Stored {
  MovieRecord record;
  std::vector<std::string> memo;
};
std::map<int, Stored> storedMovies(const std::string& dir) {
  std::map<int, Stored> out;
  engine::DataFile data;
  EXPECT_TRUE(engine::openDataFile(data, dir + "/" + kName + ".TSC", catalog::kMovieRecordSize));
  // Scans the slots from 1 up to recordSlots. Deleted slots and slots that are not in use are
  // passed over by the status check.
  for (int32_t n = 1; n < engine::recordSlots(data); ++n) {
    MovieRecord r;
    engine::readRecord(data, n, r.data());
    if (r.status() != catalog::kStatusInUse) continue;
    Stored s{r, {}};
    // A memo reference of 0 means the movie has no memo, and its memo stays an empty list.
    if (r.memo() != 0) {
      std::string buffer;
      catalog::readMemo(data, r.memo(), catalog::catalogueMemoGeometry(), buffer);
      s.memo = catalog::memoLines(buffer);
    }
    // Movies are keyed by the number parsed from the padded MOV_NO text, so "     30" becomes 30.
    out[support::textToInt(r.get(MovieField::MovNo))] = s;
  }
  engine::closeDataFile(data);
  return out;
}

std::string trimmed(const MovieRecord& r, MovieField f) {
  // Trims both ends, so comparisons ignore the padding of fixed-width fields.
  return support::trimLeft(support::trimRight(r.get(f)));
}

// Each import() runs in a fresh numbered subdirectory, so the cases of one test never share a
// catalogue.
class CsvImportTest : public catalogtest::CatalogTest {
 protected:
  struct Run {
    std::vector<std::string> lines;
    bool storable = false;
    catalog::ImportResult result;
    std::map<int, Stored> movies;
  };

  // A catalogue in a directory of its own holding movie 7, "Existing"; the file
  // imported into it as f.csv.
  Run import(const std::string& name, const std::string& csv, bool skipBad, ImportWay way = ImportWay::kChoose) {
    // cases_ is raised first, so subdir() afterwards names the directory of the latest import.
    const std::string sub = dir.path() + "/" + std::to_string(++cases_);
    fs::create_directory(sub);
    const catalog::CatalogueNames names = catalog::catalogueNamesFor(kName);
    Run run;
    {
      FileSet files;
      EXPECT_TRUE(files.open(sub, names, FileSet::OpenMode::CreateIfMissing)) << name;
      addMovie(files, numbered(7, "Existing"));
      writeFile(sub + "/f.csv", csv);
      CsvImport import(sub + "/f.csv", "f.csv");
      import.check(catalog::movieNumbersOf(files.index(catalog::kKeyCount)), {});
      run.lines = catalog::reportLines("f.csv", import.result());
      // When storable(skipBad) is false nothing is stored, and run.result keeps its default: added
      // 0 and changed false.
      run.storable = import.storable(skipBad);
      if (run.storable) run.result = import.store(files, sub, names, {}, way);
      // The files are closed before the catalogue checker and storedMovies open them from disk.
      files.close();
    }
    // The checker runs after every case, including cases where nothing was stored.
    const testkit::CatalogueCheck check = testkit::checkCatalogue(sub, kName);
    EXPECT_TRUE(check.ok()) << name << "\n" << check.report();
    run.movies = storedMovies(sub);
    return run;
  }

  std::string subdir() const { return dir.path() + "/" + std::to_string(cases_); }

 private:
  int cases_ = 0;
};

// CR LF ends every line. Columns missing from a header are left at their blank values on import.
const std::string kHeader = "TITLE,MOV_NO,YEAR,NOTE,COMMENT\r\n";

// A value stored: the movie's number, the field, the value without its padding.
struct Value {
  int number;
  MovieField field;
  std::string value;
};

TEST_F(CsvImportTest, FixtureTable) {
  struct Case {
    const char* name;
    std::string csv;
    bool skipBad;
    std::vector<std::string> lines;  // exactly what the user reads
    int added;                       // movies added (the catalogue had one)
    std::vector<Value> values;
    std::map<int, std::vector<std::string>> memos;  // memo lines of some movies
  };
  const std::string sixtyOne = [] {
    std::string m = "\"";
    for (int i = 1; i <= 61; ++i) m += "line " + std::to_string(i) + (i < 61 ? "\n" : "\"");
    return m;
  }();
  // Longer than one memo line of 68 characters, so the import wraps it at spaces into three lines.
  const std::string paragraph =
      "A collector's note that runs on and on: bought at a flea market in the rain, played once, "
      "then kept in its sleeve for years without a scratch.";
  const std::vector<Case> cases = {
      {"quoting, embedded commas, quotes and a memo with line breaks",
       kHeader + "\"Heat, the movie\",1,1995,\"Al \"\"Scarface\"\" Pacino\",\"line one\r\nline two\"\r\nRonin,2,1998,,\r\n",
       false, {}, 2,
       {{1, MovieField::Title, "Heat, the movie"}, {1, MovieField::Note, "Al \"Scarface\" Pacino"},
        {1, MovieField::Year, "1995"}, {2, MovieField::Title, "Ronin"}},
       {{1, {"line one", "line two"}}, {2, {}}}},
      {"LF line ends",
       "TITLE,MOV_NO,YEAR,NOTE,COMMENT\n\"Heat, the movie\",1,1995,\"Al \"\"Scarface\"\" Pacino\",\"line one\nline two\"\n",
       false, {}, 1,
       {{1, MovieField::Title, "Heat, the movie"}, {1, MovieField::Note, "Al \"Scarface\" Pacino"}},
       {{1, {"line one", "line two"}}}},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + kHeader + "Alien,3,1979,,\r\n", false, {}, 1,
       {{3, MovieField::Title, "Alien"}}, {}},
      {"accented characters the code page holds", kHeader + "Am\xC3\xA9lie,4,2001,\xC3\x87\x61 va \xC2\xBD,\r\n", false,
       {}, 1, {{4, MovieField::Title, "Am\x82lie"}, {4, MovieField::Note, "\x80" "a va \xAB"}}, {}},
      {"a character the code page lacks", kHeader + "\xC5\x81\xC3\xB3\x64\xC5\xBA,5,,,\r\nOk,6,,,\r\n", false,
       {"f.csv:2: TITLE: \"\xC5\x81\" (U+0141) cannot be stored (not in code page 437)"}, 0, {}, {}},
      {"the same, bad rows skipped", kHeader + "\xC5\x81\xC3\xB3\x64\xC5\xBA,5,,,\r\nOk,6,,,\r\n", true,
       {"f.csv:2: TITLE: \"\xC5\x81\" (U+0141) cannot be stored (not in code page 437)"}, 1,
       {{6, MovieField::Title, "Ok"}}, {}},
      {"overlong fields; trailing spaces do not count",
       kHeader + std::string(41, 'x') + ",8,,,\r\nShort,9,,," + sixtyOne + "\r\n" + std::string(40, 'y') + "   ,10,,,\r\n",
       true,
       {"f.csv:2: TITLE: too long: 41 characters, at most 40",
        "f.csv:3: COMMENT: too long: the memo takes 61 lines of 68 characters, at most 60"},
       1, {{10, MovieField::Title, std::string(40, 'y')}}, {}},
      {"bad numbers",
       "TITLE,MOV_NO,YEAR,TIME\r\nA,10,19x5,90\r\nB,11,1990,1234\r\nC,-3,1990,90\r\nD,0042, 1999 ,095\r\n", true,
       {"f.csv:2: YEAR: \"19x5\" is not a whole number", "f.csv:3: TIME: \"1234\" has more than 3 digits",
        "f.csv:4: MOV_NO: \"-3\" is not a whole number"},
       1, {{42, MovieField::Title, "D"}, {42, MovieField::Year, "1999"}, {42, MovieField::Time, "95"}}, {}},
      {"duplicate movie numbers, in the file and in the catalogue", "TITLE,MOV_NO\r\nA,5\r\nB,5\r\nC,7\r\nD,5\r\n",
       true,
       {"f.csv:3: MOV_NO: movie 5 is on line 2 already", "f.csv:4: MOV_NO: movie 7 is in the catalogue already",
        "f.csv:5: MOV_NO: movie 5 is on line 2 already"},
       1, {{5, MovieField::Title, "A"}, {7, MovieField::Title, "Existing"}}, {}},
      {"blank movie numbers get the next free numbers", "TITLE,MOV_NO\r\nA,\r\nB,12\r\nC,  \r\n", false, {}, 3,
       {{13, MovieField::Title, "A"}, {12, MovieField::Title, "B"}, {14, MovieField::Title, "C"}}, {}},
      {"unknown and missing columns", "Title,FOO,,year\r\nJaws,x,y,1975\r\n", false,
       {"f.csv:1: FOO: not a field of the movie record, skipped",
        "f.csv:1: column 3: no name in the header, skipped"},
       1,
       {{8, MovieField::Title, "Jaws"}, {8, MovieField::Year, "1975"}, {8, MovieField::TapeNo, ""},
        {8, MovieField::Time, "0"}},
       {{8, {}}}},
      {"an empty file", "", true, {"f.csv: the file is empty: it has no header row"}, 0, {}, {}},
      {"a header only", kHeader, false, {}, 0, {}, {}},
      {"a header that names no field", "NAME,AGE\r\nBob,3\r\n", true,
       {"f.csv:1: the header has no TITLE column (its columns: NAME, AGE)"}, 0, {}, {}},
      {"a header without TITLE, as a diary of another program has it: its columns said",
       "Date,Name,Year,Letterboxd URI,Rating,\r\n2020-01-01,Alien,1979,https://x,4.5,\r\n", true,
       {"f.csv:1: the header has no TITLE column (its columns: Date, Name, Year, Letterboxd URI, Rating, column 6)"},
       0, {}, {}},
      {"a blank title is a bad row", kHeader + ",31,1990,,\r\n   ,32,,note,\r\nTitled,33,,,\r\n", true,
       {"f.csv:2: TITLE: blank", "f.csv:3: TITLE: blank"}, 1, {{33, MovieField::Title, "Titled"}}, {}},
      {"every fault of every row, a movie number of a bad row included",
       "TITLE,MOV_NO,YEAR\r\nA,5,1990\r\nB,5,19x0\r\nC,6,19y0\r\nD,6,1999\r\nE,7,x\r\n", true,
       {"f.csv:3: YEAR: \"19x0\" is not a whole number", "f.csv:3: MOV_NO: movie 5 is on line 2 already",
        "f.csv:4: YEAR: \"19y0\" is not a whole number", "f.csv:5: MOV_NO: movie 6 is on line 4 already",
        "f.csv:6: YEAR: \"x\" is not a whole number", "f.csv:6: MOV_NO: movie 7 is in the catalogue already"},
       1, {{5, MovieField::Title, "A"}}, {}},
      {"accents written as combining marks are composed first",
       kHeader + "Cafe\xCC\x81,30,,A\xCC\x88rger,\"n\xCC\x83\"\r\n", false, {}, 1,
       {{30, MovieField::Title, "Caf\x82"}, {30, MovieField::Note, "\x8Erger"}}, {{30, {"\xA4"}}}},
      {"a composed letter the code page lacks is still refused", kHeader + "o\xCC\x8B,34,,,\r\n", false,
       {"f.csv:2: TITLE: \"\xC5\x91\" (U+0151) cannot be stored (not in code page 437)"}, 0, {}, {}},
      {"the spreadsheet guard is taken off",
       "TITLE,MOV_NO,NOTE,COMMENT\r\n'=1+1,40,'@x,'-m\r\n''-y,41,'plain,\r\n", false, {}, 2,
       {{40, MovieField::Title, "=1+1"}, {40, MovieField::Note, "@x"}, {41, MovieField::Title, "'-y"},
        {41, MovieField::Note, "'plain"}},
       {{40, {"-m"}}}},
      {"a quote never closed", kHeader + "A,20,,,\r\n\"B,21,,,\r\nC,22,,,\r\n", true,
       {"f.csv:3: a quoted field starts here and is never closed"}, 0, {}, {}},
      {"text after a closing quote", kHeader + "\"A\"x,20,,,\r\nB,21,,,\r\n", true,
       {"f.csv:2: TITLE: text after the closing quote"}, 1, {{21, MovieField::Title, "B"}}, {}},
      {"a value beyond the header; empty ones do not count", "TITLE,MOV_NO\r\nA,20,extra\r\nB,21,,\r\n", true,
       {"f.csv:2: column 3: a value without a column in the header"}, 1, {{21, MovieField::Title, "B"}}, {}},
      {"a column given twice", "TITLE,MOV_NO,title\r\nA,20,B\r\n", true, {"f.csv:1: TITLE: the column is given twice"},
       0, {}, {}},
      {"a line break in a one-line field; lines counted through quoted line breaks",
       kHeader + "A,20,,\"one\ntwo\",\r\nB,21,,,\"m1\nm2\nm3\"\r\nC,x,,,\r\n", true,
       {"f.csv:2: NOTE: a line break in a one-line field", "f.csv:7: MOV_NO: \"x\" is not a whole number"}, 1,
       {{21, MovieField::Title, "B"}}, {{21, {"m1", "m2", "m3"}}}},
      {"text that is not UTF-8, and a tab", kHeader + "A\xFF,20,,,\r\nB,21,,a\tb,\r\n", true,
       {"f.csv:2: TITLE: not UTF-8 text", "f.csv:3: NOTE: U+0009 (tab) cannot be stored (not in code page 437)"}, 0,
       {}, {}},
      {"rows of empty fields are skipped", kHeader + ",,,,\r\nA,20,,,\r\n,,,,", false, {}, 1,
       {{20, MovieField::Title, "A"}}, {}},
      {"a long memo line wraps at its spaces", "TITLE,MOV_NO,COMMENT\r\nA,20,\"" + paragraph + "\n\nlast\n\n\"\r\n",
       false, {}, 1, {},
       {{20,
         {"A collector's note that runs on and on: bought at a flea market in",
          "the rain, played once, then kept in its sleeve for years without a", "scratch.", "", "last"}}}},
  };
  // Each case gets its own catalogue that already holds movie 7, so added counts only the movies
  // from the file.
  for (const Case& c : cases) {
    const Run run = import(c.name, c.csv, c.skipBad);
    EXPECT_EQ(run.lines, c.lines) << c.name;
    EXPECT_EQ(run.result.added, c.added) << c.name;
    // An import adds movies and never changes one already there, so changed stays false in every
    // case.
    EXPECT_FALSE(run.result.changed) << c.name;
    // One more than added: the existing movie 7 stays in every case.
    EXPECT_EQ(static_cast<int>(run.movies.size()), 1 + c.added) << c.name;
    for (const Value& v : c.values) {
      // A listed value must belong to a stored movie; a missing movie ends the case before its
      // fields are compared.
      ASSERT_TRUE(run.movies.count(v.number)) << c.name << ": movie " << v.number;
      EXPECT_EQ(trimmed(run.movies.at(v.number).record, v.field), v.value)
          << c.name << ": movie " << v.number << " " << catalog::layoutOf(v.field).name;
    }
    for (const auto& [number, lines] : c.memos) {
      ASSERT_TRUE(run.movies.count(number)) << c.name << ": movie " << number;
      EXPECT_EQ(run.movies.at(number).memo, lines) << c.name << ": memo of movie " << number;
    }
  }
}

// The fields of an imported movie are stored at their full width, as the entry form
// stores them: text padded with spaces, numbers right-aligned.
TEST_F(CsvImportTest, ValuesAreStoredAtTheirWidth) {
  // TAPE_NO is not a column of this file, so it stays blank.
  const Run run = import("widths", "TITLE,MOV_NO,YEAR,TIME,COLOR\r\nJaws,30,1975,124,C\r\n", false);
  ASSERT_TRUE(run.movies.count(30));
  const MovieRecord& r = run.movies.at(30).record;
  EXPECT_EQ(r.get(MovieField::Title), support::padText("Jaws", 40, true));
  // MOV_NO is right-aligned in 7 characters, YEAR fills its 4, COLOR is padded to 2, and the unset
  // TAPE_NO is 6 spaces.
  EXPECT_EQ(r.get(MovieField::MovNo), "     30");
  EXPECT_EQ(r.get(MovieField::Year), "1975");
  EXPECT_EQ(r.get(MovieField::Color), "C ");
  EXPECT_EQ(r.get(MovieField::TapeNo), "      ");
}

// The file of a generated collection with memos of every size.
std::string generatedCsv(int movies) {
  // Rows follow csvHeader()'s column order, so every field of the record is given.
  std::string csv = catalog::csvHeader() + "\r\n";
  for (int i = 1; i <= movies; ++i) {
    std::string memo;
    // Movie i has i % 17 memo lines, each i % 60 + 1 letters long, with the first line of 'a', the
    // next of 'b' and so on. Movie 20 has three lines of 21 letters each.
    for (int l = 0; l < i % 17; ++l) memo += (l ? "\n" : "") + std::string(static_cast<size_t>(i % 60 + 1), 'a' + l % 26);
    // Every fifth movie has a blank number and gets one assigned; the others are numbered i + 100.
    // Titles repeat every 37 movies, so keys are duplicated, and "A, B" needs its quotes.
    csv += "Title " + std::to_string(i % 37) + ",PG," + (i % 5 == 0 ? "" : std::to_string(i + 100)) +
           ",Ann,Smith,Bob,Jones,\"A, B\",Dir,Ector,DRAMA,Fox," + std::to_string(1900 + i % 100) +
           ",***,C,000001,000000,000100,SP,90,note " + std::to_string(i) + ",\"" + memo + "\"\r\n";
  }
  return csv;
}

// The two ways of adding make the same catalogue, file for file, byte for byte: the
// movies appended in blocks with the indexes built from them are what adding them one by
// one, memo first and keys after, leaves.
TEST_F(CsvImportTest, BothWaysOfAddingMakeTheSameFiles) {
  const std::string csv = generatedCsv(700);
  std::vector<std::string> dirs;
  // Each way writes into its own directory from the same file, so their files can be compared
  // after.
  for (ImportWay way : {ImportWay::kKeyByKey, ImportWay::kBuildIndexes}) {
    const std::string sub = dir.path() + "/way" + std::to_string(static_cast<int>(way));
    fs::create_directory(sub);
    writeFile(sub + "/f.csv", csv);
    const catalog::CatalogueNames names = catalog::catalogueNamesFor(kName);
    FileSet files;
    ASSERT_TRUE(files.open(sub, names, FileSet::OpenMode::CreateIfMissing));
    CsvImport import(sub + "/f.csv", "f.csv");
    import.check(catalog::MovieNumbers(), {});
    // If the file is not storable, the failure message prints the report lines.
    ASSERT_TRUE(import.storable(false)) << testing::PrintToString(catalog::reportLines("f.csv", import.result()));
    const catalog::ImportResult result = import.store(files, sub, names, {}, way);
    EXPECT_EQ(result.added, 700);
    // result.way reports the way that was used, and it must be the one asked for.
    EXPECT_EQ(result.way, way);
    EXPECT_EQ(result.error, 0);
    files.close();
    const testkit::CatalogueCheck check = testkit::checkCatalogue(sub, kName);
    EXPECT_TRUE(check.ok()) << check.report();
    EXPECT_EQ(check.movies, 700);
    dirs.push_back(sub);
  }
  // The data file and all seven index files must be identical byte for byte.
  for (const char* file : {".TSC", ".T1", ".T2", ".T3", ".T4", ".T5", ".T6", ".T7"}) {
    EXPECT_EQ(readFile(dirs[0] + "/" + kName + file), readFile(dirs[1] + "/" + kName + file)) << file;
  }
}

// Adding key by key reuses the slots of deleted movies first, as the entry form does; a
// large import appends and leaves them for AFFIX's purge. Either way the catalogue is
// sound and keeps its old movies.
TEST_F(CsvImportTest, DeletedSlotsAndBothWays) {
  for (ImportWay way : {ImportWay::kKeyByKey, ImportWay::kBuildIndexes}) {
    const std::string sub = dir.path() + "/free" + std::to_string(static_cast<int>(way));
    fs::create_directory(sub);
    const catalog::CatalogueNames names = catalog::catalogueNamesFor(kName);
    FileSet files;
    ASSERT_TRUE(files.open(sub, names, FileSet::OpenMode::CreateIfMissing));
    // Movies 1 to 40; every third, i % 3 == 0, gets a memo.
    for (int i = 1; i <= 40; ++i) addMovie(files, numbered(i, "Old " + std::to_string(i)), i % 3 ? "" : "memo of " + std::to_string(i));
    // Movies 10 .. 19 deleted with their memos, as the entry form deletes them.
    for (int32_t n = 1; n < engine::recordSlots(files.data()); ++n) {
      MovieRecord r;
      engine::readRecord(files.data(), n, r.data());
      const int number = support::textToInt(r.get(MovieField::MovNo));
      if (r.status() != catalog::kStatusInUse || number < 10 || number > 19) continue;
      // The memo chain goes first, then the record, then the seven keys. The keys are built again
      // from the record as read, so they match what was inserted.
      catalog::deleteMemoChain(files.data(), r.memo(), catalog::catalogueMemoGeometry());
      engine::deleteRecord(files.data(), n);
      for (int k = 1; k <= catalog::kKeyCount; ++k) {
        std::string key = catalog::buildKey(r, k);
        // A copy of n is passed, so removeKey cannot alter the loop's slot number.
        int32_t ref = n;
        engine::removeKey(files.index(k), ref, key);
      }
    }
    const int32_t freeBefore = files.data().freeCount;
    // Ten deleted movies, plus the memos of 12, 15 and 18, the only multiples of 3 between 10 and
    // 19.
    ASSERT_EQ(freeBefore, 13);  // ten movies and the memos of three
    writeFile(sub + "/f.csv", generatedCsv(30));
    CsvImport import(sub + "/f.csv", "f.csv");
    import.check(catalog::movieNumbersOf(files.index(catalog::kKeyCount)), {});
    ASSERT_TRUE(import.storable(false));
    EXPECT_EQ(import.store(files, sub, names, {}, way).added, 30);
    const int32_t freeAfter = files.data().freeCount;
    files.close();
    const testkit::CatalogueCheck check = testkit::checkCatalogue(sub, kName);
    EXPECT_TRUE(check.ok()) << check.report();
    // 40 movies, less the 10 deleted, plus the 30 imported.
    EXPECT_EQ(check.movies, 60);
    // Key by key, the 13 free slots are used up, since the 30 new movies and their memos need more
    // slots than that. Building indexes appends, leaving the 13 as they were.
    EXPECT_EQ(freeAfter, way == ImportWay::kKeyByKey ? 0 : freeBefore);
    EXPECT_EQ(check.freeRecords, freeAfter);
    const std::map<int, Stored> movies = storedMovies(sub);
    // Movie 9 sits next to the deleted range, and its record and memo survive either way.
    EXPECT_EQ(trimmed(movies.at(9).record, MovieField::Title), "Old 9");
    EXPECT_EQ(movies.at(9).memo, (std::vector<std::string>{"memo of 9"}));
    EXPECT_EQ(movies.count(15), 0u);
  }
}

// ---- export ----

TEST_F(CsvImportTest, ExportWritesEveryMovieInTitleOrder) {
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(kName);
  FileSet files;
  ASSERT_TRUE(files.open(dir.path(), names, FileSet::OpenMode::CreateIfMissing));
  MovieRecord b = numbered(3, "b, the second");
  // The critics field ends in a code-page byte, which the export must write as UTF-8 (the
  // "\xC2\xBD" in the expected text).
  b.set(MovieField::Critics, "***\xAB");
  b.set(MovieField::Year, "1999");
  addMovie(files, b, "first line");
  addMovie(files, numbered(2, "A \"quoted\" one"));
  addMovie(files, numbered(1, "a \"quoted\" one"));  // the same key: record number order
  // Slots: b's memo 1, b 2, A 3, a 4; the deleted movie 5.
  addMovie(files, numbered(4, "AAA gone"));
  // Slot 5 holds "AAA gone", which would sort first; deleting it leaves three movies to export.
  engine::deleteRecord(files.data(), 5);
  std::string csv;
  std::vector<int64_t> progressed;
  // The sink gathers the bytes and returns true to go on. Progress must always report the three
  // live movies as its total, ending at done == 3.
  const catalog::ExportOutcome outcome = catalog::exportMovies(
      files.data(),
      [&csv](std::string_view bytes) {
        csv += bytes;
        return true;
      },
      [&](catalog::TransferPhase phase, int64_t done, int64_t total) {
        EXPECT_EQ(phase, catalog::TransferPhase::kExporting);
        EXPECT_EQ(total, 3);
        progressed.push_back(done);
      });
  files.close();
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.movies, 3);
  EXPECT_EQ(progressed.back(), 3);
  // Titles are ordered by their key. The two quoted titles share a key and come in record order,
  // slot 3 (movie 2) before slot 4 (movie 1). Unset YEAR and TIME are written as 0, and the memo
  // fills COMMENT.
  EXPECT_EQ(csv,
            "TITLE,RATING,MOV_NO,STAR_F,STAR_L,CO_STAR_F,CO_STAR_L,CAST,DIR_F,DIR_L,CAT,PUB,YEAR,CRITICS,COLOR,TAPE_NO,"
            "START,STOP,SPEED,TIME,NOTE,COMMENT\r\n"
            "\"A \"\"quoted\"\" one\",,2,,,,,,,,,,0,,,,,,,0,,\r\n"
            "\"a \"\"quoted\"\" one\",,1,,,,,,,,,,0,,,,,,,0,,\r\n"
            "\"b, the second\",,3,,,,,,,,,,1999,***\xC2\xBD,,,,,,0,,first line\r\n");
}

TEST_F(CsvImportTest, ExportStopsWhenTheSinkRefuses) {
  FileSet files;
  ASSERT_TRUE(files.open(dir.path(), catalog::catalogueNamesFor(kName), FileSet::OpenMode::CreateIfMissing));
  addMovie(files, numbered(1, "One"));
  const catalog::ExportOutcome outcome =
      catalog::exportMovies(files.data(), [](std::string_view) { return false; }, {});
  files.close();
  EXPECT_FALSE(outcome.written);
}

}  // namespace

// Cells a spreadsheet would run as formulas: guarded on a spreadsheet export, and every
// value comes back from the import as it was stored, whichever way it was exported.
TEST(CellGuard, EveryValueComesBackBothWays) {
  struct Case {
    std::string value, plain, spreadsheet;
  };
  // kAsNeeded adds an apostrophe only before an apostrophe that already guards. With "'=x", the
  // result "''=x" reads back as "'=x", not "=x". kSpreadsheet also guards a value starting with =,
  // +, - or @. An apostrophe followed by an ordinary character is left alone both ways.
  const Case cases[] = {
      {"=HYPERLINK(\"x\")", "=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
      {"+1", "+1", "'+1"},
      {"-Ology", "-Ology", "'-Ology"},
      {"@home", "@home", "'@home"},
      {"'=x", "''=x", "''=x"},     // read back as =x unless guarded once more
      {"''-y", "'''-y", "'''-y"},
      {"'quoted'", "'quoted'", "'quoted'"},  // an apostrophe before anything else is no guard
      {"'", "'", "'"},
      {"Jaws", "Jaws", "Jaws"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string plain = c.value, spreadsheet = c.value;
    catalog::guardCell(plain, catalog::CellGuard::kAsNeeded);
    catalog::guardCell(spreadsheet, catalog::CellGuard::kSpreadsheet);
    EXPECT_EQ(plain, c.plain) << c.value;
    EXPECT_EQ(spreadsheet, c.spreadsheet) << c.value;
    // Both forms must unguard to the stored value, so one import serves both kinds of export.
    EXPECT_EQ(catalog::unguardedCell(plain), c.value) << c.value;
    EXPECT_EQ(catalog::unguardedCell(spreadsheet), c.value) << c.value;
  }
}

TEST_F(CsvImportTest, ASpreadsheetExportGuardsFormulasAndTheImportTakesTheGuardOff) {
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(kName);
  FileSet files;
  ASSERT_TRUE(files.open(dir.path(), names, FileSet::OpenMode::CreateIfMissing));
  MovieRecord r = numbered(1, "=1+1");
  // NOTE is padded to its width of 68 as stored; the export writes it trimmed.
  r.set(MovieField::Note, support::padText("@note", 68, true));
  addMovie(files, r, "-memo");
  std::string csv;
  ASSERT_TRUE(catalog::exportMovies(
                  files.data(),
                  [&csv](std::string_view bytes) {
                    csv += bytes;
                    return true;
                  },
                  {}, catalog::CellGuard::kSpreadsheet)
                  .written);
  files.close();
  // Only the data row after the header is compared: the title, the note and the memo each carry a
  // guarding apostrophe.
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), "'=1+1,,1,,,,,,,,,,0,,,,,,,0,'@note,'-memo\r\n");
  // The exported header is followed by the guarded row and imported into a fresh catalogue. That
  // must give no report lines and store the values with their guards removed.
  const Run run = import("the spreadsheet export read back", csv.substr(0, csv.find("\r\n") + 2) + "'=1+1,,1,,,,,,,,,,0,,,,,,,0,'@note,'-memo\r\n", false);
  EXPECT_EQ(run.lines, std::vector<std::string>{});
  ASSERT_TRUE(run.movies.count(1));
  EXPECT_EQ(trimmed(run.movies.at(1).record, MovieField::Title), "=1+1");
  EXPECT_EQ(trimmed(run.movies.at(1).record, MovieField::Note), "@note");
  EXPECT_EQ(run.movies.at(1).memo, std::vector<std::string>{"-memo"});
}
