// The import of other programs' files into a catalogue: IMDb and Letterboxd CSV exports,
// Tellico collections (XML and zipped) and GCstar collections, on sample files written
// for these tests from the formats' public descriptions (fixtures/import). For each
// format: every mapped field as stored, a title over 40 characters with and without
// --fit, characters the code page lacks, unknown genres, rows that are no films, a
// second import that adds nothing; then broken files of every kind. The catalogue
// checker looks at the catalogue after every import.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/csv.h"
#include "catalog/csvtransfer.h"
#include "catalog/fileset.h"
#include "catalog/importformat.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "support/text.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/common/catalogue_check.h"

namespace {

namespace fs = std::filesystem;
using catalog::ImportFormat;
using catalog::MovieField;
using catalog::MovieRecord;

// Names the test catalogue; its data file is FILMS.TSC and its indexes are FILMS.T1 to FILMS.T7.
constexpr const char* kName = "FILMS";

// RM_IMPORT_FIXTURES is a directory path supplied when the test is built, so fixtures are found
// wherever the test runs from.
std::string fixture(const std::string& name) { return std::string(RM_IMPORT_FIXTURES) + "/" + name; }

// Returns the file's whole contents; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file is truncated first, so the bytes given become its entire contents.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A zip archive of the members given (name, bytes), deflated, written with libzip.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  // zip_open fills error with the libzip error code when it fails and returns null.
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : members) {
    // With its last argument 0 the source does not free the buffer, and libzip reads the bytes
    // when the archive is closed, so members must outlive zip_close, which they do as the caller's
    // vector.
    zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    // When zip_file_add succeeds the archive takes over the source; member names are marked as
    // UTF-8.
    ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  // zip_close writes the archive to disk; a nonzero result means nothing usable was written.
  ASSERT_EQ(zip_close(z), 0);
}

// A stored movie: its fields without padding (in UTF-8) and its memo lines.
struct Movie {
  std::map<MovieField, std::string> fields;
  std::vector<std::string> memo;
  // at() is used, so asking for a field that was not stored, such as the Comment field moviesIn
  // skips, throws std::out_of_range instead of inserting an empty value.
  std::string operator[](MovieField f) const { return fields.at(f); }
};

// The live movies of a catalogue by title.
std::map<std::string, Movie> moviesIn(const std::string& dir) {
  std::map<std::string, Movie> out;
  engine::DataFile data;
  EXPECT_TRUE(engine::openDataFile(data, dir + "/" + kName + ".TSC", catalog::kMovieRecordSize));
  // Numbering starts at 1, so slot 0 is never read as a movie; the loop runs up to recordSlots.
  for (int32_t n = 1; n < engine::recordSlots(data); ++n) {
    MovieRecord r;
    engine::readRecord(data, n, r.data());
    // Free slots and records of any other status are skipped, so only live movies are returned.
    if (r.status() != catalog::kStatusInUse) continue;
    Movie m;
    for (size_t f = 0; f < catalog::kMovieFieldCount; ++f) {
      const auto field = static_cast<MovieField>(f);
      if (field == MovieField::Comment) continue;
      std::string utf8;
      // Stored fields are blank-padded in the code page; they are trimmed on both sides and turned
      // into UTF-8 so tests compare with plain UTF-8 literals.
      catalog::csv::appendUtf8(utf8, support::trimLeft(support::trimRight(r.get(field))));
      m.fields[field] = utf8;
    }
    // A memo value of 0 means the movie has no memo chain.
    if (r.memo() != 0) {
      std::string buffer;
      catalog::readMemo(data, r.memo(), catalog::catalogueMemoGeometry(), buffer);
      for (const std::string& line : catalog::memoLines(buffer)) {
        std::string utf8;
        catalog::csv::appendUtf8(utf8, line);
        m.memo.push_back(utf8);
      }
    }
    // Movies are keyed by title, so a later record with the same title replaces an earlier one in
    // the map.
    out[m[MovieField::Title]] = m;
  }
  engine::closeDataFile(data);
  return out;
}

