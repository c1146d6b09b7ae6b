// bench_imdb: RMK importing an IMDb-style ratings export (RMK --import FILE, the format
// recognised from the header) against the sqlite3 command-line program importing the
// same CSV file and creating seven indexes, whole program against whole program.
//
//   bench_imdb [rows] [directory]
//
// 100,000 rows unless a size is given (or set in $RM_BENCH_MOVIES). Files go to the
// directory given, else $TMPDIR, else /tmp, and are removed afterwards.
//
// The file: the columns of an IMDb ratings export (Const, Your Rating, Date Rated, Title,
// Original Title, URL, Title Type, IMDb Rating, Runtime (mins), Year, Genres, Num Votes,
// Release Date, Directors), synthetic films whose titles fit the catalogue, made once by
// this program and read once before the runs, so that both sides find it in the page
// cache.
//
// RMK: every row recognised and mapped (the director split, the genres matched with the
// setup's categories, the ratings made stars, the identifier in the NOTE), checked
// against the movies of the new catalogue and the file's earlier rows, the records
// appended while its seven indexes are built, everything brought to the disk.
// sqlite3 on a new database, one transaction: .import --csv into a table made from the
// header (every column TEXT), seven CREATE INDEX on the columns nearest to RMK's keys
// (the file has no stars nor tapes: Title, Original Title, Title Type, Directors,
// Genres with Title, Year, and Const UNIQUE), COMMIT with the rollback journal and
// synchronous=FULL. Each side as whole processes with all their threads and then both
// confined to one CPU; three runs of each, in turn, the median printed.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "bench/common/bench_common.h"
#include "bench/common/pty_program.h"
#include "catalog/movierecord.h"

