// RMK opening a catalogue after something went wrong: a repair cut short after it had
// committed its new files is completed first, and said so; a catalogue whose in-use mark
// was left behind by a program that did not close it has its indexes rebuilt from the
// data file first, under a progress bar, and the user is told in one line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/catalogue.h"
#include "catalog/inusemark.h"
#include "catalog/replacement.h"
#include "engine/coding.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using rmktest::RmkHarness;

int buildDemo(const RmkHarness& h) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  EXPECT_TRUE(parsed.ok());
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false);
  EXPECT_TRUE(built.ok) << built.error;
  return built.movies;
}

TEST(RmkRecoveryTest, ACommittedReplacementIsCompletedBeforeTheCatalogueOpens) {
  RmkHarness h;
  const int movies = buildDemo(h);
  // A repair stopped after its commit: the new index 4 still waits under its temporary
  // name (the current file, so that the catalogue stays sound), and a temporary file of
  // another run lies beside it.
  const std::string t4 = testkit::readFileBytes(h.path("MYVIDS.T4"));
  testkit::writeFileBytes(h.path("AFFIX.A-D"), t4);
  fs::remove(h.path("MYVIDS.T4"));
  testkit::writeFileBytes(h.path("AFFIX.CMT"), catalog::markerText({{"AFFIX.A-D", "MYVIDS.T4"}}));
  std::string notice;
  h.keys().key(' ').key(keys::kEsc).then([&] { notice = h.screen(); }).pause(4000);
  h.scriptQuit();
  const rmktest::RunOutcome out = h.run();
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_NE(notice.find("An interrupted repair of MYVIDS was completed: its new files are in place"),
            std::string::npos)
      << notice;
  EXPECT_EQ(testkit::readFileBytes(h.path("MYVIDS.T4")), t4);
  EXPECT_FALSE(rmktest::fileExists(h.path("AFFIX.CMT")));
  EXPECT_FALSE(rmktest::fileExists(h.path("AFFIX.A-D")));
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, movies);
}

TEST(RmkRecoveryTest, TemporaryFilesWithoutACommitAreRemovedSilently) {
  RmkHarness h;
  buildDemo(h);
  const auto before = testkit::readFileBytes(h.path("MYVIDS.T1"));
  testkit::writeFileBytes(h.path("AFFIX.A-A"), "half a new index");
  testkit::writeFileBytes(h.path("AFFIX.A-_"), "half a new data file");
  h.scriptStart();
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_FALSE(rmktest::fileExists(h.path("AFFIX.A-A")));
  EXPECT_FALSE(rmktest::fileExists(h.path("AFFIX.A-_")));
  EXPECT_EQ(testkit::readFileBytes(h.path("MYVIDS.T1")), before);
}

// Movies the data file holds and the index files do not know, as a killed RMK leaves
// them (it writes the data file through after every change, index pages later), and the
// in-use mark it left: RMK rebuilds the indexes at its next start and every movie is
// found in every order.
TEST(RmkRecoveryTest, AMarkLeftBehindRebuildsTheIndexesBeforeTheCatalogueOpens) {
  RmkHarness h;
  const int movies = buildDemo(h);
  {
    engine::DataFile data;
    ASSERT_TRUE(engine::openDataFile(data, h.path("MYVIDS.TSC"), catalog::kMovieRecordSize));
    for (int i = 1; i <= 3; ++i) {
      catalog::MovieRecord m;
      catalog::blankRecord(m);
      m.setStatus(catalog::kStatusInUse);
      m.set(catalog::MovieField::Title, "Unindexed " + std::to_string(i));
      m.set(catalog::MovieField::MovNo, std::to_string(90000 + i));
      int32_t n = 0;
      engine::addRecord(data, n, m.data());
    }
    engine::closeDataFile(data);
  }
  testkit::writeFileBytes(h.path("MYVIDS.USE"), "RMK\n");
  EXPECT_FALSE(testkit::checkCatalogue(h.dir()).ok());

  // The progress box, seen while the new index files are put in place.
  std::string during;
  platform::FaultyFileSystem watched;
  watched.watchSteps([&](platform::FaultyFileSystem::Step step, const std::string& path) {
    if (step == platform::FaultyFileSystem::Step::kRename && path.find("AFFIX.A-A") != std::string::npos)
      during = h.screen();
  });
  platform::setFileSystem(&watched);
  std::string notice;
  bool markHeld = false;
  h.keys().key(' ').key(keys::kEsc).then([&] { notice = h.screen(); }).pause(4000);
  h.keys().then([&] {
    markHeld = catalog::inUseMarkState(h.dir(), catalog::catalogueNamesFor("MYVIDS")) ==
               catalog::InUseMarkState::kHeld;
  });
  h.scriptQuit();
  const rmktest::RunOutcome out = h.run();
  platform::setFileSystem(nullptr);
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_NE(during.find("MYVIDS was not closed - Rebuilding Its Indexes"), std::string::npos) << during;
  std::string fullBar;
  for (int i = 0; i < 55; ++i) fullBar += "\u2588";  // the bar at its end, 55 full blocks
  EXPECT_NE(during.find(fullBar), std::string::npos) << during;
  EXPECT_NE(notice.find("MYVIDS was not closed: its indexes were rebuilt from " + std::to_string(movies + 3) +
                        " movies"),
            std::string::npos)
      << notice;
  EXPECT_TRUE(markHeld);
  // Quit cleanly: the mark is gone, and the catalogue holds every movie in every index.
  EXPECT_FALSE(rmktest::fileExists(h.path("MYVIDS.USE")));
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, movies + 3);
}

