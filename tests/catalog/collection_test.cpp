// The collection at a glance and the room on the tapes, on movies whose answers were
// worked out by hand: every chart with its "(other)" and "(none)" rows, the totals, the
// decades, the tape room of the fixture catalogue tests/reports/fixtures/tapes.txt
// (worked out in tests/reports/golden/README.md), the minutes between tape positions,
// and the tape length's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/collection.h"
#include "catalog/csvtransfer.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "tests/catalog/catalog_fixture.h"
#include "tools/mkdemo/demo.h"

namespace {

using catalog::Chart;
using catalog::CountRow;
using catalog::MovieField;
using catalog::TapeRoom;
using catalogtest::movie;
using Rows = std::vector<CountRow>;

// Adds nothing to CatalogTest: a fresh engine, record definition and setup options, plus a
// temporary directory, for each test.
class CollectionTest : public catalogtest::CatalogTest {};

// ---- the counts ----

TEST_F(CollectionTest, EveryChartCountsItsValuesWithTheOtherAndBlankOnesLast) {
  // The setup's third category left blank and the fifth a second "Action": both count
  // nothing, so COMEDY is a category of no list and ACTION counts where it first stands.
  catalog::SetupRecord setup = catalog::defaultSetup();
  // A category of ten spaces is no category. "Action    " is the same name as ACTION once
  // upper-cased, so it adds no second row.
  setup.categories[2] = std::string(10, ' ');
  setup.categories[4] = "Action    ";
  // Tallies against this altered setup's categories, not the ones in force, at the default tape
  // length.
  catalog::CollectionTally tally(setup.categories, catalog::kDefaultTapeLength);

  // Five movies. TAPE NO 000001 twice, 000000, blank and D1 give two tapes. Their years give
  // decades 1950s (two), 1970s, 1990s and one without a year.
  std::vector<catalog::MovieRecord> movies = {
      movie({{MovieField::Cat, "ACTION"}, {MovieField::Year, "1955"}, {MovieField::Rating, "PG"},
             {MovieField::Critics, "****"}, {MovieField::Color, "C"}, {MovieField::Speed, "SP"},
             {MovieField::Time, "100"}, {MovieField::TapeNo, "000001"}}),
      // Lower case counts as upper case; no TIME, one minute between the positions.
      movie({{MovieField::Cat, "action"}, {MovieField::Year, "1959"}, {MovieField::Rating, "pg-13"},
             {MovieField::Critics, "***\xAB"}, {MovieField::Color, "BW"}, {MovieField::Speed, "LP"},
             {MovieField::Start, "000000"}, {MovieField::Stop, "000100"}, {MovieField::TapeNo, "000001"}}),
      movie({{MovieField::Cat, "COMEDY"}, {MovieField::Year, "1972"}, {MovieField::Rating, "XYZ"},
             {MovieField::Color, "bw"}, {MovieField::Speed, "VHS"}, {MovieField::Time, "90"},
             {MovieField::TapeNo, "000000"}}),
      movie({{MovieField::Cat, ""}, {MovieField::Critics, "\xAB"}, {MovieField::Color, ""}, {MovieField::TapeNo, ""}}),
      movie({{MovieField::Cat, "WESTERN"}, {MovieField::Year, "1999"}, {MovieField::Rating, "R"},
             {MovieField::Critics, "*"}, {MovieField::Color, "C"}, {MovieField::Speed, "CAV"},
             {MovieField::Time, "120"}, {MovieField::TapeNo, "D1"}}),
  };
  // Only the third movie gets a memo, which makes memos 1.
  movies[2].setMemo(5);
  for (const auto& m : movies) tally.add(m);
  const catalog::CollectionCounts c = tally.counts();

  EXPECT_EQ(c.movies, 5);
  EXPECT_EQ(c.tapes, 2);          // 000001 and D1; 000000 and blank are no tape
  EXPECT_EQ(c.minutes, 311);      // 100 + 1 + 90 + 120; the fourth has no length
  EXPECT_EQ(c.memos, 1);

  Rows category = {{"ACTION", 2},   {"ADVENTURE", 0}, {"DRAMA", 0},     {"SCI-FI", 0},   {"SUSPENSE", 0},
                   {"CHILDREN", 0}, {"WESTERN", 1},   {"HORROR", 0},    {"EDUCATION", 0}, {"ADULT", 0},
                   {"TV", 0},       {"MUSICAL", 0},   {"FANTASY", 0},   {"FAMILY", 0},   {"WAR", 0},
                   {"CLASSICS", 0}, {"RELIGIOUS", 0}, {"VARIETY", 0},   {"(other)", 1},  {"(none)", 1}};
  // Rows follow the setup's order, without the blank and duplicate entries. COMEDY and the blank
  // CAT then fall into (other) and (none).
  EXPECT_EQ(c.chart(Chart::kCategory), category);
  // Every decade from the first to the last with a movie is listed, the empty 1960s and 1980s
  // included, then (no year).
  EXPECT_EQ(c.chart(Chart::kDecade),
            (Rows{{"1950s", 2}, {"1960s", 0}, {"1970s", 1}, {"1980s", 0}, {"1990s", 1}, {"(no year)", 1}}));
  // A fixed list of ratings in its own order. "pg-13" counts as PG-13; "XYZ" counts under (other)
  // and the blank under (none).
  EXPECT_EQ(c.chart(Chart::kRating), (Rows{{"PG", 1}, {"PG-13", 1}, {"R", 1}, {"NR", 0}, {"G", 0}, {"NC-17", 0},
                                           {"X", 0}, {"XXX", 0}, {"(other)", 1}, {"(none)", 1}}));
  EXPECT_EQ(c.chart(Chart::kCritics), (Rows{{"****", 1}, {"***\xAB", 1}, {"***", 0}, {"**\xAB", 0}, {"**", 0},
                                            {"*\xAB", 0}, {"*", 1}, {"\xAB", 1}, {"(none)", 1}}));
  // No (other) row here: "BW" and "bw" both count under BW, and the one blank colour counts under
  // (none).
  EXPECT_EQ(c.chart(Chart::kColour), (Rows{{"BW", 2}, {"C", 2}, {"(none)", 1}}));
  // "VHS" is no listed speed and counts under (other); the fourth movie's blank speed counts under
  // (none).
  EXPECT_EQ(c.chart(Chart::kSpeed),
            (Rows{{"SP", 1}, {"LP", 1}, {"SLP", 0}, {"CLV", 0}, {"CAV", 1}, {"(other)", 1}, {"(none)", 1}}));
}

// Each call tallies only the years given, in a new tally. 1700 to 1999 spans exactly 30 decades,
// all listed with zeros between. 1690 to 1999 spans 31, so only the decades that hold a movie are
// listed.
TEST_F(CollectionTest, DecadesAreEveryDecadeBetweenUnlessThatMakesMoreThanThirty) {
  auto decades = [](std::initializer_list<const char*> years) {
    catalog::CollectionTally tally(catalog::defaultSetup().categories, catalog::kDefaultTapeLength);
    for (const char* y : years) tally.add(movie({{MovieField::Year, y}}));
    return tally.counts().chart(Chart::kDecade);
  };
  const Rows thirty = decades({"1700", "1999"});  // 1700s .. 1990s: 30 decades
  ASSERT_EQ(thirty.size(), 30u);
  EXPECT_EQ(thirty.front(), (CountRow{"1700s", 1}));
  EXPECT_EQ(thirty[1], (CountRow{"1710s", 0}));
  EXPECT_EQ(thirty.back(), (CountRow{"1990s", 1}));
  EXPECT_EQ(decades({"1690", "1999"}), (Rows{{"1690s", 1}, {"1990s", 1}}));  // 31 decades
}

// ---- minutes ----

TEST_F(CollectionTest, MinutesBetweenPositionsReadAsTimes) {
  struct Case {
    const char* start;
    const char* stop;
    int minutes;
  };
  // START and STOP are six digits read as hours, minutes and seconds. Any started minute counts as
  // a whole one. -1 means no length can be worked out.
  const Case cases[] = {
      {"000000", "000100", 1},     // one minute
      {"000000", "000101", 2},     // a second more is another minute started
      {"013000", "031000", 100},   // 1:30:00 to 3:10:00
      {"005959", "010000", 1},     // over the hour
      {"000000", "000000", -1},    // STOP not after START
      {"010000", "005000", -1},
      {"000000", "006000", -1},    // 60 minutes is no time
      {"000000", "000060", -1},    // 60 seconds neither
      {"000000", "1045  ", -1},    // a counter reading of four digits
      {"      ", "000100", -1},    // a blank position
      {"00:000", "000100", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.stop);
    EXPECT_EQ(catalog::positionMinutes(c.start, c.stop), c.minutes);
  }
  // TIME wins over the positions; TIME 0 with no positions is not known.
  EXPECT_EQ(catalog::movieMinutes(movie({{MovieField::Time, " 90"}, {MovieField::Start, "000000"},
                                         {MovieField::Stop, "000100"}})),
            90);
  // A blank record has no TIME and no positions, so its length is not known.
  EXPECT_EQ(catalog::movieMinutes(movie({})), -1);
}

// ---- the tapes ----

class TapeRoomTest : public CollectionTest {
 protected:
  // Builds the TAPES catalogue from the fixture text in the temporary directory, then opens its
  // TAPES.TSC data file. A failed ASSERT here stops the test before it runs.
  void SetUp() override {
    CollectionTest::SetUp();
    const std::string text = testkit::readFileBytes(std::string(TAPES_FIXTURE));
    mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "tapes.txt");
    ASSERT_TRUE(parsed.ok()) << (parsed.errors.empty() ? "" : parsed.errors.front());
    const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir.path(), parsed.movies, true, "TAPES");
    ASSERT_TRUE(built.ok) << built.error;
    ASSERT_TRUE(engine::openDataFile(data, path("TAPES.TSC"), catalog::kMovieRecordSize));
  }
  // The data file is closed only if SetUp got as far as opening it.
  void TearDown() override {
    if (data.isOpen()) engine::closeDataFile(data);
    CollectionTest::TearDown();
  }

  // A new tally over every movie in the data file, or only those the selection accepts; an empty
  // function selects all.
  catalog::CollectionTally tally(int tapeLength = catalog::kDefaultTapeLength,
                                 const std::function<bool(const catalog::MovieRecord&)>& selection = {}) {
    catalog::CollectionTally t(catalog::defaultSetup().categories, tapeLength);
    catalog::tallyMovies(data, t, selection);
    return t;
  }

  engine::DataFile data;
};

