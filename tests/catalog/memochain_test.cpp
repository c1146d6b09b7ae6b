// Memo chains: geometry, storing with reuse, reading, deleting, and damaged chains.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "catalog/memochain.h"
#include "engine/coding.h"
#include "engine/datafile.h"
#include "tests/catalog/catalog_fixture.h"

namespace catalogtest {
namespace {

using catalog::MovieField;

class MemoChainTest : public CatalogTest {
 public:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_TRUE(engine::createDataFile(file, path("MEMO.TSC"), catalog::kMovieRecordSize));
  }
  void TearDown() override {
    engine::closeDataFile(file);
    CatalogTest::TearDown();
  }

  std::vector<uint8_t> raw(int32_t n) {
    std::vector<uint8_t> buf(catalog::kMovieRecordSize);
    engine::readRecord(file, n, buf.data());
    return buf;
  }
  int32_t statusOf(int32_t n) { return engine::getInt32(raw(n).data()); }
  int32_t nextOf(int32_t n) { return engine::getInt32(raw(n).data() + 333); }
  std::string textOf(int32_t n) {
    auto b = raw(n);
    return std::string(reinterpret_cast<const char*>(b.data()) + 4, 329);
  }
  // A raw record: status, text (padded with spaces) and next link.
  int32_t addRaw(int32_t status, const std::string& text, int32_t next) {
    std::vector<uint8_t> b(catalog::kMovieRecordSize, 0);
    engine::putInt32(b.data(), status);
    std::string t = text;
    t.resize(329, ' ');
    std::copy(t.begin(), t.end(), b.begin() + 4);
    engine::putInt32(b.data() + 333, next);
    int32_t n = 0;
    engine::addRecord(file, n, b.data());
    return n;
  }
  void setNext(int32_t n, int32_t next) {
    auto b = raw(n);
    engine::putInt32(b.data() + 333, next);
    engine::writeRecord(file, n, b.data());
  }

  // A memo buffer with text at 1-based position p.
  static std::string memoWith(int p, const std::string& text) {
    std::string m = catalog::blankMemoBuffer();
    m.replace(static_cast<size_t>(p - 1), text.size(), text);
    return m;
  }

  // The chunks of the chain from first, following the links on disk.
  std::vector<int32_t> chain(int32_t first) { return catalog::memoChainRecords(file, first, catalog::catalogueMemoGeometry()); }

