// Randomized tests against standard-library models: tens of thousands of inserts,
// removals, finds and steps, with closes and reopens in between, every tree invariant
// checked at each reopen.
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using Entry = std::pair<std::string, uint32_t>;  // key, data reference as unsigned

// One shape of index under test: key length in bytes, whether equal keys may repeat with different
// refs, the letters and key lengths the generator uses, how many operations run, and the page
// slots passed to engineStartup.
struct Config {
  int keyLength;
  bool dups;
  int alphabet;   // letters used in keys
  int maxKey;     // longest key made (may exceed keyLength: keys are shortened)
  int ops;
  int pageSlots;
};

// Mirrors the index as a std::set of (key, ref) pairs, ordered by key and then by ref, plus an
// optional current position that find and step calls move. Insert and remove clear the position,
// so the next step starts from an end.
class IndexModel {
 public:
  IndexModel(int keyLength, bool dups) : keyLength_(keyLength), dups_(dups) {}

  // Only shortened keys enter the model, so it compares keys as the index stores them; with
  // keyLength 3, "ABCDE" becomes "ABC".
  std::string shorten(std::string k) const {
    if (static_cast<int>(k.size()) > keyLength_) k.resize(static_cast<size_t>(keyLength_));
    return k;
  }
  // The first entry not below (key, ref); without duplicates the ref does not count.
  std::set<Entry>::iterator lowerBound(const std::string& k, uint32_t ref) {
    return set_.lower_bound({k, dups_ ? ref : 0});
  }
  // Without duplicates, any entry with key k blocks the insert; with duplicates, only the same
  // (key, ref) pair does.
  bool insert(const std::string& k, int32_t ref) {
    pos_.reset();
    auto it = lowerBound(k, static_cast<uint32_t>(ref));
    if (it != set_.end() && it->first == k && (!dups_ || it->second == static_cast<uint32_t>(ref))) return false;
    set_.insert({k, static_cast<uint32_t>(ref)});
    return true;
  }
  // Without duplicates the given ref is ignored and the stored ref comes back, so the caller can
  // check which ref the engine reports.
  std::optional<int32_t> remove(const std::string& k, int32_t ref) {
    pos_.reset();
    auto it = lowerBound(k, static_cast<uint32_t>(ref));
    if (it == set_.end() || it->first != k || (dups_ && it->second != static_cast<uint32_t>(ref))) return {};
    int32_t got = static_cast<int32_t>(it->second);
    set_.erase(it);
    return got;
  }
  // Ref 0 sorts first among equal keys, so this lands on the first entry whose key is at least k.
  std::optional<Entry> findAtLeast(const std::string& k) {
    auto it = set_.lower_bound({k, 0});
    if (it == set_.end()) {
      pos_.reset();
      return {};
    }
    pos_ = *it;
    return *it;
  }
  // Returns the entry found (or, with duplicates, the next entry the variables show)
  // and whether it matched.
  std::pair<bool, std::optional<Entry>> findExact(const std::string& k) {
    auto it = set_.lower_bound({k, 0});
    if (it != set_.end() && it->first == k) {
      pos_ = *it;
      return {true, *it};
    }
    // With duplicates a miss still positions on the next larger entry, and the caller compares it
    // with what the engine hands back.
    if (dups_) {
      if (it == set_.end()) {
        pos_.reset();
        return {false, {}};
      }
      pos_ = *it;
      return {false, *it};
    }
    // Positioned after the largest smaller entry.
    if (it == set_.begin()) pos_.reset(); else pos_ = *std::prev(it);
    return {false, {}};
  }
  std::optional<Entry> stepNext() {
    // With no position, the walk starts at the first entry; otherwise it takes the entry strictly
    // after the current one.
    auto it = pos_ ? set_.upper_bound(*pos_) : set_.begin();
    if (it == set_.end()) {
      pos_.reset();
      return {};
    }
    pos_ = *it;
    return *it;
  }
  std::optional<Entry> stepPrevious() {
    // lower_bound finds the current entry itself and the decrement takes the one before it. With
    // no position, the walk starts from the last entry. Running off either end clears the
    // position.
    auto it = pos_ ? set_.lower_bound(*pos_) : set_.end();
    if (it == set_.begin()) {
      pos_.reset();
      return {};
    }
    --it;
    pos_ = *it;
    return *it;
  }
  void resetPosition() { pos_.reset(); }
  std::vector<testkit::IndexEntry> entries() const {
    std::vector<testkit::IndexEntry> out;
    for (const auto& e : set_) out.push_back({e.first, static_cast<int32_t>(e.second)});
    return out;
  }
  const std::set<Entry>& set() const { return set_; }

