// The search pass on a real catalogue: title order, the query test with a memo, the end
// at an entry whose record is not a movie, and going on after an edit moved a movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/search.h"
#include "reports/query.h"
#include "tests/app/catalogue_fixture.h"

namespace apptest {
namespace {

class SearchPassTest : public CatalogueFixture {
 public:
  // Every step of a whole pass: "T" + title for a match, "-" + title otherwise.
  static std::vector<std::string> walk(app::SearchPass& pass) {
    std::vector<std::string> steps;
    catalog::MovieRecord record;
    int32_t ref = 0;
    std::string key;
    for (;;) {
      const app::SearchPass::Step step = pass.step(record, ref, key);
      if (step == app::SearchPass::Step::End) break;
      steps.push_back((step == app::SearchPass::Step::Match ? "T " : "- ") +
                      support::trimRight(record.get(MovieField::Title)));
    }
    return steps;
  }

  static reports::QueryDef query(const std::string& field, const std::string& op, const std::string& value) {
    reports::QueryDef q = reports::blankQuery();
    q.rows[0] = {field, op, value, "   "};
    return q;
  }
};

TEST_F(SearchPassTest, StepsInTitleOrderAndTestsTheMemo) {
  const int32_t alien = store(movie("Alien", 1));
  store(movie("Brazil", 2));
  const int32_t casablanca = store(movie("Casablanca", 3));
  giveMemo(alien, "Bought in a sale");
  giveMemo(casablanca, "A gift; bought new");
  const reports::QueryMatcher matcher(query("MEMO   ", "CT", " GI FT "));
  app::CatalogueState& c = app::catalogue();
  app::SearchPass pass(c.index(1), c.data(), matcher);
  EXPECT_EQ(walk(pass), (std::vector<std::string>{"- Alien", "- Brazil", "T Casablanca"}));
  EXPECT_EQ(pass.read(), 3);
  EXPECT_EQ(pass.matches(), 1);
  EXPECT_EQ(app::searchCountsLine(pass.read(), pass.matches()), "Movies Read = 3    Matches = 1");
}

TEST_F(SearchPassTest, AnEntryWhoseRecordIsNoMovieEndsThePass) {
  store(movie("Alien", 1));
  const int32_t brazil = store(movie("Brazil", 2));
  store(movie("Casablanca", 3));
  // The record goes, its title key stays behind.
  engine::deleteRecord(app::catalogue().data(), brazil);
  checkAtEnd = false;
  const reports::QueryMatcher matcher(reports::blankQuery());
  app::CatalogueState& c = app::catalogue();
  app::SearchPass pass(c.index(1), c.data(), matcher);
  EXPECT_EQ(walk(pass), (std::vector<std::string>{"T Alien"}));
  EXPECT_EQ(pass.read(), 1);
}

TEST_F(SearchPassTest, GoesOnFromTheEntryAMovieWasMovedTo) {
  store(movie("Alien", 1));
  const int32_t brazil = store(movie("Brazil", 2));
  store(movie("Casablanca", 3));
  store(movie("Dune", 4));
  const reports::QueryMatcher matcher(reports::blankQuery());
  app::CatalogueState& c = app::catalogue();
  app::SearchPass pass(c.index(1), c.data(), matcher);
  catalog::MovieRecord record;
  int32_t ref = 0;
  std::string key;
  ASSERT_EQ(pass.step(record, ref, key), app::SearchPass::Step::Match);
  ASSERT_EQ(pass.step(record, ref, key), app::SearchPass::Step::Match);
  ASSERT_EQ(ref, brazil);
  // Brazil becomes Cobra: its title key moves after Casablanca.
  std::string oldKey = catalog::buildKey(record, 1);
  int32_t removed = brazil;
  ASSERT_TRUE(engine::removeKey(c.index(1), removed, oldKey));
  record.set(MovieField::Title, support::padText("Cobra", 40, true));
  engine::writeRecord(c.data(), brazil, record.data());
  std::string newKey = catalog::buildKey(record, 1);
  ASSERT_TRUE(engine::insertKey(c.index(1), brazil, newKey));
  EXPECT_TRUE(pass.resumeAfter(brazil, catalog::buildKey(record, 1)));
  EXPECT_EQ(walk(pass), (std::vector<std::string>{"T Dune"}));
  EXPECT_EQ(pass.read(), 3);
  // A record the index does not hold under that key.
  EXPECT_FALSE(pass.resumeAfter(brazil, catalog::buildKey(movie("Brazil", 2), 1)));
  // The other six keys still name Brazil: put the catalogue back in order for the check.
  record.set(MovieField::Title, support::padText("Brazil", 40, true));
  ASSERT_TRUE(engine::removeKey(c.index(1), removed = brazil, newKey));
  engine::writeRecord(c.data(), brazil, record.data());
  std::string backKey = catalog::buildKey(record, 1);
  ASSERT_TRUE(engine::insertKey(c.index(1), brazil, backKey));
}

}  // namespace
}  // namespace apptest