class ForeignImportTest : public catalogtest::CatalogTest {
 protected:
  // Holds the report lines under the file name "f", the full check, whether storing was allowed
  // and how many movies the store added (0 when it did not run).
  struct Run {
    std::vector<std::string> lines;  // what the user reads, the file named "f"
    catalog::ImportCheck check;
    bool storable = false;
    int64_t added = 0;
  };

  // Imports the file into the catalogue of this test (made at the first import), as the
  // command line does: the catalogue's movies known, the file recognised unless the
  // format is given.
  Run import(const std::string& file, bool fit = false, bool skipBad = false,
             ImportFormat format = ImportFormat::kRecognise) {
    // The file set is opened and closed on every call, so the catalogue is made at the first
    // import and each later import sees what the earlier ones stored.
    const catalog::CatalogueNames names = catalog::catalogueNamesFor(kName);
    Run run;
    catalog::FileSet files;
    EXPECT_TRUE(files.open(dir.path(), names, catalog::FileSet::OpenMode::CreateIfMissing));
    catalog::ImportOptions options;
    options.format = format;
    options.fit = fit;
    catalog::CsvImport import(file, "f", options);
    // The catalogue's known movies and the movie numbers from the last index are given to the
    // check, which is how a second import of the same file counts duplicates and adds nothing.
    const catalog::KnownMovies known = catalog::knownMoviesOf(files.data());
    run.check = import.check(catalog::movieNumbersOf(files.index(catalog::kKeyCount)), {}, &known);
    run.lines = catalog::reportLines("f", run.check);
    // With skipBad the import may be storable despite bad rows, which are then left out.
    run.storable = import.storable(skipBad);
    if (run.storable) {
      // Store runs only when the check allowed it, so a refused file never reaches the catalogue.
      const catalog::ImportResult result = import.store(files, dir.path(), names, {});
      EXPECT_EQ(result.error, 0);
      EXPECT_FALSE(result.changed);
      run.added = result.added;
    }
    files.close();
    // The checker runs on the closed catalogue after every import, whether or not anything was
    // stored.
    const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path(), kName);
    EXPECT_TRUE(check.ok()) << check.report();
    return run;
  }

  std::map<std::string, Movie> movies() const { return moviesIn(dir.path()); }
};

// ---- IMDb ----