  engine::DataFile file;
  catalog::MovieRecord record;
};

TEST_F(MemoChainTest, Geometry) {
  const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
  EXPECT_EQ(g.width, 68);
  EXPECT_EQ(g.linesShown, 3);
  EXPECT_EQ(g.usable, 4080);
  EXPECT_EQ(g.lines, 60);
  EXPECT_EQ(g.chunk, 329);
  EXPECT_EQ(g.records, 13);
  EXPECT_EQ(g.lastChunkLength(), 132);

  const catalog::MemoGeometry other = catalog::memoGeometry("40*5", 200);
  EXPECT_EQ(other.width, 40);
  EXPECT_EQ(other.linesShown, 5);
  EXPECT_EQ(other.usable, 4080);
  EXPECT_EQ(other.chunk, 192);
  EXPECT_EQ(other.records, 22);
  EXPECT_FALSE(catalog::memoGeometry("68*3", 8).valid());
}

TEST_F(MemoChainTest, FiveLettersMakeOneRecord) {
  record.setMemo(0);
  const int32_t head = catalog::storeMemo(memoWith(1, "Hello"), record, file, 0);
  ASSERT_NE(head, 0);
  EXPECT_EQ(record.memo(), head);
  EXPECT_EQ(engine::liveRecords(file), 1);
  EXPECT_EQ(statusOf(head), -2);
  EXPECT_EQ(nextOf(head), 0);
  EXPECT_EQ(textOf(head), "Hello" + std::string(324, ' '));

  std::string back;
  catalog::readMemo(file, head, catalog::catalogueMemoGeometry(), back);
  EXPECT_EQ(back, memoWith(1, "Hello"));
}

TEST_F(MemoChainTest, ChunkBoundary) {
  // The last non-blank character at 329 (line 5, column 57) still fits one record.
  record.setMemo(0);
  catalog::storeMemo(memoWith(329, "x"), record, file, 0);
  EXPECT_EQ(chain(record.memo()).size(), 1u);
  // One more makes two, chunk 1 first in the chain.
  catalog::MovieRecord other;
  catalog::storeMemo(memoWith(330, "y"), other, file, 0);
  const auto c = chain(other.memo());
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(textOf(c[0]), std::string(329, ' '));  // a blank chunk before the last is stored
  EXPECT_EQ(textOf(c[1]), "y" + std::string(328, ' '));
  EXPECT_EQ(nextOf(c[0]), c[1]);
  EXPECT_EQ(nextOf(c[1]), 0);
}

TEST_F(MemoChainTest, FullMemoTakesThirteenRecords) {
  std::string full = catalog::blankMemoBuffer();
  for (int p = 0; p < 4080; ++p) full[static_cast<size_t>(p)] = static_cast<char>('a' + p % 26);
  catalog::storeMemo(full, record, file, 0);
  const auto c = chain(record.memo());
  ASSERT_EQ(c.size(), 13u);
  const std::string last = textOf(c.back());
  EXPECT_EQ(last.substr(0, 132), full.substr(12 * 329, 132));
  EXPECT_EQ(last.substr(132), std::string(329 - 132, ' '));
  std::string back;
  catalog::readMemo(file, record.memo(), catalog::catalogueMemoGeometry(), back);
  EXPECT_EQ(back, full);
  // Positions past U never reach the file.
  std::string beyond = full;
  beyond[4090] = 'z';
  catalog::storeMemo(beyond, record, file, 0);
  catalog::readMemo(file, record.memo(), catalog::catalogueMemoGeometry(), back);
  EXPECT_EQ(back, full);
  EXPECT_EQ(engine::liveRecords(file), 13);
}

TEST_F(MemoChainTest, RestoringReusesTheOldChainInOrder) {
  catalog::storeMemo(memoWith(330, "two records"), record, file, 0);
  const auto old = chain(record.memo());
  ASSERT_EQ(old.size(), 2u);

  // Text added in line 20 needs four chunks: chunk 4 goes into the old first record,
  // chunk 3 into the old second one, chunks 2 and 1 into new records.
  std::string m = memoWith(330, "two records");
  m.replace(19 * 68, 8, "line 20!");
  catalog::storeMemo(m, record, file, 0);
  const auto now = chain(record.memo());
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[3], old[0]);
  EXPECT_EQ(now[2], old[1]);
  EXPECT_NE(now[0], old[0]);
  EXPECT_NE(now[1], old[1]);
  EXPECT_EQ(textOf(old[0]).substr(19 * 68 - 3 * 329, 8), "line 20!");
  EXPECT_EQ(engine::liveRecords(file), 4);
  std::string back;
  catalog::readMemo(file, record.memo(), catalog::catalogueMemoGeometry(), back);
  EXPECT_EQ(back, m);

  // A shorter memo reuses the first old record and deletes the rest.
  catalog::storeMemo(memoWith(1, "short"), record, file, 0);
  EXPECT_EQ(chain(record.memo()), std::vector<int32_t>{now[0]});
  EXPECT_EQ(engine::liveRecords(file), 1);
}

TEST_F(MemoChainTest, ClearingTheMemoDeletesItsRecords) {
  catalog::storeMemo(memoWith(700, "three records"), record, file, 0);
  const auto c = chain(record.memo());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(catalog::storeMemo(catalog::blankMemoBuffer(), record, file, 0), 0);
  EXPECT_EQ(record.memo(), 0);
  EXPECT_EQ(engine::liveRecords(file), 0);
  for (int32_t n : c) EXPECT_NE(statusOf(n), -2);

  catalog::storeMemo(memoWith(1, "again"), record, file, 0);
  EXPECT_EQ(catalog::deleteMemoChain(file, record.memo(), catalog::catalogueMemoGeometry()), 1);
  EXPECT_EQ(engine::liveRecords(file), 0);
}

TEST_F(MemoChainTest, DisplayReadsOnlyTheShownLines) {
  catalog::storeMemo(memoWith(1, "first line").replace(400, 6, "hidden"), record, file, 0);
  std::string shown;
  catalog::readMemoForDisplay(file, record.memo(), catalog::catalogueMemoGeometry(), shown);
  EXPECT_EQ(shown.substr(0, 10), "first line");
  EXPECT_EQ(shown.substr(400, 6), "      ");
  std::string all;
  catalog::readMemo(file, record.memo(), catalog::catalogueMemoGeometry(), all);
  EXPECT_EQ(all.substr(400, 6), "hidden");
}

