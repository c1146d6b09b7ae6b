/*
 * Tests the engine's data files. Slot 0 holds a status record, and every other slot holds one
 * fixed-size record. Deleted slots form a free chain, a stack linked through each slot's first
 * four bytes. Each test drives DataFile through create or open, add, write, delete, flush and
 * close, then reads the file back from disk to compare the status record, the links and the
 * length. Further tests count write and commit steps under flushAfterChange, check the journal
 * kept for slots that cross a page, and cover two platform file-name helpers.
 */
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/coding.h"
#include "engine/status_record.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using engine::DataFile;
namespace sf = engine::status_format;

// 64 lies inside the clamp range 20..4096, so the engine uses it unchanged.
constexpr uint16_t kSize = 64;

// The first int32 of a slot is also where a deleted slot keeps its free link. Live records here
// carry the given status, usually 0, and the fill byte after it.
std::vector<uint8_t> record(int32_t status, char fill) {
  std::vector<uint8_t> r(kSize, static_cast<uint8_t>(fill));
  engine::putInt32(r.data(), status);
  return r;
}

// The status record is the first 20 bytes of slot 0. A shorter file only records a failed
// expectation here.
sf::StatusRecord statusOnDisk(const std::string& p) {
  std::string b = testkit::readFileBytes(p);
  EXPECT_GE(b.size(), 20u);
  return sf::decode(reinterpret_cast<const uint8_t*>(b.data()));
}

// The link is the int32 at byte slot*size, e.g. byte 576 for slot 9 of 64-byte slots.
int32_t linkOnDisk(const std::string& p, int32_t slot, int size = kSize) {
  std::string b = testkit::readFileBytes(p);
  return engine::getInt32(reinterpret_cast<const uint8_t*>(b.data()) + slot * size);
}

using DataFileTest = EngineTest;

TEST_F(DataFileTest, NewFileHasOnlyItsStatusRecordAndGrowsFromSlotOne) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSize));
  EXPECT_EQ(engine::recordSlots(f), 1);
  EXPECT_EQ(engine::liveRecords(f), 0);
  std::string b = testkit::readFileBytes(path("A.TSC"));
  ASSERT_EQ(b.size(), kSize);
  // The fields read: chain top -1, free count 0, a third field 0, stored slot count 0, and the
  // record size. Zeros follow from byte 20 to the end of slot 0.
  EXPECT_EQ(statusOnDisk(path("A.TSC")), (sf::StatusRecord{-1, 0, 0, 0, kSize}));
  EXPECT_EQ(b.find_first_not_of('\0', 20), std::string::npos);

  auto r = record(0, 'x');
  // n starts at -5 so that the check shows addRecord set it.
  int32_t n = -5;
  engine::addRecord(f, n, r.data());
  EXPECT_EQ(n, 1);
  engine::addRecord(f, n, r.data());
  EXPECT_EQ(n, 2);
  EXPECT_EQ(engine::liveRecords(f), 2);

  // Appends leave the free chain alone: the flush commits the records, and slot 0 keeps
  // its saved slot count (never read back) until the close writes it.
  engine::flushDataFile(f);
  EXPECT_EQ(statusOnDisk(path("A.TSC")), (sf::StatusRecord{-1, 0, 0, 0, kSize}));
  engine::closeDataFile(f);
  // The close stores 3 slots: slot 0 plus the two records.
  EXPECT_EQ(statusOnDisk(path("A.TSC")), (sf::StatusRecord{-1, 0, 0, 3, kSize}));
  EXPECT_FALSE(f.isOpen());
  EXPECT_TRUE(testkit::checkDataFile(path("A.TSC"), kSize).ok());
}

