// Looking at a catalogue's files before they are opened: each problem that would
// otherwise end in the engine's fatal error (or in a wrong message) is found and named,
// nothing is written, and a set that passes opens.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "catalog/fileset.h"
#include "engine/coding.h"
#include "engine/status_record.h"
#include "tests/catalog/catalog_fixture.h"

namespace catalogtest {
namespace {

namespace fs = std::filesystem;
using Kind = catalog::FileSetProblem::Kind;

class FileSetCheckTest : public CatalogTest {
 public:
  // A catalogue TEST with three movies, one of them deleted (a free chain of one).
  void makeCatalogue() {
    // Opening with CreateIfMissing creates the data file and every index file named by names, so
    // the fixture needs no files to exist beforehand; the set is closed before any check reads the
    // files.
    catalog::FileSet set;
    ASSERT_TRUE(set.open(dir.path(), names, catalog::FileSet::OpenMode::CreateIfMissing));
    for (int i = 1; i <= 3; ++i) {
      catalog::MovieRecord m = movie({{catalog::MovieField::Title, "Movie " + std::to_string(i)}});
      m.setStatus(catalog::kStatusInUse);
      // n is handed to addRecord with the record's bytes, and the same n is then given to each
      // index insert, so every key of this movie points at the record just added.
      int32_t n = 0;
      engine::addRecord(set.data(), n, m.data());
      // Keys are numbered from 1 to kKeyCount, one index file per key number, and each is built
      // from the same record by buildKey.
      for (int k = 1; k <= catalog::kKeyCount; ++k) {
        std::string key = catalog::buildKey(m, k);
        engine::insertKey(set.index(k), n, key);
      }
    }
    // Deleting record 2 of the three leaves one free slot, so the free chain head and free count
    // in the status record are not zero; the damage cases below alter exactly these fields.
    engine::deleteRecord(set.data(), 2);
    set.close();
  }
  // Puts a 32-bit value into a file's status record.
  void putField(const std::string& name, int offset, int32_t value) {
    // Reads the whole file, overwrites four bytes at the given status_format offset and writes it
    // all back, so only that field changes; for example putField("TEST.TSC", kFreeCountOffset, -1)
    // leaves every other byte as makeCatalogue wrote it.
    std::string bytes = testkit::readFileBytes(path(name));
    engine::putInt32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
    testkit::writeFileBytes(path(name), bytes);
  }

