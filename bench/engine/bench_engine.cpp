// bench_engine: the record engine and SQLite side by side on one synthetic catalogue.
//
//   bench_engine [movies] [directory]
//
// Without a size it runs 100,000 and then 1,000,000 movies. Files go to the directory
// given, else $TMPDIR, else /tmp, and are removed afterwards. Each figure is printed for
// both and as the ratio ours/SQLite (below 1: ours is faster):
//   (a) building the seven indexes from the records already in the data file
//       (ours: one read per record with the 32-page stack; SQLite: CREATE INDEX x7);
//   (b) a full walk of the title index reading every record;
//   (c) 10,000 exact lookups by movie number, and 10,000 title prefix lookups each
//       followed by 20 steps;
//   (d) 1,000 interactive adds as the catalogue program makes them (flushAfterChange on:
//       the record is committed to the data file before addRecord returns, then its
//       seven keys go into the indexes, whose pages stay in the page stack) against
//       SQLite inserts with synchronous=FULL, one transaction each, in WAL and in
//       rollback-journal mode; for information, the same adds with all eight files
//       flushed after each.
//
// For information (b) also times the bare system calls of its walk: one pread of each
// record in the walk's order, with nothing else. That is the floor of any walk that
// reads each record from the file.
//
// The 337-byte record and the key recipes here are synthetic test data only.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"

namespace {

using benchkit::check;
using benchkit::exec;
using benchkit::seconds;

constexpr int kRecordSize = 337;
constexpr int kKeys = 7;
constexpr uint8_t kKeyLength[kKeys] = {25, 12, 12, 12, 10, 8, 7};
constexpr bool kDuplicates[kKeys] = {true, true, true, true, true, true, false};

// Field places in the synthetic record: a length byte, then the characters.
struct Field {
  int offset, capacity;
};
constexpr Field kTitle{4, 40}, kStarL{45, 15}, kStarF{61, 12}, kCoStarL{74, 15}, kCoStarF{90, 12},
    kDirL{103, 15}, kDirF{119, 12}, kCategory{132, 6}, kTape{139, 6}, kStart{146, 8}, kNumber{155, 7},
    kNote{163, 60};

using Record = std::array<uint8_t, kRecordSize>;

void putField(Record& r, Field f, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), static_cast<size_t>(f.capacity));
  r[static_cast<size_t>(f.offset)] = static_cast<uint8_t>(n);
  std::memcpy(&r[static_cast<size_t>(f.offset) + 1], s.data(), n);
}

