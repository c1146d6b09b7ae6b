// What the fast rebuild stands on: block reads and appends of data files, closing a file
// without writing it, building an index in memory, and the file layer's read-ahead,
// rename and erase.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/engine.h"
#include "engine/indexbuild.h"
#include "engine/indexfile.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "tests/common/engine_check.h"

namespace repairtest {
namespace {

// Record length in bytes of every data file in these tests.
constexpr int kSize = 40;

// The first four bytes are the int32 zero; byte i of the rest is n * 7 + i truncated to 8 bits,
// for example 11 at i = 4 for n = 1, so records differ from one n to the next.
std::vector<uint8_t> recordOf(int n) {
  std::vector<uint8_t> r(kSize, 0);
  engine::putInt32(r.data(), 0);
  for (int i = 4; i < kSize; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(n * 7 + i);
  return r;
}

class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal error then ends the test with platform::ProgramEnded instead of ending the process,
    // as ReadingPastTheEndIsADiskReadError expects.
    platform::throwOnProgramEnd();
    engine::engineStartup();
    // The error log, such as AFIOERR.OR, is written into the test's temporary directory.
    engine::state().errorLogDirectory = dir.path();
  }
  void TearDown() override {
    platform::setEndStep(nullptr);
    platform::runExitProcedures();
  }
  // Supplies the keys the engine reads; a test queues them through host.keys().
  platform::HeadlessHost host;
  testkit::TempDir dir;
};

TEST_F(BlocksTest, AppendedBlocksAreTheFileThatAddRecordMakes) {
  engine::DataFile one, many;
  ASSERT_TRUE(engine::createDataFile(one, dir.file("ONE"), kSize));
  ASSERT_TRUE(engine::createDataFile(many, dir.file("MANY"), kSize));
  std::vector<uint8_t> block;
  for (int n = 1; n <= 50; ++n) {
    const auto r = recordOf(n);
    int32_t slot = 0;
    engine::addRecord(one, slot, r.data());
    block.insert(block.end(), r.begin(), r.end());
  }
  int32_t first = 0;
  // first receives the slot of the first appended record: 1 in the empty file, then 31 after 30
  // records.
  engine::appendRecords(many, 30, block.data(), first);
  EXPECT_EQ(first, 1);
  engine::appendRecords(many, 20, block.data() + 30 * kSize, first);
  EXPECT_EQ(first, 31);
  // 50 appended records give a slot count of 51.
  EXPECT_EQ(engine::recordSlots(many), 51);

  // Read back in one block, across the whole file, and record by record.
  std::vector<uint8_t> back(50 * kSize);
  engine::readRecords(many, 1, 50, back.data());
  EXPECT_EQ(back, block);
  std::vector<uint8_t> r(kSize);
  engine::readRecord(many, 37, r.data());
  EXPECT_EQ(r, recordOf(37));
  engine::closeDataFile(one);
  engine::closeDataFile(many);
  // Equal bytes mean block appends write the same file, header included, that 50 addRecord calls
  // do.
  EXPECT_EQ(testkit::readFileBytes(dir.file("ONE")), testkit::readFileBytes(dir.file("MANY")));
}

TEST_F(BlocksTest, ReadingPastTheEndIsADiskReadError) {
  engine::DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, dir.file("F"), kSize));
  int32_t first = 0;
  const auto r = recordOf(1);
  // The file holds one record, so reading two from slot 1 runs past the end.
  engine::appendRecords(f, 1, r.data(), first);
  std::vector<uint8_t> back(3 * kSize);
  // Queued before the call, because the fatal error screen waits for a key and would otherwise
  // block.
  host.keys().key(' ');  // the key the fatal error screen waits for
  EXPECT_THROW(engine::readRecords(f, 1, 2, back.data()), platform::ProgramEnded);
  EXPECT_NE(testkit::readFileBytes(dir.file("AFIOERR.OR")).find("ERROR 100Disk read error"), std::string::npos);
}

