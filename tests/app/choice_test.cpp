// Choosing the catalogue: at start-up and by command 44, with new names, existing
// names, Esc at every step, an empty name, and catalogues that cannot be used (empty,
// not a catalogue, an index missing or damaged, held by another program).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/catalogue.h"
#include "app/choice.h"
#include "catalog/inusemark.h"
#include "platform/host.h"
#include "tests/common/engine_check.h"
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

// A typed catalogue name is a name, not a path: "../X", "X/Y" and "A.B" are refused with
// the message and asked again, at start-up and by command 44, and nothing is made
// outside the data directory.
TEST(ChoiceTest, ATypedNameThatIsAPathIsRefusedAndAskedAgain) {
  for (const bool atStartUp : {true, false}) {
    RmkHarness h;
    const std::string data = h.path("data");
    std::filesystem::create_directories(data);
    int refused = 0;
    auto invalidShown = [&] {
      if (h.screenHas("Invalid File Name -- Please Re-Enter -- PRESS ANY KEY")) ++refused;
    };
    h.keys().key(' ');
    if (!atStartUp) {
      h.keys().key(keys::kEsc);  // MYVIDS first
      command44(h);
    }
    h.keys().ext(keys::kF2);
    for (const char* typed : {"../EVIL", "X/Y    ", "A.B    ", "..     "})
      h.keys().type(typed).key(keys::kEnter).then(invalidShown).key(' ');
    h.keys().type("GOOD   ").key(keys::kEnter).then([&] { EXPECT_EQ(openDataFile(), "GOOD.TSC"); });
    h.scriptQuit();
    EXPECT_TRUE(h.run({data}).returned());
    EXPECT_EQ(refused, 4) << (atStartUp ? "at start-up" : "command 44");
    // Only the data directory holds catalogue files.
    for (const auto& e : std::filesystem::recursive_directory_iterator(h.dir())) {
      const std::string p = e.path().string();
      if (p.find(".TSC") != std::string::npos || p.find(".T1") != std::string::npos) {
        EXPECT_EQ(e.path().parent_path().string(), data) << p;
      }
    }
    EXPECT_FALSE(rmktest::fileExists(h.path("EVIL.TSC")));
    EXPECT_TRUE(rmktest::fileExists(data + "/GOOD.TSC"));
  }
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

// A catalogue that cannot be used, and the ways it shows.
struct Unusable {
  const char* what;
  std::function<void(RmkHarness&)> make;  // OTHER, unusable
  std::string file;                       // the file the message names
  std::string cause;
  std::string screenLine;                 // the second line of the start-up message
};

std::vector<Unusable> unusableCatalogues() {
  auto damageStatus = [](RmkHarness& h, const std::string& name) {
    std::string bytes = testkit::readFileBytes(h.path(name));
    bytes[16] = 99;  // the status record's slot length
    testkit::writeFileBytes(h.path(name), bytes);
  };
  return {
      {"an empty data file", [](RmkHarness& h) { rmktest::writeFile(h.path("OTHER.TSC"), ""); }, "OTHER.TSC",
       "not a catalogue data file", "* OTHER.TSC Is Not A Catalogue Data File *"},
      {"a file that is no catalogue",
       [](RmkHarness& h) { rmktest::writeFile(h.path("OTHER.TSC"), std::string(3000, 'L')); }, "OTHER.TSC",
       "not a catalogue data file", "* OTHER.TSC Is Not A Catalogue Data File *"},
      {"an index file missing",
       [](RmkHarness& h) {
         buildDemo(h, "OTHER");
         std::filesystem::remove(h.path("OTHER.T4"));
       },
       "OTHER.T4", "missing", "* Check if Any Files Are Missing and That The Disk Is not Full *"},
      {"a damaged index file",
       [damageStatus](RmkHarness& h) {
         buildDemo(h, "OTHER");
         damageStatus(h, "OTHER.T2");
       },
       "OTHER.T2", "damaged (AFFIX rebuilds it)", "* OTHER.T2 Is Damaged - AFFIX Rebuilds It *"},
      // A rebuild or a repair would replace the link and leave the file it leads to stale.
      {"an index file that is a symbolic link",
       [](RmkHarness& h) {
         buildDemo(h, "OTHER");
         std::filesystem::create_directory(h.path("store"));
         std::filesystem::rename(h.path("OTHER.T3"), h.path("store/OTHER.T3"));
         std::filesystem::create_symlink("store/OTHER.T3", h.path("OTHER.T3"));
       },
       "OTHER.T3", "a symbolic link",
       "* OTHER.T3 Is A Link - Copy The File In Its Place *"},
  };
}

std::map<std::string, std::string> otherFiles(const RmkHarness& h) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(h.dir())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("OTHER", 0) == 0 && e.is_regular_file()) files[name] = testkit::readFileBytes(e.path());
  }
  return files;
}

