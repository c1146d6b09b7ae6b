// bench_collection: the collection at a glance and the catalogue's web page, against
// SQLite doing the same work on the same rows.
//
//   bench_collection [movies] [directory]
//
// 1,000,000 movies for the counts unless a size is given (or set in $RM_BENCH_MOVIES),
// and the web page of the first 100,000 of them (all of them when fewer). Files go to the
// directory given, else $TMPDIR, else /tmp, and are removed afterwards.
//
// The rows: synthetic movies of every charted field (the twenty categories, years from
// 1920, ratings, critics' stars, colours and speeds of their lists, some blank), tapes of
// one to four movies, a running time for nine movies in ten and tape positions (hhmmss)
// for the others, a memo for every tenth. The catalogue's data file is written with the
// engine; an SQLite database holds the same movies, one row each, every field the text
// the record stores (so that both sides trim, fold case and read numbers alike).
//
// 1. The counts, each side a whole process of its own (this program started again),
//    pinned to one CPU, from files in the page cache, timed from its start to its end,
//    CPU time and peak memory from wait4:
//    - ours: the data file read once (catalog::tallyMovies), the counts of the six charts
//      and the totals, and the tapes with their room, most room first;
//    - peer: SQLite, one connection, one GROUP BY query per chart (upper(trim(value))),
//      the totals in one query (the minutes from TIME or else the positions, in SQL),
//      and one GROUP BY over the tapes with the minutes per speed.
//    Each side writes what it counted to a file as it goes; the two must agree (every
//    chart and the movies of every tape), or the benchmark fails. Peak memory is the
//    child's high-water mark from wait4.
// 2. The web page of 100,000 movies, whole programs: RMK --export-html (the page with its
//    counts, every movie and its memo, written under a temporary name, brought to the
//    disk and renamed) against sqlite3 .mode html writing every column of the same rows
//    in title order to a file, brought to the disk afterwards as RMK does.
// Each is run three times, the sides taking turns; the median of each side is printed.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/pty_program.h"
#include "catalog/collection.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using benchkit::Figure;
using benchkit::Side;
using catalog::MovieField;

constexpr int kPageMovies = 100000;
constexpr const char* kName = "BENCH";
// The record's text fields as the database's columns, in the record's order.
constexpr MovieField kColumns[] = {
    MovieField::Title, MovieField::Rating, MovieField::MovNo, MovieField::StarF, MovieField::StarL,
    MovieField::CoStarF, MovieField::CoStarL, MovieField::Cast, MovieField::DirF, MovieField::DirL,
    MovieField::Cat, MovieField::Pub, MovieField::Year, MovieField::Critics, MovieField::Color,
    MovieField::TapeNo, MovieField::Start, MovieField::Stop, MovieField::Speed, MovieField::Time,
    MovieField::Note};

// ---- the rows ----

class Generator {
 public:
  Generator() : rng_(1995) {}
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  template <size_t N>
  std::string from(const std::array<std::string, N>& list) {
    return list[static_cast<size_t>(pick(static_cast<int>(N)))];
  }

