/*
 * Drives data and index files into conditions the engine refuses, and checks what the fatal path
 * leaves behind: the exit code, the failure line, the three console rows that expectFatal
 * captures, and the AFIOERR.OR log, compared byte for byte with what expectedLog builds. Cases
 * that run several fatal ends in one body call engineStartup and set the log directory again
 * before each, because the previous end leaves engine state behind. Damaged-file cases patch a
 * copy of a sound file and expect code 1006, with the page or slot at fault as the Record line. It
 * also covers the errorText lookup and the raising and restoring of the open-file limit.
 */
#include <sys/resource.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/coding.h"
#include "engine/index_page.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using engine::DataFile;
using engine::IndexFile;
namespace pf = engine::page_format;

// Adds a fixed clock and a builder for the expected error log to the shared engine fixture.
class ErrorsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The log header carries the host time, so pinning the clock makes the whole log comparable
    // byte for byte.
    host.clock().set(platform::LocalTime{2001, 3, 7, 9, 5, 3, 0});
  }
  // Builds the exact log bytes: a header line, "ERROR " followed by the code and the text with no
  // separator, then the File and Record lines. For example, code 100, "Disk read error", file
  // M.TSC and slot 9 end in "ERROR 100Disk read error\r\n\r\nFile : <path>\r\nRecord : 9\r\n".
  std::string expectedLog(int code, const std::string& text, const std::string& file, int slot) {
    std::string s = "Database I/O Fatal Error generated at  9:5:3 3/7/2001\r\n\r\nERROR " +
                    std::to_string(code) + text + "\r\n\r\n";
    // An empty file name leaves out the File and Record lines entirely.
    if (!file.empty()) s += "File : " + file + "\r\nRecord : " + std::to_string(slot) + "\r\n";
    return s;
  }
};

// Opening with record size 337 a file created with size 512 must end the program with code 1003,
// run the hook once and leave the file's bytes unchanged.
TEST_F(ErrorsTest, WrongRecordSizeIsFatalWithLogHookAndScreen) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("M.TSC"), 512));
  engine::closeDataFile(f);
  // Taken before the failing open, so the comparison further down proves that the open wrote
  // nothing.
  const std::string before = testkit::readFileBytes(path("M.TSC"));

  DataFile other;
  // A second, healthy file that the hook closes, which shows the hook can still work on other
  // files while the program ends.
  ASSERT_TRUE(engine::createDataFile(other, path("O.TSC"), 40));
  int hookRuns = 0;
  // Counts hook runs; the hook also closes the file whose open failed, which the test expects to
  // be harmless.
  engine::state().fatalErrorHook = [&] {
    ++hookRuns;
    engine::closeDataFile(other);
    engine::closeDataFile(f);  // failed to open: nothing to close
  };
  // expectFatal queues Enter first, so the "Press Any Key" wait returns instead of blocking the
  // test.
  Fatal fatal = expectFatal([&] { engine::openDataFile(f, path("M.TSC"), 337); });
  EXPECT_TRUE(fatal.ended);
  EXPECT_EQ(fatal.exitCode, platform::exitcode::kFatalError);
  // The failure line names the program, the file, the code and its text, and points at the log.
  EXPECT_EQ(platform::failureLine(),
            platform::programName() + ": " + path("M.TSC") +
                ": fatal error 1003, Data File created with different record size (see AFIOERR.OR)");
  EXPECT_EQ(hookRuns, 1);
  EXPECT_FALSE(other.isOpen());
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 1003");
  EXPECT_EQ(fatal.line2, "Data File created with different record size");
  EXPECT_EQ(fatal.line3, "Press Any Key to Continue");
  // An error found while opening is reported against record 0.
  EXPECT_EQ(errorLog(), expectedLog(1003, "Data File created with different record size", path("M.TSC"), 0));
  EXPECT_EQ(testkit::readFileBytes(path("M.TSC")), before);  // untouched
  // The fatal path leaves no pending error behind.
  EXPECT_EQ(engine::state().pendingError, 0);
  // The key queued by expectFatal was consumed by the screen's wait.
  EXPECT_TRUE(host.keys().empty());  // the key was read
}

