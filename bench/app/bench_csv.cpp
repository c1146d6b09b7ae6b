// bench_csv: RMK's CSV import and export against the sqlite3 command-line program doing
// the same with the same file, whole program against whole program.
//
//   bench_csv [movies] [directory]
//
// 1,000,000 movies unless a size is given (or set in $RM_BENCH_MOVIES). Files go to the
// directory given, else $TMPDIR, else /tmp, and are removed afterwards.
//
// The file: a CSV file as RMK's export writes it (a header of the field names, one row
// per movie, the memo text last), of synthetic movies with numbers 1 .. N, every fifth
// with a memo of one to six lines; made once by this program with the catalogue's own
// row code and read once before the runs, so that both sides find it in the page cache.
//
// The work, and the same work on the SQLite side:
//   - import into a new catalogue: RMK --import FILE BENCH (every row checked and
//     converted to the code page, the records appended while the seven indexes are built
//     on worker threads, the new index files put in place; the data file and the index
//     files brought to the disk before it ends); sqlite3 on a new database, one
//     transaction: .import --csv into a table made from the header (every column TEXT),
//     then CREATE INDEX on the columns of RMK's seven keys (the movie number UNIQUE),
//     COMMIT with the default rollback journal and synchronous=FULL;
//   - export in title order: RMK --export BENCH OUT (every live movie read from the data
//     file, sorted by its title key, written under a temporary name, brought to the disk
//     and renamed); sqlite3 .mode csv, .headers on, .once OUT, SELECT every column
//     ORDER BY TITLE (the title index walked), and then this program brings OUT to the
//     disk (fsync) as RMK does, the time of that counted on the SQLite side.
// Each is run as whole processes with all their threads (RMK's workers as shipped, one
// fewer than the machine has and at most seven; SQLite with as many sorter threads,
// PRAGMA threads), and the import also with both programs confined to one CPU. At
// 100,000 movies or fewer each side runs three times, the sides taking turns, and the
// median run of each is printed; above, once each, in turn.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/pty_program.h"
#include "catalog/csv.h"
#include "catalog/csvtransfer.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using benchkit::Figure;
using benchkit::Side;
using catalog::MovieField;

// ---- the file ----

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  std::string words(int most) {
    static const char* const kWords[] = {"the",   "night",  "Caf\x82", "river", "last",  "Se\xA4or", "king",
                                         "of",    "summer", "blue",    "city",  "a, b",  "\"Big\"",   "road",
                                         "stars", "M\x81ller", "winter", "house", "green", "return"};
    std::string t;
    const int count = 1 + pick(5);
    for (int i = 0; i < count; ++i) {
      if (i > 0) t += ' ';
      t += kWords[pick(static_cast<int>(sizeof kWords / sizeof kWords[0]))];
    }
    if (t.size() > static_cast<size_t>(most)) t.resize(static_cast<size_t>(most));
    return t;
  }

  catalog::MovieRecord movie(int number) {
    catalog::MovieRecord r;
    catalog::blankRecord(r);
    r.setStatus(catalog::kStatusInUse);
    for (size_t i = 0; i < catalog::kFieldLayouts.size(); ++i) {
      const catalog::FieldLayout& l = catalog::kFieldLayouts[i];
      const auto f = static_cast<MovieField>(i);
      if (l.kind == 'M' || f == MovieField::MovNo) continue;
      if (l.kind == 'N') {
        int most = 1;
        for (int d = 0; d < std::min(l.capacity, 9); ++d) most *= 10;
        r.set(f, support::intToText(pick(most), l.capacity));
      } else if (f == MovieField::Title || pick(4) != 0) {
        r.set(f, support::padText(words(l.capacity), l.capacity, true));
      }
    }
    r.set(MovieField::MovNo, support::intToText(number, 7));
    return r;
  }

  std::string memo() {
    const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
    std::string buffer = catalog::blankMemoBuffer();
    const int lines = 1 + pick(6);
    for (int l = 0; l < lines; ++l) {
      const std::string line = words(g.width);
      buffer.replace(static_cast<size_t>(l * g.width), line.size(), line);
    }
    return buffer;
  }

 private:
  std::mt19937 rng_;
};