TEST_F(ForeignImportTest, ImdbRatingsExport) {
  const std::string file = fixture("imdb_ratings.csv");
  // Without --fit: the long title and the director's "ś" are bad; nothing is imported.
  Run run = import(file);
  EXPECT_EQ(run.check.format, ImportFormat::kImdb);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "f:4: TITLE: too long: 68 characters, at most 40",
                           "f:5: DIR_L: \"\xC5\x9B\" (U+015B) cannot be stored (not in code page 437)",
                           "f:6: CAT: no category of the setup for \"Crime, Film-Noir\", left blank",
                       }));
  EXPECT_FALSE(run.storable);
  EXPECT_TRUE(run.check.fitHelps);
  // Rows that are no films are counted apart from bad rows and never stored.
  EXPECT_EQ(run.check.notFilms, 3);  // a series, an episode, a game
  EXPECT_EQ(run.check.badRows, 2);
  EXPECT_TRUE(movies().empty());

  // With --fit: every film lands, the changes listed.
  run = import(file, true);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "f:4: TITLE: too long: 68 characters, at most 40: stored as \"Dr. Strangelove or: How I "
                           "Learned to...\", the whole title the memo's first line",
                           "f:5: DIR_L: \"\xC5\x9B\" (U+015B) stored as \"s\"",
                           "f:6: CAT: no category of the setup for \"Crime, Film-Noir\", left blank",
                       }));
  EXPECT_EQ(run.added, 4);
  std::map<std::string, Movie> m = movies();
  ASSERT_EQ(m.size(), 4u);
  const Movie& odyssey = m.at("2001: A Space Odyssey");
  EXPECT_EQ(odyssey[MovieField::Year], "1968");
  EXPECT_EQ(odyssey[MovieField::Time], "149");
  EXPECT_EQ(odyssey[MovieField::DirF], "Stanley");
  EXPECT_EQ(odyssey[MovieField::DirL], "Kubrick");
  EXPECT_EQ(odyssey[MovieField::Cat], "ADVENTURE");  // the first genre that is a category
  // A rating is scaled to eight halves and rounded: 9 of 10 gives 7.2, rounded to 7, that is three
  // stars and a half.
  EXPECT_EQ(odyssey[MovieField::Critics], "***\xC2\xBD");  // your rating 9 of 10: 7.2 halves
  EXPECT_EQ(odyssey[MovieField::Note], "IMDb tt0062622");
  EXPECT_EQ(odyssey[MovieField::MovNo], "1");
  const Movie& strangelove = m.at("Dr. Strangelove or: How I Learned to...");
  EXPECT_EQ(strangelove.memo,
            (std::vector<std::string>{"Dr. Strangelove or: How I Learned to Stop Worrying and Love the Bomb"}));
  EXPECT_EQ(strangelove[MovieField::Critics], "***\xC2\xBD");  // no rating of yours: IMDb's 8.4
  EXPECT_EQ(m.at("Three Colours: Blue")[MovieField::DirL], "Kieslowski");
  // Names are split at the last blank, so a particle before the surname stays with the first name.
  EXPECT_EQ(m.at("Bicycle Thieves")[MovieField::DirF], "Vittorio De");  // split at the last blank
  EXPECT_EQ(m.at("Bicycle Thieves")[MovieField::Cat], "");
  EXPECT_EQ(m.at("Bicycle Thieves")[MovieField::Critics], "**");  // 5 of 10

  // Again: nothing is added, nothing said.
  run = import(file, true);
  EXPECT_TRUE(run.lines.empty()) << run.lines.front();
  EXPECT_EQ(run.added, 0);
  // All four films match known movies, so each is a duplicate and none is added or reported.
  EXPECT_EQ(run.check.duplicates, 4);
  EXPECT_EQ(run.check.notFilms, 3);
  EXPECT_EQ(movies().size(), 4u);
}

TEST_F(ForeignImportTest, ImdbListExportDescriptionIsTheMemo) {
  // An IMDb list export has a Description column and here a blank Year; the release date supplies
  // the year and the description becomes the memo.
  writeFile(path("list.csv"),
            "Position,Const,Created,Modified,Description,Title,URL,Title Type,IMDb Rating,Runtime (mins),Year,"
            "Genres,Num Votes,Release Date,Directors\n"
            "1,tt0047396,2020-01-01,2020-01-01,\"Seen at the Rex, 1999.\",Rear Window,"
            "https://www.imdb.com/title/tt0047396/,movie,8.5,112,,\"Mystery, Thriller\",500000,1954-09-01,"
            "Alfred Hitchcock\n");
  const Run run = import(path("list.csv"));
  EXPECT_EQ(run.added, 1);
  const Movie m = movies().at("Rear Window");
  EXPECT_EQ(m.memo, (std::vector<std::string>{"Seen at the Rex, 1999."}));
  EXPECT_EQ(m[MovieField::Year], "1954");  // from the release date when the year is blank
  EXPECT_EQ(m[MovieField::Cat], "MYSTERY");
  EXPECT_EQ(m[MovieField::Critics], "***\xC2\xBD");  // 8.5: 6.8 halves
}

// ---- Letterboxd ----

