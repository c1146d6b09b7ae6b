// bench_repair: AFFIX's rebuild against SQLite doing the same work on the same catalogue.
//
//   bench_repair [movies] [directory]
//
// The catalogue has 100,000 movies unless a size is given (or set in $RM_BENCH_MOVIES).
// Files go to the directory given, else $TMPDIR, else /tmp, and are removed afterwards.
//
// The catalogue: synthetic movies made with the movie record and key code of the
// catalogue program; every tenth movie has a memo of one to three memo records (stored
// before the movie, as the entry form stores them), and every fiftieth movie is deleted
// again, memo and all, so that a purge has something to purge. The SQLite peer holds
// the same catalogue as a user of SQLite would: the movies in a table with the seven
// keys as columns (built by the same code) and the seven indexes on them (the
// movie-number index UNIQUE), the memo records in a table of their own, and the same
// movies and memos deleted again; rollback journal, synchronous=FULL.
//
// The work, and the same work on the SQLite side:
//   - rebuild without purging: AFFIX reads the data file, builds the seven indexes and
//     replaces the index files, every new file brought to the disk; SQLite: REINDEX
//     (every index emptied and built again from the table), one commit;
//   - rebuild with purging: AFFIX also copies the movies in use with their memo chains
//     into a fresh data file that replaces the old one; SQLite: VACUUM (the live rows of
//     both tables copied into a fresh database, its indexes built again, the file
//     replaced). Both start from the same catalogue, restored before each run.
// Each is measured four ways, the threads of each side printed beside its figures:
//   - in this process, one thread each: AFFIX with one worker thread (its main thread
//     reads the data file while the worker builds), SQLite with PRAGMA threads=0;
//   - in this process, all threads: AFFIX with its worker threads as shipped (one fewer
//     than the machine has, at most seven), SQLite with as many helper threads for its
//     sorter (PRAGMA threads);
//   - whole processes, all threads: the real AFFIX program on a pseudo-terminal, driven
//     with keys (the catalogue chosen, the purge question answered, the completion
//     notice closed), against the sqlite3 command-line program;
//   - whole processes confined to one CPU (sched_setaffinity before the program starts):
//     the same two programs, AFFIX still starting its worker threads as shipped.
// At 100,000 movies or fewer each side runs three times, the sides taking turns, and
// the median run of each is printed; above, once.
// In this process AFFIX runs headless (scripted keys, a console in memory); a whole
// process also starts up, draws its screens on the terminal and ends.
// At 100,000 movies or fewer, for information, AFFIX also runs the plain way (one read
// per record, insertKey on the 32-page stack).
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/pty_program.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/blockio.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "repair/affix.h"
#include "screen/keyboard.h"

namespace {

namespace fs = std::filesystem;
using benchkit::check;
using benchkit::compare;
using benchkit::exec;
using benchkit::Figure;
using benchkit::Side;

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {
    static const char* syl[] = {"ka", "lo", "ri", "ta", "mo", "ne", "su", "vi", "da", "pe", "ro", "li",
                                "an", "el", "or", "us", "im", "ba", "co", "fi", "ge", "hu", "jo", "ze"};
    for (int i = 0; i < 600; ++i) {
      std::string w;
      const int n = 1 + static_cast<int>(rng_() % 3);
      for (int j = 0; j < n; ++j) w += syl[rng_() % 24];
      w[0] = static_cast<char>(w[0] - 'a' + 'A');
      words_.push_back(w);
    }
  }