  catalog::MovieRecord movie(int i) {
    static const std::array<std::string, 8> kWords = {"Night", "River", "Shadow", "Golden", "Silent", "Last", "Blue", "Iron"};
    static const std::array<std::string, 8> kNames = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Grant", "Hayes"};
    static const std::array<std::string, 9> kRatings = {"PG", "PG-13", "R", "NR", "G", "NC-17", "X", "XXX", ""};
    static const std::array<std::string, 9> kCritics = {"****", "***\xAB", "***", "**\xAB", "**", "*\xAB", "*", "\xAB", ""};
    static const std::array<std::string, 6> kSpeeds = {"SP", "LP", "SLP", "SP", "LP", ""};
    static const std::array<std::string, 3> kColours = {"C", "BW", ""};
    const catalog::SetupRecord setup = catalog::defaultSetup();
    catalog::MovieRecord r;
    catalog::blankRecord(r);
    r.setStatus(catalog::kStatusInUse);
    r.set(MovieField::Title, from(kWords) + " " + from(kWords) + " " + std::to_string(pick(100000)));
    r.set(MovieField::StarF, "Anne");
    r.set(MovieField::StarL, from(kNames));
    r.set(MovieField::DirL, from(kNames));
    r.set(MovieField::Cast, "Some Body, Some One Else");
    r.set(MovieField::Cat, pick(50) == 0 ? std::string() : setup.categories[static_cast<size_t>(pick(20))]);
    r.set(MovieField::Year, pick(40) == 0 ? std::string("   0") : support::intToText(1920 + pick(100), 4));
    r.set(MovieField::Rating, from(kRatings));
    r.set(MovieField::Critics, from(kCritics));
    r.set(MovieField::Color, from(kColours));
    // Tapes of one to four movies, every tape at one speed.
    if (left_ == 0) {
      ++tape_;
      left_ = 1 + pick(4);
      speed_ = from(kSpeeds);
    }
    --left_;
    r.set(MovieField::TapeNo, support::intToText(100000 + tape_, 6));
    r.set(MovieField::Speed, speed_);
    if (pick(10) != 0) {
      r.set(MovieField::Time, support::intToText(60 + pick(120), 3));
    } else {
      const int start = pick(3600);
      const int stop = start + 1800 + pick(5400);
      auto hhmmss = [](int s) {
        char t[8];
        std::snprintf(t, sizeof t, "%02d%02d%02d", s / 3600, s / 60 % 60, s % 60);
        return std::string(t);
      };
      r.set(MovieField::Start, hhmmss(start));
      r.set(MovieField::Stop, hhmmss(stop));
    }
    r.set(MovieField::MovNo, support::intToText(i, 7));
    return r;
  }

 private:
  std::mt19937 rng_;
  int tape_ = 0, left_ = 0;
  std::string speed_;
};

