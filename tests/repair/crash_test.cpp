// A crash test: a child process changes the catalogue the way the catalogue program's
// commands do (adding, editing and deleting movies with their memos, every data-file
// change flushed as the catalogue program flushes it) and is killed at a random moment.
// AFFIX then purges and rebuilds the catalogue: every movie whose add had returned (and
// that was not being deleted) is there with its memo, and the catalogue is sound.
//
// The child drives the record, key and memo sequence of the entry form's add, edit and
// delete commands through the movie record code and the engine directly.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "app/memochain.h"
#include "engine/blockio.h"
#include "engine/engine.h"
#include "platform/keycodes.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/repair/repair_fixture.h"

namespace repairtest {
namespace {

constexpr int kSize = app::kMovieRecordSize;

std::string memoFor(int number) {
  return number % 2 == 0 ? memoOfRecords(1 + number % 3, static_cast<char>('a' + number % 26)) : std::string();
}

std::string titleFor(int number) { return "Movie " + std::to_string(number); }
std::string editedTitleFor(int number) { return "Edited movie " + std::to_string(number); }

// The child's side: open the catalogue, then add, edit and delete movies until killed.
// Every finished step is written to the pipe as one line: "A n" after an add returned,
// "d n" before a delete starts and "D n" after it returned.
[[noreturn]] void changeCatalogue(const std::string& dir, int pipeOut, unsigned seed) {
  engine::engineStartup();
  engine::state().errorLogDirectory = dir;
  engine::state().flushAfterChange = true;
  app::startMemoText();
  const app::CatalogueNames names = app::catalogueNamesFor("MYVIDS");
  engine::DataFile data;
  std::array<engine::IndexFile, app::kKeyCount> index;
  if (!engine::openDataFile(data, dir + "/" + names.dataFile, kSize)) _exit(2);
  const auto& defs = app::shippedKeyDefinitions();
  for (int k = 0; k < app::kKeyCount; ++k) {
    if (!engine::openIndexFile(index[static_cast<size_t>(k)], dir + "/" + names.indexFiles[static_cast<size_t>(k)],
                               static_cast<uint8_t>(defs[static_cast<size_t>(k)].keyLength),
                               defs[static_cast<size_t>(k)].duplicates)) {
      _exit(3);
    }
  }
  // The movies there are now.
  std::vector<int32_t> live;
  int next = 1;
  for (int32_t n = 1; n < engine::recordSlots(data); ++n) {
    app::MovieRecord m;
    engine::readRecord(data, n, m.data());
    if (m.status() != app::kStatusInUse) continue;
    live.push_back(n);
    next = std::max(next, support::textToInt(m.get(app::MovieField::MovNo)) + 1);
  }
  auto say = [&](char what, int number) {
    const std::string line = std::string(1, what) + " " + std::to_string(number) + "\n";
    if (write(pipeOut, line.data(), line.size()) < 0) _exit(4);
  };
  std::mt19937 rng(seed);
  for (int step = 0; step < 100000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 6 || live.size() < 3) {
      // Add: the memo is stored while the form is edited, then the movie and its keys.
      const int number = next++;
      app::MovieRecord m = movie(number, titleFor(number));
      m.setStatus(app::kStatusInUse);
      m.setMemo(0);
      const std::string memo = memoFor(number);
      if (!memo.empty()) {
        std::string buffer = app::blankMemoBuffer();
        buffer.replace(0, memo.size(), memo);
        app::storeMemo(buffer, m, data, 0);
      }
      int32_t n = 0;
      engine::addRecord(data, n, m.data());
      for (int k = 1; k <= app::kKeyCount; ++k) {
        std::string key = app::buildKey(m, k);
        engine::insertKey(index[static_cast<size_t>(k - 1)], n, key);
      }
      live.push_back(n);
      say('A', number);
    } else if (op < 8) {
      // Edit: new keys in, old keys out, the record written back.
      const int32_t n = live[rng() % live.size()];
      app::MovieRecord m;
      engine::readRecord(data, n, m.data());
      std::array<std::string, app::kKeyCount> old;
      for (int k = 1; k <= app::kKeyCount; ++k) old[static_cast<size_t>(k - 1)] = app::buildKey(m, k);
      const int number = support::textToInt(m.get(app::MovieField::MovNo));
      m.set(app::MovieField::Title, editedTitleFor(number));
      m.set(app::MovieField::Note, "Edited at step " + std::to_string(step));
      for (int k = 1; k <= app::kKeyCount; ++k) {
        std::string key = app::buildKey(m, k);
        if (key != old[static_cast<size_t>(k - 1)]) engine::insertKey(index[static_cast<size_t>(k - 1)], n, key);
      }
      for (int k = 1; k <= app::kKeyCount; ++k) {
        std::string key = app::buildKey(m, k);
        std::string gone = old[static_cast<size_t>(k - 1)];
        int32_t ref = n;
        if (key != gone) engine::removeKey(index[static_cast<size_t>(k - 1)], ref, gone);
      }
      engine::writeRecord(data, n, m.data());
    } else {
      // Delete: the memo chain, the movie, its keys.
      const size_t at = rng() % live.size();
      const int32_t n = live[at];
      live.erase(live.begin() + static_cast<long>(at));
      app::MovieRecord m;
      engine::readRecord(data, n, m.data());
      const int number = support::textToInt(m.get(app::MovieField::MovNo));
      say('d', number);
      app::deleteMemoChain(data, m.memo(), app::catalogueMemoGeometry());
      engine::deleteRecord(data, n);
      for (int k = 1; k <= app::kKeyCount; ++k) {
        std::string key = app::buildKey(m, k);
        int32_t ref = n;
        engine::removeKey(index[static_cast<size_t>(k - 1)], ref, key);
      }
      say('D', number);
    }
  }
  _exit(0);
}

TEST_F(RepairTest, MoviesWhoseAddReturnedSurviveAKilledProgram) {
  {
    TestCatalogue cat(dir.path());
    for (int i = 1; i <= 40; ++i) {
      app::MovieRecord m = movie(i, titleFor(i));
      cat.add(m, memoFor(i));
    }
  }
  std::set<int> added;
  for (int i = 1; i <= 40; ++i) added.insert(i);
  std::set<int> deleted;
  std::set<int> deleting;
  std::set<int> memoCut;  // deletes that were cut short may have taken part of the memo
  std::mt19937 rng(2024);
  constexpr int kRounds = 80;
  int reportedAdds = 0;
  int reportedDeletes = 0;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      changeCatalogue(dir.path(), fds[1], static_cast<unsigned>(round * 7919 + 1));
    }
    close(fds[1]);
    usleep(static_cast<useconds_t>(1000 + rng() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child ended by itself, status " << status;
    std::string said;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    std::istringstream lines(said);
    char what;
    int number;
    while (lines >> what >> number) {
      if (what == 'A') {
        added.insert(number);
        ++reportedAdds;
      }
      if (what == 'D') ++reportedDeletes;
      if (what == 'd') deleting.insert(number);
      if (what == 'D') {
        deleting.erase(number);
        deleted.insert(number);
      }
    }

    // The repair: purged and rebuilt.
    scriptWalk(true);
    ASSERT_EQ(run(round % 2 ? fastOptions() : plainOptions()), 0) << "round " << round;
    const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
    ASSERT_TRUE(check.ok()) << "round " << round << "\n" << check.report();

    // Every movie that must be there is there, once, with its memo.
    engine::engineStartup();
    engine::DataFile data;
    ASSERT_TRUE(engine::openDataFile(data, path("MYVIDS.TSC"), kSize));
    std::map<int, int> seen;
    for (int32_t n = 1; n < engine::recordSlots(data); ++n) {
      app::MovieRecord m;
      engine::readRecord(data, n, m.data());
      if (m.status() != app::kStatusInUse) continue;
      const int movieNumber = support::textToInt(m.get(app::MovieField::MovNo));
      ++seen[movieNumber];
      const std::string title = support::trimRight(m.get(app::MovieField::Title));
      EXPECT_TRUE(title == titleFor(movieNumber) || title == editedTitleFor(movieNumber)) << title;
      if (added.count(movieNumber) && !deleting.count(movieNumber) && !memoCut.count(movieNumber)) {
        EXPECT_EQ(memoText(data, m.memo()), support::trimRight(memoFor(movieNumber))) << movieNumber;
      }
    }
    engine::releaseDataFile(data);
    for (int a : added) {
      if (deleted.count(a) || deleting.count(a)) continue;
      EXPECT_EQ(seen[a], 1) << "round " << round << ": movie " << a << " lost";
    }
    for (int d : deleted) EXPECT_EQ(seen.count(d), 0u) << "round " << round << ": movie " << d << " came back";
    // Movies being added or deleted when the child died are either there or not; from
    // now on they count as whatever they are.
    for (const auto& [movieNumber, count] : seen) {
      if (!deleted.count(movieNumber)) added.insert(movieNumber);
    }
    for (int d : deleting) {
      if (seen.count(d)) {
        added.insert(d);
        memoCut.insert(d);
      } else {
        deleted.insert(d);
      }
    }
    deleting.clear();
    if (HasFailure()) break;
  }
  // The children got somewhere before they were killed.
  EXPECT_GT(reportedAdds, kRounds);
  EXPECT_GT(reportedDeletes, kRounds / 4);
  std::printf("crash test: %d adds and %d deletes returned in %d killed runs\n", reportedAdds, reportedDeletes, kRounds);
}

}  // namespace
}  // namespace repairtest