TEST_F(ForeignImportTest, LetterboxdDiaryAndList) {
  // skipBad lets the two good films be stored while the three reported rows are left out.
  Run run = import(fixture("letterboxd_diary.csv"), false, true);
  EXPECT_EQ(run.check.format, ImportFormat::kLetterboxd);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "f:5: TITLE: too long: 49 characters, at most 40",
                           "f:6: TITLE: \"\xC5\x82\" (U+0142) cannot be stored (not in code page 437)",
                           "f:7: TITLE: blank",
                       }));
  // The rewatch of Alien is the same movie.
  EXPECT_EQ(run.added, 2);
  EXPECT_EQ(run.check.duplicates, 1);
  std::map<std::string, Movie> m = movies();
  EXPECT_EQ(m.at("Alien")[MovieField::Year], "1979");
  // 4.5 of a scale of 5 gives 7.2 halves, rounded to 7.
  EXPECT_EQ(m.at("Alien")[MovieField::Critics], "***\xC2\xBD");  // 4.5 of 5: 7.2 halves
  EXPECT_EQ(m.at("Alien")[MovieField::Note], "Letterboxd boxd.it/5Qxq7");
  EXPECT_EQ(m.at("Am\xC3\xA9lie")[MovieField::Critics], "**\xC2\xBD");  // 3 of 5: 4.8 halves

  // With --fit the two bad titles come in; the films of the first import do not again.
  run = import(fixture("letterboxd_diary.csv"), true, true);
  EXPECT_EQ(run.added, 2);
  EXPECT_EQ(run.check.duplicates, 3);
  m = movies();
  // 0.5 of 5 gives 0.8 halves, rounded to 1, the half alone.
  EXPECT_EQ(m.at("The Lord of the Rings: The Fellowship...")[MovieField::Critics], "\xC2\xBD");  // 0.5
  EXPECT_EQ(m.at("Kr\xC3\xB3tki film o milosci")[MovieField::Year], "1988");

  run = import(fixture("letterboxd_list.csv"));
  EXPECT_EQ(run.check.format, ImportFormat::kLetterboxd);
  EXPECT_EQ(run.added, 2);
  m = movies();
  EXPECT_EQ(m.at("Night of the Living Dead")[MovieField::Note],
            "Letterboxd letterboxd.com/film/night-of-the-living-dead");
  EXPECT_EQ(m.at("Night of the Living Dead").memo, (std::vector<std::string>{"Shot in Pittsburgh, on a shoestring."}));
  EXPECT_EQ(m.at("Eraserhead")[MovieField::Year], "1977");
}

// ---- Tellico and GCstar ----

void expectTellicoMovies(const std::map<std::string, Movie>& m) {
  ASSERT_EQ(m.size(), 2u);
  const Movie& third = m.at("The Third Man");
  EXPECT_EQ(third[MovieField::Year], "1949");
  EXPECT_EQ(third[MovieField::Rating], "NR");
  EXPECT_EQ(third[MovieField::Cat], "MYSTERY");
  EXPECT_EQ(third[MovieField::StarF], "Joseph");
  EXPECT_EQ(third[MovieField::StarL], "Cotten");
  EXPECT_EQ(third[MovieField::CoStarF], "Alida");
  EXPECT_EQ(third[MovieField::CoStarL], "Valli");
  EXPECT_EQ(third[MovieField::Cast], "Orson Welles, Trevor Howard");
  EXPECT_EQ(third[MovieField::DirF], "Carol");
  EXPECT_EQ(third[MovieField::DirL], "Reed");
  EXPECT_EQ(third[MovieField::Time], "104");
  EXPECT_EQ(third[MovieField::Pub], "London Films");
  EXPECT_EQ(third[MovieField::Color], "BW");
  EXPECT_EQ(third[MovieField::Critics], "****");  // 5 of 5
  EXPECT_EQ(third[MovieField::Note], "IMDb tt0041959");
  EXPECT_EQ(third.memo, (std::vector<std::string>{"Pulp novelist Holly Martins travels to shadowy, postwar Vienna.",
                                                  "", "The zither score."}));
  const Movie& sans = m.at("Sans soleil - a film essay on memory...");
  // A running time written in hours and minutes is stored as minutes: 1h 40m gives 100.
  EXPECT_EQ(sans[MovieField::Time], "100");  // 1h 40m
  EXPECT_EQ(sans[MovieField::Rating], "PG-13");
  EXPECT_EQ(sans[MovieField::Color], "C");
  EXPECT_EQ(sans[MovieField::Critics], "**\xC2\xBD");  // 3 of 5
  EXPECT_EQ(sans.memo, (std::vector<std::string>{"Sans soleil - a film essay on memory and time, in many parts"}));
}