 private:
  int keyLength_;
  bool dups_;
  std::set<Entry> set_;
  std::optional<Entry> pos_;
};

class ModelTest : public EngineTest, public ::testing::WithParamInterface<Config> {};

TEST_P(ModelTest, IndexBehavesLikeAnOrderedSet) {
  const Config cfg = GetParam();
  engine::engineStartup(cfg.pageSlots);
  const std::string file = path("MODEL.T1");
  engine::IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, file, static_cast<uint8_t>(cfg.keyLength), cfg.dups));
  IndexModel model(cfg.keyLength, cfg.dups);
  // The seed depends on the shape, so each configuration replays the same sequence; {3, false}
  // seeds 23757.
  std::mt19937 rng(static_cast<uint32_t>(cfg.keyLength * 7919 + cfg.dups));
  auto randomKey = [&] {
    // Key length runs from 0 to maxKey, so empty keys occur. About one byte in seven is 0xE0 to
    // 0xE3; the others are capital letters from the first alphabet letters.
    std::string k(static_cast<size_t>(rng() % static_cast<uint32_t>(cfg.maxKey + 1)), 'a');
    for (char& c : k) c = static_cast<char>((rng() % 7 == 0) ? 0xE0 + rng() % 4 : 'A' + rng() % static_cast<uint32_t>(cfg.alphabet));
    return k;
  };
  // Half the refs are 1 to 50 and half are odd 32-bit values, so no ref is zero, and the cast can
  // make refs above INT32_MAX negative.
  auto randomRef = [&] { return static_cast<int32_t>(rng() % 2 == 0 ? 1 + rng() % 50 : rng() | 1u); };
  // An existing entry, to remove or find.
  auto someEntry = [&]() -> std::optional<Entry> {
    if (model.set().empty()) return {};
    // Takes the entry at or after a random key, wrapping to the first one, so the key and ref come
    // from an entry that exists.
    auto it = model.set().lower_bound({randomKey(), 0});
    if (it == model.set().end()) it = model.set().begin();
    return *it;
  };

  // key and ref carry over between operations, because the engine's find and step calls return
  // their results through them.
  int32_t ref = 0;
  std::string key;
  for (int op = 0; op < cfg.ops; ++op) {
    SCOPED_TRACE(op);
    const uint32_t what = rng() % 100;
    if (what < 40) {
      key = randomKey();
      int32_t r = randomRef();
      bool expected = model.insert(model.shorten(key), r);
      ASSERT_EQ(engine::insertKey(ix, r, key), expected);
      // The engine gets the full key, and this check shows that insertKey leaves it in the
      // shortened form.
      ASSERT_EQ(key, model.shorten(key));
    } else if (what < 62) {
      // One removal in four uses a random key with ref 7. It usually misses, but without
      // duplicates an existing key is removed whatever its stored ref.
      auto e = rng() % 4 == 0 ? std::optional<Entry>{{randomKey(), 7}} : someEntry();
      if (!e) continue;
      key = e->first;
      ref = static_cast<int32_t>(e->second);
      auto expected = model.remove(model.shorten(key), ref);
      ASSERT_EQ(engine::removeKey(ix, ref, key), expected.has_value());
      // The engine must write the removed entry's ref back into ref, since it can differ from the
      // ref passed in.
      if (expected) {
        ASSERT_EQ(ref, *expected);
      }
    } else if (what < 72) {
      key = randomKey();
      auto expected = model.findAtLeast(model.shorten(key));
      ASSERT_EQ(engine::findAtLeast(ix, ref, key), expected.has_value());
      if (expected) {
        ASSERT_EQ(key, expected->first);
        ASSERT_EQ(static_cast<uint32_t>(ref), expected->second);
      }
    } else if (what < 80) {
      auto e = rng() % 2 == 0 ? someEntry() : std::optional<Entry>{{randomKey(), 0}};
      if (!e) continue;
      key = e->first;
      auto [found, shown] = model.findExact(model.shorten(key));
      // With duplicates, even a miss shows the next entry through key and ref; without duplicates
      // a miss shows nothing to compare.
      ASSERT_EQ(engine::findExact(ix, ref, key), found);
      if (shown) {
        ASSERT_EQ(key, shown->first);
        ASSERT_EQ(static_cast<uint32_t>(ref), shown->second);
      }
    } else if (what < 99) {
      // Values 80 to 89 walk forwards and 90 to 98 backwards, in runs of 1 to 40 steps, so walks
      // often run off an end.
      const bool forward = what < 90;
      const int steps = 1 + static_cast<int>(rng() % 40);
      for (int s = 0; s < steps; ++s) {
        auto expected = forward ? model.stepNext() : model.stepPrevious();
        const bool got = forward ? engine::stepNext(ix, ref, key) : engine::stepPrevious(ix, ref, key);
        ASSERT_EQ(got, expected.has_value());
        if (expected) {
          ASSERT_EQ(key, expected->first);
          ASSERT_EQ(static_cast<uint32_t>(ref), expected->second);
        }
      }
    } else {
      model.resetPosition();
      engine::resetPosition(ix);
    }
    // Every 4000 operations the file is closed, checked against the model and reopened. Reopening
    // loses the position, so the model forgets its position too.
    if (op % 4000 == 3999) {
      engine::closeIndexFile(ix);
      auto c = testkit::checkIndexFile(file, cfg.keyLength, cfg.dups);
      ASSERT_TRUE(c.ok()) << c.report();
      ASSERT_EQ(c.entries, model.entries());
      ASSERT_TRUE(engine::openIndexFile(ix, file, static_cast<uint8_t>(cfg.keyLength), cfg.dups));
      model.resetPosition();
    }
  }
  // The final check runs after only a flush, with the file still open.
  engine::flushIndexFile(ix);
  auto c = testkit::checkIndexFile(file, cfg.keyLength, cfg.dups);
  ASSERT_TRUE(c.ok()) << c.report();
  ASSERT_EQ(c.entries, model.entries());
  EXPECT_GE(c.depth, 2);
  engine::closeIndexFile(ix);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ModelTest,
    ::testing::Values(Config{3, false, 6, 5, 30000, 32},   // short keys, many shortened
                      Config{8, true, 3, 6, 30000, 32},    // many duplicates
                      Config{41, false, 20, 41, 20000, 32},
                      Config{12, true, 8, 12, 30000, 2048}));