TEST_F(DataFileTest, FreeChainIsAStackReusedBeforeTheFileGrows) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSize));
  int32_t n;
  for (int i = 1; i <= 10; ++i) {
    auto r = record(0, static_cast<char>('a' + i));
    engine::addRecord(f, n, r.data());
  }
  // Each delete pushes onto the stack: deleting 5 and then 9 makes 9 the top, linked to 5, whose
  // link is -1.
  engine::deleteRecord(f, 5);
  engine::deleteRecord(f, 9);
  EXPECT_EQ(f.firstFree, 9);
  EXPECT_EQ(f.freeCount, 2);
  engine::flushDataFile(f);
  EXPECT_EQ(linkOnDisk(path("A.TSC"), 9), 5);
  EXPECT_EQ(linkOnDisk(path("A.TSC"), 5), -1);
  // The rest of a deleted slot is zeros.
  std::string b = testkit::readFileBytes(path("A.TSC"));
  // Slot 9's link sits at byte 576. The 60 bytes after it are zeroed.
  EXPECT_EQ(b.substr(9 * kSize + 4, kSize - 4), std::string(kSize - 4, '\0'));

  engine::deleteRecord(f, 2);
  // 11 slots, minus slot 0 and three free slots, leave 7.
  EXPECT_EQ(engine::liveRecords(f), 7);  // slots 0..10, three free
  // The comma operator flushes first, so the checker reads the chain as it is on disk.
  auto chk = (engine::flushDataFile(f), testkit::checkDataFile(path("A.TSC"), kSize));
  EXPECT_TRUE(chk.ok()) << chk.report();
  EXPECT_EQ(chk.freeChain, (std::vector<int32_t>{2, 9, 5}));

  auto r = record(0, 'z');
  std::vector<int32_t> used;
  for (int i = 0; i < 4; ++i) {
    engine::addRecord(f, n, r.data());
    used.push_back(n);
  }
  // Adds pop the stack in chain order 2, 9, 5. The fourth add finds the chain empty and appends
  // slot 11.
  EXPECT_EQ(used, (std::vector<int32_t>{2, 9, 5, 11}));
  EXPECT_EQ(f.firstFree, -1);
  EXPECT_EQ(f.freeCount, 0);
  engine::closeDataFile(f);
}

TEST_F(DataFileTest, RecordSizeIsClampedToTheLimits) {
  struct Case {
    uint16_t asked;
    size_t slot;
  } cases[] = {{5000, 4096}, {4096, 4096}, {10, 20}, {0, 20}, {337, 337}};
  for (const Case& c : cases) {
    DataFile f;
    ASSERT_TRUE(engine::createDataFile(f, path("S.TSC"), c.asked));
    engine::closeDataFile(f);
    EXPECT_EQ(testkit::readFileBytes(path("S.TSC")).size(), c.slot) << c.asked;
    EXPECT_EQ(statusOnDisk(path("S.TSC")).recordSize, static_cast<int32_t>(c.slot));
  }
}

TEST_F(DataFileTest, ReadWriteAndReopenKeepRecordsAndCountAppendedSlots) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSize));
  int32_t n;
  for (int i = 0; i < 5; ++i) {
    auto r = record(0, static_cast<char>('A' + i));
    engine::addRecord(f, n, r.data());
  }
  engine::deleteRecord(f, 3);
  engine::flushDataFile(f);
  auto r = record(0, 'Q');
  engine::writeRecord(f, 4, r.data());
  engine::addRecord(f, n, r.data());  // reuses 3; slot 0 not yet rewritten
  engine::addRecord(f, n, r.data());  // appended: slot 6
  EXPECT_EQ(n, 6);
  f.handle.reset();  // the program stops without closing: slot 0 is from the flush

  // The lower-case name still opens A.TSC.
  ASSERT_TRUE(engine::openDataFile(f, path("a.tsc"), kSize));
  // Slot 3 was reused after the flush, but the stored chain still lists it as free.
  EXPECT_EQ(f.firstFree, 3);       // as stored
  EXPECT_EQ(f.freeCount, 1);
  // 7 slots of 64 bytes make the 448-byte file.
  EXPECT_EQ(engine::recordSlots(f), 7);  // from the file length
  std::vector<uint8_t> got(kSize);
  engine::readRecord(f, 4, got.data());
  EXPECT_EQ(got, r);
  engine::readRecord(f, 0, got.data());  // slot 0 reads as the status record
  EXPECT_EQ(engine::getInt32(got.data() + 16), kSize);
  engine::closeDataFile(f);
}