// The tape, its speed, movies, movies without a length, used, length, room.
struct Expected {
  const char* tape;
  const char* speed;
  int64_t movies, unknown, used, length, room;
};

// Compares the tapes row by row, and the trace names the row counted from 1 when a field differs.
void expectTapes(const std::vector<TapeRoom>& tapes, const std::vector<Expected>& expected) {
  ASSERT_EQ(tapes.size(), expected.size());
  for (size_t i = 0; i < tapes.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const TapeRoom& t = tapes[i];
    const Expected& e = expected[i];
    EXPECT_EQ(t.tape, e.tape);
    EXPECT_EQ(t.speed, e.speed);
    EXPECT_EQ(t.movies, e.movies);
    EXPECT_EQ(t.unknown, e.unknown);
    EXPECT_EQ(t.used, e.used);
    EXPECT_EQ(t.length, e.length);
    EXPECT_EQ(t.room, e.room);
  }
}

// Room is length minus used: 240 - 2 = 238 for 000007, and 120 - 125 = -5 for the overfull 000001.
// Rows are sorted by room, most first. The length here is 120 at SP and MIX, 240 at LP and 360 at
// EP.
TEST_F(TapeRoomTest, EveryTapeMostRoomFirstAsWorkedOutByHand) {
  const catalog::CollectionTally t = tally();
  expectTapes(t.tapes(), {
                             {"000007", "LP", 1, 0, 2, 240, 238},
                             {"000003", "EP", 3, 1, 220, 360, 140},
                             {"000002", "LP", 2, 0, 185, 240, 55},
                             {"000005", "SP", 2, 0, 75, 120, 45},
                             {"000004", "MIX", 2, 0, 76, 120, 44},
                             {"000009", "LP", 1, 0, 240, 240, 0},
                             {"000001", "SP", 2, 0, 125, 120, -5},
                             {"000008", "SP", 1, 0, 200, 120, -80},
                         });
  // The counts come from the same tally as the tape rows.
  const catalog::CollectionCounts c = t.counts();
  EXPECT_EQ(c.movies, 16);   // the two memo records are no movies
  EXPECT_EQ(c.tapes, 9);     // the disc counts, "000000" does not
  EXPECT_EQ(c.minutes, 1388);
  EXPECT_EQ(c.memos, 2);
}