  catalog::MovieRecord movie(int number) {
    catalog::MovieRecord r;
    catalog::blankRecord(r);
    r.setStatus(0);
    std::string title;
    const int n = 1 + static_cast<int>(rng_() % 4);
    for (int i = 0; i < n; ++i) {
      if (i > 0) title += ' ';
      title += pick();
    }
    r.set(catalog::MovieField::Title, title);
    r.set(catalog::MovieField::StarL, pick() + pick());
    r.set(catalog::MovieField::StarF, pick());
    r.set(catalog::MovieField::CoStarL, pick() + pick());
    r.set(catalog::MovieField::CoStarF, pick());
    r.set(catalog::MovieField::DirL, pick());
    r.set(catalog::MovieField::DirF, pick());
    static const char* cats[] = {"Action", "Comedy", "Drama", "Horror", "Music", "Sci-Fi", "War", "Kids"};
    r.set(catalog::MovieField::Cat, cats[rng_() % 8]);
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%05u", static_cast<unsigned>(rng_() % 30000));
    r.set(catalog::MovieField::TapeNo, buf);
    std::snprintf(buf, sizeof buf, "%02u%02u00", static_cast<unsigned>(rng_() % 6), static_cast<unsigned>(rng_() % 60));
    r.set(catalog::MovieField::Start, buf);
    std::snprintf(buf, sizeof buf, "%7d", number);
    r.set(catalog::MovieField::MovNo, buf);
    r.set(catalog::MovieField::Note, "Recorded from broadcast; " + pick() + " edition");
    return r;
  }

  int memoRecords() { return 1 + static_cast<int>(rng_() % 3); }

 private:
  std::string pick() { return words_[rng_() % words_.size()]; }
  std::mt19937 rng_;
  std::vector<std::string> words_;
};

struct Built {
  int live = 0;
  int memoRecords = 0;
  int deleted = 0;
};

constexpr const char* kIndexSql[catalog::kKeyCount] = {
    "CREATE INDEX x1 ON movies(k1)", "CREATE INDEX x2 ON movies(k2)", "CREATE INDEX x3 ON movies(k3)",
    "CREATE INDEX x4 ON movies(k4)", "CREATE INDEX x5 ON movies(k5)", "CREATE INDEX x6 ON movies(k6)",
    "CREATE UNIQUE INDEX x7 ON movies(k7)"};