TEST_F(DataFileTest, PartialSlotAtTheEndIsNotCounted) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSize));
  int32_t n;
  auto r = record(0, 'x');
  engine::addRecord(f, n, r.data());
  engine::closeDataFile(f);
  std::string b = testkit::readFileBytes(path("A.TSC"));
  // The file becomes 2*64+10 = 138 bytes. 138/64 counts 2 whole slots, so the next add gets number
  // 2.
  testkit::writeFileBytes(path("A.TSC"), b + std::string(10, 'y'));
  ASSERT_TRUE(engine::openDataFile(f, path("A.TSC"), kSize));
  EXPECT_EQ(engine::recordSlots(f), 2);
  engine::addRecord(f, n, r.data());
  EXPECT_EQ(n, 2);
  engine::closeDataFile(f);
}

TEST_F(DataFileTest, MissingFileIsAResultNotAnError) {
  DataFile f;
  EXPECT_FALSE(engine::openDataFile(f, path("NONE.TSC"), kSize));
  // ioStatus holds DOS codes: 2 for a missing file, 3 for a missing directory.
  EXPECT_EQ(engine::state().ioStatus, 2);
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(engine::openDataFile(f, path("NODIR/NONE.TSC"), kSize));
  EXPECT_EQ(engine::state().ioStatus, 3);
  EXPECT_FALSE(engine::createDataFile(f, path("NODIR/NEW.TSC"), kSize));
  EXPECT_EQ(engine::state().ioStatus, 0);  // a refused create leaves ioStatus at 0
  EXPECT_EQ(errorLog(), "");
}

TEST_F(DataFileTest, AFileInUseCannotBeOpenedOrTruncatedAgain) {
  DataFile f, g;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSize));
  int32_t n;
  auto r = record(0, 'x');
  engine::addRecord(f, n, r.data());
  engine::flushDataFile(f);
  // A second open of a file in use fails with access denied. The create is refused too, and the
  // length stays at 2 slots.
  EXPECT_FALSE(engine::openDataFile(g, path("A.TSC"), kSize));
  EXPECT_EQ(engine::state().ioStatus, platform::dos::kAccessDenied);
  EXPECT_FALSE(engine::createDataFile(g, path("A.TSC"), kSize));
  EXPECT_EQ(testkit::readFileBytes(path("A.TSC")).size(), 2u * kSize);
  engine::closeDataFile(f);
  EXPECT_TRUE(engine::openDataFile(g, path("A.TSC"), kSize));
  engine::closeDataFile(g);
}

// With flushAfterChange every change is committed with the least writing that keeps it:
// the record's slot, and slot 0 only when the free chain moved.
TEST_F(DataFileTest, FlushAfterChangeCommitsEachChangeWithTheFewestWrites) {
  using Step = platform::FaultyFileSystem::Step;
  platform::FaultyFileSystem faulty;
  platform::setFileSystem(&faulty);
  engine::state().flushAfterChange = true;
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSize));
  auto r = record(0, 'x');
  int32_t n;
  // Trace: three appends take slots 1..3, one write each, with slot 0 untouched. Deleting 1 writes
  // its link and slot 0, which now stores slot count 4. Deleting 3 pushes it above 1. Two reuses
  // pop 3 and then 1, each writing the slot and slot 0. The last append takes slot 4.
  struct Case {
    const char* what;
    std::function<void()> change;
    int64_t writes;
    sf::StatusRecord onDisk;
  } cases[] = {
      {"append", [&] { engine::addRecord(f, n, r.data()); }, 1, {-1, 0, 0, 0, kSize}},
      {"append", [&] { engine::addRecord(f, n, r.data()); }, 1, {-1, 0, 0, 0, kSize}},
      {"append", [&] { engine::addRecord(f, n, r.data()); }, 1, {-1, 0, 0, 0, kSize}},
      {"rewrite", [&] { engine::writeRecord(f, 2, r.data()); }, 1, {-1, 0, 0, 0, kSize}},
      {"delete", [&] { engine::deleteRecord(f, 1); }, 2, {1, 1, 0, 4, kSize}},
      {"delete", [&] { engine::deleteRecord(f, 3); }, 2, {3, 2, 0, 4, kSize}},
      {"reuse", [&] { engine::addRecord(f, n, r.data()); }, 2, {1, 1, 0, 4, kSize}},
      {"reuse", [&] { engine::addRecord(f, n, r.data()); }, 2, {-1, 0, 0, 4, kSize}},
      {"append", [&] { engine::addRecord(f, n, r.data()); }, 1, {-1, 0, 0, 4, kSize}},
  };
  for (const Case& c : cases) {
    const int64_t writes = faulty.count(Step::kWrite);
    const int64_t commits = faulty.count(Step::kCommit);
    c.change();
    EXPECT_EQ(faulty.count(Step::kWrite) - writes, c.writes) << c.what;
    // Every change ends in exactly one commit, whatever its number of writes.
    EXPECT_EQ(faulty.count(Step::kCommit) - commits, 1) << c.what;
    EXPECT_EQ(statusOnDisk(path("A.TSC")), c.onDisk) << c.what;
  }
  // The program stops without closing: everything committed is there.
  f.handle.reset();
  ASSERT_TRUE(engine::openDataFile(f, path("A.TSC"), kSize));
  // Slots 0..4: four live records and an empty chain.
  EXPECT_EQ(engine::recordSlots(f), 5);
  EXPECT_EQ(engine::liveRecords(f), 4);
  EXPECT_EQ(f.firstFree, -1);
  engine::closeDataFile(f);
  auto chk = testkit::checkDataFile(path("A.TSC"), kSize);
  EXPECT_TRUE(chk.ok()) << chk.report();
}