// One fatal end per case; each case names the code, its text and the Record line the log must
// show.
TEST_F(ErrorsTest, EachRaisedCodeReachesLogAndScreen) {
  struct Case {
    const char* what;
    int code;
    const char* text;
    int slot;
    std::function<void(ErrorsTest&)> steps;
  };
  const Case cases[] = {
      {"empty file", 100, "Disk read error", 0,
       [](ErrorsTest& t) {
         // A zero-length file has no status record to read, so the open fails as a read error at
         // slot 0.
         testkit::writeFileBytes(t.path("E.TSC"), "");
         DataFile f;
         engine::openDataFile(f, t.path("E.TSC"), 64);
       }},
      {"read beyond the end", 100, "Disk read error", 3,
       [](ErrorsTest& t) {
         DataFile f;
         engine::createDataFile(f, t.path("E.TSC"), 64);
         std::vector<uint8_t> b(64);
         // A new file holds only its status record, so slot 3 lies past the end and the read
         // reports 100 with Record 3.
         engine::readRecord(f, 3, b.data());
       }},
      {"delete record 0", 2000, "Illegal attempt to alter the STATUS record", 0,
       [](ErrorsTest& t) {
         DataFile f;
         engine::createDataFile(f, t.path("E.TSC"), 64);
         // Slot 0 is the status record; both deleting it and writing it are refused with 2000.
         engine::deleteRecord(f, 0);
       }},
      {"write record 0", 2000, "Illegal attempt to alter the STATUS record", 0,
       [](ErrorsTest& t) {
         DataFile f;
         engine::createDataFile(f, t.path("E.TSC"), 64);
         std::vector<uint8_t> b(64);
         engine::writeRecord(f, 0, b.data());
       }},
      {"index key length", 1004, "Index File created with different key or page size", 0,
       [](ErrorsTest& t) {
         IndexFile ix;
         engine::createIndexFile(ix, t.path("E.T1"), 10, false);
         engine::closeIndexFile(ix);
         // Reopening with key length 12 a file created with 10 gives 1004.
         engine::openIndexFile(ix, t.path("E.T1"), 12, false);
       }},
      {"index create refused", 3, "PATH NOT FOUND", 0,
       [](ErrorsTest& t) {
         IndexFile ix;
         // A missing directory yields the system code 3, passed through with the path as the File
         // line.
         engine::createIndexFile(ix, t.path("NODIR/E.T1"), 10, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case restarts the engine, because the previous case's fatal end left its state behind;
    // the log directory is set again as SetUp does.
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    Fatal fatal = expectFatal([&] { c.steps(*this); });
    EXPECT_TRUE(fatal.ended);
    EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : " + std::to_string(c.code));
    EXPECT_EQ(fatal.line2, c.text);
    // Codes 1004 and 3 come from the index cases, each naming its own path; every other case names
    // E.TSC.
    const std::string file = c.code == 1004 || c.code == 3 ? (c.code == 3 ? path("NODIR/E.T1") : path("E.T1"))
                                                           : path("E.TSC");
    // Compared with a single entry, so each fatal end must leave only its own error in the log.
    EXPECT_EQ(errorLog(), expectedLog(c.code, c.text, file, c.slot));
  }
}

// An error raised inside the hook replaces the first one on screen and in the log, and the hook is
// not entered a second time.
TEST_F(ErrorsTest, SecondErrorInsideTheHookShowsTheSecondCodeAndTheHookRunsOnce) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("M.TSC"), 64));
  int hookRuns = 0;
  engine::state().fatalErrorHook = [&] {
    ++hookRuns;
    std::vector<uint8_t> b(64);
    // The file holds only its status record, so slot 9 is past the end and the read fails with
    // 100.
    engine::readRecord(f, 9, b.data());  // 100 inside the hook
  };
  // Deleting slot 0 raises 2000 first; the hook then raises 100, and 100 is what both the screen
  // and the log show.
  Fatal fatal = expectFatal([&] { engine::deleteRecord(f, 0); });
  EXPECT_TRUE(fatal.ended);
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 100");
  EXPECT_EQ(fatal.line2, "Disk read error");
  EXPECT_EQ(errorLog(), expectedLog(100, "Disk read error", path("M.TSC"), 9));
}