std::string getField(const Record& r, Field f) {
  return std::string(reinterpret_cast<const char*>(&r[static_cast<size_t>(f.offset) + 1]),
                     r[static_cast<size_t>(f.offset)]);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string fit(const std::string& s, size_t n) {
  std::string out = s.substr(0, n);
  out.resize(n, ' ');
  return out;
}

// The seven keys of a record.
void buildKeys(const Record& r, std::string keys[kKeys]) {
  keys[0] = upper(getField(r, kTitle)).substr(0, 25);
  keys[1] = upper(fit(getField(r, kStarL), 8) + fit(getField(r, kStarF), 4));
  keys[2] = upper(fit(getField(r, kCoStarL), 8) + fit(getField(r, kCoStarF), 4));
  keys[3] = upper(fit(getField(r, kDirL), 8) + fit(getField(r, kDirF), 4));
  keys[4] = upper(fit(getField(r, kCategory), 6) + fit(getField(r, kTitle), 4));
  keys[5] = fit(getField(r, kTape), 6) + fit(getField(r, kStart), 2);
  keys[6] = getField(r, kNumber);
}

class Catalogue {
 public:
  explicit Catalogue(uint32_t seed) : rng_(seed) {
    const char* syl[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "an", "el", "or", "us",
                         "ber", "dan", "fel", "gor", "hal", "jen", "kor", "lin", "mar", "nor", "pet", "ros"};
    for (int i = 0; i < 600; ++i) {
      std::string w;
      int n = 1 + static_cast<int>(rng_() % 3);
      for (int j = 0; j < n; ++j) w += syl[rng_() % 24];
      w[0] = static_cast<char>(std::toupper(w[0]));
      words_.push_back(w);
    }
  }
  Record make(int number) {
    Record r{};
    std::string title;
    int n = 1 + static_cast<int>(rng_() % 4);
    for (int i = 0; i < n; ++i) title += (i ? " " : "") + pick();
    putField(r, kTitle, title);
    putField(r, kStarL, pick() + pick());
    putField(r, kStarF, pick());
    putField(r, kCoStarL, pick() + pick());
    putField(r, kCoStarF, pick());
    putField(r, kDirL, pick());
    putField(r, kDirF, pick());
    static const char* cats[] = {"ACTION", "COMEDY", "DRAMA", "HORROR", "MUSIC", "SCI-FI", "WAR", "KIDS"};
    putField(r, kCategory, cats[rng_() % 8]);
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%05u", static_cast<unsigned>(rng_() % 30000));
    putField(r, kTape, buf);
    std::snprintf(buf, sizeof buf, "%02u:%02u:00", static_cast<unsigned>(rng_() % 6), static_cast<unsigned>(rng_() % 60));
    putField(r, kStart, buf);
    std::snprintf(buf, sizeof buf, "%07d", number);
    putField(r, kNumber, buf);
    putField(r, kNote, "Recorded from broadcast; " + pick() + " edition");
    return r;
  }
  std::string pick() { return words_[rng_() % words_.size()]; }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  std::vector<std::string> words_;
};

void row(const char* what, double ours, double peer, const char* peerName = "SQLite") {
  std::printf("  %-44s ours %9.3f s  %-12s %9.3f s  ours/peer %6.2f\n", what, ours, peerName, peer, ours / peer);
}

struct OurFiles {
  engine::DataFile data;
  engine::IndexFile index[kKeys];
};

std::string indexName(const std::string& base, int k) { return base + ".T" + std::to_string(k + 1); }

// (a) one pass over the data file: read each record once, insert its seven keys.
double buildOurs(const std::string& base, int slots, int64_t& reads) {
  std::string logDir = engine::state().errorLogDirectory;
  engine::engineStartup(slots);
  engine::state().errorLogDirectory = logDir;
  auto t = std::chrono::steady_clock::now();
  OurFiles f;
  engine::openDataFile(f.data, base + ".TSC", kRecordSize);
  for (int k = 0; k < kKeys; ++k) engine::createIndexFile(f.index[k], indexName(base, k), kKeyLength[k], kDuplicates[k]);
  Record r;
  std::string keys[kKeys];
  const int32_t n = engine::recordSlots(f.data);
  for (int32_t i = 1; i < n; ++i) {
    engine::readRecord(f.data, i, r.data());
    buildKeys(r, keys);
    for (int k = 0; k < kKeys; ++k) engine::insertKey(f.index[k], i, keys[k]);
  }
  for (auto& ix : f.index) engine::closeIndexFile(ix);
  engine::closeDataFile(f.data);
  reads = n - 1;
  return seconds(t);
}

void openOurs(OurFiles& f, const std::string& base) {
  engine::openDataFile(f.data, base + ".TSC", kRecordSize);
  for (int k = 0; k < kKeys; ++k) engine::openIndexFile(f.index[k], indexName(base, k), kKeyLength[k], kDuplicates[k]);
}

void closeOurs(OurFiles& f) {
  for (auto& ix : f.index) engine::closeIndexFile(ix);
  engine::closeDataFile(f.data);
}

void run(int movies, const std::string& dir) {
  std::printf("bench_engine: %d movies, files in %s\n", movies, dir.c_str());
  const std::string base = dir + "/BENCH";
  const std::string sqlPath = dir + "/bench.sqlite";
  std::filesystem::remove(sqlPath);
  std::filesystem::remove(sqlPath + "-wal");
  std::filesystem::remove(sqlPath + "-shm");

  // The catalogue: the same records in our data file and in the SQLite table.
  Catalogue cat(20240601);
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(movies));
  for (int i = 1; i <= movies; ++i) records.push_back(cat.make(i));

  engine::engineStartup();
  engine::state().errorLogDirectory = dir;
  {
    engine::DataFile d;
    engine::createDataFile(d, base + ".TSC", kRecordSize);
    int32_t n;
    for (auto& r : records) engine::addRecord(d, n, r.data());
    engine::closeDataFile(d);
  }
  sqlite3* db = nullptr;
  check(sqlite3_open(sqlPath.c_str(), &db), db, "open");
  exec(db, "PRAGMA journal_mode=DELETE");
  exec(db, "CREATE TABLE movies(id INTEGER PRIMARY KEY, k1 TEXT, k2 TEXT, k3 TEXT, k4 TEXT, k5 TEXT,"
           " k6 TEXT, k7 TEXT, rec BLOB)");
  {
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prep");
    std::string keys[kKeys];
    for (int i = 0; i < movies; ++i) {
      buildKeys(records[static_cast<size_t>(i)], keys);
      sqlite3_bind_int(ins, 1, i + 1);
      for (int k = 0; k < kKeys; ++k) sqlite3_bind_text(ins, 2 + k, keys[k].data(), static_cast<int>(keys[k].size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 9, records[static_cast<size_t>(i)].data(), kRecordSize, SQLITE_STATIC);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
  }

  // (a)
  int64_t reads = 0;
  double oursA = buildOurs(base, engine::kDefaultPageSlots, reads);
  auto t = std::chrono::steady_clock::now();
  exec(db, "BEGIN");
  for (int k = 1; k <= kKeys; ++k) {
    std::string sql = std::string("CREATE ") + (k == 7 ? "UNIQUE " : "") + "INDEX x" + std::to_string(k) +
                      " ON movies(k" + std::to_string(k) + ")";
    exec(db, sql.c_str());
  }
  exec(db, "COMMIT");
  double peerA = seconds(t);
  std::printf(" (a) build the seven indexes from the data file\n");
  row("32-page stack, one read per record", oursA, peerA);
  double oursBig = buildOurs(base, 1 << 17, reads);
  row("with a 131072-page stack (same files)", oursBig, peerA);

  OurFiles f;
  engine::engineStartup();
  engine::state().errorLogDirectory = dir;
  openOurs(f, base);

  // (b)
  t = std::chrono::steady_clock::now();
  int64_t walked = 0;
  {
    Record r;
    int32_t ref;
    std::string key;
    engine::resetPosition(f.index[0]);
    while (engine::stepNext(f.index[0], ref, key)) {
      engine::readRecord(f.data, ref, r.data());
      walked += r[10];
    }
  }
  double oursB = seconds(t);
  t = std::chrono::steady_clock::now();
  int64_t walkedPeer = 0;
  {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rec FROM movies ORDER BY k1", -1, &q, nullptr), db, "prep");
    while (sqlite3_step(q) == SQLITE_ROW) walkedPeer += static_cast<const uint8_t*>(sqlite3_column_blob(q, 0))[10];
    sqlite3_finalize(q);
  }
  double peerB = seconds(t);
  std::printf(" (b) full walk of the title index reading every record\n");
  row("walk", oursB, peerB);
  {
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(movies));
    int32_t ref;
    std::string key;
    engine::resetPosition(f.index[0]);
    while (engine::stepNext(f.index[0], ref, key)) order.push_back(ref);
    const int fd = ::open((base + ".TSC").c_str(), O_RDONLY | O_CLOEXEC);
    Record r;
    int64_t sum = 0;
    t = std::chrono::steady_clock::now();
    for (int32_t n : order) {
      if (::pread(fd, r.data(), kRecordSize, static_cast<off_t>(n) * kRecordSize) == kRecordSize) sum += r[10];
    }
    const double bare = seconds(t);
    ::close(fd);
    std::printf("  %-44s      %9.3f s  (%.2f us a record; ours/SQLite at best %.2f)%s\n",
                "floor: one bare pread per record", bare, bare / static_cast<double>(order.size()) * 1e6,
                bare / peerB, sum == walked ? "" : " (sums differ)");
  }
  if (walked != walkedPeer) std::printf("  (walks differ: %lld / %lld)\n", (long long)walked, (long long)walkedPeer);

  // (c)
  std::mt19937 rng(7);
  std::vector<int> numbers(10000);
  for (int& n : numbers) n = 1 + static_cast<int>(rng() % static_cast<uint32_t>(movies));
  std::vector<std::string> prefixes(10000);
  for (auto& p : prefixes) {
    std::string k = upper(getField(records[rng() % records.size()], kTitle));
    p = k.substr(0, 1 + rng() % 4);
  }
  int64_t found = 0, foundPeer = 0;
  t = std::chrono::steady_clock::now();
  {
    Record r;
    int32_t ref;
    std::string key;
    char buf[16];
    for (int n : numbers) {
      std::snprintf(buf, sizeof buf, "%07d", n);
      key = buf;
      if (engine::findExact(f.index[6], ref, key)) {
        engine::readRecord(f.data, ref, r.data());
        ++found;
      }
    }
  }
  double oursC1 = seconds(t);
  t = std::chrono::steady_clock::now();
  {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rec FROM movies WHERE k7 = ?", -1, &q, nullptr), db, "prep");
    char buf[16];
    for (int n : numbers) {
      std::snprintf(buf, sizeof buf, "%07d", n);
      sqlite3_bind_text(q, 1, buf, 7, SQLITE_TRANSIENT);
      while (sqlite3_step(q) == SQLITE_ROW) ++foundPeer;
      sqlite3_reset(q);
    }
    sqlite3_finalize(q);
  }
  double peerC1 = seconds(t);
  int64_t stepped = 0, steppedPeer = 0;
  t = std::chrono::steady_clock::now();
  {
    Record r;
    int32_t ref;
    std::string key;
    for (const auto& p : prefixes) {
      key = p;
      if (!engine::findAtLeast(f.index[0], ref, key)) continue;
      engine::readRecord(f.data, ref, r.data());
      ++stepped;
      for (int s = 0; s < 20 && engine::stepNext(f.index[0], ref, key); ++s) {
        engine::readRecord(f.data, ref, r.data());
        ++stepped;
      }
    }
  }
  double oursC2 = seconds(t);
  t = std::chrono::steady_clock::now();
  {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rec FROM movies WHERE k1 >= ? ORDER BY k1 LIMIT 21", -1, &q, nullptr), db, "prep");
    for (const auto& p : prefixes) {
      sqlite3_bind_text(q, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(q) == SQLITE_ROW) ++steppedPeer;
      sqlite3_reset(q);
    }
    sqlite3_finalize(q);
  }
  double peerC2 = seconds(t);
  std::printf(" (c) lookups\n");
  row("10,000 exact lookups by movie number", oursC1, peerC1);
  row("10,000 title prefix lookups + 20 steps", oursC2, peerC2);
  if (found != foundPeer || stepped != steppedPeer) {
    std::printf("  (results differ: %lld/%lld found, %lld/%lld stepped)\n", (long long)found, (long long)foundPeer,
                (long long)stepped, (long long)steppedPeer);
  }

  // (d) Ours and SQLite WAL take turns in rounds of 100 adds, so that a change in the
  // machine's load during the run weighs on both alike; then the rollback journal and,
  // for information, ours with all eight files synced.
  constexpr int kAdds = 1000, kRound = 100;
  std::vector<Record> fresh;
  for (int i = 0; i < kAdds; ++i) fresh.push_back(cat.make(movies + 1 + i));
  // Adds i..i+count-1; number: the first movie number to give them (0: as made).
  auto oursAdds = [&](int first, int count, int number, bool syncAll) {
    std::string keys[kKeys];
    int32_t n;
    for (int i = first; i < first + count; ++i) {
      Record r = fresh[static_cast<size_t>(i)];
      if (number != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%07d", number + i);
        putField(r, kNumber, buf);
      }
      engine::addRecord(f.data, n, r.data());  // committed before it returns
      buildKeys(r, keys);
      for (int k = 0; k < kKeys; ++k) engine::insertKey(f.index[k], n, keys[k]);
      if (syncAll) {
        for (auto& ix : f.index) engine::flushIndexFile(ix);
      }
    }
  };
  sqlite3_stmt* ins = nullptr;
  auto peerAdds = [&](int first, int count, int number) {
    std::string keys[kKeys];
    for (int i = first; i < first + count; ++i) {
      Record r = fresh[static_cast<size_t>(i)];
      char buf[16];
      std::snprintf(buf, sizeof buf, "%07d", number + i);
      putField(r, kNumber, buf);
      buildKeys(r, keys);
      exec(db, "BEGIN");
      sqlite3_bind_null(ins, 1);
      for (int k = 0; k < kKeys; ++k) sqlite3_bind_text(ins, 2 + k, keys[k].data(), static_cast<int>(keys[k].size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 9, r.data(), kRecordSize, SQLITE_STATIC);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
      exec(db, "COMMIT");
    }
  };
  auto peerMode = [&](const char* mode) {
    if (ins != nullptr) sqlite3_finalize(ins);
    exec(db, mode);
    exec(db, "PRAGMA synchronous=FULL");
    check(sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prep");
  };
  engine::state().flushAfterChange = true;
  double oursD = 0, peerD[2] = {0, 0};
  peerMode("PRAGMA journal_mode=WAL");
  for (int first = 0; first < kAdds; first += kRound) {
    t = std::chrono::steady_clock::now();
    oursAdds(first, kRound, 0, false);
    oursD += seconds(t);
    t = std::chrono::steady_clock::now();
    peerAdds(first, kRound, movies + 5000);
    peerD[0] += seconds(t);
  }
  peerMode("PRAGMA journal_mode=DELETE");
  t = std::chrono::steady_clock::now();
  peerAdds(0, kAdds, movies + 10000);
  peerD[1] = seconds(t);
  sqlite3_finalize(ins);
  t = std::chrono::steady_clock::now();
  oursAdds(0, kAdds, movies + 2001, true);
  double oursAllSynced = seconds(t);
  engine::state().flushAfterChange = false;
  closeOurs(f);
  std::printf(" (d) 1,000 interactive adds, each committed to disk before the next\n");
  row("against SQLite WAL, synchronous=FULL", oursD, peerD[0], "SQLite WAL");
  row("against SQLite rollback journal", oursD, peerD[1], "SQLite DEL");
  row("(info) all eight files synced after each add", oursAllSynced, peerD[0], "SQLite WAL");
  std::printf("  figures: %lld records read in (a); goals ours/SQLite: (b) <= 0.5, (c) <= 0.5, (d) <= 0.7 of WAL\n\n",
              (long long)reads);

  sqlite3_close(db);
  std::filesystem::remove(sqlPath);
  std::filesystem::remove(sqlPath + "-wal");
  std::filesystem::remove(sqlPath + "-shm");
  std::filesystem::remove(base + ".TSC");
  for (int k = 0; k < kKeys; ++k) std::filesystem::remove(indexName(base, k));
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes = {100000, 1000000};
  if (argc > 1) sizes = {std::max(1000, std::atoi(argv[1]))};
  const std::string dir = benchkit::scratchBase(argc, argv, 2);
  // A directory of this run's own under the one given.
  std::string tmpl = dir + "/bench-engine-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror(dir.c_str());
    return 1;
  }
  for (int n : sizes) {
    run(n, tmpl);
  }
  std::filesystem::remove_all(tmpl);
  return 0;
}