TEST_F(ForeignImportTest, TellicoXmlAndZipped) {
  const std::string xml = readFile(fixture("tellico.xml"));
  // The archive also holds an image member, so the importer has to pick tellico.xml out by name.
  writeZip(path("films.tc"), {{"tellico.xml", xml}, {"images/0123abcd.png", "not looked at"}});
  for (const std::string& file : {fixture("tellico.xml"), path("films.tc")}) {
    SCOPED_TRACE(file);
    // The catalogue files are removed before each file, so the second file imports into an empty
    // catalogue and adds two again instead of finding duplicates.
    fs::remove(path("FILMS.TSC"));
    for (int k = 1; k <= 7; ++k) fs::remove(path("FILMS.T" + std::to_string(k)));
    Run run = import(file);
    EXPECT_EQ(run.check.format, ImportFormat::kTellico);
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "f:36: CAT: no category of the setup for \"Documentary\", left blank",
                             "f:36: TITLE: \"\xE2\x80\x94\" (U+2014) cannot be stored (not in code page 437)",
                         }));
    // Two bad fields on one row make the file unstorable without fit, though the category note
    // alone would not.
    EXPECT_FALSE(run.storable);
    run = import(file, true);
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "f:36: CAT: no category of the setup for \"Documentary\", left blank",
                             "f:36: TITLE: \"\xE2\x80\x94\" (U+2014) stored as \"-\"",
                             "f:36: TITLE: too long: 60 characters, at most 40: stored as \"Sans soleil - a film essay "
                             "on memory...\", the whole title the memo's first line",
                         }));
    EXPECT_EQ(run.added, 2);
    expectTellicoMovies(movies());
    run = import(file, true);
    EXPECT_EQ(run.added, 0);
    EXPECT_EQ(run.check.duplicates, 2);
  }
}

TEST_F(ForeignImportTest, GcstarCollection) {
  // Imported with fit straight away, so the character outside the code page is replaced and
  // reported as stored.
  Run run = import(fixture("gcstar.gcs"), true);
  EXPECT_EQ(run.check.format, ImportFormat::kGcstar);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "f:6: STAR_F: \"\xC5\x8D\" (U+014D) stored as \"o\"",
                           "f:31: CAT: no category of the setup for \"Science-Fiction\", left blank",
                           "f:48: TIME: \"about three hours\" is not a running time, left blank",
                       }));
  EXPECT_EQ(run.added, 3);
  const std::map<std::string, Movie> m = movies();
  const Movie& samurai = m.at("Seven Samurai");
  EXPECT_EQ(samurai[MovieField::Year], "1954");  // from 26/04/1954
  EXPECT_EQ(samurai[MovieField::Time], "207");
  EXPECT_EQ(samurai[MovieField::DirF], "Akira");
  EXPECT_EQ(samurai[MovieField::DirL], "Kurosawa");
  EXPECT_EQ(samurai[MovieField::StarF], "Toshiro");
  EXPECT_EQ(samurai[MovieField::CoStarL], "Shimura");
  EXPECT_EQ(samurai[MovieField::Cast], "Keiko Tsushima");
  EXPECT_EQ(samurai[MovieField::Cat], "ACTION");
  EXPECT_EQ(samurai[MovieField::Critics], "****");  // the collector's 10 of 10
  EXPECT_EQ(samurai[MovieField::Note], "IMDb tt0047478");
  // Long memo text is wrapped at 68 characters, and a blank line in the source stays as an empty
  // memo line.
  EXPECT_EQ(samurai.memo,
            (std::vector<std::string>{"A poor village under attack by bandits recruits seven unemployed",
                                      "samurai.", "", "Two discs."}));  // wrapped at 68
  EXPECT_EQ(m.at("Stalker")[MovieField::Time], "161");        // 2h41
  // When the collector's own rating is 0 the press rating is used instead.
  EXPECT_EQ(m.at("Stalker")[MovieField::Critics], "***");     // not rated (0): the press's 8
  EXPECT_EQ(m.at("Stalker")[MovieField::Cat], "");
  // A running time that is not one is reported and left blank, which the stored record shows as 0.
  EXPECT_EQ(m.at("Solaris")[MovieField::Time], "0");
  run = import(fixture("gcstar.gcs"), true);
  EXPECT_EQ(run.added, 0);
  EXPECT_EQ(run.check.duplicates, 3);
}