namespace {

namespace fs = std::filesystem;
using benchkit::Figure;
using benchkit::Side;

// Writes the file; returns its size in bytes.
int64_t writeExport(const std::string& path, int rows) {
  static const char* const kWords[] = {"Night", "River", "Last", "King", "Summer", "Blue", "City", "Road",
                                       "Stars", "Winter", "House", "Green", "Return", "Silent", "Dark", "Gold"};
  static const char* const kGenres[] = {"Drama", "Comedy", "Action", "Thriller", "Sci-Fi", "Horror", "Crime",
                                        "Romance", "Western", "War", "Family", "Documentary"};
  static const char* const kNames[] = {"Ann Lee", "Carol Reed", "Akira Kurosawa", "Jean Renoir", "Ida Lupino",
                                       "Billy Wilder", "Agnes Varda", "Fritz Lang"};
  std::mt19937 rng(20261215);
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text =
      "Const,Your Rating,Date Rated,Title,Original Title,URL,Title Type,IMDb Rating,Runtime (mins),Year,Genres,"
      "Num Votes,Release Date,Directors\r\n";
  for (int n = 1; n <= rows; ++n) {
    std::string title;
    for (int w = 0, count = 1 + pick(4); w < count; ++w) title += std::string(w ? " " : "") + kWords[pick(16)];
    title += " " + std::to_string(n);
    char id[16];
    std::snprintf(id, sizeof id, "tt%07d", n);
    const int year = 1920 + pick(100);
    std::string genres = std::string("\"") + kGenres[pick(12)] + ", " + kGenres[pick(12)] + "\"";
    text += std::string(id) + "," + std::to_string(1 + pick(10)) + ",2024-01-01," + title + "," + title +
            ",https://www.imdb.com/title/" + id + "/,Movie," + std::to_string(1 + pick(9)) + "." +
            std::to_string(pick(10)) + "," + std::to_string(60 + pick(120)) + "," + std::to_string(year) + "," +
            genres + "," + std::to_string(pick(1000000)) + "," + std::to_string(year) + "-05-01," + kNames[pick(8)] +
            "\r\n";
    if (text.size() > (1 << 20)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<int64_t>(fs::file_size(path));
}

void readThrough(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

// While it lives, standard error goes to /dev/null (RMK lists the rows whose genres match
// no category, and the children inherit it).
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~QuietStandardError() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

Figure rmkImport(const std::string& dir, const std::string& csv, int cpu) {
  for (const char* e : {".TSC", ".T1", ".T2", ".T3", ".T4", ".T5", ".T6", ".T7", ".USE"}) fs::remove(dir + "/BENCH" + e);
  benchkit::ChildLaunch launch;
  launch.argv = {RMK_PROGRAM, "--import", csv, "BENCH"};
  launch.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
  launch.directory = dir;
  launch.cpu = cpu;
  const QuietStandardError quiet;
  return benchkit::runProcessOrExit(launch);
}

// The peak memory (maximum resident set, MB) of one run of a side, measured in a
// process of its own so that the other side's runs do not count.
double peakMegabytes(const std::function<void()>& side) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    side();
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const long kb = usage.ru_maxrss;
    (void)!::write(fds[1], &kb, sizeof kb);
    ::_exit(0);
  }
  ::close(fds[1]);
  long kb = -1;
  (void)!::read(fds[0], &kb, sizeof kb);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<double>(kb) / 1024.0;
}

const char* const kIndexes =
    "CREATE INDEX k1 ON movies(\"Title\");"
    "CREATE INDEX k2 ON movies(\"Original Title\");"
    "CREATE INDEX k3 ON movies(\"Title Type\");"
    "CREATE INDEX k4 ON movies(\"Directors\");"
    "CREATE INDEX k5 ON movies(\"Genres\", \"Title\");"
    "CREATE INDEX k6 ON movies(\"Year\");"
    "CREATE UNIQUE INDEX k7 ON movies(\"Const\");";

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

long long count(const std::string& path, const char* sql) {
  sqlite3* h = nullptr;
  benchkit::check(sqlite3_open(path.c_str(), &h), h, "open");
  const long long n = benchkit::queryInt(h, sql);
  sqlite3_close(h);
  return n;
}

void run(int rows, const std::string& base) {
  const std::string dir = base + "/bench-imdb-" + std::to_string(rows);
  fs::remove_all(dir);
  fs::create_directories(dir + "/rmk");
  const std::string csv = dir + "/ratings.csv";
  const std::string db = dir + "/ratings.db";
  const int64_t bytes = writeExport(csv, rows);
  readThrough(csv);
  const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int workers = std::min(std::max(1, machine - 1), catalog::kKeyCount);
  const int peerThreads = benchkit::sqliteThreads(dir + "/probe.db", workers);
  fs::remove(dir + "/probe.db");
  const int cpu = benchkit::allowedCpu(benchkit::CpuEnd::kLast);
  std::printf("bench_imdb: %d rows of an IMDb-style ratings export, %.1f MB; files in %s\n", rows,
              static_cast<double>(bytes) / 1e6, dir.c_str());
  std::printf("  %d CPUs; both sides bring what they write to the disk before the figure ends;"
              " the median of 3 runs of each side, in turn\n",
              machine);
  {
    std::ifstream load("/proc/loadavg");
    std::string averages;
    std::getline(load, averages);
    std::printf("  the machine's load (1, 5, 15 minutes, /proc/loadavg): %s\n", averages.c_str());
  }
  const std::string rmkDoes = "RMK --import (recognised as IMDb): rows mapped and checked, 7 index files built by " +
                              std::to_string(workers) + " workers, fsync";
  const std::string sqlDoes = "sqlite3: BEGIN, .import --csv, 7 CREATE INDEX (PRAGMA threads=" +
                              std::to_string(peerThreads) + "), COMMIT (journal DELETE, synchronous FULL)";
  {
    const auto [ours, peer] = benchkit::alternate(
        3, [&] { return rmkImport(dir + "/rmk", csv, -1); }, [&] { return sqliteImport(db, csv, peerThreads, -1); });
    benchkit::compare("IMDb import, whole processes, all threads", Side{"RMK", ours, rmkDoes},
                      Side{"sqlite3", peer, sqlDoes});
  }
  {
    const auto [ours, peer] = benchkit::alternate(
        3, [&] { return rmkImport(dir + "/rmk", csv, cpu); }, [&] { return sqliteImport(db, csv, 0, cpu); });
    benchkit::compare("IMDb import, whole processes, one CPU",
                      Side{"RMK", ours, "pinned to CPU " + std::to_string(cpu) + ", main + workers share it"},
                      Side{"sqlite3", peer, "pinned to CPU " + std::to_string(cpu) + ", PRAGMA threads=0"});
  }
  {
    const double ours = peakMegabytes([&] { rmkImport(dir + "/rmk", csv, -1); });
    const double peer = peakMegabytes([&] { sqliteImport(db, csv, peerThreads, -1); });
    char text[160];
    std::snprintf(text, sizeof text, "peak memory of one import (maximum resident set): RMK %.1f MB, sqlite3 %.1f MB",
                  ours, peer);
    benchkit::note(text);
  }
  benchkit::note("differs: RMK maps every row (names split, genres matched, stars, the NOTE) and checks it "
                 "against the catalogue's movies, and stores 337-byte records with its shipped key prefixes; "
                 "SQLite stores the 14 columns as TEXT and indexes whole values");
  const long long stored = count(db, "SELECT count(*) FROM movies");
  if (stored != rows || !fs::exists(dir + "/rmk/BENCH.TSC") ||
      fs::file_size(dir + "/rmk/BENCH.TSC") < static_cast<uintmax_t>(rows) * catalog::kMovieRecordSize) {
    std::fprintf(stderr, "bench_imdb: a side did not import every row (sqlite3: %lld)\n", stored);
    std::exit(1);
  }
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rows = benchkit::movieCount(argc, argv, 1, 100000, 100);
  run(rows, benchkit::scratchBase(argc, argv, 2));
  return 0;
}
