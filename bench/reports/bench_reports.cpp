// bench_reports: the SMALL report of a large catalogue written to disk by RMK, against
// the sqlite3 program writing the same ordered listing of the same rows to a file.
//
//   bench_reports [movies] [cache directory]
//
// The catalogue (1,000,000 movies unless given, or $RM_BENCH_MOVIES; a synthetic
// collection, every tenth movie with a memo) is built once with the engine and the
// catalogue's own record and key code, and kept in the cache directory (by default the
// build tree's bench-cache) beside an SQLite database holding the same movies: the title
// key built by the same code, and the columns SMALL prints, with an index on the key.
//
// Both sides are whole programs run the way a user runs them, each in a process of its
// own, timed from start to end (wall time, and the CPU time of the process from wait4),
// the sides taking turns, the median of three runs each:
//   - ours: the RMK program on a pseudo-terminal: the opening window, the catalogue, the
//     report menu, SMALL to DISK, the run, the end of the data, back and quit;
//   - peer: sqlite3 -batch DB ".output FILE" "SELECT printf(...) ... ORDER BY title key".
// Neither side syncs its output file to the disk. The goal: ours no slower (ratio <= 1).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/measure.h"
#include "bench/common/movies.h"
#include "bench/common/pty_program.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexbuild.h"
#include "engine/indexfile.h"
#include "platform/headless.h"
#include "screen/keyboard.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchkit::check;
using benchkit::exec;
using benchkit::fit;
using benchkit::kCategories;
using benchkit::kFirst;
using benchkit::kNames;
using benchkit::kRatings;
using benchkit::kWords;
using benchkit::rightAligned;
using benchkit::Figure;
using benchkit::Side;

// The hot letters of the shipped menu file: Reports (menu 1), Edit choices, Run report
// and Back to movies (menu 5); F10 and Alt-X as an xterm sends them.
constexpr const char* kReports = "r";
constexpr const char* kEditChoices = "e";
constexpr const char* kRunReport = "r";
constexpr const char* kBackToMovies = "b";
constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kAltX = "\x1bx";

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
  auto pick = [&](const auto& list) { return benchkit::pick(list, rng); };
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

// ---- the two sides ----

// The RMK program on a pseudo-terminal. Sets `report` to the seconds from the run
// command to the end of the data.
Figure runRmkProgram(const std::string& dataDir, const std::string& outDir, double& report) {
  benchkit::PtyProgram p;
  benchkit::ChildLaunch launch;
  launch.argv = {RMK_PROGRAM, dataDir};
  launch.env = {{"AFPATH", RMK_SHIPPED_DATA}, {"XDG_CONFIG_HOME", outDir + "/config"}};
  launch.directory = outDir;
  if (!p.start(launch)) std::exit(1);
  auto expect = [&](const char* text, int timeoutMs) {
    if (p.waitForText(text, timeoutMs)) return;
    std::fprintf(stderr, "RMK did not show \"%s\"; its last output:\n%s\n", text, p.tail().c_str());
    std::exit(1);
  };
  expect("SPACE BAR", 30'000);
  p.send(" ");
  expect("Select A Data File", 30'000);
  p.send("\x1b");  // the catalogue MYVIDS of the data directory
  expect("Index On - Title", 60'000);
  p.send(kReports);
  expect("Choice", 30'000);
  p.send(kEditChoices);
  expect("F10 - Accept", 30'000);
  p.send("\r");  // SMALL
  p.send("c");   // DISK
  expect("File Name", 30'000);
  // The name, F10 on the device field, and the run command, typed ahead.
  const auto run = std::chrono::steady_clock::now();
  p.send(std::string("BENCH\r") + kF10 + kRunReport);
  expect("End of Data", 3'600'000);
  report = benchkit::seconds(run);
  p.send(std::string(" ") + kBackToMovies);
  expect("Index On - Title", 30'000);
  p.send(kAltX);
  expect("Quit Database", 30'000);
  p.send("\r");
  expect("PRESS ANY KEY", 30'000);
  p.send(" ");
  Figure f;
  if (!p.finish(30'000, f)) {
    std::fprintf(stderr, "RMK did not end cleanly; its last output:\n%s\n", p.tail().c_str());
    std::exit(1);
  }
  return f;
}

Figure runSqliteProgram(const std::string& dataDir, const std::string& outDir) {
  benchkit::ChildLaunch launch;
  launch.argv = {SQLITE3_PROGRAM, "-batch", dataDir + "/movies.sqlite", ".output " + outDir + "/PEER.TXT",
                 "SELECT printf('%-25.25s  %-13.13s%-8.8s%-9.9s%-6.6s%-12.12s%4.4s', title, star, tape, start,"
                 " rating, cat, time) FROM movies ORDER BY k1, id;"};
  return benchkit::runProcessOrExit(launch);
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
  const int movies = benchkit::movieCount(argc, argv, 1, 1000000, 1000);
  const std::string cache = argc >= 3 ? argv[2] : RMK_BENCH_CACHE;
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
    std::printf("built in %.1f s\n", benchkit::seconds(t));
  }
  const std::string outDir = benchkit::scratchBase(argc, argv, 3) + "/bench-reports-" + std::to_string(::getpid());
  fs::create_directories(outDir);

  // One run of each warms the page cache; then three of each in turn.
  double report = 0;
  (void)runRmkProgram(dataDir, outDir, report);
  (void)runSqliteProgram(dataDir, outDir);
  std::vector<double> reports;
  const auto [ours, peer] = benchkit::alternate(
      3,
      [&] {
        const Figure f = runRmkProgram(dataDir, outDir, report);
        reports.push_back(report);
        return f;
      },
      [&] { return runSqliteProgram(dataDir, outDir); });
  std::sort(reports.begin(), reports.end());
  const FileFigures ourFile = fileFigures(outDir + "/BENCH.TXT");
  const FileFigures peerFile = fileFigures(outDir + "/PEER.TXT");
  fs::remove_all(outDir);

  char buf[256];
  std::snprintf(buf, sizeof buf, "SMALL report of %d movies to disk, ordered by title; whole programs, median of 3",
                movies);
  const std::string heading = buf;
  std::snprintf(buf, sizeof buf, "on a pseudo-terminal; %ld lines, %.1f MB; run command to end of data %.3f s",
                ourFile.lines, static_cast<double>(ourFile.bytes) / 1e6,
                reports[reports.size() / 2]);
  const std::string oursDoes = buf;
  std::snprintf(buf, sizeof buf, "%ld lines, %.1f MB", peerFile.lines, static_cast<double>(peerFile.bytes) / 1e6);
  benchkit::compare(heading, Side{"RMK program", ours, oursDoes}, Side{"sqlite3", peer, buf});
  benchkit::note("differs: RMK pages its report (page line, title and column heading on every page of 66");
  benchkit::note("lines, pages filled with blank lines, long titles wrapped on a second line), converts code");
  benchkit::note("page 437 to UTF-8 and reads each movie's 337-byte record through its title index, after");
  benchkit::note("counting the index for the printing box; sqlite3 writes one line per movie from a table of");
  benchkit::note("the printed columns through an index on the title key. Neither syncs its file to the disk.");
  return 0;
}