TEST_F(MemoChainTest, EditingStoredMovieUpdatesTheStoredRecord) {
  // The stored movie, with a memo.
  catalog::MovieRecord stored = movie({{MovieField::Title, "Stored title"}});
  stored.setStatus(0);
  catalog::storeMemo(memoWith(1, "old memo"), stored, file, 0);
  int32_t movieNo = 0;
  engine::addRecord(file, movieNo, stored.data());

  // The form's buffer holds other unsaved edits.
  catalog::MovieRecord editing = stored;
  editing.set(MovieField::Title, "Unsaved title");
  catalog::storeMemo(memoWith(400, "longer memo now"), editing, file, movieNo);

  catalog::MovieRecord onDisk;
  engine::readRecord(file, movieNo, onDisk.data());
  EXPECT_EQ(onDisk.memo(), editing.memo());
  EXPECT_EQ(onDisk.get(MovieField::Title), stored.get(MovieField::Title));
  EXPECT_EQ(editing.get(MovieField::Title), "Unsaved title");

  // Clearing the memo: the stored record no longer names the deleted chain.
  catalog::storeMemo(catalog::blankMemoBuffer(), editing, file, movieNo);
  engine::readRecord(file, movieNo, onDisk.data());
  EXPECT_EQ(onDisk.memo(), 0);

  // A first memo written while editing is not lost when the edit is abandoned.
  catalog::storeMemo(memoWith(1, "new"), editing, file, movieNo);
  engine::readRecord(file, movieNo, onDisk.data());
  EXPECT_EQ(onDisk.memo(), editing.memo());
  EXPECT_NE(onDisk.memo(), 0);

  // Without a stored record (adding a movie) the stored record is not touched.
  catalog::storeMemo(catalog::blankMemoBuffer(), editing, file, 0);
  engine::readRecord(file, movieNo, onDisk.data());
  EXPECT_NE(onDisk.memo(), 0);
}

// Damaged chains: reading, storing and deleting stop where the chain stops being sound.
TEST_F(MemoChainTest, DamagedChainsAreReadSafely) {
  const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
  int32_t movieNo = addRaw(0, "a movie record", 0);

  struct Case {
    const char* what;
    std::function<int32_t()> make;  // returns the chain's first record
    size_t sound;                   // records of the chain that are read
  };
  std::vector<Case> cases = {
      {"link outside the file", [&] { return addRaw(-2, "one", 99999); }, 1},
      {"negative link", [&] { return addRaw(-2, "one", -7); }, 1},
      {"first link outside the file", [&] { return int32_t{5000}; }, 0},
      {"cycle of one", [&] {
         int32_t a = addRaw(-2, "self", 0);
         setNext(a, a);
         return a;
       }, 1},
      {"cycle of two", [&] {
         int32_t b = addRaw(-2, "b", 0);
         int32_t a = addRaw(-2, "a", b);
         setNext(b, a);
         return a;
       }, 2},
      {"link into a movie record", [&] { return addRaw(-2, "one", movieNo); }, 1},
      {"chain longer than N", [&] {
         int32_t next = 0;
         for (int i = 0; i < 15; ++i) next = addRaw(-2, "chunk", next);
         return next;
       }, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t first = c.make();
    EXPECT_EQ(chain(first).size(), c.sound);
    std::string buffer;
    catalog::readMemo(file, first, g, buffer);
    EXPECT_EQ(buffer.size(), 4096u);

    // Storing over the damaged chain and deleting it never touch the movie record.
    catalog::MovieRecord r;
    r.setMemo(first);
    catalog::storeMemo(memoWith(1, "replaced"), r, file, 0);
    catalog::readMemo(file, r.memo(), g, buffer);
    EXPECT_EQ(buffer, memoWith(1, "replaced"));
    catalog::deleteMemoChain(file, r.memo(), g);
    EXPECT_EQ(statusOf(movieNo), 0);
    EXPECT_EQ(textOf(movieNo).substr(0, 14), "a movie record");
  }
  const testkit::DataCheck check = [&] {
    engine::flushDataFile(file);
    return testkit::checkDataFile(path("MEMO.TSC"), catalog::kMovieRecordSize);
  }();
  EXPECT_TRUE(check.ok()) << check.report();
}

}  // namespace
}  // namespace catalogtest
