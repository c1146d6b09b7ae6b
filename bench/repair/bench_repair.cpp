// bench_repair: AFFIX's rebuild against SQLite building the same seven indexes.
//
//   bench_repair [movies] [directory]
//
// Without a size it runs 100,000 and then 1,000,000 movies. Files go to the directory
// given, else $TMPDIR, else /tmp, and are removed afterwards.
//
// The catalogue: synthetic movies made with the movie record and key code of the
// catalogue program; every tenth movie has a memo of one to three memo records (stored
// before the movie, as the entry form stores them), and every fiftieth movie is deleted
// again, memo and all, so that a purge has something to purge.
//
// Ours: the whole AFFIX program run headless (file dialog, purge question, every pass,
// the files replaced and brought to the disk), once without and once with purging.
// The fast way builds the seven indexes on worker threads (one fewer than the machine
// has); for information also with one worker thread, and at 100,000 movies the plain
// way (one read per record, the 32-page stack), as the catalogue program's engine does.
// Peer: SQLite with the same live movies in a table with the seven keys as columns (the
// keys built by the same code), timing CREATE INDEX for the seven keys in one
// transaction (the movie-number index UNIQUE), synchronous=FULL as shipped.
// Ratios ours/SQLite below 1: ours is faster.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "bench/common/bench_common.h"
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
using benchkit::exec;
using benchkit::seconds;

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
    for (int i = 0; i < n; ++i) title += (i ? " " : "") + pick();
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

// Writes NAME.TSC in dir and fills the SQLite table with the live movies' keys.
Built buildCatalogue(const std::string& dir, int movies, sqlite3* db) {
  Built b;
  Generator gen(20240601);
  const int size = catalog::kMovieRecordSize;
  std::vector<uint8_t> image;
  std::vector<std::pair<int32_t, int32_t>> toDelete;  // movie slot, memo head
  int32_t slot = 1;
  for (int i = 1; i <= movies; ++i) {
    catalog::MovieRecord m = gen.movie(i);
    if (i % 10 == 0) {
      const int count = gen.memoRecords();
      const int32_t head = slot;
      for (int c = 0; c < count; ++c) {
        std::vector<uint8_t> memo(static_cast<size_t>(size), ' ');
        engine::putInt32(memo.data(), catalog::kStatusMemo);
        const std::string text = "Memo line " + std::to_string(c + 1) + " of movie " + std::to_string(i);
        std::memcpy(memo.data() + 4, text.data(), std::min<size_t>(text.size(), 40));
        engine::putInt32(memo.data() + size - 4, c + 1 < count ? slot + 1 : 0);
        image.insert(image.end(), memo.begin(), memo.end());
        ++slot;
        ++b.memoRecords;
      }
      m.setMemo(head);
    }
    image.insert(image.end(), m.data(), m.data() + size);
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
  std::vector<bool> deletedSlot(static_cast<size_t>(slot), false);
  for (auto [movieSlot, head] : toDelete) deletedSlot[static_cast<size_t>(movieSlot)] = true;

  exec(db, "CREATE TABLE movies(id INTEGER PRIMARY KEY, k1 TEXT, k2 TEXT, k3 TEXT, k4 TEXT, k5 TEXT,"
           " k6 TEXT, k7 TEXT, rec BLOB)");
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prep");
  for (int32_t n = 1; n < slot; ++n) {
    catalog::MovieRecord m;
    std::memcpy(m.data(), image.data() + static_cast<size_t>(n - 1) * size, static_cast<size_t>(size));
    if (m.status() != 0) continue;
    if (deletedSlot[static_cast<size_t>(n)]) continue;
    sqlite3_bind_int(ins, 1, n);
    for (int k = 1; k <= catalog::kKeyCount; ++k) {
      const std::string key = catalog::buildKey(m, k);
      sqlite3_bind_text(ins, 1 + k, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_blob(ins, 9, m.data(), size, SQLITE_TRANSIENT);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
    ++b.live;
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  return b;
}

double sqliteIndexes(sqlite3* db) {
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    const std::string sql = "DROP INDEX IF EXISTS x" + std::to_string(k);
    exec(db, sql.c_str());
  }
  const auto t = std::chrono::steady_clock::now();
  exec(db, "BEGIN");
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    const std::string sql = std::string("CREATE ") + (k == 7 ? "UNIQUE " : "") + "INDEX x" + std::to_string(k) +
                            " ON movies(k" + std::to_string(k) + ")";
    exec(db, sql.c_str());
  }
  exec(db, "COMMIT");
  return seconds(t);
}

// AFFIX headless on dir: choose the one catalogue, answer the purge question, let it
// run, and close the completion notice.
double runAffix(const std::string& dir, bool purge, bool fast, int workers = 0) {
  platform::HeadlessHost host;
  platform::throwOnProgramEnd();
  platform::setCommandLine({dir});
  host.keys().key(platform::keys::kEnter).type(purge ? "Y" : "N").pause(1000).key(' ');
  repair::RepairOptions options;
  options.fastRebuild = fast;
  options.workerThreads = workers;
  const auto t = std::chrono::steady_clock::now();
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
  const double s = seconds(t);
  platform::setEndStep(nullptr);
  if (!host.keys().empty()) {
    std::fprintf(stderr, "AFFIX did not run to its end:\n%s\n", host.console().screenText().c_str());
    std::exit(1);
  }
  return s;
}

void row(const char* what, double ours, double peer) {
  std::printf("  %-40s ours %8.3f s  SQLite %8.3f s  ours/SQLite %5.2f\n", what, ours, peer, ours / peer);
}

void run(int movies, const std::string& base, bool plainToo) {
  const std::string dir = base + "/bench-repair-" + std::to_string(movies);
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    // The record and key code need the keyboard's case tables and the record definition.
    platform::HeadlessHost host;
    screen::InitKeyboard();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir;
    catalog::startRecordDefinition();
  }
  sqlite3* db = nullptr;
  check(sqlite3_open((dir + "/bench.sqlite").c_str(), &db), db, "open");
  exec(db, "PRAGMA journal_mode=DELETE");
  const Built b = buildCatalogue(dir, movies, db);
  std::printf("bench_repair: %d movies (%d live, %d memo records, %d deleted), files in %s\n", movies, b.live,
              b.memoRecords, b.deleted, dir.c_str());
  std::fflush(stdout);

  const double peer1 = sqliteIndexes(db);
  const double off = runAffix(dir, false, true);
  row("rebuild, no purge", off, peer1);
  std::fflush(stdout);
  const double single = runAffix(dir, false, true, 1);
  row("(info) one worker thread, no purge", single, peer1);
  if (plainToo) {
    const double plain = runAffix(dir, false, false);
    row("(info) the plain way, no purge", plain, peer1);
  }
  const double peer2 = sqliteIndexes(db);
  const double on = runAffix(dir, true, true);
  row("rebuild with purge", on, peer2);
  std::fflush(stdout);
  sqlite3_close(db);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = benchkit::scratchBase(argc, argv, 2);
  if (argc > 1) {
    const int movies = std::atoi(argv[1]);
    run(movies, dir, movies <= 100000);
  } else {
    run(100000, dir, true);
    run(1000000, dir, false);
  }
  return 0;
}
