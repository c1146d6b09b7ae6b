// The catalogue file set: creating, opening, refusing, closing and flushing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/catalogue.h"
#include "platform/files.h"
#include "tests/app/core_fixture.h"
#include "tests/common/catalogue_check.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using catalog::MovieField;

// The eight files of the default set: the data file and then the indexes, index k at position k.
class CatalogueFilesTest : public CoreTest {
 public:
  const std::vector<std::string> kFiles = {"MYVIDS.TSC", "MYVIDS.T1", "MYVIDS.T2", "MYVIDS.T3",
                                           "MYVIDS.T4",  "MYVIDS.T5", "MYVIDS.T6", "MYVIDS.T7"};

  // Nothing of the file set is left open.
  static void expectNothingOpen() {
    // Neither the data file nor any of the kKeyCount indexes may still be open.
    const app::CatalogueState& s = app::catalogue();
    EXPECT_FALSE(s.filesReady);
    EXPECT_FALSE(s.files.isOpen());
    for (int k = 1; k <= catalog::kKeyCount; ++k) EXPECT_FALSE(s.files.hasIndex(k));
  }

  // Adds a movie with its seven keys, as the entry form does.
  static int32_t addMovie(const std::string& title, int number) {
    app::CatalogueState& s = app::catalogue();
    catalog::MovieRecord r = movie({{MovieField::Title, title}, {MovieField::MovNo, std::to_string(number)}});
    r.setStatus(0);
    int32_t n = 0;
    engine::addRecord(s.data(), n, r.data());
    for (int k = 1; k <= 7; ++k) {
      std::string key = catalog::buildKey(r, k);
      EXPECT_TRUE(engine::insertKey(s.index(k), n, key));
    }
    return n;
  }
};

// Opening in an empty directory creates all eight files with the sizes of the record definition.
TEST_F(CatalogueFilesTest, EmptyDirectoryGetsANewFileSet) {
  app::catalogue().dataPath = dir.path();
  app::openCatalogueFiles();
  ASSERT_TRUE(app::catalogue().filesReady);
  for (const auto& f : kFiles) EXPECT_TRUE(fs::exists(path(f))) << f;
  EXPECT_EQ(app::catalogue().data().recordSize, 337);
  EXPECT_EQ(app::catalogue().index(1).keyLength, 25);
  EXPECT_FALSE(app::catalogue().index(7).allowDuplicates);
  EXPECT_TRUE(app::catalogue().index(6).allowDuplicates);

  addMovie("Jaws", 1);
  addMovie("Alien", 2);
  // A flush brings the records and every index page to the disk while the set stays open.
  app::flushCatalogueFiles();
  // The file holds one 337-byte record more than the two movies added.
  EXPECT_EQ(testkit::readFileBytes(path("MYVIDS.TSC")).size(), 3u * 337u);
  for (int k = 1; k <= 7; ++k) {
    // keys is counted from 0, so index k uses keys[k - 1] and kFiles[k].
    const catalog::KeyDefinition& key = catalog::recordDefinition().keys[static_cast<size_t>(k - 1)];
    const testkit::IndexCheck index =
        testkit::checkIndexFile(path(kFiles[static_cast<size_t>(k)]), key.keyLength, key.duplicates);
    EXPECT_TRUE(index.ok()) << index.report();
    EXPECT_EQ(index.entries.size(), 2u);
  }

  app::closeCatalogueFiles();
  expectNothingOpen();
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, 2);

  // The next open finds the set and keeps its movies.
  app::openCatalogueFiles();
  ASSERT_TRUE(app::catalogue().filesReady);
  // Two live records show that the open found the existing set instead of creating a new one.
  EXPECT_EQ(engine::liveRecords(app::catalogue().data()), 2);
  app::closeCatalogueFiles();
  app::closeCatalogueFiles();  // closing twice is harmless
  expectNothingOpen();
}

