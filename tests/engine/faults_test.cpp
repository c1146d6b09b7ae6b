// Failures injected through the file layer: each ends in its code, the error log and
// the hook, and what was committed before is still there afterwards.
#include <map>
#include <random>
#include <set>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using engine::DataFile;
using engine::IndexFile;
using Step = platform::FaultyFileSystem::Step;

class FaultsTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    platform::setFileSystem(&faulty);
  }
  platform::FaultyFileSystem faulty;
};

TEST_F(FaultsTest, ASeekIsRetriedOnceThenItsDosCodeIsFatal) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("S.TSC"), 32));
  std::vector<uint8_t> rec(32, 0), got(32);
  int32_t n;
  engine::addRecord(f, n, rec.data());
  faulty.failSeek(faulty.count(Step::kSeek), 1, 6);
  engine::readRecord(f, 1, got.data());  // the retry succeeds
  EXPECT_EQ(faulty.failures(Step::kSeek), 1);
  EXPECT_EQ(got, rec);

  int hookRuns = 0;
  engine::state().fatalErrorHook = [&] { ++hookRuns; };
  faulty.failSeek(faulty.count(Step::kSeek), 2, 6);
  Fatal fatal = expectFatal([&] { engine::readRecord(f, 1, got.data()); });
  EXPECT_TRUE(fatal.ended);
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 6");
  EXPECT_EQ(fatal.line2, "INVALID HANDLE");
  EXPECT_NE(errorLog().find("ERROR 6INVALID HANDLE\r\n\r\nFile : " + path("S.TSC") + "\r\nRecord : 1\r\n"),
            std::string::npos);
}

TEST_F(FaultsTest, AReadThatMovesNothingIsDiskReadError) {
  IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, path("R.T1"), 10, false));
  for (int i = 0; i < 500; ++i) {
    std::string k = "KEY" + std::to_string(i);
    engine::insertKey(ix, i + 1, k);
  }
  engine::closeIndexFile(ix);
  ASSERT_TRUE(engine::openIndexFile(ix, path("R.T1"), 10, false));
  faulty.shortRead(faulty.count(Step::kRead), 1);
  Fatal fatal = expectFatal([&] {
    int32_t r;
    std::string k = "KEY250";
    engine::findExact(ix, r, k);
  });
  EXPECT_TRUE(fatal.ended);
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 100");
  EXPECT_NE(errorLog().find("File : " + path("R.T1") + "\r\nRecord : " + std::to_string(ix.rootPage)),
            std::string::npos);
}

TEST_F(FaultsTest, AFailingCommitIsFatalWithItsCode) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("C.TSC"), 32));
  faulty.failCommit(0, 1, 39);
  Fatal fatal = expectFatal([&] { engine::flushDataFile(f); });
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 39");
  EXPECT_EQ(fatal.line2, "ERROR UNRECOGNIZED ??");
}

// A program stopped between the two writes of an add that reuses a deleted slot (no
// hook runs, nothing is closed): the file on disk never has a free chain running through
// the record that was being stored; at worst the slot is left off the chain.
TEST_F(FaultsTest, AnAddStoppedBetweenItsWritesNeverLeavesTheChainThroughARecord) {
  engine::state().flushAfterChange = true;
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("K.TSC"), 40));
  std::vector<uint8_t> rec(40, 'k');
  rec[0] = rec[1] = rec[2] = rec[3] = 0;
  int32_t n;
  for (int i = 0; i < 5; ++i) engine::addRecord(f, n, rec.data());
  engine::deleteRecord(f, 2);
  engine::deleteRecord(f, 4);
  faulty.fullDisk(faulty.count(Step::kWrite) + 1, -1);  // the first write lands, then none
  Fatal fatal = expectFatal([&] { engine::addRecord(f, n, rec.data()); });
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 101");
  platform::setFileSystem(nullptr);
  auto c = testkit::checkDataFile(path("K.TSC"), 40);
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.freeChain, (std::vector<int32_t>{2}));
}

// A full disk during an add: the hook closes the file, nothing committed is lost and
// the free chain still holds the slot the failed add had taken.
TEST_F(FaultsTest, FullDiskDuringAnAddKeepsTheDataFileWhole) {
  engine::state().flushAfterChange = true;
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("D.TSC"), 40));
  std::vector<uint8_t> rec(40, 'r');
  rec[0] = rec[1] = rec[2] = rec[3] = 0;
  int32_t n;
  for (int i = 0; i < 50; ++i) {
    rec[10] = static_cast<uint8_t>(i);
    engine::addRecord(f, n, rec.data());
  }
  engine::deleteRecord(f, 7);
  engine::deleteRecord(f, 30);
  const std::string committed = testkit::readFileBytes(path("D.TSC"));
  engine::state().fatalErrorHook = [&] { engine::closeDataFile(f); };
  faulty.fullDisk(faulty.count(Step::kWrite), 1, 17);  // a write that stops part-way
  Fatal fatal = expectFatal([&] { engine::addRecord(f, n, rec.data()); });
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 101");
  EXPECT_FALSE(f.isOpen());
  platform::setFileSystem(nullptr);
  auto c = testkit::checkDataFile(path("D.TSC"), 40);
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.freeChain, (std::vector<int32_t>{30, 7}));
  // Every record but the half-written slot 30 (free, meaningless) is as committed.
  std::string now = testkit::readFileBytes(path("D.TSC"));
  ASSERT_EQ(now.size(), committed.size());
  EXPECT_EQ(now.substr(0, 30 * 40), committed.substr(0, 30 * 40));
  EXPECT_EQ(now.substr(31 * 40), committed.substr(31 * 40));
}