// Choosing the catalogue in use again keeps it open as it is (it is not refused as held
// by "another" program: its files and its in-use mark are this program's own).
TEST(ChoiceTest, Command44OnTheCatalogueInUseKeepsIt) {
  RmkHarness h;
  const int movies = buildDemo(h);
  h.scriptStart();
  command44(h);
  h.keys().key(keys::kEnter).then([&] {
    EXPECT_FALSE(h.screenHas("Cannot open")) << h.screen();
    EXPECT_EQ(openDataFile(), "MYVIDS.TSC");
    EXPECT_TRUE(app::catalogue().filesReady);
    EXPECT_TRUE(app::catalogue().recordShown);
  });
  h.scriptQuit();
  EXPECT_TRUE(h.run().returned());
  expectSound(h, "MYVIDS", movies);
}

// Command 44 on a catalogue that cannot be used: the reason is said, and the catalogue
// in use stays open (it is never closed); nothing of the chosen one changes.
TEST(ChoiceTest, Command44RefusesACatalogueThatCannotBeUsedAndKeepsTheOneInUse) {
  std::vector<Unusable> cases = unusableCatalogues();
  cases.push_back({"a catalogue another program holds", [](RmkHarness& h) { buildDemo(h, "OTHER"); }, "OTHER.TSC",
                   "in use by another program", ""});
  for (const Unusable& c : cases) {
    RmkHarness h;
    const int movies = buildDemo(h);
    c.make(h);
    int held = -1;
    if (c.cause == "in use by another program") {
      held = ::open(h.path("OTHER.TSC").c_str(), O_RDWR);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    const auto before = otherFiles(h);
    bool checked = false;
    h.scriptStart();
    h.keys().ext(keys::kEnd);  // the last movie on the form
    int32_t shown = 0;
    h.keys().then([&] { shown = app::catalogue().currentRecordNumber; });
    command44(h);
    h.keys().ext(keys::kRight).key(keys::kEnter).then([&] {
      EXPECT_TRUE(h.screenHas("Cannot open " + c.file + ": " + c.cause + " - MYVIDS.TSC stays open"))
          << c.what << "\n" << h.screen();
      // Still open, never closed: the in-use mark is held all the while.
      EXPECT_TRUE(app::catalogue().filesReady) << c.what;
      EXPECT_EQ(catalog::inUseMarkState(h.dir(), catalog::catalogueNamesFor("MYVIDS")),
                catalog::InUseMarkState::kHeld);
      checked = true;
    });
    h.keys().key(' ').then([&] {
      EXPECT_EQ(openDataFile(), "MYVIDS.TSC") << c.what;
      EXPECT_TRUE(app::catalogue().recordShown) << c.what;
      EXPECT_NE(h.row(25).find("/MYVIDS.TSC"), std::string::npos) << c.what;
    });
    h.keys().ext(keys::kDown).ext(keys::kEnd);  // browsing works on
    h.scriptQuit();
    const rmktest::RunOutcome out = h.run();
    if (held >= 0) ::close(held);
    EXPECT_TRUE(out.returned()) << c.what;
    EXPECT_EQ(out.exitCode, 0) << c.what;
    EXPECT_TRUE(checked) << c.what;
    EXPECT_NE(shown, 0);
    expectSound(h, "MYVIDS", movies);
    EXPECT_EQ(otherFiles(h), before) << c.what;
  }
}

// At start-up the same catalogues give the message and the program ends cleanly, with
// the catalogue's exit code and nothing written.
TEST(ChoiceTest, AtStartUpACatalogueThatCannotBeUsedEndsTheProgramCleanly) {
  for (const Unusable& c : unusableCatalogues()) {
    RmkHarness h;
    buildDemo(h);
    c.make(h);
    const auto before = otherFiles(h);
    std::string screen;
    h.keys().key(' ').ext(keys::kRight).key(keys::kEnter).then([&] { screen = h.screen(); }).pause(6000);
    const rmktest::RunOutcome out = h.run();
    EXPECT_TRUE(out.returned()) << c.what;
    EXPECT_EQ(out.exitCode, platform::exitcode::kCatalogue) << c.what;
    EXPECT_EQ(platform::failureLine(), "RMK: " + h.path(c.file) + ": " + c.cause) << c.what;
    EXPECT_NE(screen.find("* ERROR - Cannot Open or Create All Files Needed By The System *"), std::string::npos)
        << c.what << "\n" << screen;
    EXPECT_NE(screen.find(c.screenLine), std::string::npos) << c.what << "\n" << screen;
    EXPECT_EQ(screen.find("Fatal Error"), std::string::npos) << c.what;
    EXPECT_FALSE(app::catalogue().filesReady);
    EXPECT_EQ(otherFiles(h), before) << c.what;
  }
}

}  // namespace
