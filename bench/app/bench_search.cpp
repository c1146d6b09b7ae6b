// bench_search: RMK's search under a query and its count, against SQLite running the
// same filter in title order on the same rows, measured in the same run.
//
//   bench_search [movies] [directory]
//
// The catalogue has 100,000 movies unless a size is given (or set in $RM_BENCH_MOVIES).
// Files go to the directory given, else $TMPDIR, else /tmp, and are removed afterwards.
//
// The catalogue MYVIDS is a synthetic collection written with the catalogue's own record
// and key code (the seven indexes built in memory, as the repair utility builds them).
// The SQLite peer holds the same movies as a user of SQLite would: one row per movie with
// the 337-byte record as a blob and the title key, the title and the year as columns, an
// index on the title key. The query is
//     TITLE CT "storm"  AND  YEAR LT 1950        (about 2.7% of the movies)
// and SQLite's statement the same filter in the same order:
//     SELECT id, rec FROM movies WHERE instr(upper(title), 'STORM') > 0 AND year < 1950
//     ORDER BY k1, id
// Both sides read files the operating system already holds (a warm-up run first);
// nothing is written while measuring. Each figure is the median of three runs (one run
// of the whole programs above 100,000 movies), the two sides taking turns.
//
//   - search, in this process: the pass RMK's search makes (SearchPass: every entry of
//     the title index, its movie read into a record buffer and tested) against the
//     statement stepped to its end; both give the same record numbers in the same order
//     (checked). For information, SQLite once more with its database mapped into memory
//     (mmap_size), which spares it the read call per page that both sides otherwise make.
//   - count, in this process: RMK's count (every entry of the title index and its movie
//     read) against SQLite walking the title key index and fetching every row
//     (SELECT rec FROM movies ORDER BY k1, id); for information SQLite's count(*), which
//     reads no rows at all.
//   - whole processes: the real RMK program on a pseudo-terminal, driven with keys typed
//     ahead as a user who knows the way types them (the catalogue chosen, Search, the
//     query file loaded, Run, N for every stop; once the final counts line waits, the
//     line closed and Quit), against the sqlite3 command-line program printing the
//     matching rows (id and title) to /dev/null; and RMK's Count movies against sqlite3
//     summing the record lengths through the title key index. Each stop draws its movie
//     on the form; with the keys typed ahead the terminal is brought up to date when the
//     program next waits, as a terminal program does. The RMK figure includes its
//     start-up, its screens and menus and its shutdown.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/count.h"
#include "app/search.h"
#include "bench/common/bench_common.h"
#include "bench/common/movies.h"
#include "bench/common/pty_program.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "reports/query.h"
#include "reports/queryfile.h"

namespace {

namespace fs = std::filesystem;
using benchkit::check;
using benchkit::compare;
using benchkit::exec;
using benchkit::Figure;
using benchkit::note;
using benchkit::Side;
using catalog::MovieField;

constexpr const char* kWord = "storm";
constexpr int kYearLimit = 1950;

// ---- the synthetic catalogue ----

// The catalogue files and the SQLite database with the same movies.
void build(const std::string& dir, int movies) {
  engine::engineStartup(engine::kDefaultPageSlots);
  catalog::startRecordDefinition();

  sqlite3* db = nullptr;
  check(sqlite3_open((dir + "/bench.sqlite").c_str(), &db), db, "open");
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  exec(db, "CREATE TABLE movies(id INTEGER PRIMARY KEY, k1 TEXT, title TEXT, year INTEGER, rec BLOB)");
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");

  const bool written = benchkit::writeSyntheticCatalogue(dir, movies, [&](int32_t n, const catalog::MovieRecord& r) {
    const std::string k1 = catalog::buildKey(r, 1);
    const std::string title = r.get(MovieField::Title);
    sqlite3_bind_int(ins, 1, n);
    sqlite3_bind_text(ins, 2, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, std::atoi(r.get(MovieField::Year).c_str()));
    sqlite3_bind_blob(ins, 5, r.data(), catalog::kMovieRecordSize, SQLITE_TRANSIENT);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  });
  if (!written) std::exit(1);
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  exec(db, "CREATE INDEX movies_k1 ON movies(k1)");
  exec(db, "ANALYZE");
  sqlite3_close(db);
}

// ---- the query ----

reports::QueryDef benchQuery() {
  reports::QueryDef q = reports::blankQuery();
  q.rows[0] = {"TITLE  ", "CT", kWord, "AND"};
  q.rows[1] = {"YEAR   ", "LT", std::to_string(kYearLimit), "   "};
  for (auto& r : q.rows) r.value.resize(reports::kValueWidth, ' ');
  return q;
}

const std::string kSearchSql = "SELECT id, rec FROM movies WHERE instr(upper(title), upper(?1)) > 0 AND year < ?2 "
                               "ORDER BY k1, id";

// ---- in this process ----

// Our side: the search pass over the open catalogue; the record numbers of the matches.
Figure searchOurs(const reports::QueryMatcher& matcher, std::vector<int32_t>& found) {
  return benchkit::measure([&] {
    found.clear();
    app::CatalogueState& c = app::catalogue();
    app::SearchPass pass(c.index(1), c.data(), matcher);
    catalog::MovieRecord record;
    int32_t ref = 0;
    std::string key;
    for (;;) {
      const app::SearchPass::Step step = pass.step(record, ref, key);
      if (step == app::SearchPass::Step::End) break;
      if (step == app::SearchPass::Step::Match) found.push_back(ref);
    }
  });
}

Figure searchPeer(sqlite3* db, std::vector<int32_t>& found) {
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, kSearchSql.c_str(), -1, &q, nullptr), db, "prepare");
  const Figure f = benchkit::measure([&] {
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
  return f;
}

Figure countPeer(sqlite3* db, int64_t& walked) {
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT rec FROM movies ORDER BY k1, id", -1, &q, nullptr), db, "prepare");
  const Figure f = benchkit::measure([&] {
    walked = 0;
    catalog::MovieRecord record;
    while (sqlite3_step(q) == SQLITE_ROW) {
      std::memcpy(record.data(), sqlite3_column_blob(q, 0), catalog::kMovieRecordSize);
      ++walked;
    }
    sqlite3_reset(q);
  });
  sqlite3_finalize(q);
  return f;
}

sqlite3* openPeer(const std::string& path, bool mapped) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  if (mapped) exec(db, "PRAGMA mmap_size=8589934592");
  return db;
}

