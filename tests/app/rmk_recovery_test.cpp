// RMK opening a catalogue after something went wrong: a repair cut short after it had
// committed its new files is completed first, and said so.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/catalogue.h"
#include "catalog/replacement.h"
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

}  // namespace