// After a fatal end, engineStartup clears the hook, the hookCalled flag and the index's cached
// pages, so work after the restart starts clean.
TEST_F(ErrorsTest, TheEngineStartsAgainCleanlyAfterAFatalEnd) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("M.TSC"), 64));
  IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, path("M.T1"), 8, false));
  std::string k = "DIRTY";
  // Leaves a changed page in the page stack that has not yet been written.
  engine::insertKey(ix, 1, k);  // a dirty page in the stack
  // Even an empty hook sets hookCalled, which is checked next.
  engine::state().fatalErrorHook = [] {};
  EXPECT_TRUE(expectFatal([&] { engine::deleteRecord(f, 0); }).ended);
  EXPECT_TRUE(engine::state().hookCalled);

  engine::engineStartup();
  EXPECT_TRUE(engine::state().engineOk);
  EXPECT_FALSE(engine::state().hookCalled);
  EXPECT_FALSE(engine::state().fatalErrorHook);
  // The restart dropped the page holding DIRTY without it staying bound to ix.
  EXPECT_EQ(ix.cachedPages, 0);
  // The handles left from before the fatal end are reset directly rather than passed to a close
  // call.
  f.handle.reset();
  ix.file.handle.reset();
  // Recreating the file starts an empty tree, so a single CLEAN entry afterwards proves the DIRTY
  // page never reached the file after the restart.
  ASSERT_TRUE(engine::createIndexFile(ix, path("M.T1"), 8, false));
  k = "CLEAN";
  EXPECT_TRUE(engine::insertKey(ix, 2, k));
  engine::closeIndexFile(ix);
  auto c = testkit::checkIndexFile(path("M.T1"), 8, false);
  EXPECT_TRUE(c.ok()) << c.report();
  EXPECT_EQ(c.entries, (std::vector<testkit::IndexEntry>{{"CLEAN", 2}}));
}

TEST_F(ErrorsTest, AnErrorLogThatCannotBeWrittenIsSkipped) {
  // Points the log at a directory that does not exist; the fatal path must still end the program
  // and show its screen.
  engine::state().errorLogDirectory = path("NODIR");
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("M.TSC"), 64));
  Fatal fatal = expectFatal([&] { engine::deleteRecord(f, 0); });
  EXPECT_TRUE(fatal.ended);
  EXPECT_EQ(fatal.line2, "Illegal attempt to alter the STATUS record");
  // writeErrorLog reports the failure through its return value instead of raising a new error.
  EXPECT_FALSE(engine::writeErrorLog("X", 1));
}

TEST(ErrorTexts, KnownAndUnknownCodes) {
  EXPECT_STREQ(engine::errorText(2), "FILE NOT FOUND");
  EXPECT_STREQ(engine::errorText(17), "CANNOT RENAME ACROSS DRIVES");
  EXPECT_STREQ(engine::errorText(204), "Invalid pointer operation");
  EXPECT_STREQ(engine::errorText(1005), "Not enough memory for page stack");
  // Codes without a text of their own, 7 and 150 among them, share one fallback string.
  EXPECT_STREQ(engine::errorText(7), "ERROR UNRECOGNIZED ??");
  EXPECT_STREQ(engine::errorText(150), "ERROR UNRECOGNIZED ??");
  // The damaged-file code has its own text rather than the fallback.
  EXPECT_STRNE(engine::errorText(engine::kDamagedFile), "ERROR UNRECOGNIZED ??");
}