// Writes BENCH.TSC in dir and the same catalogue into the SQLite database.
Built buildCatalogue(const std::string& dir, int movies, sqlite3* db) {
  Built b;
  Generator gen(20240601);
  const int size = catalog::kMovieRecordSize;
  std::vector<uint8_t> image;
  std::vector<std::pair<int32_t, int32_t>> toDelete;  // movie slot, memo head
  std::vector<int32_t> memoOwner;                     // the movie slot of each memo slot, 0 for a movie
  int32_t slot = 1;
  for (int i = 1; i <= movies; ++i) {
    catalog::MovieRecord m = gen.movie(i);
    const int32_t movieSlot = slot + (i % 10 == 0 ? gen.memoRecords() : 0);
    if (i % 10 == 0) {
      const int count = movieSlot - slot;
      const int32_t head = slot;
      for (int c = 0; c < count; ++c) {
        std::vector<uint8_t> memo(static_cast<size_t>(size), ' ');
        engine::putInt32(memo.data(), catalog::kStatusMemo);
        const std::string text = "Memo line " + std::to_string(c + 1) + " of movie " + std::to_string(i);
        std::memcpy(memo.data() + 4, text.data(), std::min<size_t>(text.size(), 40));
        engine::putInt32(memo.data() + size - 4, c + 1 < count ? slot + 1 : 0);
        image.insert(image.end(), memo.begin(), memo.end());
        memoOwner.push_back(movieSlot);
        ++slot;
        ++b.memoRecords;
      }
      m.setMemo(head);
    }
    image.insert(image.end(), m.data(), m.data() + size);
    memoOwner.push_back(0);
    if (i % 50 == 0) toDelete.emplace_back(slot, m.memo());
    ++slot;
  }
  engine::DataFile data;
  engine::createDataFile(data, dir + "/BENCH.TSC", static_cast<uint16_t>(size));
  int32_t first = 0;
  engine::appendRecords(data, slot - 1, image.data(), first);
  for (auto [movieSlot, head] : toDelete) {
    b.memoRecords -= catalog::deleteMemoChain(data, head, catalog::catalogueMemoGeometry());
    engine::deleteRecord(data, movieSlot);
    ++b.deleted;
  }
  engine::closeDataFile(data);

  // SQLite: every movie and memo record, the indexes, then the same deletions.
  exec(db, "CREATE TABLE movies(id INTEGER PRIMARY KEY, k1 TEXT, k2 TEXT, k3 TEXT, k4 TEXT, k5 TEXT,"
           " k6 TEXT, k7 TEXT, rec BLOB)");
  exec(db, "CREATE TABLE memos(id INTEGER PRIMARY KEY, movie INTEGER, rec BLOB)");
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* insMemo = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prep");
  check(sqlite3_prepare_v2(db, "INSERT INTO memos VALUES(?,?,?)", -1, &insMemo, nullptr), db, "prep");
  for (int32_t n = 1; n < slot; ++n) {
    const uint8_t* rec = image.data() + static_cast<size_t>(n - 1) * size;
    const int32_t owner = memoOwner[static_cast<size_t>(n - 1)];
    if (owner != 0) {
      sqlite3_bind_int(insMemo, 1, n);
      sqlite3_bind_int(insMemo, 2, owner);
      sqlite3_bind_blob(insMemo, 3, rec, size, SQLITE_STATIC);
      check(sqlite3_step(insMemo), db, "insert memo");
      sqlite3_reset(insMemo);
      continue;
    }
    catalog::MovieRecord m;
    std::memcpy(m.data(), rec, static_cast<size_t>(size));
    sqlite3_bind_int(ins, 1, n);
    for (int k = 1; k <= catalog::kKeyCount; ++k) {
      const std::string key = catalog::buildKey(m, k);
      sqlite3_bind_text(ins, 1 + k, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_blob(ins, 9, rec, size, SQLITE_STATIC);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(insMemo);
  for (const char* sql : kIndexSql) exec(db, sql);
  exec(db, "COMMIT");
  exec(db, "BEGIN");
  for (auto [movieSlot, head] : toDelete) {
    // A movie's memo records lie just before it.
    if (head != 0) {
      exec(db, "DELETE FROM memos WHERE id BETWEEN " + std::to_string(head) + " AND " + std::to_string(movieSlot - 1));
    }
    exec(db, "DELETE FROM movies WHERE id=" + std::to_string(movieSlot));
  }
  exec(db, "COMMIT");
  b.live = static_cast<int>(benchkit::queryInt(db, "SELECT count(*) FROM movies"));
  const long long memos = benchkit::queryInt(db, "SELECT count(*) FROM memos");
  if (b.live != movies - b.deleted || memos != b.memoRecords) {
    std::fprintf(stderr, "bench_repair: the SQLite catalogue differs: %d movies, %lld memo records\n", b.live, memos);
    std::exit(1);
  }
  return b;
}

// AFFIX headless in this process on dir: choose the one catalogue, answer the purge
// question, let it run, and close the completion notice.
Figure runAffixHere(const std::string& dir, bool purge, bool fast, int workers) {
  platform::HeadlessHost host;
  platform::throwOnProgramEnd();
  platform::setCommandLine({dir});
  host.keys().key(platform::keys::kEnter).type(purge ? "Y" : "N").pause(1000).key(' ');
  repair::RepairOptions options;
  options.fastRebuild = fast;
  options.workerThreads = workers;
  const benchkit::Stopwatch watch;
  try {
    repair::runAffix(options);
  } catch (const platform::ProgramEnded& e) {
    if (e.exitCode != 0) {
      std::fprintf(stderr, "AFFIX ended with %d\n", e.exitCode);
      std::exit(1);
    }
  } catch (const platform::ScriptExhausted&) {
    std::fprintf(stderr, "AFFIX waits for a key:\n%s\n", host.console().screenText().c_str());
    std::exit(1);
  }
  const Figure f = watch.elapsed();
  platform::setEndStep(nullptr);
  if (!host.keys().empty()) {
    std::fprintf(stderr, "AFFIX did not run to its end:\n%s\n", host.console().screenText().c_str());
    std::exit(1);
  }
  return f;
}

// The AFFIX program on a pseudo-terminal, on one CPU when cpu is not negative. Sets
// `completed` to the seconds from its start to the completion notice.
Figure runAffixProgram(const std::string& dir, bool purge, int cpu, double& completed) {
  benchkit::PtyProgram p;
  benchkit::ChildLaunch launch;
  launch.argv = {AFFIX_PROGRAM, dir};
  launch.env = {{"XDG_CONFIG_HOME", dir + "/config"}};
  launch.cpu = cpu;
  const auto started = std::chrono::steady_clock::now();
  if (!p.start(launch)) std::exit(1);
  auto expect = [&](const char* text, int timeoutMs) {
    if (p.waitForText(text, timeoutMs)) return;
    std::fprintf(stderr, "AFFIX did not show \"%s\"; its last output:\n%s\n", text, p.tail().c_str());
    std::exit(1);
  };
  expect("BENCH.TSC", 30'000);
  p.send("\r");
  expect("Purge Deleted Records", 30'000);
  p.send(purge ? "Y" : "N");
  expect("Process Completed", 3'600'000);
  completed = benchkit::seconds(started);
  p.send(" ");
  Figure f;
  if (!p.finish(30'000, f)) {
    std::fprintf(stderr, "AFFIX did not end cleanly; its last output:\n%s\n", p.tail().c_str());
    std::exit(1);
  }
  return f;
}

// SQLite in this process: REINDEX, or VACUUM when purging, with `threads` helper threads.
Figure runSqliteHere(const std::string& path, bool purge, int threads) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, "open");
  exec(db, "PRAGMA journal_mode=DELETE");
  exec(db, "PRAGMA synchronous=FULL");
  exec(db, "PRAGMA threads=" + std::to_string(threads));
  const Figure f = benchkit::measure([&] { exec(db, purge ? "VACUUM" : "REINDEX"); });
  sqlite3_close(db);
  return f;
}

// The sqlite3 program doing the same, on one CPU when cpu is not negative.
Figure runSqliteProgram(const std::string& path, bool purge, int threads, int cpu) {
  benchkit::ChildLaunch launch;
  launch.argv = {SQLITE3_PROGRAM, "-batch", path,
                 "PRAGMA synchronous=FULL; PRAGMA threads=" + std::to_string(threads) + "; " +
                     (purge ? "VACUUM;" : "REINDEX;")};
  launch.cpu = cpu;
  return benchkit::runProcessOrExit(launch);
}

// Copies a file and brings the copy to the disk, so that its writing does not fall into
// the next measurement.
void copySynced(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  const int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::perror(to.c_str());
  if (fd >= 0) ::close(fd);
}

void run(int movies, const std::string& base) {
  const std::string dir = base + "/bench-repair-" + std::to_string(movies);
  const std::string saved = dir + "/saved";
  fs::remove_all(dir);
  fs::create_directories(saved);
  {
    // The record and key code need the keyboard's case tables and the record definition.
    platform::HeadlessHost host;
    screen::InitKeyboard();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir;
    catalog::startRecordDefinition();
  }
  const std::string sqlPath = dir + "/bench.sqlite";
  Built b;
  {
    sqlite3* db = nullptr;
    check(sqlite3_open(sqlPath.c_str(), &db), db, "open");
    exec(db, "PRAGMA journal_mode=DELETE");
    b = buildCatalogue(dir, movies, db);
    sqlite3_close(db);
  }
  fs::copy_file(dir + "/BENCH.TSC", saved + "/BENCH.TSC");
  fs::copy_file(sqlPath, saved + "/bench.sqlite");
  auto restore = [&] {
    copySynced(saved + "/BENCH.TSC", dir + "/BENCH.TSC");
    copySynced(saved + "/bench.sqlite", sqlPath);
  };

  const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int affixWorkers = std::min(std::max(1, machine - 1), catalog::kKeyCount);
  const int peerThreads = benchkit::sqliteThreads(sqlPath, affixWorkers);
  const int cpu = benchkit::allowedCpu(benchkit::CpuEnd::kFirst);
  std::printf("bench_repair: %d movies (%d live, %d memo records, %d deleted), files in %s\n", movies, b.live,
              b.memoRecords, b.deleted, dir.c_str());
  std::printf("  %d CPUs; both sides bring every file they write to the disk before they end\n", machine);
  std::fflush(stdout);

  const std::string oneAffix = "main thread reads the data file, 1 worker builds the indexes";
  const std::string allAffix = "main thread reads, " + std::to_string(affixWorkers) + " workers build (as shipped)";
  const std::string onePeer = "1 thread (PRAGMA threads=0)";
  const std::string allPeer = "main thread + " + std::to_string(peerThreads) + " sorter threads (PRAGMA threads=" +
                              std::to_string(peerThreads) + ")";
  const std::string pinnedAffix = "pinned to CPU " + std::to_string(cpu) + ", main + " + std::to_string(affixWorkers) +
                                  " workers share it";
  const std::string pinnedPeer = "pinned to CPU " + std::to_string(cpu) + ", 1 thread";
  // The median time from the program's start to its completion notice.
  auto completedAt = [](std::vector<double> done) {
    std::sort(done.begin(), done.end());
    char buf[64];
    std::snprintf(buf, sizeof buf, "; done at %.3f s", done[done.size() / 2]);
    return std::string(buf);
  };

  // Each side runs `rounds` times, the two sides in turn, each run from the same files;
  // the median run of each side (by wall time) is printed.
  const int rounds = movies <= 100000 ? 3 : 1;
  if (rounds > 1) {
    std::printf("  the median of %d runs of each side, the two sides taking turns\n", rounds);
  } else {
    std::printf("  one run of each side, the two sides taking turns\n");
  }
  for (const bool purge : {false, true}) {
    const std::string peerWork = purge ? "VACUUM" : "REINDEX";
    std::printf(purge ? "  rebuild with purge (SQLite: VACUUM)\n" : "  rebuild, no purge (SQLite: REINDEX)\n");
    auto fresh = [&](auto run) {
      return [&, run] {
        if (purge) restore();
        return run();
      };
    };
    auto turns = [&](int n, auto ours, auto peer) {
      return benchkit::alternate(n, fresh(ours), fresh(peer));
    };
    {
      const auto [ours, peer] = turns(
          rounds, [&] { return runAffixHere(dir, purge, true, 1); }, [&] { return runSqliteHere(sqlPath, purge, 0); });
      compare("in this process, one thread each", Side{"AFFIX", ours, oneAffix},
              Side{"SQLite", peer, peerWork + ", " + onePeer});
    }
    {
      const auto [ours, peer] =
          turns(rounds, [&] { return runAffixHere(dir, purge, true, 0); },
                [&] { return runSqliteHere(sqlPath, purge, peerThreads); });
      compare("in this process, all threads", Side{"AFFIX", ours, allAffix},
              Side{"SQLite", peer, peerWork + ", " + allPeer});
    }
    {
      std::vector<double> done;
      const auto [ours, peer] = turns(
          rounds,
          [&] {
            done.push_back(0);
            return runAffixProgram(dir, purge, -1, done.back());
          },
          [&] { return runSqliteProgram(sqlPath, purge, peerThreads, -1); });
      compare("whole processes, all threads",
              Side{"AFFIX program", ours, "on a pseudo-terminal, " + allAffix + completedAt(done)},
              Side{"sqlite3", peer, peerWork + ", " + allPeer});
    }
    {
      std::vector<double> done;
      const auto [ours, peer] = turns(
          rounds,
          [&] {
            done.push_back(0);
            return runAffixProgram(dir, purge, cpu, done.back());
          },
          [&] { return runSqliteProgram(sqlPath, purge, 0, cpu); });
      compare("whole processes, one CPU", Side{"AFFIX program", ours, pinnedAffix + completedAt(done)},
              Side{"sqlite3", peer, peerWork + ", " + pinnedPeer});
    }
    if (movies <= 100000) {
      const auto [ours, peer] = turns(
          1, [&] { return runAffixHere(dir, purge, false, 0); }, [&] { return runSqliteHere(sqlPath, purge, 0); });
      compare("(info) AFFIX the plain way, in this process, one run each",
              Side{"AFFIX", ours, "one thread, one read per record, insertKey on the 32-page stack"},
              Side{"SQLite", peer, peerWork + ", " + onePeer});
    }
    std::fflush(stdout);
  }
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int movies = benchkit::movieCount(argc, argv, 1, 100000, 100);
  run(movies, benchkit::scratchBase(argc, argv, 2));
  return 0;
}
