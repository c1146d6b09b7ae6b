// Recovery: catalogues whose index files were deleted, cut short or overwritten with
// garbage are rebuilt into sound catalogues; damaged memo chains are cut where the
// damage begins; and the fast rebuild leaves the same files as the plain one.
#include <climits>
#include <filesystem>
#include <random>

#include "catalog/indexrebuild.h"
#include "catalog/inusemark.h"
#include "catalog/memochain.h"
#include "engine/coding.h"
#include "engine/engine.h"
#include "platform/keycodes.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/repair/repair_fixture.h"

namespace repairtest {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
constexpr int kSize = catalog::kMovieRecordSize;

// A catalogue of `movies` movies with random titles and names (some with code page 437
// letters above 127), memos of one to three records on about a fifth of them, some of
// them deleted again and others added in their place, and memos changed afterwards so
// that chains lie scattered over the file. Two movies with movie number 90000 at the
// end when asked.
void makeCatalogue(const std::string& dir, int movies, bool duplicate, unsigned seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"Night", "Day", "River", "\x82t\x82", "Stone", "Ni\xA4o", "Glass", "Red",
                                "Moon", "Last", "First", "\232ber", "Long", "Short", "Cold", "Warm"};
  auto word = [&] { return std::string(words[rng() % 16]); };
  TestCatalogue cat(dir);
  std::vector<int32_t> slots;
  int number = 0;
  for (int i = 0; i < movies; ++i) {
    catalog::MovieRecord m = movie(++number, word() + " " + word() + " " + std::to_string(rng() % 1000));
    m.set(catalog::MovieField::StarL, word() + word());
    m.set(catalog::MovieField::DirL, word());
    std::string memo;
    if (rng() % 5 == 0) memo = memoOfRecords(1 + static_cast<int>(rng() % 3), static_cast<char>('a' + rng() % 26));
    slots.push_back(cat.add(m, memo));
    if (i % 13 == 12) {
      const size_t gone = rng() % slots.size();
      cat.remove(slots[gone]);
      slots.erase(slots.begin() + static_cast<long>(gone));
    }
    if (i % 17 == 16) cat.attachMemo(slots[rng() % slots.size()], memoOfRecords(2, 'z'));
  }
  if (duplicate) {
    cat.add(movie(90000, "The first of two"), memoOfRecords(1, 'e'));
    cat.add(movie(90000, "The second of two"), memoOfRecords(2, 'd'));
  }
}

void copyFiles(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    if (e.is_regular_file()) fs::copy_file(e.path(), to + "/" + e.path().filename().string());
  }
}

enum class Damage { kDeleted, kTruncated, kGarbage, kSwapped };

struct DamageCase {
  const char* name;
  Damage damage;
  bool purge;
};

