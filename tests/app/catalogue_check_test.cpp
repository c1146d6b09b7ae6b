// The catalogue checker of the test kit sees a sound catalogue as sound and each kind
// of damage as a problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/catalogue.h"
#include "catalog/memochain.h"
#include "engine/coding.h"
#include "tests/app/core_fixture.h"
#include "tests/common/catalogue_check.h"

namespace apptest {
namespace {

using catalog::MovieField;

// Each scenario builds its catalogue from nothing in the fixture's directory, so the damage one
// case does never reaches the next.
class CatalogueCheckTest : public CoreTest {
 public:
  // A fresh catalogue of three movies, the second with a two-record memo; left open.
  void buildSmallCatalogue() {
    // The set is closed before its files are removed; with the directory left empty,
    // openCatalogueFiles creates a new file set instead of opening the old one.
    app::closeCatalogueFiles();
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
    app::catalogue().dataPath = dir.path();
    app::openCatalogueFiles();
    ASSERT_TRUE(app::catalogue().filesReady);
    // The record numbers are kept in movies, which the damage cases use to reach each movie.
    movies[0] = add("Jaws", 1, "");
    // A 400-character memo takes two memo records, the count SoundCatalogue expects.
    movies[1] = add("Alien", 2, std::string(400, 'm'));
    movies[2] = add("Vertigo", 3, "");
  }

  // Stores a movie as the entry form does: the memo first, so its link is in the record when the
  // record is added, then one key per index built from that same record.
  int32_t add(const std::string& title, int number, const std::string& memo) {
    app::CatalogueState& s = app::catalogue();
    catalog::MovieRecord r = movie({{MovieField::Title, title}, {MovieField::MovNo, std::to_string(number)}});
    r.setStatus(0);
    if (!memo.empty()) {
      std::string buffer = catalog::blankMemoBuffer();
      buffer.replace(0, memo.size(), memo);
      catalog::storeMemo(buffer, r, s.data(), 0);
    }
    // addRecord sets n to the new record's number, which insertKey stores beside each key.
    int32_t n = 0;
    engine::addRecord(s.data(), n, r.data());
    for (int k = 1; k <= 7; ++k) {
      std::string key = catalog::buildKey(r, k);
      engine::insertKey(s.index(k), n, key);
    }
    return n;
  }

  catalog::MovieRecord read(int32_t n) {
    catalog::MovieRecord r;
    engine::readRecord(app::catalogue().data(), n, r.data());
    return r;
  }

  // The set is closed first, so the checker reads the files as they stand on disk.
  testkit::CatalogueCheck closeAndCheck() {
    app::closeCatalogueFiles();
    return testkit::checkCatalogue(dir.path());
  }

  int32_t movies[3] = {};
};

TEST_F(CatalogueCheckTest, SoundCatalogue) {
  buildSmallCatalogue();
  const testkit::CatalogueCheck c = closeAndCheck();
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.movies, 3);
  EXPECT_EQ(c.memoRecords, 2);
}

// Each case starts from a fresh catalogue, does one kind of damage, and expects the report to hold
// the case's text.
TEST_F(CatalogueCheckTest, DamageIsFound) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* problem;  // a text the report must hold
  };
  const Case cases[] = {
      {"a key missing from an index",
       [&] {
         // Only index 2 loses the first movie's key; its data record stays. An ASSERT inside the
         // lambda ends only the lambda.
         int32_t ref = movies[0];
         std::string key = catalog::buildKey(read(movies[0]), 2);
         ASSERT_TRUE(engine::removeKey(app::catalogue().index(2), ref, key));
       },
       "index 2: movie 1 has no entry"},
      {"a stale index entry after the title changed",
       [&] {
         // Only the data record changes; index 1 still holds the key built from the old title.
         catalog::MovieRecord r = read(movies[2]);
         r.set(MovieField::Title, "Psycho");
         engine::writeRecord(app::catalogue().data(), movies[2], r.data());
       },
       "index 1: stale entry \"VERTIGO\""},
      {"an entry for a deleted movie",
       [&] { engine::deleteRecord(app::catalogue().data(), movies[2]); },
       "which is not a live movie"},
      {"a memo shared by two movies",
       [&] {
         // The first movie gets the second movie's memo link, so two movies lead to one chain.
         catalog::MovieRecord r = read(movies[0]);
         r.setMemo(read(movies[1]).memo());
         engine::writeRecord(app::catalogue().data(), movies[0], r.data());
       },
       "is shared by movies"},
      {"a memo record without its movie",
       [&] {
         // With the link cleared, the memo records are left with no movie.
         catalog::MovieRecord r = read(movies[1]);
         r.setMemo(0);
         engine::writeRecord(app::catalogue().data(), movies[1], r.data());
       },
       "belongs to no movie"},
      {"a memo link into a movie record",
       [&] {
         // The link now names the third movie's record, which holds no memo text.
         catalog::MovieRecord r = read(movies[0]);
         r.setMemo(movies[2]);
         engine::writeRecord(app::catalogue().data(), movies[0], r.data());
       },
       "not a memo record"},
      {"a memo chain with a cycle",
       [&] {
         // The chain is read from its head; the head's number is then written into the link of its
         // last record, so the chain leads back to its start.
         const int32_t head = read(movies[1]).memo();
         const auto chain = catalog::memoChainRecords(app::catalogue().data(), head, catalog::catalogueMemoGeometry());
         std::vector<uint8_t> rec(337);
         engine::readRecord(app::catalogue().data(), chain.back(), rec.data());
         engine::putInt32(rec.data() + 333, head);
         engine::writeRecord(app::catalogue().data(), chain.back(), rec.data());
       },
       "memo chain returns to record"},
      {"a damaged index tree",
       [&] {
         // The files are closed before the index bytes change, so nothing the set still holds can
         // overwrite the damage.
         app::closeCatalogueFiles();
         std::string bytes = testkit::readFileBytes(dir.file("MYVIDS.T3"));
         bytes[8] = 99;  // the root page link
         testkit::writeFileBytes(dir.file("MYVIDS.T3"), bytes);
       },
       "index 3: page link 99 outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    buildSmallCatalogue();
    c.damage();
    const testkit::CatalogueCheck check = closeAndCheck();
    EXPECT_FALSE(check.ok());
    EXPECT_NE(check.report().find(c.problem), std::string::npos) << check.report();
  }
}

}  // namespace
}  // namespace apptest