// RMK killed inside the write of an edited movie whose slot crosses a page boundary: the
// data file holds the record half new, half old. The mark kept the whole write, and the
// next start makes it before the indexes are rebuilt: the movie is the edited one.
TEST(RmkRecoveryTest, AnEditCutAtAPageBoundaryIsMadeWholeBeforeTheCatalogueOpens) {
  RmkHarness h;
  const int movies = buildDemo(h);
  const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
  std::string file = testkit::readFileBytes(h.path("MYVIDS.TSC"));
  const size_t size = catalog::kMovieRecordSize;
  int32_t slot = 1;
  auto status = [&](int32_t n) { return engine::getInt32(reinterpret_cast<const uint8_t*>(file.data()) + n * size); };
  while ((slot + 1) * size <= file.size() && !(engine::slotCrossesPage(slot, size) && status(slot) == 0)) ++slot;
  ASSERT_LE((slot + 1) * size, file.size()) << "the demo catalogue has a movie on a page boundary";

  catalog::MovieRecord edited;
  std::memcpy(edited.data(), file.data() + slot * size, size);
  edited.set(catalog::MovieField::Title, "Cut At The Page Boundary");
  const std::string image(reinterpret_cast<const char*>(edited.data()), size);
  {
    catalog::InUseMark mark;
    ASSERT_EQ(mark.set(h.dir(), names), 0);
    ASSERT_EQ(mark.keep(slot, edited.data(), size), 0);
  }
  const size_t at = slot * size;
  const size_t toBoundary = (at / 4096 + 1) * 4096 - at;
  file.replace(at, toBoundary, image.substr(0, toBoundary));
  testkit::writeFileBytes(h.path("MYVIDS.TSC"), file);

  std::string notice;
  h.keys().key(' ').key(keys::kEsc).then([&] { notice = h.screen(); }).pause(4000);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_NE(notice.find("MYVIDS was not closed: its indexes were rebuilt from " + std::to_string(movies) + " movies"),
            std::string::npos)
      << notice;
  EXPECT_EQ(testkit::readFileBytes(h.path("MYVIDS.TSC")).substr(at, size), image);
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, movies);
}

// A clean quit removes the mark and the next start rebuilds nothing.
TEST(RmkRecoveryTest, AfterACleanQuitNothingIsRebuilt) {
  RmkHarness h;
  buildDemo(h);
  const std::string t1 = testkit::readFileBytes(h.path("MYVIDS.T1"));
  for (int run = 0; run < 2; ++run) {
    h.scriptStart();
    h.keys().then([&] { EXPECT_FALSE(h.screenHas("was not closed")) << h.screen(); });
    h.scriptQuit();
    EXPECT_TRUE(h.run().returned());
    EXPECT_FALSE(rmktest::fileExists(h.path("MYVIDS.USE")));
  }
  EXPECT_EQ(testkit::readFileBytes(h.path("MYVIDS.T1")), t1);
}

}  // namespace
