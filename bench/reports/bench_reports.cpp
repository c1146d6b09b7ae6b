// bench_reports: the SMALL report of a large catalogue written to disk by RMK, against
// the sqlite3 program writing the same ordered listing of the same rows to a file.
//
//   bench_reports [movies] [cache directory]
//
// The catalogue (1,000,000 movies unless given; a synthetic collection, every tenth
// movie with a memo) is built once with the engine and the catalogue's own record and
// key code, and kept in the cache directory (by default the build tree's bench-cache)
// with an SQLite database holding the same movies: the title key built by the same code,
// and the columns SMALL prints.
//
// Both sides are whole programs, each run in a process of its own and timed from start
// to end (wall time, and the CPU time of that process from wait4):
//   - ours: RMK (this program started again with --child, the catalogue program run
//     headless): the opening window, the catalogue, the report menu, SMALL to DISK, the
//     run, the end of the data, back and quit; as information also the time from the
//     run command to the end of the data;
//   - peer: sqlite3 -batch DB ".output FILE" "SELECT printf(...) ... ORDER BY title key".
// Neither side syncs its output file to the disk. The goal is ours/sqlite3 <= 1.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainprogram.h"
#include "bench/common/bench_common.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexbuild.h"
#include "engine/indexfile.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using Clock = std::chrono::steady_clock;
using benchkit::check;
using benchkit::exec;

// The hot letters of the shipped menu file: Reports (menu 1), Edit choices, Run report
// and Back to movies (menu 5).
constexpr uint8_t kReports = 'R', kEditChoices = 'E', kRunReport = 'R', kBackToMovies = 'B';

const char* const kWords[] = {"Night", "River", "Shadow", "Golden", "Silent", "Last", "Blue", "Iron",
                              "Winter", "Lost", "City", "Stranger", "Storm", "Garden", "Empire", "Dream"};
const char* const kNames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Grant", "Hayes",
                              "Irwin", "Jones", "Keller", "Lewis", "Moore", "Nolan", "Owens", "Price"};
const char* const kFirst[] = {"Anne", "Bert", "Carl", "Dora", "Emma", "Fred", "Gina", "Hank"};
const char* const kCategories[] = {"ACTION", "COMEDY", "DRAMA", "MYSTERY", "WESTERN", "HORROR", "TV", "WAR"};
const char* const kRatings[] = {"PG", "PG-13", "R", "NR", "G"};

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

// ---- the catalogue and the database ----