// Every length scales with the tape length, and the order changes with it: 000009 now has 120
// minutes of room and moves above 000005.
TEST_F(TapeRoomTest, ALongerTapeHasMoreRoomAtEverySpeed) {
  // T-180: 180 at SP, 360 at LP, 540 at EP.
  const std::vector<TapeRoom> tapes = tally(180).tapes();
  expectTapes(tapes, {
                         {"000007", "LP", 1, 0, 2, 360, 358},
                         {"000003", "EP", 3, 1, 220, 540, 320},
                         {"000002", "LP", 2, 0, 185, 360, 175},
                         {"000009", "LP", 1, 0, 240, 360, 120},
                         {"000005", "SP", 2, 0, 75, 180, 105},
                         {"000004", "MIX", 2, 0, 76, 180, 104},
                         {"000001", "SP", 2, 0, 125, 180, 55},
                         {"000008", "SP", 1, 0, 200, 180, -20},
                     });
}

// Keeps the tapes whose room is at least the minutes asked for, least room first. For 45 minutes,
// 000005 (45) leads, then 000002 (55), 000003 (140) and 000007 (238); 000004 (44) is left out.
TEST_F(TapeRoomTest, TapesWithRoomForAMovieTheClosestFitFirst) {
  const std::vector<TapeRoom> all = tally().tapes();
  auto names = [](const std::vector<TapeRoom>& tapes) {
    std::vector<std::string> n;
    for (const TapeRoom& t : tapes) n.push_back(t.tape);
    return n;
  };
  // 45 fits 000005 exactly; 000004 has 44.
  EXPECT_EQ(names(catalog::tapesWithRoomFor(all, 45)),
            (std::vector<std::string>{"000005", "000002", "000003", "000007"}));
  // 238 is exactly 000007's room, and 239 is more room than any tape has.
  EXPECT_EQ(names(catalog::tapesWithRoomFor(all, 238)), (std::vector<std::string>{"000007"}));
  EXPECT_TRUE(catalog::tapesWithRoomFor(all, 239).empty());
}