// The catalogue's data file of `movies` movies (the first `pageMovies` also in a second
// catalogue, for the page) and the database of each.
void build(const std::string& dir, int movies) {
  engine::engineStartup(4096);
  engine::state().errorLogDirectory = dir;
  catalog::startRecordDefinition();
  const int size = catalog::kMovieRecordSize;
  const int pageMovies = std::min(movies, kPageMovies);
  std::string columns, marks;
  for (const MovieField f : kColumns) {
    columns += std::string(columns.empty() ? "" : ", ") + "\"" + std::string(catalog::layoutOf(f).name) + "\"";
    marks += marks.empty() ? "?" : ",?";
  }
  for (const auto& [sub, count] : {std::pair{std::string("all"), movies}, std::pair{std::string("page"), pageMovies}}) {
    fs::create_directories(dir + "/" + sub);
    sqlite3* db = nullptr;
    benchkit::check(sqlite3_open((dir + "/" + sub + "/movies.db").c_str(), &db), db, "open");
    benchkit::exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    benchkit::exec(db, "CREATE TABLE movies(k1 TEXT, " + columns + ", MEMO TEXT, HASMEMO INTEGER)");
    benchkit::exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    benchkit::check(sqlite3_prepare_v2(db, ("INSERT INTO movies VALUES(?," + marks + ",?,?)").c_str(), -1, &ins, nullptr),
                    db, "prepare");
    Generator gen;
    std::vector<uint8_t> image;
    image.reserve(static_cast<size_t>(count) * 11 / 10 * static_cast<size_t>(size));
    int32_t slot = 1;
    for (int i = 1; i <= count; ++i) {
      catalog::MovieRecord r = gen.movie(i);
      std::string memo;
      if (i % 10 == 0) {
        memo = "Recorded from the television, movie " + std::to_string(i) + ".";
        std::vector<uint8_t> record(static_cast<size_t>(size), ' ');
        engine::putInt32(record.data(), catalog::kStatusMemo);
        std::copy(memo.begin(), memo.end(), record.begin() + 4);
        engine::putInt32(record.data() + size - 4, 0);
        image.insert(image.end(), record.begin(), record.end());
        r.setMemo(slot++);
      }
      image.insert(image.end(), r.data(), r.data() + size);
      ++slot;
      const std::string key = catalog::buildKey(r, 1);
      sqlite3_bind_text(ins, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      int column = 2;
      for (const MovieField f : kColumns) {
        const std::string v = r.get(f);
        sqlite3_bind_text(ins, column++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      }
      sqlite3_bind_text(ins, column++, memo.data(), static_cast<int>(memo.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, column, memo.empty() ? 0 : 1);
      benchkit::check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    benchkit::exec(db, "COMMIT");
    benchkit::exec(db, "CREATE INDEX x1 ON movies(k1)");
    sqlite3_close(db);
    engine::DataFile data;
    if (!engine::createDataFile(data, dir + "/" + sub + "/" + kName + ".TSC", static_cast<uint16_t>(size))) std::exit(1);
    int32_t first = 0;
    engine::appendRecords(data, slot - 1, image.data(), first);
    engine::closeDataFile(data);
  }
}

// ---- the two sides of the counts (run as child processes) ----

// What a side counted, one line each in the order counted: "chart label<TAB>count",
// "tape NUMBER<TAB>movies". The sides write their lines as they go (so that the figure
// holds little beyond the counting); this program reads them into maps to compare.
using Counted = std::map<std::string, int64_t>;

class CountedFile {
 public:
  explicit CountedFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) std::exit(1);
  }
  ~CountedFile() { std::fclose(file_); }
  CountedFile(const CountedFile&) = delete;
  CountedFile& operator=(const CountedFile&) = delete;
  void put(const std::string& what, int64_t n) { std::fprintf(file_, "%s\t%lld\n", what.c_str(), static_cast<long long>(n)); }

 private:
  std::FILE* file_;
};

Counted readCounted(const std::string& path) {
  Counted c;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.rfind('\t');
    c[line.substr(0, tab)] = std::stoll(line.substr(tab + 1));
  }
  return c;
}

int oursSide(const std::string& dir, const std::string& out) {
  engine::engineStartup(4096);
  catalog::startRecordDefinition();
  engine::DataFile data;
  if (!engine::openDataFile(data, dir + "/" + kName + ".TSC", catalog::kMovieRecordSize)) return 1;
  catalog::CollectionTally tally(catalog::defaultSetup().categories, catalog::kDefaultTapeLength);
  catalog::tallyMovies(data, tally);
  const catalog::CollectionCounts counts = tally.counts();
  const std::vector<catalog::TapeRoom> tapes = tally.tapes();
  engine::releaseDataFile(data);
  CountedFile c(out);
  c.put("total movies", counts.movies);
  c.put("total minutes", counts.minutes);
  c.put("total memos", counts.memos);
  c.put("total tapes", counts.tapes);
  for (int n = 0; n < catalog::kChartCount; ++n) {
    for (const catalog::CountRow& r : counts.charts[static_cast<size_t>(n)]) {
      if (r.count > 0) c.put(std::string(catalog::chartName(static_cast<catalog::Chart>(n))) + " " + r.label, r.count);
    }
  }
  for (const catalog::TapeRoom& t : tapes) c.put("tape " + t.tape, t.movies);
  return 0;
}

// A column trimmed and in upper case, as the counts compare values.
std::string folded(const std::string& column) { return "upper(trim(" + column + "))"; }

int peerSide(const std::string& dir, const std::string& out) {
  sqlite3* db = nullptr;
  benchkit::check(sqlite3_open((dir + "/movies.db").c_str(), &db), db, "open");
  CountedFile c(out);
  auto rows = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& each) {
    sqlite3_stmt* st = nullptr;
    benchkit::check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) each(st);
    sqlite3_finalize(st);
  };
  auto text = [](sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
  };
  // A movie's minutes: TIME, or the positions read as hhmmss, rounded up.
  const std::string seconds = [](const char* p) {
    const std::string s = std::string("trim(") + p + ")";
    return "(substr(" + s + ",1,2)*3600 + substr(" + s + ",3,2)*60 + substr(" + s + ",5,2))";
  }("START");
  const std::string stopSeconds = "(substr(trim(STOP),1,2)*3600 + substr(trim(STOP),3,2)*60 + substr(trim(STOP),5,2))";
  const std::string minutes =
      "CASE WHEN CAST(trim(TIME) AS INTEGER) > 0 THEN CAST(trim(TIME) AS INTEGER) "
      "WHEN length(trim(START)) = 6 AND length(trim(STOP)) = 6 AND trim(START) GLOB '[0-9][0-9][0-5][0-9][0-5][0-9]' "
      "AND trim(STOP) GLOB '[0-9][0-9][0-5][0-9][0-5][0-9]' AND " + stopSeconds + " > " + seconds +
      " THEN (" + stopSeconds + " - " + seconds + " + 59) / 60 ELSE NULL END";
  rows("SELECT count(*), sum(" + minutes + "), sum(HASMEMO), "
       "count(DISTINCT CASE WHEN trim(TAPE_NO, ' 0') <> '' THEN " + folded("TAPE_NO") + " END) FROM movies",
       [&](sqlite3_stmt* st) {
         c.put("total movies", sqlite3_column_int64(st, 0));
         c.put("total minutes", sqlite3_column_int64(st, 1));
         c.put("total memos", sqlite3_column_int64(st, 2));
         c.put("total tapes", sqlite3_column_int64(st, 3));
       });
  const std::pair<const char*, std::string> charts[] = {
      {"Category", folded("CAT")},      {"Rating", folded("RATING")}, {"Critics", folded("CRITICS")},
      {"Colour", folded("COLOR")},      {"Speed", folded("SPEED")},
  };
  for (const auto& chart : charts) {
    const std::string name = chart.first;
    rows("SELECT " + chart.second + ", count(*) FROM movies GROUP BY 1", [&](sqlite3_stmt* st) {
      const std::string v = text(st, 0);
      c.put(name + " " + (v.empty() ? std::string(catalog::kNoneLabel) : v), sqlite3_column_int64(st, 1));
    });
  }
  rows("SELECT CAST(trim(YEAR) AS INTEGER) / 10 * 10, count(*) FROM movies GROUP BY 1", [&](sqlite3_stmt* st) {
    const int64_t decade = sqlite3_column_int64(st, 0);
    c.put("Decade " + (decade > 0 ? std::to_string(decade) + "s" : std::string(catalog::kNoYearLabel)),
          sqlite3_column_int64(st, 1));
  });
  // The tapes: their movies and their minutes by speed, the room worked out from them.
  rows("SELECT " + folded("TAPE_NO") + ", count(*), sum(CASE WHEN " + folded("SPEED") + " = 'SP' THEN m END), "
       "sum(CASE WHEN " + folded("SPEED") + " = 'LP' THEN m END), sum(CASE WHEN " + folded("SPEED") +
       " IN ('SLP', 'EP') THEN m END), count(m) FROM (SELECT TAPE_NO, SPEED, " + minutes +
       " AS m FROM movies) WHERE trim(TAPE_NO, ' 0') <> '' GROUP BY 1",
       [&](sqlite3_stmt* st) { c.put("tape " + text(st, 0), sqlite3_column_int64(st, 1)); });
  sqlite3_close(db);
  return 0;
}