class DamagedIndexTest : public RepairTest, public ::testing::WithParamInterface<DamageCase> {};

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedIndexTest,
    ::testing::Values(DamageCase{"Deleted", Damage::kDeleted, false}, DamageCase{"Truncated", Damage::kTruncated, false},
                      DamageCase{"Garbage", Damage::kGarbage, false}, DamageCase{"Swapped", Damage::kSwapped, false},
                      DamageCase{"GarbagePurged", Damage::kGarbage, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(DamagedIndexTest, TheRebuiltCatalogueIsSoundAndFindsEveryMovie) {
  makeCatalogue(dir.path(), 400, false, 11);
  const testkit::CatalogueCheck before = testkit::checkCatalogue(dir.path());
  ASSERT_TRUE(before.ok()) << before.report();
  std::mt19937 rng(5);
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    const std::string name = path("MYVIDS.T" + std::to_string(k));
    switch (GetParam().damage) {
      case Damage::kDeleted:
        fs::remove(name);
        break;
      case Damage::kTruncated:
        fs::resize_file(name, fs::file_size(name) / 3);
        break;
      case Damage::kGarbage: {
        std::string junk(fs::file_size(name), '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        testkit::writeFileBytes(name, junk);
        break;
      }
      case Damage::kSwapped:
        if (k > 1) fs::copy_file(path("MYVIDS.T1"), name, fs::copy_options::overwrite_existing);
        break;
    }
  }
  scriptWalk(GetParam().purge);
  ASSERT_EQ(run(fastOptions()), 0);
  const testkit::CatalogueCheck after = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(after.ok()) << after.report();
  EXPECT_EQ(after.movies, before.movies);
  EXPECT_EQ(after.memoRecords, before.memoRecords);

  // Every movie is found again by each key, in each of the seven orders.
  engine::engineStartup();
  engine::DataFile data;
  ASSERT_TRUE(engine::openDataFile(data, path("MYVIDS.TSC"), kSize));
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    const auto& def = catalog::shippedKeyDefinitions()[static_cast<size_t>(k - 1)];
    engine::IndexFile ix;
    ASSERT_TRUE(engine::openIndexFile(ix, path("MYVIDS.T" + std::to_string(k)), static_cast<uint8_t>(def.keyLength),
                                      def.duplicates));
    std::vector<std::string> walked;
    int32_t ref = 0;
    std::string key;
    while (engine::stepNext(ix, ref, key)) {
      EXPECT_TRUE(walked.empty() || walked.back() <= key);
      walked.push_back(key);
      catalog::MovieRecord m;
      engine::readRecord(data, ref, m.data());
      EXPECT_EQ(m.status(), catalog::kStatusInUse);
      EXPECT_EQ(catalog::buildKey(m, k), key);
    }
    EXPECT_EQ(static_cast<int32_t>(walked.size()), after.movies) << "index " << k;
    for (const std::string& w : walked) {
      std::string exact = w;
      int32_t found = 0;
      EXPECT_TRUE(engine::findExact(ix, found, exact)) << w;
    }
    engine::closeIndexFile(ix);
  }
  engine::closeDataFile(data);
}

TEST_F(RepairTest, DamagedMemoChainsAreCutWhereTheDamageBegins) {
  int32_t cycle = 0, outside = 0, intoMovie = 0;
  {
    TestCatalogue cat(dir.path());
    for (int i = 1; i <= 20; ++i) {
      const int32_t n = cat.add(movie(i, "Movie " + std::to_string(i)), i % 4 == 0 ? memoOfRecords(3, 'm') : "");
      if (i == 4) cycle = n;
      if (i == 8) outside = n;
      if (i == 12) intoMovie = n;
    }
    // Point the last record of each chain somewhere it must not go.
    auto relink = [&](int32_t movieSlot, int32_t target) {
      catalog::MovieRecord m;
      engine::readRecord(cat.data(), movieSlot, m.data());
      const std::vector<int32_t> chain = catalog::memoChainRecords(cat.data(), m.memo(), catalog::catalogueMemoGeometry());
      ASSERT_EQ(chain.size(), 3u);
      catalog::MovieRecord last;
      engine::readRecord(cat.data(), chain.back(), last.data());
      engine::putInt32(last.data() + kSize - 4, target < 0 ? chain.front() : target);
      cat.write(chain.back(), last);
    };
    relink(cycle, -1);          // back to its first record
    relink(outside, 1000000);   // beyond the end of the file
    relink(intoMovie, 1);       // into a movie
  }
  scriptWalk(true);
  ASSERT_EQ(run(fastOptions()), 0);
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, 20);
  EXPECT_EQ(check.memoRecords, 15);  // five chains of three records each
}

// A damaged free chain: the catalogue program's next add ends in the damaged-file error
// with every file as it was, and AFFIX with purging makes a sound catalogue of it, with
// every movie and memo record, on which adds work again.
struct ChainDamage {
  const char* name;
  enum Kind { kHeadOnMovie, kHeadOnMemo, kCycle, kCountOverflowing, kCountNegative } kind;
};