// Writes the file; returns its size in bytes.
int64_t writeMovies(const std::string& path, int movies) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Generator gen(20260101);
  std::string text = catalog::csvHeader() + std::string(catalog::csv::kRecordEnd);
  for (int n = 1; n <= movies; ++n) {
    const catalog::MovieRecord r = gen.movie(n);
    text += catalog::csvRow(r, n % 5 == 0 ? gen.memo() : std::string());
    text += catalog::csv::kRecordEnd;
    if (text.size() > (1 << 20)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<int64_t>(fs::file_size(path));
}

// Reads a file once, so that it is in the page cache for both sides.
void readThrough(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

void fsyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::perror(path.c_str());
  if (fd >= 0) ::close(fd);
}

// ---- the two sides ----

Figure rmkImport(const std::string& dir, const std::string& csv, int cpu) {
  for (const char* e : {".TSC", ".T1", ".T2", ".T3", ".T4", ".T5", ".T6", ".T7", ".USE"}) fs::remove(dir + "/BENCH" + e);
  benchkit::ChildLaunch launch;
  launch.argv = {RMK_PROGRAM, "--import", csv, "BENCH"};
  launch.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
  launch.directory = dir;
  launch.cpu = cpu;
  return benchkit::runProcessOrExit(launch);
}

Figure rmkExport(const std::string& dir, const std::string& out) {
  fs::remove(out);
  benchkit::ChildLaunch launch;
  launch.argv = {RMK_PROGRAM, "--export", "BENCH", out};
  launch.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
  launch.directory = dir;
  return benchkit::runProcessOrExit(launch);
}

// The columns of RMK's seven keys, as the header names them.
const char* const kIndexes =
    "CREATE INDEX k1 ON movies(TITLE);"
    "CREATE INDEX k2 ON movies(STAR_L, STAR_F);"
    "CREATE INDEX k3 ON movies(CO_STAR_L, CO_STAR_F);"
    "CREATE INDEX k4 ON movies(DIR_L, DIR_F);"
    "CREATE INDEX k5 ON movies(CAT, TITLE);"
    "CREATE INDEX k6 ON movies(TAPE_NO, START);"
    "CREATE UNIQUE INDEX k7 ON movies(MOV_NO);";

Figure sqliteImport(const std::string& db, const std::string& csv, int threads, int cpu) {
  fs::remove(db);
  fs::remove(db + "-journal");
  benchkit::ChildLaunch launch;
  launch.argv = {SQLITE3_PROGRAM,
                 "-batch",
                 db,
                 "PRAGMA synchronous=FULL; PRAGMA threads=" + std::to_string(threads) + "; BEGIN;",
                 ".import --csv " + csv + " movies",
                 std::string(kIndexes) + "COMMIT;"};
  launch.cpu = cpu;
  return benchkit::runProcessOrExit(launch);
}

Figure sqliteExport(const std::string& db, const std::string& out) {
  fs::remove(out);
  benchkit::ChildLaunch launch;
  launch.argv = {SQLITE3_PROGRAM, "-batch", db, ".headers on", ".mode csv", ".once " + out,
                 "SELECT * FROM movies ORDER BY TITLE;"};
  Figure f = benchkit::runProcessOrExit(launch);
  f += benchkit::measure([&] { fsyncFile(out); });
  return f;
}

long long sqliteCount(const std::string& db, const char* sql) {
  sqlite3* h = nullptr;
  benchkit::check(sqlite3_open(db.c_str(), &h), h, "open");
  const long long n = benchkit::queryInt(h, sql);
  sqlite3_close(h);
  return n;
}

// The records of a CSV file (its header included).
int64_t csvRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  catalog::csv::CsvReader reader([&in](char* b, size_t n) -> int64_t {
    in.read(b, static_cast<std::streamsize>(n));
    return in.gcount();
  });
  int64_t n = 0;
  while (reader.next()) ++n;
  return n;
}