// Damaged files end in the damaged-file code naming the file and the slot at fault;
// nothing crashes, hangs or reads outside its buffers.
TEST_F(ErrorsTest, DamagedIndexFilesEndInTheDamagedFileCode) {
  constexpr int kLen = 6;
  // The page size follows from the key length; at() below uses it to find page n at byte n * ps.
  const int ps = pf::pageSize(kLen);
  // A tree of two levels: root 3 over leaves 1 and 2.
  IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, path("G.T1"), kLen, false));
  // 37 insertions split the full root, which gives the two-level tree the comment above describes.
  for (int i = 0; i < 37; ++i) {
    std::string k = "K" + std::to_string(100 + i);
    ASSERT_TRUE(engine::insertKey(ix, i + 1, k));
  }
  engine::closeIndexFile(ix);
  const std::string good = testkit::readFileBytes(path("G.T1"));
  auto at = [&](int page, int offset) { return static_cast<size_t>(page * ps + offset); };
  // Writes through the engine's own encoder, so the patched bytes use the same byte order the
  // engine reads.
  auto put32 = [](std::string& b, size_t off, int32_t v) {
    engine::putInt32(reinterpret_cast<uint8_t*>(&b[off]), v);
  };

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int slot;
  };
  // Each case patches one field; slot is the Record line the log must show: the page with the bad
  // count or key, the bad page number itself (99, -4, 1000, or 3 when the root links back to
  // itself), or 0 when the status record is cut to 12 bytes.
  const Case cases[] = {
      {"item count above 36", [&](std::string& b) { b[at(3, 0)] = 37; }, 3},
      {"key longer than the key length", [&](std::string& b) { b[at(1, 5 + 8)] = kLen + 1; }, 1},
      {"child outside the file", [&](std::string& b) { put32(b, at(3, 1), 99); }, 99},
      {"negative child", [&](std::string& b) { put32(b, at(3, 1), -4); }, -4},
      {"root outside the file", [&](std::string& b) { put32(b, 8, 1000); }, 1000},
      {"cycle of page links", [&](std::string& b) { put32(b, at(3, 1), 3); }, 3},
      {"status record cut short", [&](std::string& b) { b.resize(12); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages a fresh copy of the sound file, so cases do not add up.
    std::string bad = good;
    c.damage(bad);
    testkit::writeFileBytes(path("G.T1"), bad);
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    Fatal fatal = expectFatal([&] {
      IndexFile d;
      // If the open reports failure instead of ending the program, the rest is skipped and the
      // check on fatal.ended fails the case.
      if (!engine::openIndexFile(d, path("G.T1"), kLen, false)) return;
      int32_t r = 0;
      std::string k = "K120";
      // A find, an insert, a full forward walk and a removal, so that each kind of damage is met
      // on some path; the program ends at the first 1006.
      engine::findExact(d, r, k);
      k = "K050";
      engine::insertKey(d, 5, k);
      while (engine::stepNext(d, r, k)) {
      }
      k = "K101";
      engine::removeKey(d, r, k);
      engine::closeIndexFile(d);
    });
    EXPECT_TRUE(fatal.ended);
    EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 1006");
    EXPECT_EQ(errorLog(), expectedLog(1006, engine::errorText(1006), path("G.T1"), c.slot));
  }
}

TEST_F(ErrorsTest, DamagedFreeChainsEndInTheDamagedFileCode) {
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("D.TSC"), 32));
  std::vector<uint8_t> rec(32, 0);
  int32_t n;
  // Three records, then slot 2 is deleted so that the status record has a free-chain head.
  for (int i = 0; i < 3; ++i) engine::addRecord(f, n, rec.data());
  engine::deleteRecord(f, 2);
  engine::closeDataFile(f);
  std::string b = testkit::readFileBytes(path("D.TSC"));
  engine::putInt32(reinterpret_cast<uint8_t*>(&b[0]), 77);  // firstFree outside the file
  testkit::writeFileBytes(path("D.TSC"), b);
  Fatal fatal = expectFatal([&] {
    // The open succeeds; only the add, which follows the chain head to slot 77, finds the damage.
    ASSERT_TRUE(engine::openDataFile(f, path("D.TSC"), 32));
    engine::addRecord(f, n, rec.data());
  });
  EXPECT_TRUE(fatal.ended);
  EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 1006");
  EXPECT_EQ(errorLog(), expectedLog(1006, engine::errorText(1006), path("D.TSC"), 77));
}

