// Export to CSV and Import from CSV on the Options menu of the running program: the
// name prompt and the file written in the data directory, the file dialog, the window
// of rows that cannot be imported and its two answers, and the movies that land.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include <string>

#include "app/commands.h"
#include "catalog/csvtransfer.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "platform/keycodes.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
using rmktest::RmkHarness;

constexpr int kOptionsMenu = 9;

int buildDemo(const RmkHarness& h) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  EXPECT_TRUE(parsed.ok());
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false);
  EXPECT_TRUE(built.ok) << built.error;
  return built.movies;
}

// What the command line's export writes for the catalogue MYVIDS in dir.
std::string exportedNow(const std::string& dir) {
  engine::DataFile data;
  EXPECT_TRUE(engine::openDataFile(data, dir + "/MYVIDS.TSC", catalog::kMovieRecordSize));
  std::string csv;
  catalog::exportMovies(
      data,
      [&csv](std::string_view bytes) {
        csv += bytes;
        return true;
      },
      {});
  engine::closeDataFile(data);
  return csv;
}

void expectSound(const RmkHarness& h, int movies) {
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir(), "MYVIDS");
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, movies);
}

TEST(CsvMenuTest, ExportWritesTheNamedFileInTheDataDirectoryAndAsksBeforeReplacingIt) {
  RmkHarness h;
  const int movies = buildDemo(h);
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::ExportToCsv);
  h.keys().then([&] {
    EXPECT_TRUE(h.screenHas("CSV File Name (do not add an extension)")) << h.screen();
    EXPECT_TRUE(h.screenHas("MYVIDS")) << h.screen();  // the catalogue's name offered
  });
  // A name with a dot is refused; FILMS is taken.
  h.keys().ext(keys::kF5).type("a.b").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("Use Letters, Digits, - and _ Only")) << h.screen();
  });
  h.keys().key(' ').ext(keys::kF5).type("films").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("55 Movies Exported To")) << h.screen();
  });
  h.keys().key(keys::kEnter);
  // Again under the same name: the question, N keeps the file and asks for a name again.
  rmktest::writeFile(h.path("KEEP.CSV"), "kept");
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::ExportToCsv);
  h.keys().ext(keys::kF5).type("keep").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("WARNING--File Already Exists--Overwrite Yes/No : N")) << h.screen();
  });
  h.keys().key(keys::kEnter).then([&] { EXPECT_TRUE(h.screenHas("CSV File Name")) << h.screen(); });
  h.keys().key(keys::kEsc).then([&] {
    EXPECT_EQ(testkit::readFileBytes(h.path("KEEP.CSV")), "kept");
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_EQ(testkit::readFileBytes(h.path("FILMS.CSV")), exportedNow(h.dir()));
  EXPECT_FALSE(rmktest::fileExists(h.path("A.B.CSV")));
  expectSound(h, movies);
}

TEST(CsvMenuTest, ImportListsTheBadRowsAndAddsTheOthersOnlyWhenAsked) {
  const std::string csv =
      "title,mov_no,year,comment,rating,bogus\r\n"
      "Night Train,,1959,\"Two lines,\nof a memo\",PG,x\r\n"
      "Bad Year,,19x9,,R,x\r\n"
      "\xC3\x89t\xC3\xA9 Story,7001,1988,,,x\r\n"
      "Gr\xC5\x91\x66,,1990,,,x\r\n";
  for (const uint8_t answer : {uint8_t{'N'}, keys::kEsc, uint8_t{'Y'}}) {
    SCOPED_TRACE(answer == keys::kEsc ? std::string("answer Esc") : std::string("answer ") + static_cast<char>(answer));
    RmkHarness h;
    const int movies = buildDemo(h);
    rmktest::writeFile(h.path("NEW.CSV"), csv);
    h.scriptStart();
    rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::ImportFromCsv);
    // The file dialog lists the CSV files of the data directory.
    h.keys().then([&] { EXPECT_TRUE(h.screenHas("NEW.CSV")) << h.screen(); });
    h.keys().key(keys::kEnter).then([&] {
      // The bad row by the line it starts on (the memo above takes two), the column
      // skipped before it.
      EXPECT_TRUE(h.screenHas("2 Rows Cannot Be Imported")) << h.screen();
      EXPECT_TRUE(h.screenHas("NEW.CSV:1: bogus: not a field of the movie record, skipped")) << h.screen();
      EXPECT_TRUE(h.screenHas("NEW.CSV:4: YEAR: \"19x9\" is not a whole number")) << h.screen();
      // A character the screen cannot show is named by its code point alone.
      EXPECT_TRUE(h.screenHas("NEW.CSV:6: TITLE: U+0151 cannot be stored (not in code page 437)")) << h.screen();
      EXPECT_FALSE(h.screenHas("\"?\"")) << h.screen();
      EXPECT_TRUE(h.screenHas("Y - Import The Other 2")) << h.screen();
    });
    h.keys().key(answer);
    // Every answer ends with a message of what was done.
    h.keys().then([&] {
      EXPECT_TRUE(h.screenHas(answer == 'Y' ? "2 Movies Added From NEW.CSV, 2 Rows Skipped" : "Nothing Imported From NEW.CSV"))
          << h.screen();
    });
    h.keys().key(keys::kEnter);
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    expectSound(h, movies + (answer == 'Y' ? 2 : 0));
    if (answer == 'Y') {
      const std::string out = exportedNow(h.dir());
      // A blank movie number: the next after the highest of the catalogue and the file.
      EXPECT_NE(out.find("Night Train,PG,7002,"), std::string::npos) << out;
      EXPECT_NE(out.find("\"Two lines,\nof a memo\""), std::string::npos) << out;
      EXPECT_NE(out.find("\xC3\x89t\xC3\xA9 Story,,7001,"), std::string::npos) << out;
    }
  }
}