// ---- running the sides ----

Figure runSide(const std::string& self, const std::string& side, const std::string& dir, const std::string& out,
               int cpu) {
  benchkit::ChildLaunch launch;
  launch.argv = {self, side, dir, out};
  launch.cpu = cpu;
  return benchkit::runProcessOrExit(launch);
}

void fsyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::perror(path.c_str());
  if (fd >= 0) ::close(fd);
}

Figure rmkPage(const std::string& dir, const std::string& out, int cpu) {
  fs::remove(out);
  benchkit::ChildLaunch launch;
  launch.argv = {RMK_PROGRAM, "--export-html", kName, out};
  launch.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
  launch.directory = dir;
  launch.cpu = cpu;
  return benchkit::runProcessOrExit(launch);
}

Figure sqlitePage(const std::string& db, const std::string& out, int cpu) {
  fs::remove(out);
  std::string columns;
  for (const MovieField f : kColumns) columns += "\"" + std::string(catalog::layoutOf(f).name) + "\", ";
  benchkit::ChildLaunch launch;
  launch.argv = {SQLITE3_PROGRAM, "-batch", db, ".headers on", ".mode html", ".once " + out,
                 "SELECT " + columns + "MEMO FROM movies ORDER BY k1;"};
  launch.cpu = cpu;
  Figure f = benchkit::runProcessOrExit(launch);
  f += benchkit::measure([&] { fsyncFile(out); });
  return f;
}