TEST_F(BlocksTest, ReleasingAFileWritesNothing) {
  engine::DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, dir.file("F"), kSize));
  int32_t n = 0;
  const auto r = recordOf(1);
  engine::addRecord(f, n, r.data());
  engine::addRecord(f, n, r.data());
  engine::flushDataFile(f);  // the stored slot count stays as it was at create
  const std::string before = testkit::readFileBytes(dir.file("F"));
  engine::DataFile again;
  // releaseDataFile closes without writing; the unchanged bytes after reopening and releasing
  // again show that neither handle rewrote the file.
  engine::releaseDataFile(f);
  ASSERT_TRUE(engine::openDataFile(again, dir.file("F"), kSize));
  engine::releaseDataFile(again);
  EXPECT_FALSE(again.isOpen());
  EXPECT_EQ(testkit::readFileBytes(dir.file("F")), before);
}

// Keys with many repeats, so that duplicates, equal keys and splits all happen.
std::vector<std::string> randomKeys(unsigned seed, int count, int keyLength) {
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    // Lengths run from 1 to keyLength, and the characters come from four byte values, so equal
    // keys and shared prefixes are frequent.
    std::string k(static_cast<size_t>(1 + rng() % static_cast<unsigned>(keyLength)), ' ');
    for (char& c : k) c = static_cast<char>("AB\x82\xFF"[rng() % 4]);
    keys.push_back(k);
  }
  return keys;
}

struct BuildCase {
  int keyLength;
  bool duplicates;
  // -1 never hands over; 0 hands over at the very first refusal.
  int refusedAfter;  // hand over to the engine at the first refusal after this many keys
};

class IndexBuilderTest : public BlocksTest, public ::testing::WithParamInterface<BuildCase> {};

// Cases without duplicates get refused keys from the repeats, so the hand-over cases have refusals
// to act on.
INSTANTIATE_TEST_SUITE_P(Cases, IndexBuilderTest,
                         ::testing::Values(BuildCase{25, true, -1}, BuildCase{7, false, -1}, BuildCase{7, false, 300},
                                           BuildCase{41, true, -1}, BuildCase{3, false, 0}));

TEST_P(IndexBuilderTest, BuildsTheFileThatInsertKeyBuilds) {
  const BuildCase c = GetParam();
  // The key length is the seed, so each case always gets the same keys.
  const std::vector<std::string> keys = randomKeys(static_cast<unsigned>(c.keyLength), 4000, c.keyLength);
  engine::IndexFile plain;
  engine::createIndexFile(plain, dir.file("PLAIN"), static_cast<uint8_t>(c.keyLength), c.duplicates);
  std::vector<bool> plainAdded;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string k = keys[i];
    // Record numbers start at 1: key i goes with record i + 1.
    plainAdded.push_back(engine::insertKey(plain, static_cast<int32_t>(i + 1), k));
  }
  engine::closeIndexFile(plain);

  engine::IndexFile built;
  engine::createIndexFile(built, dir.file("BUILT"), static_cast<uint8_t>(c.keyLength), c.duplicates);
  auto builder = std::make_unique<engine::IndexBuilder>(built);
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string k = keys[i];
    bool added;
    if (builder) {
      added = builder->insert(static_cast<int32_t>(i + 1), k);
      // After the first refusal at or past refusedAfter the builder is finished, and the rest of
      // the keys go through insertKey on the same file.
      if (!added && c.refusedAfter >= 0 && static_cast<int>(i) >= c.refusedAfter) {
        builder->finish();
        builder.reset();
      }
    } else {
      added = engine::insertKey(built, static_cast<int32_t>(i + 1), k);
    }
    ASSERT_EQ(added, plainAdded[i]) << i;
    // engineOk follows the outcome of each insertion, refused or not.
    EXPECT_EQ(engine::state().engineOk, added);
  }
  if (builder) builder->finish();
  engine::closeIndexFile(built);
  const std::string a = testkit::readFileBytes(dir.file("PLAIN"));
  const std::string b = testkit::readFileBytes(dir.file("BUILT"));
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
  const testkit::IndexCheck check = testkit::checkIndexFile(dir.file("BUILT"), c.keyLength, c.duplicates);
  EXPECT_TRUE(check.ok()) << check.report();
  // A depth above 1 shows that node splits took place.
  EXPECT_GT(check.depth, 1);
}