// Only a column skipped: the window says so and asks before the movies are added.
TEST(CsvMenuTest, ASkippedColumnIsShownBeforeTheImport) {
  RmkHarness h;
  const int movies = buildDemo(h);
  rmktest::writeFile(h.path("ONE.CSV"), "Title,Shelf\nSolaris,B4\n");
  h.scriptStart();
  rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::ImportFromCsv);
  h.keys().key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("1 Column Skipped")) << h.screen();
    EXPECT_TRUE(h.screenHas("ONE.CSV:1: Shelf: not a field of the movie record, skipped")) << h.screen();
    EXPECT_TRUE(h.screenHas("Y - Import 1 Movie ")) << h.screen();
  });
  h.keys().key('Y').then([&] { EXPECT_TRUE(h.screenHas("1 Movie Added From ONE.CSV")) << h.screen(); });
  h.keys().key(keys::kEnter);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, movies + 1);
}

std::string fixtureText(const std::string& name) {
  std::ifstream in(std::string(RM_IMPORT_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The import of each other program's file from the Options menu: the file dialog offers
// it, its format is recognised, F checks it again with --fit's changes and lists them,
// Y adds the movies, and a second import adds none.
TEST(CsvMenuTest, OtherProgramsFilesAreImportedFromTheMenu) {
  struct Case {
    std::string file;     // in the data directory
    std::string fixture;  // "" for the zipped Tellico file
    std::string firstWindow;   // the title of the window after the check ("" when none opens)
    std::string added;    // the closing message
    int movies;
    std::string fitted;   // a line of the list after F
  };
  const std::vector<Case> cases = {
      {"RATINGS.CSV", "imdb_ratings.csv", "2 Rows Cannot Be Imported",
       "4 Movies Added From RATINGS.CSV (IMDb Export), 3 Rows Skipped", 4, "RATINGS.CSV:5: DIR_L: U+015B stored as \"s\""},
      {"LIST.CSV", "letterboxd_list.csv", "", "2 Movies Added From LIST.CSV (Letterboxd Export), 0 Rows Skipped", 2, ""},
      {"FILMS.TC", "", "1 Row Cannot Be Imported", "2 Movies Added From FILMS.TC (Tellico Collection), 0 Rows Skipped",
       2, "FILMS.TC:36: TITLE: U+2014 stored as \"-\""},
      // The demo catalogue holds Seven Samurai of 1954: that row is skipped.
      {"MINE.GCS", "gcstar.gcs", "1 Row Cannot Be Imported",
       "2 Movies Added From MINE.GCS (GCstar Collection), 1 Row Skipped", 2,
       "MINE.GCS:48: TIME: \"about three hours\" is not a running time, left blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RmkHarness h;
    const int movies = buildDemo(h);
    if (c.fixture.empty()) {
      const std::string xml = fixtureText("tellico.xml");
      int error = 0;
      zip_t* z = zip_open(h.path(c.file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
      ASSERT_NE(z, nullptr);
      ASSERT_GE(zip_file_add(z, "tellico.xml", zip_source_buffer(z, xml.data(), xml.size(), 0), 0), 0);
      ASSERT_EQ(zip_close(z), 0);
    } else {
      rmktest::writeFile(h.path(c.file), fixtureText(c.fixture));
    }
    h.scriptStart();
    for (int round = 1; round <= 2; ++round) {
      rmktest::chooseCommand(h.keys(), kOptionsMenu, app::Command::ImportFromCsv);
      h.keys().then([&] { EXPECT_TRUE(h.screenHas(c.file)) << h.screen(); });
      h.keys().key(keys::kEnter);
      if (!c.firstWindow.empty()) {
        h.keys().then([&] {
          EXPECT_TRUE(h.screenHas(c.firstWindow)) << h.screen();
          EXPECT_TRUE(h.screenHas("F - Fit Them")) << h.screen();
        });
        // Checked again with the changes --fit makes, listed; then imported. The second
        // time the rows fitted are movies of the catalogue, and nothing is listed.
        h.keys().key('F');
        if (round == 1) {
          h.keys().then([&] {
            EXPECT_TRUE(h.screenHas(c.fitted)) << h.screen();
            EXPECT_FALSE(h.screenHas("Cannot Be Imported")) << h.screen();
          });
          h.keys().key('Y');
        }
      }
      h.keys().then([&, round] {
        if (round == 1) {
          EXPECT_TRUE(h.screenHas(c.added)) << h.screen();
        } else {
          EXPECT_TRUE(h.screenHas("No Movies To Import In " + c.file)) << h.screen();
          EXPECT_TRUE(h.screenHas("Already In The Catalogue")) << h.screen();
        }
      });
      h.keys().key(keys::kEnter);
    }
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    expectSound(h, movies + c.movies);
  }
}

}  // namespace