std::string mb(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.0f MB", v);
  return t;
}

// This process's resident memory now, in MB: about the floor of a child's peak as
// measured (a child started by fork and exec begins with what it shares of this one).
double residentMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

void run(const std::string& self, int movies, const std::string& base) {
  const std::string dir = base + "/bench-collection-" + std::to_string(movies);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int pageMovies = std::min(movies, kPageMovies);
  build(dir, movies);
  const int cpu = benchkit::allowedCpu(benchkit::CpuEnd::kLast);
  std::printf("bench_collection: %d movies (every tenth with a memo); the page of %d; files in %s\n", movies,
              pageMovies, dir.c_str());
  std::printf("  machine load (1, 5, 15 min): %s; each side pinned to CPU %d; the median of 3 runs, in turn\n",
              load().c_str(), cpu);
  std::printf("  peak memory: a child's high-water mark (wait4); this program holds %.0f MB, about the floor of it\n",
              residentMb());

  const std::string oursOut = dir + "/ours.txt", peerOut = dir + "/peer.txt";
  // Both sides read their file once before the runs: the page cache holds them.
  (void)runSide(self, "--ours", dir + "/all", oursOut, cpu);
  (void)runSide(self, "--peer", dir + "/all", peerOut, cpu);
  {
    const auto [ours, peer] = benchkit::alternate(
        3, [&] { return runSide(self, "--ours", dir + "/all", oursOut, cpu); },
        [&] { return runSide(self, "--peer", dir + "/all", peerOut, cpu); });
    benchkit::compare("the collection at a glance and the tapes, whole processes, one CPU",
                      Side{"ours", ours, "data file read once in blocks: 6 charts, totals, tapes with room; peak " +
                                             mb(ours.peakMb)},
                      Side{"SQLite", peer, "7 GROUP BY queries and the totals over one table; peak " + mb(peer.peakMb)});
  }
  benchkit::note("differs: ours also works out each tape's room and sorts the tapes; SQLite sums the minutes by "
                 "speed per tape");
  const std::string rmkOut = dir + "/page/rmk.html", sqlOut = dir + "/page/sqlite.html";
  {
    const auto [o, p] = benchkit::alternate(
        3, [&] { return rmkPage(dir + "/page", rmkOut, cpu); },
        [&] { return sqlitePage(dir + "/page/movies.db", sqlOut, cpu); });
    benchkit::compare("the web page of " + std::to_string(pageMovies) + " movies, whole processes, one CPU",
                      Side{"RMK", o, "--export-html: counts, charts, every movie and memo, escaped; fsync, rename; peak " +
                                         mb(o.peakMb)},
                      Side{"sqlite3", p, ".mode html, SELECT every column ORDER BY the title key, then fsync; peak " +
                                             mb(p.peakMb)});
  }
  benchkit::note("differs: sqlite3 writes table rows only, RMK a whole page (style, script, charts); sizes " +
                 std::to_string(fs::file_size(rmkOut) / 1000000) + " MB and " +
                 std::to_string(fs::file_size(sqlOut) / 1000000) + " MB");
  // What the two sides counted is compared last: the maps would make this process, and
  // so the peak memory its children start from, larger.
  const Counted ours = readCounted(oursOut), peer = readCounted(peerOut);
  if (ours != peer) {
    std::fprintf(stderr, "the two sides counted differently (%zu and %zu lines): see %s and %s\n", ours.size(),
                 peer.size(), oursOut.c_str(), peerOut.c_str());
    std::exit(1);
  }
  benchkit::note("same answers: the " + std::to_string(ours.size()) + " counts and tapes of the two sides agree");
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 4 && std::string(argv[1]) == "--ours") return oursSide(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--peer") return peerSide(argv[2], argv[3]);
  const int movies = benchkit::movieCount(argc, argv, 1, 1000000, 100);
  run(fs::canonical("/proc/self/exe").string(), movies, benchkit::scratchBase(argc, argv, 2));
  return 0;
}