class DamagedFreeChainTest : public RepairTest, public ::testing::WithParamInterface<ChainDamage> {};

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFreeChainTest,
    ::testing::Values(ChainDamage{"HeadOnMovie", ChainDamage::kHeadOnMovie},
                      ChainDamage{"HeadOnMemo", ChainDamage::kHeadOnMemo}, ChainDamage{"Cycle", ChainDamage::kCycle},
                      ChainDamage{"CountOverflowing", ChainDamage::kCountOverflowing},
                      ChainDamage{"CountNegative", ChainDamage::kCountNegative}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(DamagedFreeChainTest, TheNextAddChangesNothingAndAffixRepairsTheFile) {
  {
    TestCatalogue cat(dir.path());
    std::vector<int32_t> slots;
    for (int i = 1; i <= 24; ++i) {
      slots.push_back(cat.add(movie(i, "Movie " + std::to_string(i)), i % 3 == 0 ? memoOfRecords(2, 'm') : ""));
    }
    for (int gone : {4, 8, 15}) cat.remove(slots[static_cast<size_t>(gone)]);  // movie 9 with its memo
  }
  const testkit::CatalogueCheck before = testkit::checkCatalogue(dir.path());
  ASSERT_TRUE(before.ok()) << before.report();
  ASSERT_GE(before.freeRecords, 2);

  // The damage, in the status record or in a link of the chain.
  const std::string dataPath = path("MYVIDS.TSC");
  std::string b = testkit::readFileBytes(dataPath);
  auto at = [&](int32_t slot, int offset) {
    return reinterpret_cast<uint8_t*>(&b[static_cast<size_t>(slot) * kSize + static_cast<size_t>(offset)]);
  };
  auto firstSlotOf = [&](int32_t status) {
    for (int32_t n = 1; n < before.slots; ++n)
      if (engine::getInt32(at(n, 0)) == status) return n;
    return int32_t{0};
  };
  const int32_t head = engine::getInt32(at(0, 0));
  switch (GetParam().kind) {
    case ChainDamage::kHeadOnMovie: engine::putInt32(at(0, 0), firstSlotOf(catalog::kStatusInUse)); break;
    case ChainDamage::kHeadOnMemo: engine::putInt32(at(0, 0), firstSlotOf(catalog::kStatusMemo)); break;
    case ChainDamage::kCycle: engine::putInt32(at(engine::getInt32(at(head, 0)), 0), head); break;
    case ChainDamage::kCountOverflowing: engine::putInt32(at(0, 4), INT32_MAX); break;
    case ChainDamage::kCountNegative: engine::putInt32(at(0, 4), -1); break;
  }
  testkit::writeFileBytes(dataPath, b);
  const std::map<std::string, std::string> damaged = fileSet();

  // A movie with a memo added as the catalogue program adds one: its memo record first,
  // with the files closed by the fatal-error hook.
  engine::state().flushAfterChange = true;
  engine::DataFile data;
  engine::state().fatalErrorHook = [&] { engine::closeDataFile(data); };
  platform::throwOnProgramEnd();
  host.keys().key(keys::kEnter);
  bool ended = false;
  try {
    ASSERT_TRUE(engine::openDataFile(data, dataPath, kSize));
    catalog::MovieRecord memo = movie(99, "Memo");
    memo.setStatus(catalog::kStatusMemo);
    int32_t n = 0;
    engine::addRecord(data, n, memo.data());
  } catch (const platform::ProgramEnded&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(support::trimRight(host.console().rowText(1)), "Database I/O Fatal Error generated at   : 1006");
  EXPECT_TRUE(fileSet() == damaged) << "a file of the catalogue was changed";

  for (const repair::RepairOptions& way : {plainOptions(), fastOptions()}) {
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    scriptWalk(true);
    ASSERT_EQ(run(way), 0);
    const testkit::CatalogueCheck after = testkit::checkCatalogue(dir.path());
    EXPECT_TRUE(after.ok()) << after.report();
    EXPECT_EQ(after.movies, before.movies);
    EXPECT_EQ(after.memoRecords, before.memoRecords);
    EXPECT_EQ(after.freeRecords, 0);
  }

  engine::engineStartup();
  ASSERT_TRUE(engine::openDataFile(data, dataPath, kSize));
  const int32_t end = engine::recordSlots(data);
  catalog::MovieRecord m = movie(100, "After the repair");
  int32_t n = 0;
  engine::addRecord(data, n, m.data());
  EXPECT_EQ(n, end);
  engine::closeDataFile(data);
}

// The fast way against the plain way: the same eight files, byte for byte.
class FastRebuildTest : public RepairTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Purge, FastRebuildTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "purged" : "notPurged"; });

TEST_P(FastRebuildTest, LeavesTheSameFilesAsThePlainWay) {
  const bool purge = GetParam();
  const std::string base = dir.path() + "/base";
  fs::create_directory(base);
  makeCatalogue(base, 2500, true, 3);

  struct Way {
    const char* name;
    repair::RepairOptions options;
  };
  repair::RepairOptions oneWorker = fastOptions(1);
  repair::RepairOptions twoWorkers = fastOptions(2);
  repair::RepairOptions bigBlocks = fastOptions();
  bigBlocks.blockRecords = 1024;
  const Way ways[] = {{"plain", plainOptions()},
                      {"fast", fastOptions()},
                      {"one worker", oneWorker},
                      {"two workers", twoWorkers},
                      {"big blocks", bigBlocks}};
  std::map<std::string, std::string> plainFiles;
  int number = 0;
  for (const Way& w : ways) {
    const std::string run_dir = dir.path() + "/run" + std::to_string(++number);
    copyFiles(base, run_dir);
    commandDirectory = run_dir;
    // The duplicate movie number: without purging the message, when purging the
    // second movie is kept (Enter on the first row).
    host.keys().key(keys::kEnter).type(purge ? "Y" : "N").pause(1).key(purge ? keys::kEnter : ' ');
    keyWhenWaiting(' ');
    ASSERT_EQ(run(w.options), 0) << w.name;
    ASSERT_TRUE(host.keys().empty()) << w.name;
    std::map<std::string, std::string> files;
    const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
    files[names.dataFile] = testkit::readFileBytes(run_dir + "/" + names.dataFile);
    for (const std::string& f : names.indexFiles) files[f] = testkit::readFileBytes(run_dir + "/" + f);
    if (plainFiles.empty()) {
      plainFiles = files;
      const testkit::CatalogueCheck check = testkit::checkCatalogue(run_dir);
      if (purge) {
        EXPECT_TRUE(check.ok()) << check.report();
      }
      continue;
    }
    for (const auto& [name, content] : plainFiles) {
      EXPECT_TRUE(files[name] == content) << w.name << ": " << name << " differs (" << files[name].size() << " bytes, "
                                          << content.size() << " the plain way)";
    }
  }
}