// The path and the file name are joined by one slash, whether or not dataPath ends in one. An
// empty dataPath gives the bare name.
TEST_F(CatalogueFilesTest, PathsAreJoinedWithASlash) {
  fs::create_directory(path("sub"));
  for (const std::string& dataPath : {dir.file("sub"), dir.file("sub") + "/"}) {
    app::catalogue().dataPath = dataPath;
    EXPECT_EQ(app::catalogueFilePath("MYVIDS.TSC"), dir.file("sub") + "/MYVIDS.TSC");
  }
  app::catalogue().dataPath = "";
  EXPECT_EQ(app::catalogueFilePath("MYVIDS.TSC"), "MYVIDS.TSC");

  // The names set here are the ones the following open uses, so the new set's files are called
  // FILMS.
  catalog::setCatalogueNames("FILMS");
  app::catalogue().dataPath = dir.file("sub") + "/";
  app::openCatalogueFiles();
  EXPECT_TRUE(app::catalogue().filesReady);
  EXPECT_TRUE(fs::exists(path("sub/FILMS.T7")));
}

// With one index gone, the whole set is refused. The missing file is not recreated, and the data
// file keeps its bytes.
TEST_F(CatalogueFilesTest, MissingIndexRefusesTheSet) {
  app::catalogue().dataPath = dir.path();
  app::openCatalogueFiles();
  addMovie("Jaws", 1);
  app::closeCatalogueFiles();
  const auto dataBefore = testkit::readFileBytes(path("MYVIDS.TSC"));
  fs::remove(path("MYVIDS.T4"));

  app::openCatalogueFiles();
  expectNothingOpen();
  EXPECT_FALSE(fs::exists(path("MYVIDS.T4")));  // not rebuilt here
  EXPECT_EQ(testkit::readFileBytes(path("MYVIDS.TSC")), dataBefore);
}

TEST_F(CatalogueFilesTest, FileHeldByAnotherProgramRefusesTheSet) {
  app::catalogue().dataPath = dir.path();
  app::openCatalogueFiles();
  addMovie("Jaws", 1);
  app::closeCatalogueFiles();
  const auto dataBefore = testkit::readFileBytes(path("MYVIDS.TSC"));
  const auto indexBefore = testkit::readFileBytes(path("MYVIDS.T2"));

  // Each file is held open in turn. reset closes it before the next case, and the final open
  // succeeds once nothing is held.
  for (const char* held : {"MYVIDS.TSC", "MYVIDS.T2"}) {
    SCOPED_TRACE(held);
    std::unique_ptr<platform::OpenFile> other;
    ASSERT_EQ(platform::posixFileSystem().open(path(held), other), 0);
    app::openCatalogueFiles();
    expectNothingOpen();
    other.reset();
    // Nothing was created over the held files.
    EXPECT_EQ(testkit::readFileBytes(path("MYVIDS.TSC")), dataBefore);
    EXPECT_EQ(testkit::readFileBytes(path("MYVIDS.T2")), indexBefore);
  }
  app::openCatalogueFiles();
  EXPECT_TRUE(app::catalogue().filesReady);
}

// The missing directory is not created.
TEST_F(CatalogueFilesTest, MissingDirectoryRefusesTheSet) {
  app::catalogue().dataPath = dir.file("gone");
  app::openCatalogueFiles();
  expectNothingOpen();
  EXPECT_FALSE(fs::exists(dir.file("gone")));
}

// resetCatalogueState closes the set and brings every field back to its starting value: index 1,
// record 0, no field jumps, attribute 0x0F, a blank record and an empty path.
TEST_F(CatalogueFilesTest, StateStartsAfresh) {
  app::CatalogueState& s = app::catalogue();
  s.dataPath = dir.path();
  app::openCatalogueFiles();
  s.currentIndex = 4;
  s.fieldJump[3] = true;
  s.record.set(MovieField::Title, "x");
  app::resetCatalogueState();
  expectNothingOpen();
  EXPECT_EQ(s.currentIndex, 1);
  EXPECT_EQ(s.currentRecordNumber, 0);
  EXPECT_FALSE(s.fieldJump[3]);
  EXPECT_EQ(s.desktopAttr, 0x0F);
  EXPECT_EQ(s.record, catalog::MovieRecord{});
  EXPECT_TRUE(s.dataPath.empty());
}

}  // namespace
}  // namespace apptest
