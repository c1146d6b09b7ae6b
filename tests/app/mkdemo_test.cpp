// The demo catalogue: its source parses, the tool builds a sound catalogue from it, and
// bad sources and existing catalogues are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/catalogue.h"
#include "catalog/memochain.h"
#include "tests/app/core_fixture.h"
#include "tests/common/catalogue_check.h"
#include "tools/mkdemo/demo.h"

namespace apptest {
namespace {

using catalog::MovieField;

class DemoTest : public CoreTest {};

// The built-in source is parsed under the name movies.txt. Any error would start with that name,
// and the first error is printed if parsing fails.
TEST_F(DemoTest, BuiltInSourceMakesASoundCatalogue) {
  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
  EXPECT_GE(parsed.movies.size(), 45u);

  // The false argument refuses to overwrite. The folder is still empty, so the build must succeed
  // and report how many movies and memo records it wrote.
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir.path(), parsed.movies, false);
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_EQ(built.movies, static_cast<int>(parsed.movies.size()));
  EXPECT_GT(built.memoRecords, 5);

  // checkCatalogue reads the files back on its own, so its counts must equal the builder's. A
  // fresh build leaves no free records.
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, built.movies);
  EXPECT_EQ(check.memoRecords, built.memoRecords);
  EXPECT_EQ(check.freeRecords, 0);

  // The catalogue program opens it; its first movie reads back as written.
  app::catalogue().dataPath = dir.path();
  // openCatalogueFiles takes the folder from dataPath, so that field must be set first.
  app::openCatalogueFiles();
  ASSERT_TRUE(app::catalogue().filesReady);
  int32_t ref = 0;
  std::string key;
  // Index 7 holds movie numbers. Its first key is the number 1 right-aligned in seven characters,
  // and that record must match the first movie of the source.
  ASSERT_TRUE(engine::stepNext(app::catalogue().index(7), ref, key));
  EXPECT_EQ(key, "      1");
  catalog::MovieRecord first;
  engine::readRecord(app::catalogue().data(), ref, first.data());
  EXPECT_EQ(first.get(MovieField::Title), parsed.movies[0].record.get(MovieField::Title));
  EXPECT_EQ(first.get(MovieField::Title).size(), 40u);  // stored at full width
  std::string memo;
  // The memo is read through the record's memo reference with the catalogue's memo geometry, and
  // it must equal the parsed memo exactly.
  catalog::readMemo(app::catalogue().data(), first.memo(), catalog::catalogueMemoGeometry(), memo);
  EXPECT_EQ(memo, parsed.movies[0].memo);
}

TEST_F(DemoTest, ExistingCatalogueIsKeptUnlessForced) {
  const auto movies = mkdemo::parseDemoSource("TITLE One\n\nTITLE Two\n", "t").movies;
  ASSERT_EQ(movies.size(), 2u);
  // This first build fills the empty folder, so the next build meets an existing catalogue.
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir.path(), movies, false).ok);
  testkit::writeFileBytes(path("myvids.t5"), "");  // any one of the eight files, any case
  // The lowercase file is written before the uppercase one is removed. The build must still find a
  // catalogue, refuse, and name --force in its message.
  std::filesystem::remove(path("MYVIDS.T5"));
  const mkdemo::BuildResult refused = mkdemo::buildDemoCatalogue(dir.path(), movies, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("--force"), std::string::npos);
  // With force, the same folder is overwritten.
  EXPECT_TRUE(mkdemo::buildDemoCatalogue(dir.path(), movies, true).ok);
  // A target that does not exist is refused even when forced.
  EXPECT_FALSE(mkdemo::buildDemoCatalogue(dir.file("nowhere"), movies, true).ok);
}