TEST_F(ForeignImportTest, CollectionsOfOtherThingsAreNoFilms) {
  // Only collection type 3 is treated as films in these tests; the two entries of type 2 are
  // counted as no films and nothing is stored.
  writeFile(path("books.xml"),
            "<?xml version=\"1.0\"?>\n<tellico><collection type=\"2\"><entry id=\"1\"><title>Dune</title></entry>"
            "<entry id=\"2\"><title>Emma</title></entry></collection></tellico>\n");
  writeFile(path("games.gcs"), "<collection type=\"GCgames\"><item title=\"Tetris\"/></collection>\n");
  Run run = import(path("books.xml"));
  EXPECT_EQ(run.check.notFilms, 2);
  EXPECT_EQ(run.check.goodRows, 0);
  run = import(path("games.gcs"));
  EXPECT_EQ(run.check.notFilms, 1);
  EXPECT_TRUE(movies().empty());
}

// ---- broken files ----

TEST_F(ForeignImportTest, BrokenFilesImportNothingAndSayWhere) {
  const std::string xml = readFile(fixture("tellico.xml"));
  writeZip(path("whole.tc"), {{"tellico.xml", xml}});
  const std::string zipped = readFile(path("whole.tc"));
  // Half the bytes of a valid archive must be refused as a zip that is not whole.
  writeFile(path("cut.tc"), zipped.substr(0, zipped.size() / 2));
  writeZip(path("other.tc"), {{"images/a.png", "x"}});
  // Nested entity declarations would multiply the text; the file is refused at the first
  // declaration, so nothing is expanded.
  writeFile(path("bomb.xml"),
            "<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [\n <!ENTITY a \"aaaaaaaaaa\">\n"
            " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
            "<tellico><collection type=\"3\"><entry><title>&c;</title></entry></collection></tellico>\n");
  writeFile(path("external.xml"),
            "<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [<!ENTITY x SYSTEM \"/etc/passwd\">]>\n"
            "<tellico><collection type=\"3\"><entry><title>&x;</title></entry></collection></tellico>\n");
  // A hundred nested elements pass the limit of 64, and the refusal names the element where the
  // depth ran over.
  std::string deep = "<collection type=\"GCfilms\">";
  for (int i = 0; i < 100; ++i) deep += "<a>";
  writeFile(path("deep.gcs"), deep + "\n");
  writeFile(path("malformed.xml"),
            "<?xml version=\"1.0\"?>\n<tellico><collection type=\"3\">\n<entry><title>A</title></entry>\n"
            "<entry><title>B</title>\n<year>1999</entry></collection></tellico>\n");
  writeFile(path("root.xml"), "<?xml version=\"1.0\"?>\n<movies><movie>A</movie></movies>\n");
  // The synopsis is one byte over 4 MiB, the limit one entry's text may reach.
  writeFile(path("big.gcs"), "<collection type=\"GCfilms\">\n<item title=\"Long\"><synopsis>" +
                                 std::string((size_t{4} << 20) + 1, 'x') + "</synopsis></item></collection>\n");
  writeFile(path("nohead.csv"), "Position,Name\n1,Alien\n");
  writeFile(path("empty.csv"), "");
  struct Case {
    std::string file;
    ImportFormat format;
    std::string line;  // the one problem said
  };
  // Each broken file yields a single report line naming the file as "f" and, where the break has a
  // place, its line and column.
  const std::vector<Case> cases = {
      {"cut.tc", ImportFormat::kRecognise, "f: not a zip archive, or one cut short"},
      {"other.tc", ImportFormat::kRecognise, "f: the zip archive holds no tellico.xml"},
      {"bomb.xml", ImportFormat::kRecognise,
       "f:3:13: the file declares the entity \"a\": entities are never expanded, the file is refused"},
      {"external.xml", ImportFormat::kRecognise,
       "f:2:51: the file declares the entity \"x\": entities are never expanded, the file is refused"},
      {"deep.gcs", ImportFormat::kRecognise, "f:1:217: elements nested more than 64 deep: refused (in <a>)"},
      {"root.xml", ImportFormat::kRecognise, "f: XML whose root element is <movies>: not a Tellico or GCstar collection"},
      {"root.xml", ImportFormat::kGcstar, "f:2:1: not a GCstar collection: its root element is <movies>, not <collection>"},
      {"nohead.csv", ImportFormat::kImdb,
       "f:1: the header is not that of an IMDb export: no Const column (its columns: Position, Name)"},
      {"nohead.csv", ImportFormat::kTellico, "f:1:1: not a Tellico collection: malformed XML: syntax error"},
      {"empty.csv", ImportFormat::kLetterboxd, "f: the file is empty: it has no header row"},
      {"big.gcs", ImportFormat::kRecognise, "f:2:4194277: an entry holds more than 4 MiB of text: refused (in <synopsis>)"},
      {"malformed.xml", ImportFormat::kRecognise, "f:5:13: malformed XML: mismatched tag (in <year>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each file is tried both with and without skipBad, so neither mode can let a broken file
    // through.
    for (const bool skipBad : {false, true}) {
      const Run run = import(path(c.file), false, skipBad, c.format);
      EXPECT_TRUE(run.check.fileProblem);
      EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
      // Only the malformed file has a whole entry before its break, which --skip-bad takes.
      EXPECT_EQ(run.storable, skipBad && c.file == "malformed.xml");
    }
  }
  // After all broken files the catalogue holds that single entry and nothing else.
  const std::map<std::string, Movie> m = movies();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.begin()->first, "A");
}