TEST_F(DataFileTest, OtherRecordSizeIsUsedWhenAccepted) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("OLD.TSC"), 512));
  std::vector<uint8_t> r(512, 'o');
  engine::putInt32(r.data(), 0);
  int32_t n;
  engine::addRecord(f, n, r.data());
  engine::closeDataFile(f);

  // A file made with 512-byte slots is opened as 337. Slots are counted from the length: 1024/337
  // = 3, by integer division. The flush then stores 337.
  engine::state().acceptOtherRecordSize = true;
  ASSERT_TRUE(engine::openDataFile(f, path("OLD.TSC"), 337));
  EXPECT_EQ(f.recordSize, 337);
  EXPECT_EQ(engine::recordSlots(f), 1024 / 337);
  engine::flushDataFile(f);
  EXPECT_EQ(statusOnDisk(path("OLD.TSC")).recordSize, 337);
  engine::closeDataFile(f);
}

// A journal that keeps what it is given, and what the slot held on the disk then.
struct RecordingJournal : engine::SlotJournal {
  struct Kept {
    int32_t slot;
    std::string bytes;
    std::string onDiskThen;
  };
  std::string file;
  int32_t slotLength = 0;
  int failWith = 0;
  std::vector<Kept> kept;

  // The disk is read when keep is called, so onDiskThen shows the slot before the write. Returning
  // failWith (0 by default) decides whether the write goes on.
  int keep(int32_t n, const uint8_t* bytes, size_t length) override {
    const std::string disk = testkit::readFileBytes(file);
    kept.push_back({n, std::string(reinterpret_cast<const char*>(bytes), length),
                    disk.substr(static_cast<size_t>(n) * static_cast<size_t>(slotLength), length)});
    return failWith;
  }
};

// Slots of 337 bytes: slot 12 (bytes 4,044 to 4,380) is the first to cross a page.
static_assert(!engine::slotCrossesPage(11, 337) && engine::slotCrossesPage(12, 337) &&
              !engine::slotCrossesPage(13, 337) && !engine::slotCrossesPage(0, 4096));