// ---- whole processes ----

benchkit::ChildLaunch rmkLaunch(const std::string& dir) {
  benchkit::ChildLaunch launch;
  launch.argv = {RMK_PROGRAM};
  launch.env = {{"AFPATH", RMK_SHIPPED_DATA}, {"XDG_CONFIG_HOME", dir + "/config"}, {"RMK_QUIET", "1"}};
  launch.directory = dir;
  return launch;
}

// Runs RMK on a pseudo-terminal: once it shows its opening window, the keys that take it
// to `done` are typed ahead at once (as a user who knows the way would type them); once
// it shows `done` and waits, the key that closes it, Quit (Q on the main menu, its
// question answered with Enter) and the key that closes the final window; the program
// then runs to its end.
Figure rmkSession(const std::string& dir, const std::string& keys, const std::string& done) {
  benchkit::PtyProgram p;
  if (!p.start(rmkLaunch(dir))) std::exit(1);
  for (const auto& [text, then] : {std::pair<std::string, std::string>{"SPACE BAR", keys}, {done, " Q\r "}}) {
    if (!p.waitForText(text, 3'600'000)) {
      std::fprintf(stderr, "RMK did not show \"%s\"; its last output:\n%s\n", text.c_str(), p.tail().c_str());
      std::exit(1);
    }
    p.send(then);
  }
  Figure f;
  if (!p.finish(60'000, f)) {
    std::fprintf(stderr, "RMK did not end cleanly; its last output:\n%s\n", p.tail().c_str());
    std::exit(1);
  }
  return f;
}

// The opening window passed and MYVIDS, the only catalogue listed, chosen; Search (S),
// Load query (L) on QUERY.VS, Run (R), N at every stop, up to the final counts line.
Figure searchProgram(const std::string& dir, int matches) {
  return rmkSession(dir, " \rSL\rR" + std::string(static_cast<size_t>(matches), 'n'), "PRESS ANY KEY");
}

// Browse (B), Count movies (C), up to the count.
Figure countProgram(const std::string& dir, int movies) {
  char text[64];
  std::snprintf(text, sizeof text, "Records Used = %6d", movies);
  return rmkSession(dir, " \rBC", text);
}

Figure sqliteProgram(const std::string& path, const std::string& sql) {
  benchkit::ChildLaunch launch;
  launch.argv = {SQLITE3_PROGRAM, "-batch", "-readonly", path, sql};
  return benchkit::runProcessOrExit(launch);
}

// ---- one size ----

void run(int movies, const std::string& base) {
  const std::string dir = base + "/bench-search-" + std::to_string(movies);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string sqlPath = dir + "/bench.sqlite";
  build(dir, movies);
  if (reports::queryfile::save(dir + "/QUERY.VS", benchQuery()) != 0 ||
      !catalog::writeSetupFile(dir + "/SETUP.DAT", catalog::defaultSetup())) {
    std::fprintf(stderr, "bench_search: cannot write the query or the setup\n");
    std::exit(1);
  }
  std::printf("bench_search: %d movies, files in %s\n", movies, dir.c_str());
  std::printf("  query: TITLE CT \"%s\" AND YEAR LT %d\n", kWord, kYearLimit);
  std::fflush(stdout);

  // Our catalogue opened as RMK opens it.
  std::vector<int32_t> ours, peer, mapped;
  int32_t counted = 0;
  int64_t walked = 0, countedStar = 0;
  {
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
      std::exit(1);
    }
    sqlite3* db = openPeer(sqlPath, false);
    sqlite3* dbMapped = openPeer(sqlPath, true);
    const reports::QueryMatcher matcher(benchQuery());

    (void)searchOurs(matcher, ours);
    (void)searchPeer(db, peer);
    (void)searchPeer(dbMapped, mapped);
    const auto [a, b] = benchkit::alternate(3, [&] { return searchOurs(matcher, ours); },
                                            [&] { return searchPeer(db, peer); });
    const auto [a2, c] = benchkit::alternate(3, [&] { return searchOurs(matcher, ours); },
                                             [&] { return searchPeer(dbMapped, mapped); });
    (void)a2;
    if (ours != peer || ours != mapped) {
      std::fprintf(stderr, "bench_search: the matches differ (ours %zu, SQLite %zu)\n", ours.size(), peer.size());
      std::exit(1);
    }
    std::printf("  %zu movies match\n", ours.size());
    const std::string oursDoes = "title index walked on the 32-page stack, one pread per movie, query tested";
    compare("search, in this process", Side{"ours", a, oursDoes},
            Side{"SQLite", b, "the statement stepped, page cache 2 MB (as it comes)"});
    compare("(info) search, SQLite with its database mapped into memory", Side{"ours", a2, oursDoes},
            Side{"SQLite", c, "the statement stepped, mmap_size 8 GB: no read call per page"});

    (void)app::countTitleIndex();
    int64_t walkedMapped = 0;
    (void)countPeer(db, walked);
    const auto [d, e] = benchkit::alternate(3, [&] { return benchkit::measure([&] { counted = app::countTitleIndex(); }); },
                                            [&] { return countPeer(db, walked); });
    compare("count, in this process",
            Side{"ours", d, "title index walked, every movie read (RMK's count)"},
            Side{"SQLite", e, "SELECT rec FROM movies ORDER BY k1, id, every row fetched"});
    const Figure star = benchkit::measure([&] { countedStar = benchkit::queryInt(db, "SELECT count(*) FROM movies"); });
    (void)countPeer(dbMapped, walkedMapped);
    char line[200];
    std::snprintf(line, sizeof line, "(info) SQLite SELECT count(*), which reads no rows: %.3f s wall %.3f s cpu",
                  star.wall, star.cpu);
    note(line);
    sqlite3_close(db);
    sqlite3_close(dbMapped);
    app::closeCatalogueFiles();
    if (counted != movies || walked != movies || walkedMapped != movies || countedStar != movies) {
      std::fprintf(stderr, "bench_search: the counts differ\n");
      std::exit(1);
    }
  }
  std::fflush(stdout);

  // Whole processes.
  const int rounds = movies <= 100000 ? 3 : 1;
  const int matches = static_cast<int>(ours.size());
  const std::string searchSql = "SELECT id, title FROM movies WHERE instr(upper(title), 'STORM') > 0 AND year < " +
                                std::to_string(kYearLimit) + " ORDER BY k1, id;";
  {
    const auto [f, g] = benchkit::alternate(rounds, [&] { return searchProgram(dir, matches); },
                                            [&] { return sqliteProgram(sqlPath, searchSql); });
    compare("search, whole processes",
            Side{"RMK program", f,
                 "on a pseudo-terminal: start-up, query file loaded, " + std::to_string(matches) +
                     " stops each drawing its movie on the form and reading N (typed ahead), quit"},
            Side{"sqlite3", g, "the statement, " + std::to_string(matches) + " rows printed to /dev/null"});
  }
  {
    const auto [f, g] = benchkit::alternate(
        rounds, [&] { return countProgram(dir, movies); },
        [&] { return sqliteProgram(sqlPath, "SELECT sum(length(rec)) FROM movies INDEXED BY movies_k1;"); });
    compare("count, whole processes",
            Side{"RMK program", f, "on a pseudo-terminal: start-up, Count movies, the count closed, quit"},
            Side{"sqlite3", g, "sum(length(rec)) through the title key index: every row fetched"});
  }
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int movies = benchkit::movieCount(argc, argv, 1, 100000, 1000);
  run(movies, benchkit::scratchBase(argc, argv, 2));
  return 0;
}