  catalog::CatalogueNames names = catalog::catalogueNamesFor("TEST");
};

TEST_F(FileSetCheckTest, EachProblemIsFoundAndNamedWithoutWritingAnything) {
  namespace sf = engine::status_format;
  // A case pairs a label for failure messages with damage applied to a freshly made catalogue, the
  // problem kind the check must report and the file it must name, empty when nothing is wrong.
  struct Case {
    const char* what;
    std::function<void(FileSetCheckTest&)> damage;
    Kind kind;
    const char* file;
  };
  // A missing data file is kNew while a missing index is kMissing; header faults in the data file
  // are kNotACatalogue while the same kind of faults in an index are kDamaged.
  const Case cases[] = {
      {"a sound set", [](FileSetCheckTest&) {}, Kind::kNone, ""},
      {"no data file", [](FileSetCheckTest& t) { fs::remove(t.path("TEST.TSC")); }, Kind::kNew, "TEST.TSC"},
      {"an empty data file", [](FileSetCheckTest& t) { testkit::writeFileBytes(t.path("TEST.TSC"), ""); },
       Kind::kNotACatalogue, "TEST.TSC"},
      {"a letter", [](FileSetCheckTest& t) { testkit::writeFileBytes(t.path("TEST.TSC"), std::string(2000, 'x')); },
       Kind::kNotACatalogue, "TEST.TSC"},
      {"another record size", [](FileSetCheckTest& t) { t.putField("TEST.TSC", sf::kRecordSizeOffset, 338); },
       Kind::kNotACatalogue, "TEST.TSC"},
      {"a free chain head past the end", [](FileSetCheckTest& t) { t.putField("TEST.TSC", sf::kFirstFreeOffset, 9); },
       Kind::kNotACatalogue, "TEST.TSC"},
      {"a negative free count", [](FileSetCheckTest& t) { t.putField("TEST.TSC", sf::kFreeCountOffset, -1); },
       Kind::kNotACatalogue, "TEST.TSC"},
      {"an index missing", [](FileSetCheckTest& t) { fs::remove(t.path("TEST.T4")); }, Kind::kMissing, "TEST.T4"},
      {"an index of another key length",
       [](FileSetCheckTest& t) { t.putField("TEST.T2", sf::kRecordSizeOffset, 100); }, Kind::kDamaged, "TEST.T2"},
      {"an index root past the end", [](FileSetCheckTest& t) { t.putField("TEST.T7", sf::kRootPageOffset, 50); },
       Kind::kDamaged, "TEST.T7"},
      {"an index cut to nothing", [](FileSetCheckTest& t) { fs::resize_file(t.path("TEST.T1"), 10); },
       Kind::kDamaged, "TEST.T1"},
      {"an index that is a directory",
       [](FileSetCheckTest& t) {
         fs::remove(t.path("TEST.T3"));
         fs::create_directory(t.path("TEST.T3"));
       },
       Kind::kOther, "TEST.T3"},
  };
  for (const Case& c : cases) {
    // The directory is emptied before each case so damage from an earlier case cannot carry over
    // into the next catalogue.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    makeCatalogue();
    c.damage(*this);
    // Every regular file's bytes are captured after the damage so the check can be shown to write
    // nothing; the directory made in the last case is not a regular file and is left out.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.is_regular_file()) before[e.path().filename()] = testkit::readFileBytes(e.path());
    const catalog::FileSetProblem p = catalog::checkFileSet(dir.path(), names);
    EXPECT_EQ(p.kind, c.kind) << c.what;
    EXPECT_EQ(p.file, c.file) << c.what;
    // problemCause gives text exactly when there is a problem, so a kNone result has an empty
    // cause and every other kind has a non-empty one.
    EXPECT_EQ(catalog::problemCause(p).empty(), c.kind == Kind::kNone) << c.what;
    for (const auto& [name, bytes] : before) EXPECT_EQ(testkit::readFileBytes(path(name)), bytes) << c.what;
    // Only a sound set and a set without a data file are opened, since CreateIfMissing can make
    // the missing data file; the other kinds would end in the engine's fatal error.
    if (c.kind == Kind::kNone || c.kind == Kind::kNew) {
      // What passes opens without a fatal error.
      catalog::FileSet set;
      EXPECT_TRUE(set.open(dir.path(), names, catalog::FileSet::OpenMode::CreateIfMissing)) << c.what;
      set.close();
    }
  }
}

TEST_F(FileSetCheckTest, AFileAnotherProgramHoldsIsSaidAsSuch) {
  makeCatalogue();
  for (const std::string name : {"TEST.TSC", "TEST.T6"}) {
    // A second descriptor is opened and locked here; flock locks belong to the open file
    // description, so the check's own open in this same process sees the lock as held by someone
    // else.
    const int fd = ::open(path(name).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const catalog::FileSetProblem p = catalog::checkFileSet(dir.path(), names);
    ::close(fd);
    EXPECT_EQ(p.kind, Kind::kHeld) << name;
    EXPECT_EQ(p.file, name);
    EXPECT_EQ(catalog::problemCause(p), "in use by another program");
  }
  EXPECT_EQ(catalog::checkFileSet(dir.path(), names).kind, Kind::kNone);
}

// AFFIX reads a data file of another record size, and a damaged free chain is what its
// purge repairs: only a file too short for its status record is refused.
TEST_F(FileSetCheckTest, TheRepairUtilityAcceptsWhatItCanRepair) {
  namespace sf = engine::status_format;
  makeCatalogue();
  // A record size of 200 and a free head of 77 are both faults the ordinary check refuses as
  // kNotACatalogue.
  putField("TEST.TSC", sf::kRecordSizeOffset, 200);
  putField("TEST.TSC", sf::kFirstFreeOffset, 77);
  // The third argument true asks for the repair utility's view, in which these two faults are
  // accepted.
  EXPECT_EQ(catalog::checkDataFile(dir.path(), names, true).kind, Kind::kNone);
  EXPECT_EQ(catalog::checkDataFile(dir.path(), names).kind, Kind::kNotACatalogue);
  // Five bytes cannot hold a status record, and that is refused even in the repair utility's view.
  testkit::writeFileBytes(path("TEST.TSC"), "short");
  EXPECT_EQ(catalog::checkDataFile(dir.path(), names, true).kind, Kind::kNotACatalogue);
}

}  // namespace
}  // namespace catalogtest
