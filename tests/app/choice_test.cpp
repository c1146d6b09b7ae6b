// Choosing the catalogue: at start-up and by command 44, with new names, existing
// names, Esc at every step, an empty name and a catalogue another program holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/catalogue.h"
#include "app/choice.h"
#include "catalog/movierecord.h"
#include "platform/keycodes.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/rmk_harness.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace keys = platform::keys;
using rmktest::RmkHarness;

int buildDemo(const RmkHarness& h, const std::string& name = "MYVIDS") {
  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(h.dir(), parsed.movies, false, name);
  EXPECT_TRUE(built.ok) << built.error;
  return built.movies;
}

std::string openDataFile() { return catalog::recordDefinition().names.dataFile; }

void expectSound(const RmkHarness& h, const std::string& name, int movies) {
  const testkit::CatalogueCheck check = testkit::checkCatalogue(h.dir(), name);
  EXPECT_TRUE(check.ok()) << name << "\n" << check.report();
  EXPECT_EQ(check.movies, movies) << name;
}

// Options, Change catalogue...
void command44(RmkHarness& h) { rmktest::chooseCommand(h.keys(), 9, app::Command::OpenCatalogue); }

TEST(ChoiceTest, CatalogueNameOfADialogResult) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/movies/MYVIDS.TSC", "MYVIDS"}, {"/data/movies/", ""}, {"OLD.TSC", "OLD"},
      {"/x/A B.TSC", "AB"},                  {"/x/NOEXT", "NOEXT"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(app::catalogueNameOfPath(path), name) << path;
}

TEST(ChoiceTest, StartUpNewNameInLowerCaseIsCreatedInUpperCase) {
  RmkHarness h;
  h.keys().key(' ').ext(keys::kF2).type("mi ne").key(keys::kEnter).then([&] {
    EXPECT_EQ(openDataFile(), "MINE.TSC");
    EXPECT_NE(h.row(25).find("/MINE.TSC"), std::string::npos) << h.row(25);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_TRUE(rmktest::fileExists(h.path("MINE.TSC")));
  EXPECT_TRUE(rmktest::fileExists(h.path("MINE.T7")));
  EXPECT_FALSE(rmktest::fileExists(h.path("MYVIDS.TSC")));
  expectSound(h, "MINE", 0);
}

TEST(ChoiceTest, StartUpEscAtTheNamePromptGivesMyvids) {
  RmkHarness h;
  h.keys().key(' ').ext(keys::kF2).key(keys::kEsc).then([&] { EXPECT_EQ(openDataFile(), "MYVIDS.TSC"); });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, "MYVIDS", 0);
}

TEST(ChoiceTest, AnExistingNameAsksBeforeItIsOpenedUnchanged) {
  RmkHarness h;
  const int movies = buildDemo(h);
  h.keys().key(' ').ext(keys::kF2).type("myvids").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("WARNING--File Already Exists--Overwrite Yes/No"));
  });
  // "N": the name is asked again; then the same name and "Y".
  h.keys().key('n').then([&] { EXPECT_TRUE(h.screenHas("File Name (do not add an extension)")); });
  h.keys().type("myvids").key(keys::kEnter).key('y').then([&] {
    EXPECT_EQ(openDataFile(), "MYVIDS.TSC");
    EXPECT_TRUE(app::catalogue().recordShown);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, "MYVIDS", movies);
}

TEST(ChoiceTest, AnInvalidNameIsAskedAgain) {
  RmkHarness h;
  h.keys().key(' ').ext(keys::kF2).type("A*B").key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("Invalid File Name -- Please Re-Enter -- PRESS ANY KEY"));
  });
  h.keys().key(' ').type("GOOD   ").key(keys::kEnter).then([&] {
    EXPECT_EQ(openDataFile(), "GOOD.TSC");
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, "GOOD", 0);
}

TEST(ChoiceTest, Command44EscKeepsTheCatalogueAndShowsItsFirstMovie) {
  RmkHarness h;
  const int movies = buildDemo(h);
  std::string path;
  h.scriptStart();
  h.keys().ext(keys::kDown).ext(keys::kDown).then([&] { path = app::catalogue().dataPath; });
  command44(h);
  h.keys().key(keys::kEsc).then([&] {
    EXPECT_EQ(openDataFile(), "MYVIDS.TSC");
    EXPECT_EQ(app::catalogue().dataPath, path);
    EXPECT_TRUE(app::catalogue().filesReady);
    EXPECT_NE(h.row(25).find("Index On - Title"), std::string::npos);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, "MYVIDS", movies);
}

TEST(ChoiceTest, Command44CreatesAnotherCatalogueAndOpensTheFirstAgain) {
  RmkHarness h;
  const int movies = buildDemo(h);
  h.scriptStart();
  command44(h);
  h.keys().ext(keys::kF2).type("other").key(keys::kEnter).then([&] {
    EXPECT_EQ(openDataFile(), "OTHER.TSC");
    EXPECT_NE(h.row(25).find("/OTHER.TSC"), std::string::npos);
    EXPECT_FALSE(app::catalogue().recordShown);
  });
  // The list holds MYVIDS.TSC first.
  command44(h);
  h.keys().key(keys::kEnter).then([&] {
    EXPECT_EQ(openDataFile(), "MYVIDS.TSC");
    EXPECT_TRUE(app::catalogue().recordShown);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, "MYVIDS", movies);
  expectSound(h, "OTHER", 0);
}

TEST(ChoiceTest, Command44EmptyNameKeepsTheOpenCatalogue) {
  RmkHarness h;
  const int movies = buildDemo(h);
  h.scriptStart();
  command44(h);
  h.keys().ext(keys::kF2).key(keys::kEnter).then([&] {
    EXPECT_EQ(openDataFile(), "MYVIDS.TSC");
    EXPECT_TRUE(app::catalogue().filesReady);
    EXPECT_TRUE(app::catalogue().recordShown);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  EXPECT_FALSE(rmktest::fileExists(h.path(".TSC")));
  expectSound(h, "MYVIDS", movies);
}

TEST(ChoiceTest, Command44RefusesALockedCatalogueAndReopensThePreviousOne) {
  RmkHarness h;
  const int movies = buildDemo(h);
  buildDemo(h, "OTHER");
  // Another program holds OTHER's data file.
  const int fd = ::open(h.path("OTHER.TSC").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  h.scriptStart();
  command44(h);
  h.keys().ext(keys::kRight).key(keys::kEnter).then([&] {
    EXPECT_TRUE(h.screenHas("Cannot open OTHER.TSC - MYVIDS.TSC is open again")) << h.screen();
  });
  h.keys().key(' ').then([&] {
    EXPECT_EQ(openDataFile(), "MYVIDS.TSC");
    EXPECT_TRUE(app::catalogue().filesReady);
    EXPECT_TRUE(app::catalogue().recordShown);
    EXPECT_NE(h.row(25).find("/MYVIDS.TSC"), std::string::npos);
  });
  // Browsing works on the reopened files.
  h.keys().ext(keys::kDown).ext(keys::kEnd);
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  ::close(fd);
  expectSound(h, "MYVIDS", movies);
  expectSound(h, "OTHER", movies);
}

}  // namespace
