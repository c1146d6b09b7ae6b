// bench_search: the search under a query and the count, against SQLite running the same
// filter in title order on the same rows, measured in the same run.
//
//   bench_search [movies] [directory]
//
// Without a size it runs 100,000 and then 1,000,000 movies. Files go to the directory
// given, else $TMPDIR, else /tmp, and are removed afterwards. The catalogue MYVIDS is a
// synthetic collection written with the catalogue's own record and key code (the seven
// indexes built in memory, as the repair utility does); the SQLite database holds the
// same rows: the 337-byte record as a blob, with the title key, the title and the year
// as columns and an index on the title key. Figures, each the median of three runs after
// one warm-up run, in wall and CPU seconds, ours beside SQLite's and as the ratio
// ours/SQLite (below 1: ours is faster):
//
//   (a) the search pass with the query  TITLE CT "storm" AND YEAR LT 1950  (about 2.7%
//       of the movies match): ours steps through the title index, reads every movie into
//       a record buffer and tests it (SearchPass, the pass RMK's search runs, without
//       its screen); SQLite runs
//         SELECT id, rec FROM movies WHERE instr(upper(title), 'STORM') > 0
//                AND year < 1950 ORDER BY k1, id
//       through the title key index. Both give the same record numbers in the same order
//       (checked).
//   (b) the count: ours reads every entry of the title index and its movie (RMK's count);
//       SQLite walks the title key index and fetches every row's record
//       (SELECT rec FROM movies ORDER BY k1, id). For information, SQLite's
//       SELECT count(*), which reads no rows at all.
//   The ratio is against SQLite as it comes (a page cache of 2 MB; ours keeps 32 index
//   pages and reads each record from the file). For information, (a) and (b) once more
//   with SQLite's database mapped into memory (mmap_size 4 GB), which spares it the
//   read call per page that both sides otherwise make.
//   (c) for information, the whole program: RMK headless from Run on the query screen to
//       the final counts line, answering N at every stop (each stop shows the movie on the
//       form); per movie read and per stop. SQLite has no such program; no ratio.
//
// Both sides read files that the operating system already holds in its cache after the
// warm-up run; nothing is written while measuring.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/count.h"
#include "app/mainprogram.h"
#include "app/search.h"
#include "bench/common/bench_common.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexbuild.h"
#include "engine/indexfile.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "reports/query.h"
#include "reports/queryfile.h"

namespace {

namespace fs = std::filesystem;
using benchkit::check;
using benchkit::exec;
using catalog::MovieField;

constexpr const char* kWord = "storm";
constexpr int kYearLimit = 1950;

// ---- the synthetic catalogue ----

const char* const kWords[] = {"Night", "River", "Shadow", "Golden", "Silent", "Last", "Blue", "Iron",
                              "Winter", "Lost", "City", "Stranger", "Storm", "Garden", "Empire", "Dream"};
const char* const kNames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Grant", "Hayes",
                              "Irwin", "Jones", "Keller", "Lewis", "Moore", "Nolan", "Owens", "Price"};
const char* const kFirst[] = {"Anne", "Bert", "Carl", "Dora", "Emma", "Fred", "Gina", "Hank"};
const char* const kCategories[] = {"ACTION", "COMEDY", "DRAMA", "MYSTERY", "WESTERN", "HORROR", "TV", "WAR"};

std::string fit(const std::string& s, int width) {
  std::string out = s.substr(0, static_cast<size_t>(width));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string rightAligned(long v, int width) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) >= width) return digits.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

catalog::MovieRecord makeMovie(int i, std::mt19937& rng) {
  auto pick = [&](const auto& list) { return list[rng() % (sizeof(list) / sizeof(list[0]))]; };
  catalog::MovieRecord r;
  catalog::blankRecord(r);
  r.setStatus(0);
  r.set(MovieField::Title,
        fit(std::string(pick(kWords)) + " " + pick(kWords) + " " + std::to_string(rng() % 100000), 40));
  r.set(MovieField::StarF, fit(pick(kFirst), 12));
  r.set(MovieField::StarL, fit(pick(kNames), 12));
  r.set(MovieField::CoStarF, fit(pick(kFirst), 12));
  r.set(MovieField::CoStarL, fit(pick(kNames), 12));
  r.set(MovieField::DirF, fit(pick(kFirst), 12));
  r.set(MovieField::DirL, fit(pick(kNames), 12));
  r.set(MovieField::Cat, fit(pick(kCategories), 10));
  r.set(MovieField::TapeNo, rightAligned(100000 + (i / 4), 6));
  r.set(MovieField::Start, rightAligned((i % 4) * 1200, 6));
  r.set(MovieField::MovNo, rightAligned(i, 7));
  r.set(MovieField::Year, rightAligned(1930 + static_cast<long>(rng() % 90), 4));
  return r;
}