// ---- recognition and the pieces of the mapping ----

TEST_F(ForeignImportTest, RecognitionFromTheFirstBytes) {
  // A header of the catalogue's own field names is recognised as this program's own CSV format.
  writeFile(path("own.csv"), "TITLE,YEAR\nAlien,1979\n");
  // A header row alone is enough to recognise a Letterboxd export.
  writeFile(path("watched.csv"), "Date,Name,Year,Letterboxd URI\n");
  writeZip(path("z.tc"), {{"tellico.xml", "<tellico/>"}});
  const std::vector<std::pair<std::string, ImportFormat>> cases = {
      {fixture("imdb_ratings.csv"), ImportFormat::kImdb},
      {fixture("letterboxd_diary.csv"), ImportFormat::kLetterboxd},
      {fixture("letterboxd_list.csv"), ImportFormat::kLetterboxd},
      {path("watched.csv"), ImportFormat::kLetterboxd},
      {fixture("tellico.xml"), ImportFormat::kTellico},
      {path("z.tc"), ImportFormat::kTellico},
      {fixture("gcstar.gcs"), ImportFormat::kGcstar},
      {path("own.csv"), ImportFormat::kReelmark},
  };
  for (const auto& [file, format] : cases) {
    // Recognition reads only the start of the file; it must neither fail to read nor refuse any of
    // these files.
    const catalog::Recognition r = catalog::recogniseFormat(file);
    EXPECT_EQ(r.readError, 0) << file;
    EXPECT_TRUE(r.refusal.empty()) << file;
    EXPECT_EQ(r.format, format) << file;
  }
}

