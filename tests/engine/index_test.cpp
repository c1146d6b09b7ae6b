/*
 * Exercises the B-tree index: splitting at the 37th entry of a page, merging and borrowing when a
 * page falls to 17, ordering of duplicates by data reference, find and step positioning with the
 * wrap-around at both ends, shortening of keys, and the page stack's recency order and lookup. The
 * helpers read pages and the status record straight from the file after a flush, so the assertions
 * are about what is stored on disk rather than what is cached. IndexTest remembers the key length
 * and the duplicate flag it created I.T1 with, so that check and page decode the file with the
 * same format.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/index_page.h"
#include "engine/pagestack.h"
#include "engine/status_record.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using engine::IndexFile;
namespace pf = engine::page_format;
namespace sf = engine::status_format;

// A page as stored in the file.
struct DiskPage {
  // count is the number of items; left is the leftmost child, 0 in a leaf.
  int count = 0;
  int32_t left = 0;
  std::vector<std::string> keys;
  // One element per item, in item order: children[i] is the child to the right of item i + 1.
  std::vector<int32_t> refs, children;
};

// Reads the whole file and decodes the page stored at page * pageSize; the caller must have
// flushed the page to disk first.
DiskPage pageOnDisk(const std::string& p, int keyLength, int32_t page) {
  std::string b = testkit::readFileBytes(p);
  const int ps = pf::pageSize(keyLength);
  std::vector<uint8_t> img(b.begin() + page * ps, b.begin() + (page + 1) * ps);
  pf::PageView v(img.data(), keyLength);
  DiskPage d;
  d.count = v.count();
  d.left = v.leftChild();
  // Items are numbered from 1, not 0.
  for (int i = 1; i <= d.count; ++i) {
    // The key is built from its stored length, not read up to a terminator.
    d.keys.emplace_back(reinterpret_cast<const char*>(pf::itemKey(v.item(i))), pf::itemKeyLength(v.item(i)));
    d.refs.push_back(v.dataRef(i));
    d.children.push_back(v.rightChild(i));
  }
  return d;
}

// The status record sits at the start of the file.
sf::StatusRecord statusOf(const std::string& p) {
  std::string b = testkit::readFileBytes(p);
  return sf::decode(reinterpret_cast<const uint8_t*>(b.data()));
}

// Pads with zeros to three digits, so 5 gives "K005"; for 0 to 999, string order then equals
// numeric order.
std::string key2(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%03d", i);
  return b;
}

class IndexTest : public EngineTest {
 protected:
  // Creates I.T1 anew with the given format and keeps that format for check and page.
  void open(int keyLength = 8, bool dups = false) {
    keyLength_ = keyLength;
    dups_ = dups;
    ASSERT_TRUE(engine::createIndexFile(ix, path("I.T1"), static_cast<uint8_t>(keyLength), dups));
  }
  // The key is taken by value because insertKey may shorten it in place.
  bool insert(std::string k, int32_t ref) { return engine::insertKey(ix, ref, k); }
  bool remove(std::string k, int32_t ref = 0) { return engine::removeKey(ix, ref, k); }
  // Every entry, walked forwards.
  std::vector<testkit::IndexEntry> walk() {
    std::vector<testkit::IndexEntry> out;
    // Clears the position so that stepNext starts at the first entry.
    engine::resetPosition(ix);
    int32_t r;
    std::string k;
    while (engine::stepNext(ix, r, k)) out.push_back({k, r});
    return out;
  }
  testkit::IndexCheck check() {
    // Writes cached pages back first, so the checker reading the file sees every change.
    engine::flushIndexFile(ix);
    return testkit::checkIndexFile(path("I.T1"), keyLength_, dups_);
  }
  DiskPage page(int32_t p) {
    engine::flushIndexFile(ix);
    return pageOnDisk(path("I.T1"), keyLength_, p);
  }

  IndexFile ix;
  int keyLength_ = 8;
  bool dups_ = false;
};

TEST_F(IndexTest, EmptyIndexFindsNothingAndFirstInsertMakesPageOneTheRoot) {
  open();
  int32_t r = 77;
  std::string k = "A";
  EXPECT_FALSE(engine::stepNext(ix, r, k));
  EXPECT_FALSE(engine::stepPrevious(ix, r, k));
  EXPECT_FALSE(engine::findAtLeast(ix, r, k));
  EXPECT_FALSE(engine::findExact(ix, r, k));
  // Failed finds on an empty tree leave both the reference and the key as they were passed in.
  EXPECT_EQ(r, 77);
  EXPECT_EQ(k, "A");
  EXPECT_TRUE(insert("HELLO", 5));
  EXPECT_EQ(ix.rootPage, 1);
  DiskPage p = page(1);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.keys, std::vector<std::string>{"HELLO"});
  // The decoded status record is compared field by field, its last field being the page size for
  // key length 8.
  EXPECT_EQ(statusOf(path("I.T1")), (sf::StatusRecord{-1, 0, 1, 2, pf::pageSize(8)}));
}

// The 37th entry splits the full root: the 18 smallest stay in page 1, the 18 largest
// go to page 2, the middle one goes up into the new root, page 3.
TEST_F(IndexTest, ThirtySeventhInsertionSplitsAroundTheMiddleEntry) {
  // Positions around the middle (17, 18, 19) and at both ends, so the new key lands on either side
  // of the median.
  for (int pos : {0, 10, 17, 18, 19, 25, 36}) {
    SCOPED_TRACE(pos);
    engine::closeIndexFile(ix);
    open();
    std::vector<std::string> all;
    for (int i = 0; i < 36; ++i) {
      // Even keys K002 to K072; the odd key pos * 2 + 1 then falls after exactly pos of them.
      ASSERT_TRUE(insert(key2(i * 2 + 2), i + 1));
      all.push_back(key2(i * 2 + 2));
    }
    // The new key lands after `pos` existing entries.
    std::string fresh = key2(pos * 2 + 1);
    ASSERT_TRUE(insert(fresh, 100));
    all.push_back(fresh);
    // After sorting, all[18] is the median that moves up, all[0..17] stay left and all[19..36] go
    // right.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(ix.rootPage, 3);
    DiskPage root = page(3), left = page(1), right = page(2);
    EXPECT_EQ(root.count, 1);
    EXPECT_EQ(root.left, 1);
    EXPECT_EQ(root.children, std::vector<int32_t>{2});
    EXPECT_EQ(root.keys[0], all[18]);
    EXPECT_EQ(left.keys, std::vector<std::string>(all.begin(), all.begin() + 18));
    EXPECT_EQ(right.keys, std::vector<std::string>(all.begin() + 19, all.end()));
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(right.left, 0);
    EXPECT_TRUE(check().ok()) << check().report();
  }
}

TEST_F(IndexTest, EqualEntriesAreRefusedOrOrderedByDataReferenceAsUnsigned) {
  open(8, false);
  EXPECT_TRUE(insert("SAME", 1));
  EXPECT_FALSE(insert("SAME", 2));
  EXPECT_EQ(walk(), (std::vector<testkit::IndexEntry>{{"SAME", 1}}));
  engine::closeIndexFile(ix);

  open(8, true);
  // As unsigned values the order is 3 < 5 < 200 < INT32_MIN (0x80000000) < -1 (0xFFFFFFFF), which
  // is the order the walk below expects.
  for (int32_t r : {5, INT32_MIN, 3, -1, 200}) ASSERT_TRUE(insert("DUP", r));
  // With duplicates allowed, the same key with the same reference is still refused.
  EXPECT_FALSE(insert("DUP", 3));
  ASSERT_TRUE(insert("DUO", 9));
  ASSERT_TRUE(insert("DUQ", 1));
  int32_t r = 0;
  std::string k = "DUP";
  ASSERT_TRUE(engine::findExact(ix, r, k));
  // findExact lands on the first duplicate in reference order.
  EXPECT_EQ(r, 3);
  std::vector<int32_t> refs{r};
  while (engine::stepNext(ix, r, k) && k == "DUP") refs.push_back(r);
  EXPECT_EQ(refs, (std::vector<int32_t>{3, 5, 200, INT32_MIN, -1}));
  // No such key: false, and the variables hold the next entry.
  k = "DUPA";
  // Unlike the empty tree, a missing key here still moves the variables onto the next entry, DUQ
  // with reference 1.
  EXPECT_FALSE(engine::findExact(ix, r, k));
  EXPECT_EQ(k, "DUQ");
  EXPECT_EQ(r, 1);
  // Removal of a duplicate needs its data reference.
  int32_t which = 200;
  std::string dk = "DUP";
  EXPECT_TRUE(engine::removeKey(ix, which, dk));
  which = 4;
  // No DUP entry has reference 4, so nothing is removed and the variable keeps its value.
  EXPECT_FALSE(engine::removeKey(ix, which, dk));
  EXPECT_EQ(which, 4);
  EXPECT_TRUE(check().ok());
}

TEST_F(IndexTest, FindAndStepSemanticsIncludingTheWrapAtEitherEnd) {
  open(8, false);
  // Key K(2i) carries reference i, so K102 has 51 and K300 has 150.
  for (int i = 1; i <= 200; ++i) ASSERT_TRUE(insert(key2(i * 2), i));  // K002..K400
  int32_t r = 0;
  std::string k = key2(101);
  EXPECT_FALSE(engine::findExact(ix, r, k));
  k = key2(101);
  ASSERT_TRUE(engine::findAtLeast(ix, r, k));
  EXPECT_EQ(k, key2(102));
  EXPECT_EQ(r, 51);
  ASSERT_TRUE(engine::stepPrevious(ix, r, k));
  EXPECT_EQ(k, key2(100));
  k = key2(300);
  ASSERT_TRUE(engine::findExact(ix, r, k));
  EXPECT_EQ(r, 150);
  ASSERT_TRUE(engine::stepNext(ix, r, k));
  EXPECT_EQ(k, key2(302));

  // Beyond every key: false, no position, the next step gives the first entry.
  k = "Z";
  r = -9;
  EXPECT_FALSE(engine::findAtLeast(ix, r, k));
  EXPECT_EQ(k, "Z");
  EXPECT_EQ(r, -9);
  // A path depth of 0 means no position is held, so the next step starts over from the first
  // entry.
  EXPECT_EQ(ix.pathDepth, 0);
  ASSERT_TRUE(engine::stepNext(ix, r, k));
  EXPECT_EQ(k, key2(2));

  // Past the last entry, then around to the first; past the first, then to the last.
  k = key2(400);
  ASSERT_TRUE(engine::findExact(ix, r, k));
  // The first step past the end returns false and keeps K400; the next call wraps around to the
  // first entry.
  EXPECT_FALSE(engine::stepNext(ix, r, k));
  EXPECT_EQ(k, key2(400));
  ASSERT_TRUE(engine::stepNext(ix, r, k));
  EXPECT_EQ(k, key2(2));
  EXPECT_FALSE(engine::stepPrevious(ix, r, k));
  ASSERT_TRUE(engine::stepPrevious(ix, r, k));
  EXPECT_EQ(k, key2(400));

  // A change loses the position.
  k = key2(200);
  ASSERT_TRUE(engine::findExact(ix, r, k));
  // An insertion drops the position, so the next step starts from the beginning, where "A" is now
  // the smallest key.
  ASSERT_TRUE(insert("A", 999));
  ASSERT_TRUE(engine::stepNext(ix, r, k));
  EXPECT_EQ(k, "A");
  // Removal drops the position too, so stepping back starts from the last entry.
  ASSERT_TRUE(remove("A"));
  ASSERT_TRUE(engine::stepPrevious(ix, r, k));
  EXPECT_EQ(k, key2(400));

  // A full walk both ways.
  auto fwd = walk();
  ASSERT_EQ(fwd.size(), 200u);
  std::vector<testkit::IndexEntry> back;
  engine::resetPosition(ix);
  while (engine::stepPrevious(ix, r, k)) back.push_back({k, r});
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, fwd);
}

TEST_F(IndexTest, KeysAreShortenedAndComparedAsUnsignedBytes) {
  open(5, false);
  std::string k = "ABCDEFG";
  // The key is shortened in place to the key length of 5.
  ASSERT_TRUE(engine::insertKey(ix, 1, k));
  EXPECT_EQ(k, "ABCDE");
  // Shortened to ABCDE, this key equals the first entry, and without duplicates it is refused.
  EXPECT_FALSE(insert("ABCDEXY", 2));
  for (std::string s : {"ABD", "ABC", "ABCD", "\xE9t\xE9", "zzz", ""}) ASSERT_TRUE(insert(s, 3));
  std::vector<std::string> keys;
  for (auto& e : walk()) keys.push_back(e.key);
  // Bytes compare as unsigned, so the empty key comes first, a prefix sorts before its longer
  // keys, and 0xE9 sorts after 'z'.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "ABC", "ABCD", "ABCDE", "ABD", "zzz", "\xE9t\xE9"}));
  int32_t r;
  k = "ABCDE-long";
  // The search key is shortened the same way before it is compared.
  ASSERT_TRUE(engine::findExact(ix, r, k));
  EXPECT_EQ(k, "ABCDE");
  EXPECT_EQ(r, 1);
}

// 37 entries make a root over two leaves of 18. Taking one from the left leaf leaves 17
// next to a sibling of exactly 18: they merge and the empty root goes.
TEST_F(IndexTest, MergeWithASiblingOfEighteenCollapsesTheRoot) {
  open();
  for (int i = 1; i <= 37; ++i) ASSERT_TRUE(insert(key2(i), i));
  ASSERT_EQ(ix.rootPage, 3);
  int32_t ref = 0;
  std::string k = key2(5);
  // Without duplicates the passed reference is not needed, and it comes back holding the removed
  // entry's reference.
  ASSERT_TRUE(engine::removeKey(ix, ref, k));
  EXPECT_EQ(ref, 5);
  EXPECT_EQ(ix.rootPage, 1);
  DiskPage p = page(1);
  EXPECT_EQ(p.count, 36);
  // Page 2 went first, then the old root 3: the chain is 3 -> 2.
  EXPECT_EQ(statusOf(path("I.T1")).firstFree, 3);
  auto c = check();
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.freePages, 2);
  EXPECT_EQ(c.depth, 1);
  // The next two pages come from the free chain.
  for (int i = 100; i < 120; ++i) ASSERT_TRUE(insert(key2(i), i));
  EXPECT_EQ(ix.rootPage, 2);
  EXPECT_EQ(check().freePages, 0);
}

TEST_F(IndexTest, BorrowTakesHalfTheSurplusFromTheRightOrTheLastChildsLeft) {
  open();
  // Root over leaves 1 (K001..K018) and 2 (K020..K037), then K038..K040 into leaf 2.
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(insert(key2(i), i));
  // K038 to K040 went into leaf 2, bringing it from 18 to 21.
  ASSERT_EQ(page(2).count, 21);
  // Leaf 1 falls to 17, below the minimum of 18, and must borrow or merge.
  ASSERT_TRUE(remove(key2(1)));
  // Leaf 1 had 17: K = (21 - 17) div 2 = 2 entries move over through the root.
  DiskPage root = page(3), left = page(1), right = page(2);
  EXPECT_EQ(left.count, 19);
  EXPECT_EQ(right.count, 19);
  EXPECT_EQ(root.keys[0], key2(21));
  EXPECT_EQ(left.keys.back(), key2(20));
  EXPECT_TRUE(check().ok());

  // Now from the last child: its left sibling of 19 lends (19 + 1 - 18) div 2 = 1.
  for (int i = 22; i <= 23; ++i) ASSERT_TRUE(remove(key2(i)));
  root = page(3);
  left = page(1);
  right = page(2);
  EXPECT_EQ(left.count, 18);
  EXPECT_EQ(right.count, 18);
  EXPECT_EQ(root.keys[0], key2(20));
  EXPECT_EQ(right.keys.front(), key2(21));
  EXPECT_EQ(left.keys.back(), key2(19));
  // 17 next to a left sibling of exactly 18: merge, and the root goes.
  ASSERT_TRUE(remove(key2(30)));
  auto c = check();
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.depth, 1);
  EXPECT_EQ(c.entries.size(), 36u);
}

TEST_F(IndexTest, LeftBorrowMovesTheLargestEntriesOfTheLeftSibling) {
  open();
  // The median K038 goes into the root, leaving K002 to K036 on the left and K040 to K074 on the
  // right, 18 each.
  for (int i = 1; i <= 37; ++i) ASSERT_TRUE(insert(key2(i * 2), i));  // root K038
  // K003 to K009 land in the left leaf, bringing it to 22.
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(insert(key2(i * 2 + 1), 100 + i));  // left 22
  ASSERT_EQ(page(1).count, 22);
  ASSERT_TRUE(remove(key2(74)));  // right (last child) falls to 17
  DiskPage root = page(3), left = page(1), right = page(2);
  // m = 23, K = (23 - 18) div 2 = 2: the old root and the left's last entry move right.
  EXPECT_EQ(left.count, 20);
  EXPECT_EQ(right.count, 19);
  EXPECT_EQ(right.keys.front(), key2(36));
  EXPECT_EQ(root.keys[0], key2(34));
  EXPECT_TRUE(check().ok()) << check().report();
}

TEST_F(IndexTest, RemovingTheLastEntryEmptiesTheTreeAndFreesItsPage) {
  open();
  ASSERT_TRUE(insert("ONLY", 1));
  EXPECT_FALSE(remove("OTHER"));
  ASSERT_TRUE(remove("ONLY"));
  // A root page of 0 marks an empty tree; its only page goes onto the free chain.
  EXPECT_EQ(ix.rootPage, 0);
  auto c = check();
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.freePages, 1);
  EXPECT_EQ(statusOf(path("I.T1")).rootPage, 0);
  // Page 1 comes back from the free chain.
  ASSERT_TRUE(insert("AGAIN", 2));
  EXPECT_EQ(ix.rootPage, 1);
  EXPECT_EQ(check().freePages, 0);
}

TEST_F(IndexTest, CloseWritesBackDirtyPagesAndReopenGivesTheSameEntries) {
  open(12, true);
  // 700 distinct keys, each carrying several distinct references because duplicates are allowed.
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(insert(key2(i % 700), i + 1));
  auto before = walk();
  int32_t root = ix.rootPage;
  engine::closeIndexFile(ix);
  EXPECT_EQ(statusOf(path("I.T1")).rootPage, root);
  auto c = testkit::checkIndexFile(path("I.T1"), 12, true);
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.entries, before);
  // The lower-case name must open the same file, so the file layer matches names regardless of
  // case.
  ASSERT_TRUE(engine::openIndexFile(ix, path("i.t1"), 12, true));
  EXPECT_EQ(walk(), before);
  engine::closeIndexFile(ix);
}

// The file's bytes do not depend on how many pages the stack holds.
TEST_F(IndexTest, LargePageStackWritesTheSameFile) {
  auto build = [&](int slots, const std::string& name) {
    // The argument sets the number of page slots in the stack.
    engine::engineStartup(slots);
    IndexFile f;
    ASSERT_TRUE(engine::createIndexFile(f, path(name), 10, true));
    uint32_t x = 12345;
    for (int i = 0; i < 6000; ++i) {
      // A fixed generator, so both builds run exactly the same sequence of operations.
      x = x * 1103515245u + 12345u;
      std::string k = key2(static_cast<int>((x >> 8) % 997));
      int32_t r = static_cast<int32_t>(x >> 4);
      if (i % 3 == 2) {
        // findAtLeast may move the key and reference onto an existing entry, which is then
        // removed; the removal only runs while the engine is still ok.
        engine::findAtLeast(f, r, k);
        if (engine::state().engineOk) engine::removeKey(f, r, k);
      } else {
        engine::insertKey(f, r, k);
      }
    }
    engine::closeIndexFile(f);
  };
  build(32, "S.T1");
  build(5000, "L.T1");
  // Byte-for-byte equal files: the stack size changes what is cached, never what is written.
  EXPECT_EQ(testkit::readFileBytes(path("S.T1")), testkit::readFileBytes(path("L.T1")));
  auto c = testkit::checkIndexFile(path("L.T1"), 10, true);
  EXPECT_TRUE(c.ok()) << c.report();
}

TEST(PageStackOrder, LookupTouchAndReleaseKeepTheOrderList) {
  engine::PageStack ps(6);
  // Slots are listed from least to most recently used; all start in index order.
  EXPECT_EQ(ps.order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  IndexFile a, b;
  ps.bind(0, &a, 7);
  ps.bind(1, &b, 7);
  ps.bind(2, &a, 8);
  // find returns the slot bound to a file and page, or -1 if none is.
  EXPECT_EQ(ps.find(&a, 7), 0);
  EXPECT_EQ(ps.find(&b, 7), 1);
  EXPECT_EQ(ps.find(&b, 8), -1);
  ps.touch(0);
  ps.touch(4);
  // touch moves a slot to the most-recent end of the order.
  EXPECT_EQ(ps.order(), (std::vector<int>{1, 2, 3, 5, 0, 4}));
  EXPECT_EQ(ps.leastRecent(), 1);
  ps.release(1);  // keeps its place
  EXPECT_EQ(ps.order(), (std::vector<int>{1, 2, 3, 5, 0, 4}));
  EXPECT_EQ(ps.find(&b, 7), -1);
  EXPECT_EQ(ps.find(&a, 8), 2);
  // Counts the slots bound to a: slots 0 and 2.
  EXPECT_EQ(a.cachedPages, 2);
  ps.release(0);
  ps.release(2);
  EXPECT_EQ(a.cachedPages, 0);
}

TEST(PageStackOrder, HashTableSurvivesManyBindsAndReleases) {
  engine::PageStack ps(300);
  IndexFile f[3];
  std::vector<std::pair<int, int32_t>> held(300, {-1, 0});
  uint32_t x = 1;
  // Each step picks a slot: a bound slot must still be found under its file and page, and is then
  // released; a free slot is bound to a random file with a page number never used before.
  for (int step = 0; step < 20000; ++step) {
    x = x * 1664525u + 1013904223u;
    int s = static_cast<int>((x >> 8) % 300);
    if (held[s].first >= 0) {
      ASSERT_EQ(ps.find(&f[held[s].first], held[s].second), s);
      ps.release(s);
      held[s].first = -1;
    } else {
      int owner = static_cast<int>((x >> 20) % 3);
      int32_t page = static_cast<int32_t>(step + 1);
      ps.bind(s, &f[owner], page);
      held[s] = {owner, page};
    }
  }
  // Every binding still held at the end must be found in its own slot.
  for (int s = 0; s < 300; ++s) {
    if (held[s].first >= 0) {
      EXPECT_EQ(ps.find(&f[held[s].first], held[s].second), s);
      ps.release(s);
    }
  }
}

}  // namespace
}  // namespace enginetest