// Only tapes holding a movie whose CAT starts with WESTERN are listed. Their movies and used
// minutes still count every movie on them, matching the rows of the full tally.
TEST_F(TapeRoomTest, ASelectionListsTheTapesOfItsMoviesWithAllTheirMoviesCounted) {
  const auto westerns = [](const catalog::MovieRecord& m) { return m.get(MovieField::Cat).rfind("WESTERN", 0) == 0; };
  expectTapes(tally(catalog::kDefaultTapeLength, westerns).tapes(), {
                                                                        {"000002", "LP", 2, 0, 185, 240, 55},
                                                                        {"000005", "SP", 2, 0, 75, 120, 45},
                                                                    });
}

// Finds the slot of a live movie whose title starts "Mike", the last one if there are several, and
// deletes it. The movie count drops from 16 to 15.
TEST_F(TapeRoomTest, DeletedMoviesAreNotCounted) {
  int32_t mike = 0;
  catalog::forEachLiveMovie(data, [&mike](int32_t slot, const catalog::MovieRecord& m) {
    if (m.get(MovieField::Title).rfind("Mike", 0) == 0) mike = slot;
  });
  ASSERT_GT(mike, 0);
  engine::deleteRecord(data, mike);
  EXPECT_EQ(tally().counts().movies, 15);
}

// ---- the tape length ----

TEST_F(CollectionTest, TheTapeLengthIsReadFromItsOwnFileOrIsT120) {
  struct Case {
    const char* text;
    int length;
  };
  // A leading T, a dash and spaces are allowed around the number. 10 and 999 are accepted here
  // while 5 and 1000 give 0, as do non-digits and empty text.
  for (const Case& c : {Case{"T-120", 120}, Case{"t160", 160}, Case{" 90 ", 90}, Case{"T-10", 10},
                        Case{"T-999", 999}, Case{"T-5", 0}, Case{"1000", 0}, Case{"T-abc", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(catalog::parseTapeLength(c.text), c.length);
  }
  // With no TAPELEN.DAT the length is 120.
  EXPECT_EQ(catalog::readTapeLength(dir.path()), 120);  // no file
  ASSERT_TRUE(catalog::writeTapeLength(dir.path(), 180));
  EXPECT_EQ(testkit::readFileBytes(path("TAPELEN.DAT")), "T-180\r\n");
  EXPECT_EQ(catalog::readTapeLength(dir.path()), 180);
  testkit::writeFileBytes(path("TAPELEN.DAT"), "T-2000\r\n");
  // A file holding a length that cannot be used also falls back to 120.
  EXPECT_EQ(catalog::readTapeLength(dir.path()), 120);  // no length it can hold
  // A link keeps its link: the file it leads to gets the length.
  std::filesystem::create_directory(path("elsewhere"));
  std::filesystem::remove(path("TAPELEN.DAT"));
  // The link's relative target is resolved from the temporary directory. Writing goes through the
  // link into elsewhere/LENGTH.DAT and leaves the link in place.
  std::filesystem::create_symlink("elsewhere/LENGTH.DAT", path("TAPELEN.DAT"));
  ASSERT_TRUE(catalog::writeTapeLength(dir.path(), 160));
  EXPECT_TRUE(std::filesystem::is_symlink(path("TAPELEN.DAT")));
  EXPECT_EQ(testkit::readFileBytes(path("elsewhere/LENGTH.DAT")), "T-160\r\n");
  EXPECT_EQ(catalog::readTapeLength(dir.path()), 160);
  // SETUP.DAT is another file and keeps its 236 bytes.
  ASSERT_TRUE(catalog::writeSetup(dir.path()));
  ASSERT_TRUE(catalog::writeTapeLength(dir.path(), 90));
  EXPECT_EQ(testkit::readFileBytes(path("SETUP.DAT")).size(), 236u);
}

}  // namespace
