// Putting the new files of a repair in place as a whole: AFFIX stopped at every step of
// the replacement (as by a power cut or SIGKILL: nothing of the program runs after it)
// leaves a directory in which the next start finds either the complete old file set or
// the complete new one; the next start completes a committed replacement and says so;
// a marker file that is not a committed replacement changes nothing.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "catalog/replacement.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "tests/common/catalogue_check.h"
#include "tests/repair/repair_fixture.h"

namespace repairtest {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using Files = std::map<std::string, std::string>;
using Step = platform::FaultyFileSystem::Step;

constexpr int kStopped = 97;  // the exit status of a child stopped at its step

// 24 movies, every fourth with a memo, movies 3, 9 and 15 deleted again: a purge gives
// a different data file.
void makeCatalogue(const std::string& dir) {
  TestCatalogue cat(dir);
  std::map<int, int32_t> slots;
  for (int i = 1; i <= 24; ++i)
    slots[i] = cat.add(movie(i, "Replaced movie " + std::to_string(i)), i % 4 ? "" : memoOfRecords(2, 'r'));
  for (int gone : {3, 9, 15}) cat.remove(slots[gone]);
}

void copyDirectory(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to + "/" + e.path().filename().string());
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ReplaceTest : public RepairTest {
 public:
  // AFFIX on directory `where` (purging or not); with stopAt >= 0 in a child process
  // that ends at once, with nothing more written, before step stopAt (counted from 0)
  // of the replacement. The child's exit status, or AFFIX's exit code without stopAt.
  int runAffix(const std::string& where, bool purge, int stopAt) {
    commandDirectory = where;
    if (stopAt < 0) {
      scriptWalk(purge);
      return run(fastOptions());
    }
    const pid_t child = fork();
    if (child == 0) {
      platform::FaultyFileSystem faulty;
      int seen = 0;
      faulty.watchSteps([&](Step, const std::string&) {
        if (repair::repairState().phase < repair::RepairPhase::kCommitting) return;
        if (seen++ == stopAt) _exit(kStopped);
      });
      platform::setFileSystem(&faulty);
      scriptWalk(purge);
      const int code = run(fastOptions());
      _exit(code == 0 && !HasFailure() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Files filesIn(const std::string& where) {
    Files files;
    const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
    files[names.dataFile] = testkit::readFileBytes(where + "/" + names.dataFile);
    for (const std::string& f : names.indexFiles) files[f] = testkit::readFileBytes(where + "/" + f);
    return files;
  }
};

// AFFIX stopped before each step of putting its files in place, in turn, until a run is
// no longer stopped; the next start then finds the old files or the new ones, whole,
// and nothing else beside them.
TEST_F(ReplaceTest, AffixStoppedAtAnyStepOfTheReplacementLeavesTheOldSetOrTheNewOne) {
  makeCatalogue(dir.path());
  const std::string original = dir.path() + "/original";
  const std::string work = dir.path() + "/work";
  copyDirectory(dir.path(), original);
  for (const bool purge : {true, false}) {
    copyDirectory(original, work);
    ASSERT_EQ(runAffix(work, purge, -1), 0);
    const Files oldSet = filesIn(original);
    const Files newSet = filesIn(work);
    ASSERT_NE(oldSet, newSet);
    const std::vector<std::string> cleanNames = namesIn(work);

    int steps = 0, oldSeen = 0, newSeen = 0;
    for (;; ++steps) {
      copyDirectory(original, work);
      const int status = runAffix(work, purge, steps);
      ASSERT_TRUE(status == kStopped || status == 0) << "step " << steps << ": status " << status;
      if (status == 0) break;
      // The next start.
      const catalog::ReplacementRecovery r = catalog::recoverReplacement(work);
      ASSERT_NE(r.outcome, catalog::ReplacementRecovery::Outcome::kFailed) << "step " << steps;
      const Files found = filesIn(work);
      if (found == oldSet) {
        ++oldSeen;
        EXPECT_NE(r.outcome, catalog::ReplacementRecovery::Outcome::kCompleted) << "step " << steps;
      } else if (found == newSet) {
        ++newSeen;
      } else {
        ADD_FAILURE() << "purge " << purge << ", stopped before step " << steps << ": a mixed file set";
      }
      EXPECT_EQ(namesIn(work), cleanNames) << "step " << steps;
      EXPECT_TRUE(testkit::checkCatalogue(work).ok()) << "step " << steps << "\n"
                                                      << testkit::checkCatalogue(work).report();
      if (HasFailure()) return;
    }
    std::printf("purge %d: %d steps of the replacement; the next start found the old set %d times, the new %d\n",
                purge, steps, oldSeen, newSeen);
    // Closing, committing, the marker, the renames and its removal: far more than a few.
    EXPECT_GT(steps, 20);
    EXPECT_GT(oldSeen, 5);
    EXPECT_GT(newSeen, 5);
  }
}

// The next start may itself be stopped while it completes a committed replacement: the
// one after it completes what is left.
TEST_F(ReplaceTest, CompletingAReplacementCanBeStoppedAndCompletedAgain) {
  makeCatalogue(dir.path());
  const std::string original = dir.path() + "/original";
  const std::string work = dir.path() + "/work";
  copyDirectory(dir.path(), original);
  copyDirectory(original, work);
  ASSERT_EQ(runAffix(work, true, -1), 0);
  const Files newSet = filesIn(work);

  // Stopped just after the commit: the marker in place, no file renamed.
  copyDirectory(original, work);
  int committedAt = -1;
  for (int step = 0; step < 200 && committedAt < 0; ++step) {
    copyDirectory(original, work);
    ASSERT_EQ(runAffix(work, true, step), kStopped);
    if (fs::exists(work + "/AFFIX.CMT")) committedAt = step;
  }
  ASSERT_GE(committedAt, 0);
  const std::string committed = dir.path() + "/committed";
  copyDirectory(work, committed);

  int stopAt = 0;
  for (;; ++stopAt) {
    copyDirectory(committed, work);
    const pid_t child = fork();
    if (child == 0) {
      platform::FaultyFileSystem faulty;
      int seen = 0;
      faulty.watchSteps([&](Step, const std::string&) {
        if (seen++ == stopAt) _exit(kStopped);
      });
      platform::setFileSystem(&faulty);
      const catalog::ReplacementRecovery r = catalog::recoverReplacement(work);
      _exit(r.outcome == catalog::ReplacementRecovery::Outcome::kCompleted ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) break;
    ASSERT_EQ(WEXITSTATUS(status), kStopped);
    const bool markerLeft = fs::exists(work + "/AFFIX.CMT");
    const catalog::ReplacementRecovery r = catalog::recoverReplacement(work);
    if (markerLeft) {
      EXPECT_EQ(r.outcome, catalog::ReplacementRecovery::Outcome::kCompleted) << "stopped at " << stopAt;
      EXPECT_EQ(r.catalogue, "MYVIDS");
    }
    EXPECT_EQ(filesIn(work), newSet) << "stopped at " << stopAt;
    EXPECT_FALSE(fs::exists(work + "/AFFIX.CMT"));
    if (HasFailure()) return;
  }
  std::printf("completing a committed replacement: stopped at each of its %d steps, completed by the next start\n",
              stopAt);
  EXPECT_GT(stopAt, 10);
}

// AFFIX finds a committed replacement when it opens the catalogue, completes it and
// says so in one line, then repairs as asked.
TEST_F(ReplaceTest, AffixCompletesACommittedReplacementAndSaysSo) {
  makeCatalogue(dir.path());
  // Committed: the new index 1 is already in place, the new index 2 still waits as its
  // temporary file (a copy of index 3 here, so that its arrival shows).
  testkit::writeFileBytes(path("AFFIX.A-B"), bytes("MYVIDS.T3"));
  testkit::writeFileBytes(path("AFFIX.CMT"),
                          catalog::markerText({{"AFFIX.A-A", "MYVIDS.T1"}, {"AFFIX.A-B", "MYVIDS.T2"}}));
  std::string screen, t2;
  host.keys().key(keys::kEnter).then([&] {
    screen = host.console().screenText();
    t2 = bytes("MYVIDS.T2");
  });
  host.keys().pause(4000).type("N").pause(1).key(' ');
  const std::string expectedT2 = bytes("MYVIDS.T3");
  EXPECT_EQ(run(plainOptions()), 0);
  EXPECT_NE(screen.find("An interrupted repair of MYVIDS was completed: its new files are in place"), std::string::npos)
      << screen;
  EXPECT_EQ(t2, expectedT2);  // in place before the repair began
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_TRUE(testkit::checkCatalogue(dir.path()).ok());
}

// A marker that is not a committed replacement (cut short, or naming files it must not
// touch) is thrown away with the temporary files, and the old files stay.
TEST_F(ReplaceTest, AMarkerThatIsNoCommittedReplacementChangesNothing) {
  makeCatalogue(dir.path());
  const Files before = filesIn(dir.path());
  const std::string whole = catalog::markerText({{"AFFIX.A-A", "MYVIDS.T1"}});
  for (const std::string& text : {whole.substr(0, whole.size() - 4), catalog::markerText({{"AFFIX.A-A", "../MYVIDS.T1"}}),
                                  catalog::markerText({{"AFFIX.A-A", "SETUP.DAT"}}),
                                  catalog::markerText({{"OTHER", "MYVIDS.T1"}})}) {
    testkit::writeFileBytes(path("AFFIX.CMT"), text);
    testkit::writeFileBytes(path("AFFIX.A-A"), "not an index");
    const catalog::ReplacementRecovery r = catalog::recoverReplacement(dir.path());
    EXPECT_EQ(r.outcome, catalog::ReplacementRecovery::Outcome::kTemporariesRemoved) << text;
    EXPECT_EQ(filesIn(dir.path()), before) << text;
    EXPECT_TRUE(temporaryFiles().empty()) << text;
  }
}

}  // namespace
}  // namespace repairtest

namespace repairtest {
namespace {

// A catalogue file that is a symbolic link: the repair would put its new file in place
// by a rename in the catalogue's directory, replacing the link and leaving the file it
// leads to stale. AFFIX refuses the catalogue instead and changes nothing.
TEST_F(ReplaceTest, ACatalogueWithALinkedFileIsRefusedAndLeftAsItWas) {
  makeCatalogue(dir.path());
  testkit::TempDir elsewhere;
  const std::string real = elsewhere.file("MYVIDS.T4");
  ASSERT_EQ(std::rename(path("MYVIDS.T4").c_str(), real.c_str()), 0);
  ASSERT_EQ(::symlink(real.c_str(), path("MYVIDS.T4").c_str()), 0);
  const Files before = filesIn(dir.path());
  const std::string t4 = testkit::readFileBytes(real);
  std::string screen;
  host.keys().key(keys::kEnter).then([&] { screen = host.console().screenText(); }).key(' ');
  EXPECT_EQ(run(plainOptions()), platform::exitcode::kCatalogue);
  EXPECT_NE(screen.find("MYVIDS.T4 Is A Link - Copy The File In Its Place"), std::string::npos) << screen;
  struct stat st {};
  ASSERT_EQ(::lstat(path("MYVIDS.T4").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testkit::readFileBytes(real), t4);
  EXPECT_EQ(filesIn(dir.path()), before);
  EXPECT_TRUE(temporaryFiles().empty());
}

}  // namespace
}  // namespace repairtest