TEST(ImportMappingTest, RatingsTimesYearsNamesAndNearestCharacters) {
  using namespace catalog::mapping;
  // Each tuple gives rating text, scale and expected stars: rating over scale times eight halves,
  // rounded; 7.8 of 10 gives 6.24, so 6 halves, three stars; a decimal comma is read, and 0,
  // values above the scale and text give blank.
  const std::vector<std::tuple<std::string, int, std::string>> stars = {
      {"10", 10, "****"}, {"1", 10, "\xC2\xBD"}, {"5", 10, "**"}, {"6", 10, "**\xC2\xBD"}, {"7.8", 10, "***"},
      {"0", 10, ""},      {"11", 10, ""},        {"x", 10, ""},   {"0.5", 5, "\xC2\xBD"},  {"5", 5, "****"},
      {"2,5", 5, "**"},   {"", 5, ""}};
  for (const auto& [rating, scale, expected] : stars) EXPECT_EQ(starsFor(rating, scale), expected) << rating;
  // Running times are read as minutes, as hours and minutes, or as h:mm, so 1:05 gives 65; text
  // with anything left over gives no value.
  const std::vector<std::pair<std::string, std::optional<int>>> times = {
      {"136", 136}, {"136 min", 136}, {"2h16", 136}, {"2h 16m", 136}, {"2 h", 120}, {"1:05", 65},
      {"", std::nullopt}, {"long", std::nullopt}, {"90 min 3", std::nullopt}};
  for (const auto& [text, minutes] : times) EXPECT_EQ(minutesIn(text), minutes) << text;
  EXPECT_EQ(yearIn("31/03/1999"), 1999);
  EXPECT_EQ(yearIn("1999-03-31"), 1999);
  EXPECT_EQ(yearIn("12345"), std::nullopt);
  // Surrounding blanks are dropped before the split, and a single word becomes the last name with
  // an empty first name.
  EXPECT_EQ(splitName("  Ann Lee Hollingwood "), (std::pair<std::string, std::string>{"Ann Lee", "Hollingwood"}));
  EXPECT_EQ(splitName("Madonna"), (std::pair<std::string, std::string>{"", "Madonna"}));
  EXPECT_EQ(ratingFor("Rated PG-13"), "PG-13");
  EXPECT_EQ(ratingFor("U (UK)"), "");
  EXPECT_EQ(imdbIdIn("https://www.imdb.com/title/tt0041959/"), "tt0041959");
  // An IMDb id is taken from a title URL; the same letters inside a word are not taken as one.
  EXPECT_EQ(imdbIdIn("attt1234567"), "");

  struct Near {
    std::string utf8;
    std::string stored;  // code page 437
    bool refused;
  };
  const std::vector<Near> nears = {
      {"Gr\xC5\x91" "f", "Grof", false},                                 // o double acute
      {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\x98x\xE2\x80\x99", "\"Hi\" - 'x'", false},
      {"Wait\xE2\x80\xA6", "Wait...", false},
      {"\xC5\x92uvre \xC5\x81\xC3\xB3\x64\xC5\xBA", "OEuvre L\xA2" "dz", false},  // ó is in the code page
      {"\xEF\xAC\x81le", "file", false},                                 // the fi ligature
      {"\xC3\x81ngel", "Angel", false},                                  // A acute
      {"\xE4\xB8\x83", "", true},                                        // a CJK letter has nothing near it
      {"a\tb", "a", true},                                               // nor a tab
  };
  // The output is compared only when the conversion was not refused, since a refused text's output
  // is not checked.
  for (const Near& n : nears) {
    std::string out;
    std::vector<catalog::csv::Replacement> replaced;
    const bool refused = catalog::csv::toCodePageNearest(n.utf8, out, replaced).refused();
    EXPECT_EQ(refused, n.refused) << n.utf8;
    if (!n.refused) {
      EXPECT_EQ(out, n.stored) << n.utf8;
    }
  }
}

}  // namespace