struct IndexFaultCase {
  int64_t after;  // writes that still succeed after the commit
  int64_t times;  // -1: the disk stays full
};

class IndexFaultsTest : public FaultsTest, public ::testing::WithParamInterface<IndexFaultCase> {};

// An index with more pages than the page stack holds, committed by a flush; then the
// disk fills while changes go on. The hook closes the index. Whatever happens, the file
// is a sound tree afterwards; when the hook could write, it holds exactly the entries
// of the changes completed before the failure, else exactly the committed ones.
TEST_P(IndexFaultsTest, FullDiskDuringChangesLosesNothingCommitted) {
  const IndexFaultCase fc = GetParam();
  faulty.onlyPaths(".T1");
  IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, path("F.T1"), 20, true));
  std::mt19937 rng(static_cast<uint32_t>(fc.after * 31 + fc.times));
  std::set<std::pair<std::string, int32_t>> model;
  auto randomKey = [&] { return "K" + std::to_string(rng() % 5000); };
  for (int i = 0; i < 4000; ++i) {
    std::string k = randomKey();
    if (engine::insertKey(ix, i + 1, k)) model.insert({k, i + 1});
  }
  engine::flushIndexFile(ix);
  const auto committed = model;

  engine::state().fatalErrorHook = [&] { engine::closeIndexFile(ix); };
  faulty.fullDisk(faulty.count(Step::kWrite) + fc.after, fc.times);
  auto before = model;
  Fatal fatal = expectFatal([&] {
    for (int i = 0; i < 100000; ++i) {
      before = model;
      std::string k = randomKey();
      int32_t r = 10000 + i;
      if (rng() % 3 == 0 && !model.empty()) {
        auto it = model.lower_bound({k, 0});
        if (it == model.end()) it = model.begin();
        k = it->first;
        r = it->second;
        if (engine::removeKey(ix, r, k)) model.erase(*it);
      } else if (engine::insertKey(ix, r, k)) {
        model.insert({k, r});
      }
    }
  });
  ASSERT_TRUE(fatal.ended);
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 101");
  EXPECT_EQ(engine::state().hookCalled, true);

  platform::setFileSystem(nullptr);
  auto c = testkit::checkIndexFile(path("F.T1"), 20, true);
  ASSERT_TRUE(c.ok()) << c.report();
  std::vector<testkit::IndexEntry> expected;
  for (const auto& e : (fc.times < 0 ? committed : before)) expected.push_back({e.first, e.second});
  EXPECT_EQ(c.entries, expected);
  ix.file.handle.reset();
}

INSTANTIATE_TEST_SUITE_P(Writes, IndexFaultsTest,
                         ::testing::Values(IndexFaultCase{0, -1}, IndexFaultCase{0, 1},
                                           IndexFaultCase{1, 1}, IndexFaultCase{3, 1},
                                           IndexFaultCase{17, 1}, IndexFaultCase{60, 1},
                                           IndexFaultCase{250, 1}));

// A seek that fails in the middle of a removal (a sibling being read) undoes the
// removal's half-done changes before the hook writes the pages back.
TEST_F(FaultsTest, AFailureInsideARemovalUndoesItBeforeTheHookWrites) {
  IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, path("U.T1"), 6, false));
  for (int i = 0; i < 2000; ++i) {
    std::string k = std::to_string(100000 + i * 7 % 2000);
    ASSERT_TRUE(engine::insertKey(ix, i + 1, k));
  }
  engine::flushIndexFile(ix);
  int failures = 0;
  for (int64_t after = 0; after < 400; after += 7) {
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    engine::state().fatalErrorHook = [&] { engine::closeIndexFile(ix); };
    ix.file.handle.reset();
    ASSERT_TRUE(engine::openIndexFile(ix, path("U.T1"), 6, false));
    std::set<std::string> keys;
    for (auto& e : testkit::checkIndexFile(path("U.T1"), 6, false).entries) keys.insert(e.key);
    faulty.reset();
    faulty.failSeek(after, 2, 6);
    Fatal fatal = expectFatal([&] {
      for (int i = 0; i < 2000; i += 3) {
        int32_t r = 0;
        std::string k = std::to_string(100000 + i);
        if (engine::removeKey(ix, r, k)) keys.erase(k);
        if (engine::insertKey(ix, r, k)) keys.insert(k);
      }
    });
    faulty.reset();
    if (!fatal.ended) break;  // the work ran out before the fault
    ++failures;
    auto c = testkit::checkIndexFile(path("U.T1"), 6, false);
    ASSERT_TRUE(c.ok()) << "after " << after << "\n" << c.report();
    std::set<std::string> got;
    for (auto& e : c.entries) got.insert(e.key);
    ASSERT_EQ(got, keys) << "after " << after;
    ASSERT_EQ(c.entries.size(), keys.size());
  }
  EXPECT_GT(failures, 5);
  ix.file.handle.reset();
}

}  // namespace
}  // namespace enginetest