// The catalogue files and the SQLite database with the same movies.
void build(const std::string& dir, int movies) {
  engine::engineStartup(engine::kDefaultPageSlots);
  catalog::startRecordDefinition();
  const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
  engine::DataFile data;
  if (!engine::createDataFile(data, dir + "/" + names.dataFile, catalog::kMovieRecordSize)) std::exit(1);
  const auto& defs = catalog::shippedKeyDefinitions();
  std::vector<std::unique_ptr<engine::IndexFile>> indexes;
  std::vector<std::unique_ptr<engine::IndexBuilder>> builders;
  for (int k = 0; k < catalog::kKeyCount; ++k) {
    auto index = std::make_unique<engine::IndexFile>();
    const auto& d = defs[static_cast<size_t>(k)];
    if (!engine::createIndexFile(*index, dir + "/" + names.indexFiles[static_cast<size_t>(k)],
                                 static_cast<uint8_t>(d.keyLength), d.duplicates)) {
      std::exit(1);
    }
    builders.push_back(std::make_unique<engine::IndexBuilder>(*index));
    indexes.push_back(std::move(index));
  }

  sqlite3* db = nullptr;
  check(sqlite3_open((dir + "/bench.sqlite").c_str(), &db), db, "open");
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  exec(db, "CREATE TABLE movies(id INTEGER PRIMARY KEY, k1 TEXT, title TEXT, year INTEGER, rec BLOB)");
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");

  std::mt19937 rng(1995);
  for (int i = 1; i <= movies; ++i) {
    const catalog::MovieRecord r = makeMovie(i, rng);
    int32_t n = 0;
    engine::addRecord(data, n, r.data());
    for (int k = 1; k <= catalog::kKeyCount; ++k) {
      std::string key = catalog::buildKey(r, k);
      if (!builders[static_cast<size_t>(k - 1)]->add(n, key)) std::exit(1);
    }
    const std::string k1 = catalog::buildKey(r, 1);
    const std::string title = r.get(MovieField::Title);
    sqlite3_bind_int(ins, 1, n);
    sqlite3_bind_text(ins, 2, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, std::atoi(r.get(MovieField::Year).c_str()));
    sqlite3_bind_blob(ins, 5, r.data(), catalog::kMovieRecordSize, SQLITE_TRANSIENT);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  exec(db, "CREATE INDEX movies_k1 ON movies(k1)");
  exec(db, "ANALYZE");
  sqlite3_close(db);

  for (auto& b : builders) b->finish();
  for (auto& index : indexes) engine::closeIndexFile(*index);
  engine::closeDataFile(data);
}

// ---- timing ----

struct Times {
  double wall = 0, cpu = 0;
};

double cpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One warm-up run, then the median of three.
Times measure(const std::function<void()>& work) {
  work();
  std::vector<Times> runs;
  for (int i = 0; i < 3; ++i) {
    const auto t = std::chrono::steady_clock::now();
    const double c = cpuNow();
    work();
    runs.push_back({benchkit::seconds(t), cpuNow() - c});
  }
  std::sort(runs.begin(), runs.end(), [](const Times& a, const Times& b) { return a.wall < b.wall; });
  return runs[1];
}

void row(const char* what, Times ours, Times peer) {
  std::printf("  %-30s ours %8.3f s (cpu %8.3f)   SQLite %8.3f s (cpu %8.3f)   ours/SQLite %5.2f\n", what, ours.wall,
              ours.cpu, peer.wall, peer.cpu, ours.wall / peer.wall);
}

reports::QueryDef benchQuery() {
  reports::QueryDef q = reports::blankQuery();
  q.rows[0] = {"TITLE  ", "CT", kWord, "AND"};
  q.rows[1] = {"YEAR   ", "LT", std::to_string(kYearLimit), "   "};
  for (auto& r : q.rows) r.value.resize(reports::kValueWidth, ' ');
  return q;
}

// ---- (c): the whole program, headless, in a child process ----

struct WholeProgram {
  double seconds = 0;
  bool ok = false;
};

WholeProgram wholeProgram(const std::string& dir, const std::string& bin, int matches, int movies) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("AFPATH", bin.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    fs::current_path(dir);
    platform::HeadlessHost host;
    platform::throwOnProgramEnd();
    platform::setCommandLine({});
    platform::ScriptedInput& in = host.keys();
    namespace keys = platform::keys;
    WholeProgram result;
    std::chrono::steady_clock::time_point start;
    const std::string finalLine = app::searchCountsLine(movies, matches) + "      PRESS ANY KEY";
    // The opening window, the catalogue MYVIDS; Search (S), Load query (L) QUERY.VS, Run (R).
    in.key(' ').key(keys::kEnter).key('S').key('L').key(keys::kEnter);
    in.then([&] { start = std::chrono::steady_clock::now(); });
    in.key('R');
    for (int i = 0; i < matches; ++i) in.key('N');
    in.then([&] {
      result.seconds = benchkit::seconds(start);
      result.ok = host.console().rowText(25).find(finalLine) != std::string::npos;
    });
    in.key(' ').ext(keys::altLetter('X')).key(keys::kEnter).key(' ');
    try {
      (void)app::runRmk();
    } catch (const platform::ProgramEnded&) {
    } catch (const platform::ScriptExhausted&) {
      result.ok = false;
    }
    (void)!::write(fds[1], &result, sizeof result);
    ::_exit(0);
  }
  ::close(fds[1]);
  WholeProgram result;
  if (::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result.ok = false;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
}

// ---- one size ----

int run(int movies, const std::string& base) {
  const std::string dir = base + "/bench_search_" + std::to_string(::getpid()) + "_" + std::to_string(movies);
  fs::create_directories(dir);
  std::printf("bench_search: %d movies, files in %s\n", movies, dir.c_str());
  std::fflush(stdout);
  build(dir, movies);
  (void)reports::queryfile::save(dir + "/QUERY.VS", benchQuery());
  // The setup as shipped; RMK reads it at start.
  (void)catalog::writeSetupFile(dir + "/SETUP.DAT", catalog::defaultSetup());

  // Our catalogue opened as RMK opens it.
  platform::HeadlessHost host;
  engine::engineStartup(engine::kDefaultPageSlots);
  catalog::startRecordDefinition();
  catalog::startSetupOptions();
  app::resetCatalogueState();
  app::catalogue().dataPath = dir;
  catalog::setCatalogueNames("MYVIDS");
  app::openCatalogueFiles();
  if (!app::catalogue().filesReady) {
    std::fprintf(stderr, "bench_search: the catalogue does not open\n");
    return 1;
  }

  // The peer as it comes (a page cache of 2 MB), and for information with the whole
  // database mapped into memory (mmap_size 4 GB).
  sqlite3* db = nullptr;
  check(sqlite3_open_v2((dir + "/bench.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  sqlite3* mapped = nullptr;
  check(sqlite3_open_v2((dir + "/bench.sqlite").c_str(), &mapped, SQLITE_OPEN_READONLY, nullptr), mapped, "open");
  exec(mapped, "PRAGMA mmap_size=4294967296");

  // (a) the search pass.
  const reports::QueryMatcher matcher(benchQuery());
  std::vector<int32_t> ours;
  const Times searchOurs = measure([&] {
    ours.clear();
    app::CatalogueState& c = app::catalogue();
    app::SearchPass pass(c.index(1), c.data(), matcher);
    catalog::MovieRecord record;
    int32_t ref = 0;
    std::string key;
    for (;;) {
      const app::SearchPass::Step step = pass.step(record, ref, key);
      if (step == app::SearchPass::Step::kEnd) break;
      if (step == app::SearchPass::Step::kMatch) ours.push_back(ref);
    }
  });
  auto searchPeer = [&](sqlite3* on, std::vector<int32_t>& found) {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(on,
                             "SELECT id, rec FROM movies WHERE instr(upper(title), upper(?1)) > 0 AND year < ?2 "
                             "ORDER BY k1, id",
                             -1, &q, nullptr),
          on, "prepare");
    const Times t = measure([&] {
      found.clear();
      sqlite3_bind_text(q, 1, kWord, -1, SQLITE_STATIC);
      sqlite3_bind_int(q, 2, kYearLimit);
      catalog::MovieRecord record;
      while (sqlite3_step(q) == SQLITE_ROW) {
        std::memcpy(record.data(), sqlite3_column_blob(q, 1), catalog::kMovieRecordSize);
        found.push_back(sqlite3_column_int(q, 0));
      }
      sqlite3_reset(q);
    });
    sqlite3_finalize(q);
    return t;
  };
  std::vector<int32_t> peer, peerMapped;
  const Times searchSql = searchPeer(db, peer);
  const Times searchMapped = searchPeer(mapped, peerMapped);
  if (ours != peer || ours != peerMapped) {
    std::fprintf(stderr, "bench_search: the matches differ (ours %zu, SQLite %zu)\n", ours.size(), peer.size());
    return 1;
  }

  // (b) the count.
  int32_t counted = 0;
  const Times countOurs = measure([&] { counted = app::countTitleIndex(); });
  auto countPeer = [&](sqlite3* on, int64_t& walked) {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(on, "SELECT rec FROM movies ORDER BY k1, id", -1, &q, nullptr), on, "prepare");
    const Times t = measure([&] {
      walked = 0;
      catalog::MovieRecord record;
      while (sqlite3_step(q) == SQLITE_ROW) {
        std::memcpy(record.data(), sqlite3_column_blob(q, 0), catalog::kMovieRecordSize);
        ++walked;
      }
      sqlite3_reset(q);
    });
    sqlite3_finalize(q);
    return t;
  };
  int64_t walked = 0, walkedMapped = 0, countedStar = 0;
  const Times countSql = countPeer(db, walked);
  const Times countMapped = countPeer(mapped, walkedMapped);
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT count(*) FROM movies", -1, &q, nullptr), db, "prepare");
  const Times countStar = measure([&] {
    if (sqlite3_step(q) == SQLITE_ROW) countedStar = sqlite3_column_int64(q, 0);
    sqlite3_reset(q);
  });
  sqlite3_finalize(q);
  sqlite3_close(db);
  sqlite3_close(mapped);
  app::closeCatalogueFiles();
  if (counted != movies || walked != movies || walkedMapped != movies || countedStar != movies) {
    std::fprintf(stderr, "bench_search: the counts differ\n");
    return 1;
  }

  std::printf("  %zu of %d movies match  TITLE CT \"%s\" AND YEAR LT %d\n", ours.size(), movies, kWord, kYearLimit);
  row("(a) search pass", searchOurs, searchSql);
  row("    SQLite mapped (info)", searchOurs, searchMapped);
  row("(b) count (every row read)", countOurs, countSql);
  row("    SQLite mapped (info)", countOurs, countMapped);
  std::printf("  %-30s SQLite SELECT count(*), which reads no rows: %.3f s (cpu %.3f)\n", "", countStar.wall,
              countStar.cpu);

  // (c) the whole program.
  const WholeProgram whole = wholeProgram(dir, RMK_SHIPPED_DATA, static_cast<int>(ours.size()), movies);
  if (!whole.ok) {
    std::fprintf(stderr, "bench_search: the whole-program run did not end with the expected counts\n");
    return 1;
  }
  std::printf("  (c) RMK headless, Run to the final line with N at each of %zu stops: %.3f s "
              "(%.2f us per movie read, the stops included)\n",
              ours.size(), whole.seconds, whole.seconds * 1e6 / movies);
  std::fflush(stdout);
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = benchkit::scratchBase(argc, argv, 2);
  std::vector<int> sizes = {100000, 1000000};
  if (argc >= 2) sizes = {std::atoi(argv[1])};
  for (const int movies : sizes) {
    if (movies <= 0) return 1;
    if (run(movies, base) != 0) return 1;
  }
  return 0;
}