void run(int movies, const std::string& base) {
  const std::string dir = base + "/bench-csv-" + std::to_string(movies);
  fs::remove_all(dir);
  fs::create_directories(dir + "/rmk");
  catalog::startRecordDefinition();
  const std::string csv = dir + "/movies.csv";
  const std::string db = dir + "/movies.db";
  const std::string rmkOut = dir + "/rmk-out.csv";
  const std::string sqlOut = dir + "/sqlite-out.csv";
  const int64_t bytes = writeMovies(csv, movies);
  readThrough(csv);

  const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int workers = std::min(std::max(1, machine - 1), catalog::kKeyCount);
  const int peerThreads = benchkit::sqliteThreads(dir + "/probe.db", workers);
  fs::remove(dir + "/probe.db");
  const int cpu = benchkit::allowedCpu(benchkit::CpuEnd::kLast);
  std::printf("bench_csv: %d movies, every fifth with a memo; the file %.1f MB; files in %s\n", movies,
              static_cast<double>(bytes) / 1e6, dir.c_str());
  std::printf("  %d CPUs; both sides bring what they write to the disk before the figure ends\n", machine);
  const int rounds = movies <= 100000 ? 3 : 1;
  std::printf(rounds > 1 ? "  the median of %d runs of each side, the two sides taking turns\n"
                         : "  %d run of each side, the two sides taking turns\n",
              rounds);

  const std::string rmkImportDoes = "RMK --import into a new catalogue: rows checked, 7 index files built by " +
                                    std::to_string(workers) + " workers and put in place, fsync";
  const std::string sqlImportDoes = "sqlite3: BEGIN, .import --csv, 7 CREATE INDEX (PRAGMA threads=" +
                                    std::to_string(peerThreads) + "), COMMIT (journal DELETE, synchronous FULL)";
  {
    const auto [ours, peer] = benchkit::alternate(
        rounds, [&] { return rmkImport(dir + "/rmk", csv, -1); },
        [&] { return sqliteImport(db, csv, peerThreads, -1); });
    benchkit::compare("import, whole processes, all threads", Side{"RMK", ours, rmkImportDoes},
                      Side{"sqlite3", peer, sqlImportDoes});
  }
  {
    const auto [ours, peer] = benchkit::alternate(
        rounds, [&] { return rmkImport(dir + "/rmk", csv, cpu); }, [&] { return sqliteImport(db, csv, 0, cpu); });
    benchkit::compare("import, whole processes, one CPU",
                      Side{"RMK", ours, "pinned to CPU " + std::to_string(cpu) + ", main + workers share it"},
                      Side{"sqlite3", peer, "pinned to CPU " + std::to_string(cpu) + ", PRAGMA threads=0"});
  }
  benchkit::note("differs: RMK's keys are the shipped key prefixes (title 25, names 8+4, ...) case-folded; "
                 "SQLite indexes whole TEXT values, binary collation");
  const long long rows = sqliteCount(db, "SELECT count(*) FROM movies");
  if (rows != movies) {
    std::fprintf(stderr, "sqlite3 imported %lld rows of %d\n", rows, movies);
    std::exit(1);
  }

  {
    const auto [ours, peer] = benchkit::alternate(
        rounds, [&] { return rmkExport(dir + "/rmk", rmkOut); }, [&] { return sqliteExport(db, sqlOut); });
    benchkit::compare("export in title order, whole processes",
                      Side{"RMK", ours, "RMK --export: data file read, sorted by title key, fsync, rename"},
                      Side{"sqlite3", peer, ".mode csv, .once, SELECT * ORDER BY TITLE (index), then fsync"});
  }
  benchkit::note("differs: RMK orders by the case-folded title key, SQLite by the title's bytes; sizes " +
                 std::to_string(fs::file_size(rmkOut) / 1000000) + " MB and " +
                 std::to_string(fs::file_size(sqlOut) / 1000000) + " MB");
  for (const auto& [name, path] : {std::pair{"RMK", rmkOut}, std::pair{"sqlite3", sqlOut}}) {
    const int64_t records = csvRecords(path);
    if (records != movies + 1) {
      std::fprintf(stderr, "%s exported %lld records, not %d\n", name, static_cast<long long>(records), movies + 1);
      std::exit(1);
    }
  }
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int movies = benchkit::movieCount(argc, argv, 1, 1000000, 100);
  run(movies, benchkit::scratchBase(argc, argv, 2));
  return 0;
}