// A free chain that leads into a record in use, runs in a circle or comes with a free
// count the file cannot hold never costs a live record: the add or delete ends in the
// damaged-file code before it writes, and closing the file from the hook (as the
// catalogue program does) leaves every byte as it was.
TEST_F(ErrorsTest, ADamagedFreeChainNeverCostsALiveRecord) {
  constexpr int kRec = 32;
  // The first four bytes of each record hold its status; the records stored here use 0 or kMemo
  // there.
  constexpr int32_t kMemo = -2;
  // Slots 1 to 6: movie, memo, movie, free, movie, free; the chain is 6 -> 4 -> end.
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("C.TSC"), kRec));
  const int32_t statuses[] = {0, kMemo, 0, 0, 0, 0};
  int32_t n = 0;
  for (int32_t st : statuses) {
    std::vector<uint8_t> rec(kRec, 'r');
    engine::putInt32(rec.data(), st);
    engine::addRecord(f, n, rec.data());
  }
  engine::deleteRecord(f, 4);
  // The slot deleted last becomes the head, so the chain runs 6, then 4, then ends.
  engine::deleteRecord(f, 6);
  engine::closeDataFile(f);
  const std::string sound = testkit::readFileBytes(path("C.TSC"));
  // The checker confirms the file is sound before any damage is applied, so every later failure
  // comes from the patch alone.
  ASSERT_TRUE(testkit::checkDataFile(path("C.TSC"), kRec).ok());

  // Slot 0 is the status record: offset 0 holds the free-chain head and offset 4 holds the free
  // count.
  auto put = [](std::string& b, int slot, int offset, int32_t v) {
    engine::putInt32(reinterpret_cast<uint8_t*>(&b[static_cast<size_t>(slot * kRec + offset)]), v);
  };
  auto firstFree = [&](int32_t v) { return [=](std::string& b) { put(b, 0, 0, v); }; };
  auto freeCount = [&](int32_t v) { return [=](std::string& b) { put(b, 0, 4, v); }; };
  auto link = [&](int slot, int32_t v) { return [=](std::string& b) { put(b, slot, 0, v); }; };
  enum Op { kAdd, kDelete };
  struct Case {
    const char* what;
    std::vector<std::function<void(std::string&)>> damage;
    Op op;
    int32_t slot;  // the Record line of the error log
  };
  // With link(4, 5) and a count of 3, the chain is 6 -> 4 -> 5 and its length matches the count,
  // so only the fact that slot 5 is in use reveals the damage. With a count of 6, the count alone
  // fits the six record slots, so the cycle must be found by the walk.
  const Case cases[] = {
      {"head on a movie", {firstFree(1)}, kAdd, 1},
      {"head on a memo record", {firstFree(2)}, kAdd, 2},
      {"link into a movie further down", {link(4, 5), freeCount(3)}, kAdd, 5},
      {"link past the end of the file", {link(4, 1000)}, kAdd, 1000},
      {"head on the status record", {firstFree(0)}, kAdd, 0},
      {"cycle 6 -> 4 -> 6", {link(4, 6)}, kAdd, 6},
      {"cycle under the largest count the file holds", {link(4, 6), freeCount(6)}, kAdd, 6},
      {"a slot linked to itself", {link(6, 6)}, kAdd, 6},
      {"free count 2^31-1, add", {freeCount(INT32_MAX)}, kAdd, 0},
      {"free count 2^31-1, delete", {freeCount(INT32_MAX)}, kDelete, 0},
      {"free count above the record slots", {freeCount(7)}, kAdd, 0},
      {"free count that counts every slot, delete", {freeCount(6)}, kDelete, 0},
      {"negative free count, add", {freeCount(-1)}, kAdd, 0},
      {"negative free count, delete", {freeCount(INT32_MIN)}, kDelete, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = sound;
    for (const auto& d : c.damage) d(bad);
    testkit::writeFileBytes(path("C.TSC"), bad);
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    // Every change goes straight to disk, so the byte comparison at the end would show any write
    // made before the error.
    engine::state().flushAfterChange = true;
    DataFile d;
    engine::state().fatalErrorHook = [&] { engine::closeDataFile(d); };
    Fatal fatal = expectFatal([&] {
      ASSERT_TRUE(engine::openDataFile(d, path("C.TSC"), kRec));
      // Even counts such as INT32_MAX or INT32_MIN must not push the reported number of live
      // records outside the six slots.
      const int32_t live = engine::liveRecords(d);
      EXPECT_TRUE(live >= 0 && live <= 6) << live;
      std::vector<uint8_t> rec(kRec, 'n');
      engine::putInt32(rec.data(), 0);
      int32_t slot = 0;
      if (c.op == kAdd) engine::addRecord(d, slot, rec.data());
      // Slot 3 holds a live record.
      if (c.op == kDelete) engine::deleteRecord(d, 3);
    });
    EXPECT_TRUE(fatal.ended);
    EXPECT_FALSE(d.isOpen());  // closed by the hook
    EXPECT_EQ(fatal.line1, "Database I/O Fatal Error generated at   : 1006");
    EXPECT_EQ(errorLog(), expectedLog(1006, engine::errorText(1006), path("C.TSC"), c.slot));
    // Nothing was written, neither by the add or delete nor by the close inside the hook.
    EXPECT_TRUE(testkit::readFileBytes(path("C.TSC")) == bad) << "the file was changed";
  }
}