TEST_F(DemoTest, SourceFormat) {
  const std::string source =
      "# comment\n"
      "TITLE      Caf\xC3\xA9 Society\n"  // UTF-8 in, code page 437 stored
      "CRITICS    **\xC2\xBD\n"
      "RATING     PG-13\n"
      "CAT        DRAMA\n"
      "YEAR       1999\n"
      "MOV_NO     40\n"
      "MEMO       one two\n"
      "MEMO\n"
      "MEMO       three\n"
      "\n"
      "TITLE      Next\n";
  const mkdemo::ParseResult r = mkdemo::parseDemoSource(source, "s");
  ASSERT_TRUE(r.ok()) << r.errors.front();
  ASSERT_EQ(r.movies.size(), 2u);
  const catalog::MovieRecord& m = r.movies[0].record;
  // The two-byte UTF-8 character becomes one stored byte, so the 12-byte title is padded with 28
  // spaces to the 40-byte width.
  EXPECT_EQ(m.get(MovieField::Title), "Caf\x82 Society" + std::string(28, ' '));
  // Critics takes four bytes: two stars, the single converted byte and one pad space.
  EXPECT_EQ(m.get(MovieField::Critics), "**\xAB ");
  EXPECT_EQ(m.get(MovieField::Rating), "PG-13");
  EXPECT_EQ(m.get(MovieField::Cat), "DRAMA     ");
  EXPECT_EQ(m.get(MovieField::Year), "1999");
  // MOV_NO is right-aligned in seven characters.
  EXPECT_EQ(m.get(MovieField::MovNo), "     40");
  // TapeNo, Color and Time are not given in the source, so these three checks show their default
  // values.
  EXPECT_EQ(m.get(MovieField::TapeNo), "000000");
  EXPECT_EQ(m.get(MovieField::Color), "C ");
  EXPECT_EQ(m.get(MovieField::Time), "  0");
  EXPECT_EQ(r.movies[0].memo.substr(0, 7), "one two");
  EXPECT_EQ(r.movies[0].memo.substr(68, 68), std::string(68, ' '));
  EXPECT_EQ(r.movies[0].memo.substr(136, 5), "three");
  EXPECT_EQ(r.movies[1].record.get(MovieField::MovNo), "     41");  // numbering goes on
  EXPECT_EQ(r.movies[0].line, 2);

  // Long memo paragraphs wrap at word boundaries.
  std::string words;
  // word0..word9, each with its space, take 60 characters, and word10 brings the text to 66 plus a
  // space. word11 would end at 73, past 68, so it starts the second memo line.
  for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i) + " ";
  const auto wrapped = mkdemo::parseDemoSource("TITLE x\nMEMO " + words + "\n", "s").movies.at(0).memo;
  EXPECT_EQ(wrapped.substr(0, 68).find("word11"), std::string::npos);
  EXPECT_EQ(wrapped.substr(68, 6), "word11");
}

TEST_F(DemoTest, BadSourcesAreRefusedWithTheirLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Each case expects its first error to contain the given text, which starts with the source name
  // and the line of the offending input.
  const Case cases[] = {
      {"TITLE a\nSTARS x\n", "s:2: unknown field \"STARS\""},
      {"TITLE a\nTITLE b\n", "s:2: TITLE given twice"},
      {"TITLE 12345678901234567890123456789012345678901\n", "s:1: TITLE is longer than 40"},
      {"TITLE a\nYEAR 19x9\n", "s:2: YEAR takes digits only"},
      {"TITLE a\nRATING PG13\n", "s:2: RATING \"PG13\" is not one of"},
      {"TITLE a\nCAT ROMANCE\n", "s:2: CAT \"ROMANCE\" is not one of"},
      {"TITLE a\nSPEED EP\n", "s:2: SPEED"},
      {"YEAR 1999\n", "s:1: movie without a TITLE"},
      {"TITLE a\nMOV_NO 3\n\nTITLE b\nMOV_NO 3\n", "s:4: movie number 3 already used by the movie at line 1"},
      {"TITLE \xE2\x82\xAC\n", "s:1: a character that code page 437 does not have"},
      {"TITLE a\n\tYEAR 1999\n", "s:2: tab"},
  };
  for (const Case& c : cases) {
    const mkdemo::ParseResult r = mkdemo::parseDemoSource(c.source, "s");
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_NE(r.errors.front().find(c.error), std::string::npos) << r.errors.front();
  }
  std::string longMemo = "TITLE a\n";
  // Sixty-one MEMO lines are more than one memo holds, so the source is refused.
  for (int i = 0; i < 61; ++i) longMemo += "MEMO line\n";
  EXPECT_FALSE(mkdemo::parseDemoSource(longMemo, "s").ok());
}

TEST_F(DemoTest, ProgramRefusesToOverwrite) {
  // MKDEMO_PROGRAM names the built tool. Its output is discarded and only the exit status is
  // checked.
  const std::string run = std::string(MKDEMO_PROGRAM) + " " + dir.path() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0);
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_GE(check.movies, 45);
  // A second run into the same folder finds the catalogue and exits with a nonzero status.
  EXPECT_NE(std::system(run.c_str()), 0);
  const std::string forced = std::string(MKDEMO_PROGRAM) + " --force " + dir.path() + " >/dev/null 2>&1";
  // --force lets the run overwrite the catalogue.
  EXPECT_EQ(std::system(forced.c_str()), 0);
}

}  // namespace
}  // namespace apptest
