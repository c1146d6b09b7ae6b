// The condition test of queries for every field kind and operator, and how the ten rows
// combine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "platform/country.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "reports/query.h"
#include "support/datetime.h"
#include "tests/common/engine_check.h"

namespace {

using catalog::MovieField;
using catalog::MovieRecord;
using reports::QueryDef;

class QueryTest : public ::testing::Test {
 public:
  void SetUp() override {
    platform::throwOnProgramEnd();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    catalog::startRecordDefinition();
    catalog::startSetupOptions();
    support::initCountrySettings(platform::CountryInfo{});
    ASSERT_TRUE(engine::createDataFile(file, dir.file("MOVIES.TSC"), catalog::kMovieRecordSize));
  }
  void TearDown() override {
    engine::closeDataFile(file);
    support::initCountrySettings(platform::CountryInfo{});
    platform::setEndStep(nullptr);
    platform::runExitProcedures();
  }

  // The movie every condition of the table is tested on.
  MovieRecord classic() {
    MovieRecord r;
    catalog::blankRecord(r);
    r.set(MovieField::Title, "GONE WITH THE WIND");
    r.set(MovieField::StarF, "Clark");
    r.set(MovieField::StarL, "Gable");
    r.set(MovieField::CoStarF, "Vivien");
    r.set(MovieField::CoStarL, "Leigh");
    r.set(MovieField::DirF, "Victor");
    r.set(MovieField::DirL, "Fleming");
    r.set(MovieField::Cast, "Leslie Howard, Olivia de Havilland");
    r.set(MovieField::Cat, "DRAMA");
    r.set(MovieField::Year, "1939");
    r.set(MovieField::Time, "238");
    r.set(MovieField::MovNo, "     12");
    r.set(MovieField::TapeNo, "   101");
    r.set(MovieField::Start, "013000");
    r.set(MovieField::Stop, "053000");
    r.set(MovieField::Note, "Four discs");
    r.setMemo(0);
    return r;
  }

  // Gives the movie a memo with this text at its start.
  void addMemo(MovieRecord& r, const std::string& text) {
    std::string buffer = catalog::blankMemoBuffer();
    buffer.replace(0, text.size(), text);
    (void)catalog::storeMemo(buffer, r, file, 0);
  }