// The chain is walked once after open; afterwards an add reads only the slot it takes.
// A chain shorter than its count takes nothing in use and is accepted.
TEST_F(ErrorsTest, TheFreeChainIsWalkedOnceAndAShortChainIsAccepted) {
  using Step = platform::FaultyFileSystem::Step;
  platform::FaultyFileSystem faulty;
  // Installs a file layer that counts reads; TearDown puts the default back.
  platform::setFileSystem(&faulty);
  constexpr int kRec = 32;
  DataFile f;
  ASSERT_TRUE(engine::createDataFile(f, path("S.TSC"), kRec));
  std::vector<uint8_t> rec(kRec, 0);
  int32_t n = 0;
  for (int i = 0; i < 8; ++i) engine::addRecord(f, n, rec.data());
  // Deleting 2, 5 and 7 in that order makes the chain 7 -> 5 -> 2.
  for (int32_t gone : {2, 5, 7}) engine::deleteRecord(f, gone);
  engine::closeDataFile(f);
  std::string b = testkit::readFileBytes(path("S.TSC"));
  engine::putInt32(reinterpret_cast<uint8_t*>(&b[4]), 4);  // four free, three on the chain
  testkit::writeFileBytes(path("S.TSC"), b);

  ASSERT_TRUE(engine::openDataFile(f, path("S.TSC"), kRec));
  const int32_t expected[] = {7, 5, 2, 9, 10};
  // The first add pays for the walk: three reads for the chained slots plus one more. Each later
  // chained slot costs one read, and the two appends after slot 8 (slots 9 and 10) read nothing.
  const int64_t expectedReads[] = {3 + 1, 1, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    const int64_t reads = faulty.count(Step::kRead);
    engine::addRecord(f, n, rec.data());
    EXPECT_EQ(n, expected[i]) << i;
    EXPECT_EQ(faulty.count(Step::kRead) - reads, expectedReads[i]) << i;
  }
  // 4 stored minus the 3 slots taken from the chain; the appends do not change the count.
  EXPECT_EQ(f.freeCount, 1);  // the count as stored, less the slots taken
  engine::closeDataFile(f);
}

TEST(HandleTable, ExtendRaisesTheSoftLimitAndRestorePutsItBack) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  // Lowers the soft limit to 64 when the hard limit allows it, so the raise that follows can be
  // seen.
  if (before.rlim_max > 64) {
    rlimit low = before;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  rlimit start{};
  getrlimit(RLIMIT_NOFILE, &start);
  engine::extendHandleTable();
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  // extendHandleTable raises the soft limit all the way to the hard limit.
  EXPECT_EQ(now.rlim_cur, now.rlim_max);
  platform::runExitProcedures();  // restoreHandleTable is on the exit chain
  getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, start.rlim_cur);
  // Puts back the limits the test process started with.
  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace enginetest