// RMK's rebuild of a catalogue it did not close (catalog/indexrebuild.h) against AFFIX
// without purging: the same seven index files, byte for byte, the data file untouched;
// the second movie with a movie number already indexed is left out of index 7.
TEST_F(RepairTest, TheRebuildAfterACrashLeavesTheIndexesOfARepairWithoutPurging) {
  const std::string base = dir.path() + "/base";
  fs::create_directory(base);
  makeCatalogue(base, 2500, true, 5);
  const std::string byAffix = dir.path() + "/affix";
  const std::string byRmk = dir.path() + "/rmk";
  copyFiles(base, byAffix);
  copyFiles(base, byRmk);
  commandDirectory = byAffix;
  host.keys().key(keys::kEnter).type("N").pause(1).key(' ');  // the duplicate's message
  keyWhenWaiting(' ');
  ASSERT_EQ(run(plainOptions()), 0);

  const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
  int32_t lastDone = -1, calls = 0;
  // Small chunks: the image is used again many times over.
  const catalog::CatalogueRebuild r = catalog::rebuildCatalogueIndexes(
      byRmk, names,
      [&](int32_t done, int32_t total) {
        EXPECT_GE(done, lastDone);
        EXPECT_LE(done, total);
        lastDone = done;
        ++calls;
      },
      catalog::ImageChunks{16, 2});
  ASSERT_EQ(r.error, 0) << r.file;
  EXPECT_EQ(lastDone, testkit::checkCatalogue(byRmk).slots - 1);
  EXPECT_GT(calls, 1);
  EXPECT_EQ(r.found.refused[6], 1);
  EXPECT_EQ(r.found.leftOut(), 1);
  for (const std::string& f : names.indexFiles) {
    EXPECT_TRUE(testkit::readFileBytes(byRmk + "/" + f) == testkit::readFileBytes(byAffix + "/" + f)) << f;
  }
  EXPECT_EQ(testkit::readFileBytes(byRmk + "/MYVIDS.TSC"), testkit::readFileBytes(base + "/MYVIDS.TSC"));
  EXPECT_EQ(r.found.movies, testkit::checkCatalogue(byRmk).movies);
  for (const auto& e : fs::directory_iterator(byRmk)) {
    EXPECT_NE(e.path().filename().string().rfind("AFFIX", 0), 0u) << e.path();
  }
}

// RMK killed inside the write of an edited movie whose slot crosses a page boundary left
// its mark behind, with the whole write kept in it: AFFIX makes the write before it reads
// the data file, and the repaired catalogue holds the edited movie, whole.
TEST_F(RepairTest, AnEditCutAtAPageBoundaryIsMadeWholeBeforeTheRepairReadsIt) {
  TestCatalogue cat(dir.path());
  int32_t slot = 0;
  for (int i = 1; slot == 0; ++i) {
    const int32_t n = cat.add(movie(i, "Movie " + std::to_string(i)));
    if (engine::slotCrossesPage(n, catalog::kMovieRecordSize)) slot = n;
  }
  cat.close();
  catalog::MovieRecord edited = movie(static_cast<int>(slot), "Edited on the page boundary");
  const size_t size = catalog::kMovieRecordSize;
  const std::string image(reinterpret_cast<const char*>(edited.data()), size);
  {
    catalog::InUseMark mark;
    ASSERT_EQ(mark.set(dir.path(), catalog::catalogueNamesFor("MYVIDS")), 0);
    ASSERT_EQ(mark.keep(slot, edited.data(), size), 0);
  }
  std::string file = bytes("MYVIDS.TSC");
  const size_t at = static_cast<size_t>(slot) * size;
  const size_t toBoundary = (at / 4096 + 1) * 4096 - at;
  file.replace(at, toBoundary, image.substr(0, toBoundary));
  testkit::writeFileBytes(path("MYVIDS.TSC"), file);

  scriptWalk(false);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(bytes("MYVIDS.TSC").substr(at, size), image);
  EXPECT_FALSE(fs::exists(path("MYVIDS.USE")));
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
}

}  // namespace
}  // namespace repairtest