// A write over a slot that crosses a page boundary goes to the journal first, while the
// slot still holds what it held; appends and slots inside one page do not.
TEST_F(DataFileTest, WritesOverASlotCrossingAPageAreKeptBeforeTheyAreMade) {
  // With 337-byte slots, slot 12 spans bytes 4044..4380 and crosses the 4096 boundary.
  constexpr uint16_t kSlot = 337;
  auto rec = [](char fill) {
    std::vector<uint8_t> r(kSlot, static_cast<uint8_t>(fill));
    engine::putInt32(r.data(), 0);
    return r;
  };
  auto text = [](const std::vector<uint8_t>& r) { return std::string(r.begin(), r.end()); };
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("A.TSC"), kSlot));
  RecordingJournal journal;
  journal.file = path("A.TSC");
  journal.slotLength = kSlot;
  f.journal = &journal;
  engine::state().flushAfterChange = true;

  int32_t n = 0;
  // Thirteen appends fill slots 1..13, including slot 12, and none goes to the journal.
  for (int i = 1; i <= 13; ++i) engine::addRecord(f, n, rec('a').data());
  EXPECT_TRUE(journal.kept.empty()) << "appends are not kept";
  engine::writeRecord(f, 11, rec('b').data());
  engine::writeRecord(f, 13, rec('b').data());
  EXPECT_TRUE(journal.kept.empty()) << "slots inside one page are not kept";

  engine::writeRecord(f, 12, rec('c').data());
  ASSERT_EQ(journal.kept.size(), 1u);
  EXPECT_EQ(journal.kept[0].slot, 12);
  EXPECT_EQ(journal.kept[0].bytes, text(rec('c')));
  EXPECT_EQ(journal.kept[0].onDiskThen, text(rec('a')));

  // The chain was empty, so the link written over slot 12 is -1, kept first because the slot
  // crosses a page.
  engine::deleteRecord(f, 12);  // the free slot's link, written over the record
  ASSERT_EQ(journal.kept.size(), 2u);
  EXPECT_EQ(engine::getInt32(reinterpret_cast<const uint8_t*>(journal.kept[1].bytes.data())), -1);
  EXPECT_EQ(journal.kept[1].onDiskThen, text(rec('c')));

  engine::addRecord(f, n, rec('d').data());  // the free slot reused
  EXPECT_EQ(n, 12);
  ASSERT_EQ(journal.kept.size(), 3u);
  EXPECT_EQ(journal.kept[2].bytes, text(rec('d')));

  // A journal that cannot keep the write stops it before the slot is touched.
  journal.failWith = platform::dos::kDiskFull;
  const Fatal fatal = expectFatal([&] { engine::writeRecord(f, 12, rec('e').data()); });
  EXPECT_TRUE(fatal.ended);
  const std::string disk = testkit::readFileBytes(path("A.TSC"));
  EXPECT_EQ(disk.substr(12 * kSlot, kSlot), text(rec('d')));
}

TEST(FileNames, ResolveExistingFindsTheOneEntryOfAnotherCase) {
  testkit::TempDir d;
  testkit::writeFileBytes(d.file("movies.tsc"), "x");
  testkit::writeFileBytes(d.file("Twin.T1"), "x");
  // These two names differ only in case, so "twin.t1" matches both and comes back unchanged.
  testkit::writeFileBytes(d.file("TWIN.t1"), "x");
  ::mkdir(d.file("Sub").c_str(), 0777);
  EXPECT_EQ(platform::resolveExisting(d.file("movies.tsc")), d.file("movies.tsc"));
  EXPECT_EQ(platform::resolveExisting(d.file("MOVIES.TSC")), d.file("movies.tsc"));
  EXPECT_EQ(platform::resolveExisting(d.file("twin.t1")), d.file("twin.t1"));  // two candidates
  EXPECT_EQ(platform::resolveExisting(d.file("SUB")), d.file("Sub"));
  // A name that matches nothing, or that lies under a missing directory, comes back as given.
  EXPECT_EQ(platform::resolveExisting(d.file("NONE")), d.file("NONE"));
  EXPECT_EQ(platform::resolveExisting(d.file("nodir/MOVIES.TSC")), d.file("nodir/MOVIES.TSC"));
  EXPECT_EQ(platform::resolveExisting(""), "");
}

TEST(FileNames, ErrnoMapsToTheNearestDosError) {
  struct Case {
    int err, dos;
  } cases[] = {{0, 0},       {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
               {EPERM, 5},   {EROFS, 5},  {EBADF, 6},   {ENOMEM, 8}, {EISDIR, 5}, {ENAMETOOLONG, 3},
               {ENOSPC, 39}, {EIO, 31}};
  for (const Case& c : cases) EXPECT_EQ(platform::dosErrorFromErrno(c.err), c.dos) << c.err;
}

}  // namespace
}  // namespace enginetest