TEST(FileLayer, ReadAheadReadsWhatTheFileHolds) {
  testkit::TempDir dir;
  std::string content(100000, '\0');
  std::mt19937 rng(9);
  for (char& c : content) c = static_cast<char>(rng());
  testkit::writeFileBytes(dir.file("F"), content);
  std::unique_ptr<platform::OpenFile> base;
  ASSERT_EQ(platform::posixFileSystem().open(dir.file("F"), base), 0);
  // A 4096-byte read-ahead buffer over a 100000-byte file.
  std::unique_ptr<platform::OpenFile> f = platform::withReadAhead(std::move(base), 4096);
  // Pieces here and there, across the buffer's edges, larger than the buffer, and at
  // and beyond the end.
  const struct {
    int64_t at;
    size_t n;
    size_t expected;
  } reads[] = {{0, 337, 337},     {337, 337, 337},  {4000, 337, 337}, {100, 10, 10},   {50000, 9000, 9000},
               {99900, 337, 100}, {100000, 10, 0},  {3000, 2000, 2000}, {99990, 5, 5}, {120000, 4, 0}};
  for (const auto& r : reads) {
    std::string got(r.n, '?');
    // Starts at 99 so a read that leaves it untouched fails the count check.
    size_t moved = 99;
    ASSERT_EQ(f->seek(r.at), 0);
    ASSERT_EQ(f->read(got.data(), r.n, moved), 0);
    ASSERT_EQ(moved, r.expected) << r.at;
    // The offset is clamped to 100000 so substr stays in range for the read at 120000.
    EXPECT_EQ(got.substr(0, moved), content.substr(static_cast<size_t>(std::min<int64_t>(r.at, 100000)), moved)) << r.at;
  }
  // A write goes through and is read back.
  size_t moved = 0;
  ASSERT_EQ(f->seek(10), 0);
  // A write at an offset the buffer already covers must be seen by the next read through the same
  // layer.
  ASSERT_EQ(f->write("written", 7, moved), 0);
  std::string got(7, '?');
  ASSERT_EQ(f->seek(10), 0);
  ASSERT_EQ(f->read(got.data(), 7, moved), 0);
  EXPECT_EQ(got, "written");
  EXPECT_EQ(f->close(), 0);
}

TEST(FileLayer, RenameEraseAndSyncReportDosErrors) {
  testkit::TempDir dir;
  testkit::writeFileBytes(dir.file("A"), "a");
  testkit::writeFileBytes(dir.file("B"), "b");
  // Renaming onto the existing B replaces it, so B then holds A's content.
  EXPECT_EQ(platform::renameFile(dir.file("A"), dir.file("B")), 0);
  EXPECT_EQ(testkit::readFileBytes(dir.file("B")), "a");
  // A missing source gives the DOS file-not-found code, not an errno value.
  EXPECT_EQ(platform::renameFile(dir.file("A"), dir.file("C")), platform::dos::kFileNotFound);
  EXPECT_EQ(platform::eraseFile(dir.file("B")), 0);
  EXPECT_EQ(platform::eraseFile(dir.file("B")), platform::dos::kFileNotFound);
  EXPECT_EQ(platform::syncDirectory(dir.path()), 0);
  EXPECT_EQ(platform::syncDirectory(dir.file("nowhere")), platform::dos::kFileNotFound);
}

}  // namespace
}  // namespace repairtest