bool buildCatalogue(const std::string& dir, int movies) {
  using catalog::MovieField;
  fs::create_directories(dir);
  {
    platform::HeadlessHost host;
    screen::InitKeyboard();
  }
  engine::engineStartup(65536);
  engine::state().errorLogDirectory = dir;
  catalog::startRecordDefinition();
  const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
  const int size = catalog::kMovieRecordSize;

  sqlite3* db = nullptr;
  check(sqlite3_open((dir + "/movies.sqlite").c_str(), &db), db, "open");
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE movies(id INTEGER PRIMARY KEY, k1 TEXT, title TEXT, star TEXT, tape TEXT, start TEXT,"
           " rating TEXT, cat TEXT, time TEXT)");
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");

  std::mt19937 rng(1995);
  auto pick = [&](const auto& list) { return std::string(list[rng() % (sizeof(list) / sizeof(list[0]))]); };
  std::vector<uint8_t> image;
  image.reserve(static_cast<size_t>(movies) * 11 / 10 * static_cast<size_t>(size));
  std::vector<std::pair<int32_t, catalog::MovieRecord>> stored;
  stored.reserve(static_cast<size_t>(movies));
  int32_t slot = 1;
  catalog::MovieRecord r;
  for (int i = 1; i <= movies; ++i) {
    catalog::blankRecord(r);
    r.setStatus(0);
    // Two to five words: about a third of the titles wrap in SMALL's 25 columns.
    std::string title = pick(kWords);
    const int words = 1 + static_cast<int>(rng() % 4);
    for (int w = 0; w < words; ++w) title += " " + pick(kWords);
    title += " " + std::to_string(rng() % 100000);
    r.set(MovieField::Title, fit(title, 40));
    r.set(MovieField::StarF, fit(pick(kFirst), 12));
    r.set(MovieField::StarL, fit(pick(kNames), 12));
    r.set(MovieField::CoStarF, fit(pick(kFirst), 12));
    r.set(MovieField::CoStarL, fit(pick(kNames), 12));
    r.set(MovieField::DirF, fit(pick(kFirst), 12));
    r.set(MovieField::DirL, fit(pick(kNames), 12));
    r.set(MovieField::Cat, fit(pick(kCategories), 10));
    r.set(MovieField::Rating, fit(pick(kRatings), 5));
    r.set(MovieField::TapeNo, rightAligned(100000 + (i / 4), 6));
    r.set(MovieField::Start, rightAligned((i % 4) * 1200, 6));
    r.set(MovieField::MovNo, rightAligned(i, 7));
    r.set(MovieField::Year, rightAligned(1930 + static_cast<long>(rng() % 90), 4));
    r.set(MovieField::Time, rightAligned(80 + static_cast<long>(rng() % 100), 3));
    if (i % 10 == 0) {
      // A memo of one record, stored before its movie as the entry form stores it.
      std::vector<uint8_t> memo(static_cast<size_t>(size), ' ');
      engine::putInt32(memo.data(), catalog::kStatusMemo);
      const std::string text = "Recorded from the television, movie " + std::to_string(i) + ".";
      std::memcpy(memo.data() + 4, text.data(), text.size());
      engine::putInt32(memo.data() + size - 4, 0);
      image.insert(image.end(), memo.begin(), memo.end());
      r.setMemo(slot++);
    }
    image.insert(image.end(), r.data(), r.data() + size);
    stored.emplace_back(slot, r);

    sqlite3_bind_int(ins, 1, slot);
    const std::string key = catalog::buildKey(r, 1);
    sqlite3_bind_text(ins, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int column = 3;
    for (MovieField f : {MovieField::Title, MovieField::StarL, MovieField::TapeNo, MovieField::Start,
                         MovieField::Rating, MovieField::Cat, MovieField::Time}) {
      const std::string v = r.get(f);
      sqlite3_bind_text(ins, column++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
    ++slot;
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  exec(db, "CREATE INDEX x1 ON movies(k1)");
  sqlite3_close(db);

  engine::DataFile data;
  if (!engine::createDataFile(data, dir + "/" + names.dataFile, static_cast<uint16_t>(size))) return false;
  int32_t first = 0;
  engine::appendRecords(data, slot - 1, image.data(), first);
  engine::closeDataFile(data);
  const auto& defs = catalog::shippedKeyDefinitions();
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    engine::IndexFile index;
    const auto& def = defs[static_cast<size_t>(k - 1)];
    if (!engine::createIndexFile(index, dir + "/" + names.indexFiles[static_cast<size_t>(k - 1)],
                                 static_cast<uint8_t>(def.keyLength), def.duplicates)) {
      return false;
    }
    engine::IndexBuilder builder(index);
    for (const auto& [n, movie] : stored) {
      if (!builder.add(n, catalog::buildKey(movie, k))) return false;
    }
    builder.finish();
    engine::closeIndexFile(index);
  }
  return true;
}

// ---- ours: RMK in a process of its own ----

int runChild(const std::string& dataDir, const std::string& outDir) {
  ::setenv("AFPATH", RMK_SHIPPED_DATA, 1);
  ::setenv("XDG_CONFIG_HOME", (outDir + "/config").c_str(), 1);
  fs::current_path(outDir);
  platform::HeadlessHost host;
  platform::throwOnProgramEnd();
  platform::setCommandLine({dataDir});
  double reportMs = 0;
  Clock::time_point mark;
  platform::ScriptedInput& in = host.keys();
  // The opening window; the catalogue MYVIDS of the data directory; the report screen:
  // SMALL, DISK named BENCH, F10.
  in.key(' ').key(keys::kEsc).key(kReports).key(kEditChoices);
  in.key(keys::kEnter).key('c').type("BENCH").key(keys::kEnter).ext(keys::kF10);
  in.then([&] { mark = Clock::now(); }).key(kRunReport);
  in.pause(1).then([&] { reportMs = std::chrono::duration<double, std::milli>(Clock::now() - mark).count(); });
  in.key(' ').key(kBackToMovies).ext(keys::altLetter('X')).key(keys::kEnter).key(' ');
  int code = 0;
  try {
    code = app::runRmk();
  } catch (const platform::ProgramEnded& e) {
    code = e.exitCode;
  } catch (const platform::ScriptExhausted&) {
    std::fprintf(stderr, "bench_reports: RMK waited for more keys than scripted:\n%s\n",
                 host.console().screenText().c_str());
    code = 1;
  }
  // The closing window leaves its key unread.
  if (in.pending() > 1) {
    std::fprintf(stderr, "bench_reports: RMK did not run to its end:\n%s\n", host.console().screenText().c_str());
    code = 1;
  }
  std::printf("%.3f\n", reportMs);
  std::fflush(stdout);
  return code;
}

struct Measured {
  double wallS = 0;
  double cpuS = 0;
  std::string out;  // what the process printed
  bool ok = false;
};

Measured spawn(const std::vector<std::string>& args) {
  Measured m;
  int fds[2];
  if (::pipe(fds) != 0) return m;
  const Clock::time_point t = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) m.out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  m.wallS = std::chrono::duration<double>(Clock::now() - t).count();
  m.cpuS = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

struct FileFigures {
  long lines = 0;
  long bytes = 0;
};

FileFigures fileFigures(const std::string& path) {
  FileFigures f;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    ++f.lines;
    f.bytes += static_cast<long>(line.size()) + 1;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], argv[3]);

  const int movies = argc >= 2 ? std::atoi(argv[1]) : 1000000;
  const std::string cache = argc >= 3 ? argv[2] : RMK_BENCH_CACHE;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string dataDir = cache + "/report-catalogue-" + std::to_string(movies);
  if (!fs::exists(dataDir + "/movies.sqlite")) {
    std::printf("building a catalogue of %d movies and its SQLite twin in %s ...\n", movies, dataDir.c_str());
    std::fflush(stdout);
    fs::remove_all(dataDir + ".part");
    const Clock::time_point t = Clock::now();
    if (!buildCatalogue(dataDir + ".part", movies)) {
      std::fprintf(stderr, "bench_reports: the catalogue could not be built\n");
      return 1;
    }
    fs::remove_all(dataDir);
    fs::rename(dataDir + ".part", dataDir);
    std::printf("built in %.1f s\n", std::chrono::duration<double>(Clock::now() - t).count());
  }
  const std::string outDir = benchkit::scratchBase(argc, argv, 3) + "/bench-reports-" + std::to_string(::getpid());
  fs::create_directories(outDir);

  // One run of each to warm the page cache, then the measured runs.
  constexpr int kRuns = 3;
  const std::string sql =
      "SELECT printf('%-25.25s  %-13.13s%-8.8s%-9.9s%-6.6s%-12.12s%4.4s', title, star, tape, start, rating, cat,"
      " time) FROM movies ORDER BY k1, id;";
  const std::vector<std::string> peerArgs = {"sqlite3", "-batch", dataDir + "/movies.sqlite",
                                             ".output " + outDir + "/PEER.TXT", sql};
  const std::vector<std::string> oursArgs = {self, "--child", dataDir, outDir};
  Measured ours, peer;
  double reportMs = 0;
  for (int run = 0; run <= kRuns; ++run) {
    const Measured o = spawn(oursArgs);
    const Measured p = spawn(peerArgs);
    if (!o.ok) {
      std::fprintf(stderr, "bench_reports: RMK failed\n");
      return 1;
    }
    if (!p.ok) {
      std::fprintf(stderr, "bench_reports: the sqlite3 program failed or is not installed (Debian package sqlite3)\n");
      return 1;
    }
    if (run == 0) continue;
    ours.wallS += o.wallS / kRuns;
    ours.cpuS += o.cpuS / kRuns;
    peer.wallS += p.wallS / kRuns;
    peer.cpuS += p.cpuS / kRuns;
    reportMs += std::atof(o.out.c_str()) / kRuns;
  }
  const FileFigures ourFile = fileFigures(outDir + "/BENCH.TXT");
  const FileFigures peerFile = fileFigures(outDir + "/PEER.TXT");
  fs::remove_all(outDir);

  std::printf("bench_reports: SMALL report of %d movies to disk, ordered by title (mean of %d runs)\n", movies, kRuns);
  std::printf("  %-34s %10s %10s %10s %10s\n", "", "wall s", "CPU s", "lines", "MB");
  std::printf("  %-34s %10.3f %10.3f %10ld %10.1f\n", "RMK (whole program)", ours.wallS, ours.cpuS, ourFile.lines,
              static_cast<double>(ourFile.bytes) / 1e6);
  std::printf("  %-34s %10.3f %10s\n", "  of it: run command to end of data", reportMs / 1000, "");
  std::printf("  %-34s %10.3f %10.3f %10ld %10.1f\n", "sqlite3 (whole program)", peer.wallS, peer.cpuS,
              peerFile.lines, static_cast<double>(peerFile.bytes) / 1e6);
  std::printf("  ours/sqlite3: wall %.2f, CPU %.2f (goal: wall <= 1)\n", ours.wallS / peer.wallS,
              ours.cpuS / peer.cpuS);
  std::printf("  what differs: RMK pages its report (page line, title and column heading on each page of 66\n"
              "  lines, pages filled with blank lines, long titles wrapped on a second line), converts code\n"
              "  page 437 to UTF-8, and reads each movie's 337-byte record through its B-tree index; sqlite3\n"
              "  writes one line per movie from a table of the printed columns through an index on the\n"
              "  title key. Neither syncs its file to the disk.\n");
  return 0;
}