  platform::HeadlessHost host;
  testkit::TempDir dir;
  engine::DataFile file;
};

struct Case {
  const char* field;
  const char* op;
  const char* value;
  bool expected;
};

TEST_F(QueryTest, ConditionsOfEveryKindAndOperator) {
  const Case cases[] = {
      // Text EQ NE LT GT: blanks and case do not matter.
      {"TITLE  ", "EQ", "gone with the wind", true},
      {"TITLE", "EQ", "GoneWithTheWind", true},
      {"TITLE", "EQ", "gone with the", false},
      {"TITLE", "NE", "gone with the wind", false},
      {"TITLE", "NE", "gone", true},
      {"TITLE", "LT", "hamlet", true},
      {"TITLE", "GT", "hamlet", false},
      {"TITLE", "GT", "gone with", true},
      // LE and GE keep the case: "g" sorts after every capital.
      {"TITLE", "GE", "G", true},
      {"TITLE", "GE", "g", false},
      {"TITLE", "LE", "g", true},
      {"TITLE", "LE", "GONE WITH THE WIND", true},
      {"TITLE", "GE", "GONEWITHTHEWIND", true},
      // CT: the trimmed value anywhere, in any case; a blank value finds nothing.
      {"TITLE", "CT", "  wind ", true},
      {"TITLE", "CT", "the  wind", false},
      {"TITLE", "CT", "winds", false},
      {"TITLE", "CT", "     ", false},
      {"CAST", "CT", "  HAVILLAND  ", true},
      {"CAST", "CT", " howard ", true},
      // Names joining two fields: first name followed by last name.
      {"STAR", "EQ", "clark gable", true},
      {"STAR", "CT", "CLARKGABLE", true},
      {"STAR", "CT", "CLARK GABLE", false},
      {"CO-STAR", "EQ", "Vivien Leigh", true},
      {"DIR", "EQ", "VICTORFLEMING", true},
      {"STAR_L", "EQ", "gable", true},
      {"STAR_F", "EQ", "gable", false},
      {"COSTARL", "EQ", "LEIGH", true},
      {"COSTARF", "LT", "W", true},
      {"DIR_L", "EQ", "FLEMING", true},
      {"DIR_F", "EQ", "VICTOR", true},
      {"CAT", "EQ", "drama", true},
      {"TAPE#", "EQ", "101", true},
      {"NOTE", "CT", "DISC", true},
      {"RATING", "EQ", "", true},
      {"PUBLISH", "NE", "", false},
      {"SPEED", "EQ", "SP", false},
      {"CRITICS", "EQ", "", true},
      {"COLOR", "EQ", "", true},
      // Numbers: compared as numbers; a value that is not a number is 0.
      {"YEAR", "LT", "1950", true},
      {"YEAR", "LT", "1939", false},
      {"YEAR", "LE", "1939", true},
      {"YEAR", "EQ", "  1939 ", true},
      {"YEAR", "LT", "abc", false},
      {"YEAR", "GT", "abc", true},
      {"YEAR", "GT", "", true},
      {"YEAR", "NE", "1940", true},
      {"YEAR", "GE", "1939.0", true},
      {"TIME", "GT", "99", true},
      {"MOVIE#", "EQ", "12", true},
      {"MOVIE#", "LT", "9", false},
      // Number CT: the trimmed value in the field as stored.
      {"YEAR", "CT", " 93 ", true},
      {"YEAR", "CT", "94", false},
      {"MOVIE#", "CT", "  1", true},
      // START and STOP as counter positions (the setup keeps no times): numbers.
      {"START", "EQ", "13000", true},
      {"START", "GT", "13001", false},
      {"STOP", "EQ", "053000", true},
      // *STAR: STAR_L, CO_STAR_L or inside CAST, EQ only.
      {"*STAR", "EQ", "gable", true},
      {"*STAR", "EQ", " leigh", true},
      {"*STAR", "EQ", "olivia de", true},
      {"*STAR", "EQ", "flynn", false},
      {"*STAR", "NE", "flynn", false},
      {"*STAR", "CT", "gable", false},
      // Names and operators that are not in the lists.
      {"TITEL", "EQ", "gone with the wind", false},
      {"       ", "EQ", "", false},
      {"title", "EQ", "gone with the wind", false},
      {"TITLE", "XX", "gone with the wind", false},
      {"TITLE", "  ", "gone with the wind", false},
      {"YEAR", "  ", "1939", false},
  };
  const MovieRecord movie = classic();
  for (const Case& c : cases) {
    EXPECT_EQ(reports::testCondition(c.field, c.op, c.value, movie, file), c.expected)
        << c.field << " " << c.op << " '" << c.value << "'";
  }
}

TEST_F(QueryTest, TimesWhenTheSetupKeepsTapePositionsAsTimes) {
  catalog::setupState().record.tapeFormat = "T";
  catalog::applySetupOptions();
  const Case cases[] = {
      {"START", "EQ", "01:30:00", true},     // 013000 is 5,400 seconds
      {"START", "EQ", "01.30.00", true},     // any separator
      {"START", "EQ", " 01 :30:00", true},   // blanks removed first
      {"START", "LT", "01:30:01", true},
      {"START", "GT", "00:90:00", false},    // 90 minutes are 5,400 seconds too
      {"START", "GE", "00:90:00", true},
      {"START", "NE", "01:30:00", false},
      {"START", "GT", "abc", true},          // not a number: 0 seconds
      {"START", "LT", "        ", false},    // a blank value is false whatever the operator
      {"START", "CT", "540", true},          // in the text of the seconds
      {"START", "CT", "0130", false},
      {"STOP", "EQ", "05:30:00", true},
      {"STOP", "GT", "START", true},
  };
  const MovieRecord movie = classic();
  for (const Case& c : cases) {
    EXPECT_EQ(reports::testCondition(c.field, c.op, c.value, movie, file), c.expected)
        << c.field << " " << c.op << " '" << c.value << "'";
  }
  EXPECT_EQ(reports::storedTimeSeconds("      "), 0);
  EXPECT_EQ(reports::typedTimeSeconds("10:00:05"), 36005);
}

TEST_F(QueryTest, NumbersReadTheCountrysDecimalSeparator) {
  MovieRecord movie = classic();
  EXPECT_FALSE(reports::testCondition("MOVIE#", "EQ", "12,0", movie, file));  // not a number: 0
  platform::CountryInfo comma;
  comma.decimalSeparator = ',';
  comma.thousandsSeparator = '.';
  support::initCountrySettings(comma);
  EXPECT_TRUE(reports::testCondition("MOVIE#", "EQ", "12,0", movie, file));
  EXPECT_TRUE(reports::testCondition("MOVIE#", "LT", "12,5", movie, file));
}

TEST_F(QueryTest, MemoConditionsSearchTheMemoChain) {
  MovieRecord movie = classic();
  // Beyond the first memo record (329 characters) and close to the end of the buffer.
  std::string text(4000, '.');
  text.replace(10, 17, "Filmed in Georgia");
  text.replace(3970, 11, "Technicolor");
  addMemo(movie, text);
  ASSERT_NE(movie.memo(), 0);
  const Case cases[] = {
      {"MEMO", "CT", "georgia", true},
      {"MEMO", "CT", "in Georgia", false},  // blanks removed: "INGEORGIA" is not in the memo
      {"MEMO", "CT", "geor gia", true},
      {"MEMO", "CT", "TECHNICOLOR", true},  // in the chain's last record
      {"MEMO", "CT", "   ", false},
      {"MEMO", "EQ", "georgia", false},
      {"MEMO", "NE", "georgia", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reports::testCondition(c.field, c.op, c.value, movie, file), c.expected)
        << c.field << " " << c.op << " '" << c.value << "'";
  }
  // No memo, a memo link to nowhere, a closed data file: nothing found.
  MovieRecord none = classic();
  EXPECT_FALSE(reports::testCondition("MEMO", "CT", "georgia", none, file));
  none.setMemo(999);
  EXPECT_FALSE(reports::testCondition("MEMO", "CT", "georgia", none, file));
  engine::DataFile closed;
  EXPECT_FALSE(reports::testCondition("MEMO", "CT", "georgia", movie, closed));
}

// ---- combining the rows ----

// A query whose rows test YEAR EQ 1939 (true on the classic) or YEAR EQ 1 (false), with
// these connectives.
QueryDef rowsOf(const std::vector<bool>& truths, const std::vector<std::string>& links) {
  QueryDef q = reports::blankQuery();
  for (size_t i = 0; i < truths.size(); ++i) {
    q.rows[i].fieldName = "YEAR   ";
    q.rows[i].op = "EQ";
    q.rows[i].value = truths[i] ? "1939" : "1";
  }
  for (size_t i = 0; i < links.size(); ++i) q.rows[i].connective = links[i];
  return q;
}

TEST_F(QueryTest, RowsCombineInTheFixedPairing) {
  const MovieRecord movie = classic();
  for (int bits = 0; bits < 16; ++bits) {
    const bool a = bits & 1, b = bits & 2, c = bits & 4, d = bits & 8;
    const QueryDef q = rowsOf({a, b, c, d}, {"AND", "OR ", "AND"});
    EXPECT_EQ(reports::QueryMatcher(q).accepts(movie, file), (a && b) || (c && d)) << bits;
  }
  // No precedence of AND over OR: (A or B) and (C), not A or (B and C).
  EXPECT_FALSE(reports::QueryMatcher(rowsOf({true, false, false}, {"OR ", "AND", "END"})).accepts(movie, file));
  // ((1 and 2) or (3 and 4)) and (5 or 6) ... up to the last pair.
  EXPECT_TRUE(reports::QueryMatcher(rowsOf({false, false, true, true, false, true, true, true, false, true},
                                           {"AND", "OR ", "AND", "AND", "OR ", "AND", "AND", "AND", "XOR"}))
                  .accepts(movie, file));
  EXPECT_FALSE(reports::QueryMatcher(rowsOf({false, false, true, true, false, true, true, true, true, true},
                                            {"AND", "OR ", "AND", "AND", "OR ", "AND", "AND", "AND", "XOR"}))
                   .accepts(movie, file));
}

TEST_F(QueryTest, OnlyTheFirstLetterOfAConnectiveCounts) {
  const MovieRecord movie = classic();
  struct LinkCase {
    bool first, second;
    const char* link;
    bool expected;
  };
  const LinkCase cases[] = {
      {true, false, "END", true},   // END in row 1: only the first row decides
      {false, true, "END", false},
      {false, true, "   ", false},  // a blank does not count either
      {false, true, " OR", false},
      {false, true, "or ", false},  // nor a small letter
      {false, true, "OR ", true},
      {true, false, "ALSO", false}, // A
      {true, true, "XOR", false},   // X: exclusive or
      {true, false, "X  ", true},
      {false, false, "OR ", false},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(reports::QueryMatcher(rowsOf({c.first, c.second}, {c.link})).accepts(movie, file), c.expected)
        << c.first << " '" << c.link << "' " << c.second;
  }
  // A connective of row 2 that does not count leaves the pair 3-4 out.
  EXPECT_TRUE(reports::QueryMatcher(rowsOf({true, true, false, false}, {"AND", "END", "AND"})).accepts(movie, file));
}

// A row without a field name is not used: the connective that brings it in leaves the
// result as it was. A name that is not one of the names stays false.
TEST_F(QueryTest, ARowWithoutAFieldNameDoesNotCount) {
  const MovieRecord movie = classic();
  struct BlankCase {
    std::vector<bool> truths;
    std::vector<std::string> links;
    std::vector<size_t> blankRows;  // rows (from 0) whose field name is blank
    bool expected;
  };
  const BlankCase cases[] = {
      {{true, false}, {"AND"}, {1}, true},    // YEAR LT 1960 AND, row 2 blank
      {{false, true}, {"OR "}, {1}, false},
      {{true, false}, {"XOR"}, {1}, true},
      // Pair 3-4 brought in by row 2's AND: row 3 blank, row 4 alone under row 3's AND.
      {{true, true, true, false}, {"AND", "AND", "AND"}, {2}, false},
      {{true, true, true, true}, {"AND", "AND", "AND"}, {2}, true},
      // ... or not brought in, when row 3's connective does not count.
      {{true, true, true, false}, {"AND", "AND", "END"}, {2}, true},
      // A whole pair left blank: the pair after it still counts.
      {{true, true, false, false, false}, {"AND", "AND", "AND", "AND"}, {2, 3}, false},
      {{false, true, false, false, true}, {"AND", "AND", "AND", "OR "}, {2, 3}, true},
      {{true, true, false, false, true}, {"AND", "AND", "AND", "AND"}, {2, 3}, true},
  };
  for (const BlankCase& c : cases) {
    QueryDef q = rowsOf(c.truths, c.links);
    for (const size_t r : c.blankRows) q.rows[r].fieldName = "       ";
    EXPECT_EQ(reports::QueryMatcher(q).accepts(movie, file), c.expected)
        << ::testing::PrintToString(c.truths) << " " << ::testing::PrintToString(c.links);
  }
  // A field name that is not one of the names is false.
  QueryDef unknown = rowsOf({true, true}, {"AND"});
  unknown.rows[1].fieldName = "XYZ    ";
  EXPECT_FALSE(reports::QueryMatcher(unknown).accepts(movie, file));
}

TEST_F(QueryTest, AnEmptyFirstRowAcceptsEveryMovie) {
  const MovieRecord movie = classic();
  QueryDef q = rowsOf({false, false, false}, {"AND", "AND"});
  EXPECT_FALSE(reports::QueryMatcher(q).accepts(movie, file));
  q.rows[0].fieldName = "       ";
  EXPECT_TRUE(reports::QueryMatcher(q).accepts(movie, file));
  EXPECT_TRUE(reports::QueryMatcher(reports::blankQuery()).accepts(movie, file));
  EXPECT_TRUE(reports::QueryMatcher().accepts(movie, file));
}

TEST_F(QueryTest, QueryAcceptsFollowsChangesOfTheQueryAndTheSetup) {
  const MovieRecord movie = classic();
  QueryDef q = reports::blankQuery();
  q.rows[0] = {"START  ", "EQ", "13000", "   "};
  EXPECT_TRUE(reports::queryAccepts(q, movie, file));
  q.rows[0].value = "13001";
  EXPECT_FALSE(reports::queryAccepts(q, movie, file));
  q.rows[0].value = "01:30:00";
  EXPECT_FALSE(reports::queryAccepts(q, movie, file));
  catalog::setupState().record.tapeFormat = "T";
  catalog::applySetupOptions();
  EXPECT_TRUE(reports::queryAccepts(q, movie, file));
}

TEST_F(QueryTest, NamesOperatorsAndConnectivesTheScreenAccepts) {
  EXPECT_TRUE(reports::validFieldName("TITLE  "));
  EXPECT_TRUE(reports::validFieldName("MOVIE# "));
  EXPECT_TRUE(reports::validFieldName("STOP"));
  EXPECT_FALSE(reports::validFieldName("TITEL"));
  EXPECT_FALSE(reports::validFieldName("       "));
  EXPECT_TRUE(reports::validOperator("TITLE  ", "GE"));
  EXPECT_FALSE(reports::validOperator("TITLE  ", "=="));
  EXPECT_TRUE(reports::validOperator("MEMO   ", "CT"));
  EXPECT_FALSE(reports::validOperator("MEMO   ", "EQ"));
  EXPECT_TRUE(reports::validConnective("AND"));
  EXPECT_TRUE(reports::validConnective("OR "));
  EXPECT_TRUE(reports::validConnective("END"));
  EXPECT_FALSE(reports::validConnective("XOR"));
  // Every name of the choose list is a name.
  std::string_view list = reports::kFieldNameList;
  int names = 0;
  while (!list.empty()) {
    const size_t bar = list.find('|');
    EXPECT_TRUE(reports::validFieldName(list.substr(0, bar))) << list.substr(0, bar);
    ++names;
    list.remove_prefix(bar + 1);
  }
  EXPECT_EQ(names, 25);
}

}  // namespace