// Record numbers start at 1. Deleted numbers are reused last-deleted first, so the model keeps
// them on a stack.
TEST_F(EngineTest, DataFileBehavesLikeSlotsWithAStackOfFreeSlots) {
  constexpr int kSize = 24;
  const std::string file = path("MODEL.TSC");
  engine::DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, file, kSize));
  std::map<int32_t, std::string> live;
  std::vector<int32_t> freeStack;
  int32_t slots = 1;
  std::mt19937 rng(99);
  std::string buf(kSize, '\0');
  for (int op = 0; op < 20000; ++op) {
    SCOPED_TRACE(op);
    const uint32_t what = rng() % 10;
    // An empty map forces an add, so the delete, write and read branches always find a record.
    if (what < 5 || live.empty()) {
      std::string rec(kSize, static_cast<char>('a' + rng() % 26));
      rec.replace(0, 4, 4, '\0');
      int32_t n = 0;
      engine::addRecord(f, n, rec.data());
      // After adding 1, 2 and 3 and deleting 2 and then 3, the next adds get 3, then 2, then 4.
      int32_t expected = freeStack.empty() ? slots++ : freeStack.back();
      if (!freeStack.empty()) freeStack.pop_back();
      ASSERT_EQ(n, expected);
      live[n] = rec;
    } else if (what < 7) {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      engine::deleteRecord(f, it->first);
      freeStack.push_back(it->first);
      live.erase(it);
    } else if (what < 8) {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      // Only byte 5 changes, so the four leading zero bytes stay as they were.
      it->second[5] = static_cast<char>('A' + rng() % 26);
      engine::writeRecord(f, it->first, it->second.data());
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      engine::readRecord(f, it->first, buf.data());
      ASSERT_EQ(buf, it->second);
    }
    ASSERT_EQ(engine::liveRecords(f), static_cast<int32_t>(live.size()));
    if (op % 5000 == 4999) {
      engine::closeDataFile(f);
      auto c = testkit::checkDataFile(file, kSize);
      ASSERT_TRUE(c.ok()) << c.report();
      // The checker lists the free chain newest first, which is the stack read from its top.
      ASSERT_EQ(c.freeChain, std::vector<int32_t>(freeStack.rbegin(), freeStack.rend()));
      ASSERT_TRUE(engine::openDataFile(f, file, kSize));
    }
  }
  engine::closeDataFile(f);
}

}  // namespace
}  // namespace enginetest
