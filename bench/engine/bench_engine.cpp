// bench_engine: the record engine and SQLite side by side on one synthetic catalogue.
//
//   bench_engine [movies] [directory]
//
// The catalogue has 100,000 movies unless a size is given (or set in $RM_BENCH_MOVIES).
// Files go to the directory given, else $TMPDIR, else /tmp, and are removed afterwards.
// Every comparison prints wall and CPU seconds of both sides, what each side does that
// matters (memory, what reaches the disk), and the ratios ours/SQLite (below 1: ours
// used less). Both sides run on one thread and do the same work with the same
// durability; where no equal mode exists on the SQLite side, the peer and what differs
// are printed beside the figures.
//   (a) building the seven indexes from the records already in the data file, every
//       index on the disk at the end (ours: one read per record and insertKey, then each
//       index file flushed and synced; SQLite: CREATE INDEX x7 in one transaction,
//       synchronous=FULL), with the memory each side has as shipped and with the same
//       memory on both sides;
//   (b) a full walk of the title index reading every record;
//   (c) 10,000 exact lookups by movie number, and 10,000 title prefix lookups each
//       followed by 20 steps;
//   (d) 1,000 adds, each durable before the next: once with the record and its seven
//       keys durable (ours: the data file and the seven index files synced after each
//       add; SQLite: one transaction per insert, synchronous=FULL, in WAL and in
//       rollback-journal mode), once with only the record durable (ours as the
//       catalogue program adds today: the data file synced, the index pages kept in the
//       page stack; SQLite: the record committed with synchronous=FULL to one database
//       file and its keys to a second one with synchronous=OFF).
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
#include "engine/index_page.h"
#include "engine/indexfile.h"

namespace {

using benchkit::check;
using benchkit::compare;
using benchkit::exec;
using benchkit::Figure;
using benchkit::measure;
using benchkit::note;
using benchkit::Side;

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
    for (int i = 0; i < n; ++i) {
      if (i > 0) title += ' ';
      title += pick();
    }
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

struct OurFiles {
  engine::DataFile data;
  engine::IndexFile index[kKeys];
};

std::string indexName(const std::string& base, int k) { return base + ".T" + std::to_string(k + 1); }

// The memory of a page stack of `slots` slots, in KiB.
long stackKiB(int slots) { return static_cast<long>(slots) * engine::page_format::kMaxPageSize / 1024; }

std::string kib(long k) {
  if (k >= 10 * 1024) return std::to_string(k / 1024) + " MiB";
  return std::to_string(k) + " KiB";
}

// (a) one pass over the data file: read each record once, insert its seven keys; then
// every index file brought to the disk and closed.
Figure buildOurs(const std::string& base, int slots, int64_t& reads) {
  std::string logDir = engine::state().errorLogDirectory;
  engine::engineStartup(slots);
  engine::state().errorLogDirectory = logDir;
  return measure([&] {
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
    for (auto& ix : f.index) {
      engine::flushIndexFile(ix);
      engine::closeIndexFile(ix);
    }
    engine::closeDataFile(f.data);
    reads = n - 1;
  });
}

// (a) SQLite: the seven indexes dropped (not timed), then built in one transaction with
// a page cache of cacheKiB.
Figure buildPeer(sqlite3* db, long cacheKiB) {
  for (int k = 1; k <= kKeys; ++k) exec(db, "DROP INDEX IF EXISTS x" + std::to_string(k));
  exec(db, "PRAGMA cache_size=-" + std::to_string(cacheKiB));
  return measure([&] {
    exec(db, "BEGIN");
    for (int k = 1; k <= kKeys; ++k) {
      exec(db, std::string("CREATE ") + (k == 7 ? "UNIQUE " : "") + "INDEX x" + std::to_string(k) + " ON movies(k" +
                   std::to_string(k) + ")");
    }
    exec(db, "COMMIT");
  });
}

void openOurs(OurFiles& f, const std::string& base) {
  engine::openDataFile(f.data, base + ".TSC", kRecordSize);
  for (int k = 0; k < kKeys; ++k) engine::openIndexFile(f.index[k], indexName(base, k), kKeyLength[k], kDuplicates[k]);
}

void closeOurs(OurFiles& f) {
  for (auto& ix : f.index) engine::closeIndexFile(ix);
  engine::closeDataFile(f.data);
}

void removeDatabase(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

void run(int movies, const std::string& dir) {
  std::printf("bench_engine: %d movies, files in %s; one thread on each side\n", movies, dir.c_str());
  const std::string base = dir + "/BENCH";
  const std::string sqlPath = dir + "/bench.sqlite";
  const std::string recPath = dir + "/records.sqlite";
  removeDatabase(sqlPath);
  removeDatabase(recPath);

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
  exec(db, "PRAGMA synchronous=FULL");
  const long peerCacheKiB = [&] {
    const long long c = benchkit::queryInt(db, "PRAGMA cache_size");
    return static_cast<long>(c < 0 ? -c : c * benchkit::queryInt(db, "PRAGMA page_size") / 1024);
  }();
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

  // (a) As shipped: ours with the 32-page stack, SQLite with its default page cache. With
  // the same memory: ours with a stack of 131072 pages, SQLite with a page cache of the
  // same size. SQLite's sorter is bounded by its page cache.
  constexpr int kBigStack = 1 << 17;
  int64_t reads = 0;
  std::printf(" (a) build the seven indexes from the data file, every index on the disk at the end\n");
  {
    const Figure ours = buildOurs(base, engine::kDefaultPageSlots, reads);
    const Figure peer = buildPeer(db, peerCacheKiB);
    compare("as shipped",
            Side{"ours", ours, "32-page stack (" + kib(stackKiB(engine::kDefaultPageSlots)) +
                                   "), one read per record, insertKey x7, seven files synced"},
            Side{"SQLite", peer, "page cache " + kib(peerCacheKiB) +
                                     " (default), CREATE INDEX x7 sorts, one commit, synchronous=FULL"});
  }
  {
    const Figure ours = buildOurs(base, kBigStack, reads);
    const Figure peer = buildPeer(db, stackKiB(kBigStack));
    compare("the same memory on both sides",
            Side{"ours", ours, std::to_string(kBigStack) + "-page stack (" + kib(stackKiB(kBigStack)) + "), as above"},
            Side{"SQLite", peer, "page cache " + kib(stackKiB(kBigStack)) + ", as above"});
  }
  exec(db, "PRAGMA cache_size=-" + std::to_string(peerCacheKiB));

  OurFiles f;
  engine::engineStartup();
  engine::state().errorLogDirectory = dir;
  openOurs(f, base);
  const std::string memory = "32-page stack (" + kib(stackKiB(engine::kDefaultPageSlots)) + ")";
  const std::string peerMemory = "page cache " + kib(peerCacheKiB);

  // (b)
  int64_t walked = 0;
  const Figure oursB = measure([&] {
    Record r;
    int32_t ref;
    std::string key;
    engine::resetPosition(f.index[0]);
    while (engine::stepNext(f.index[0], ref, key)) {
      engine::readRecord(f.data, ref, r.data());
      walked += r[10];
    }
  });
  int64_t walkedPeer = 0;
  const Figure peerB = measure([&] {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rec FROM movies ORDER BY k1", -1, &q, nullptr), db, "prep");
    while (sqlite3_step(q) == SQLITE_ROW) walkedPeer += static_cast<const uint8_t*>(sqlite3_column_blob(q, 0))[10];
    sqlite3_finalize(q);
  });
  std::printf(" (b) full walk of the title index reading every record (the files in the system's cache)\n");
  compare("walk", Side{"ours", oursB, memory + ", one pread per record"},
          Side{"SQLite", peerB, peerMemory + ", SELECT rec ORDER BY k1"});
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
    const Figure bare = measure([&] {
      for (int32_t n : order) {
        if (::pread(fd, r.data(), kRecordSize, static_cast<off_t>(n) * kRecordSize) == kRecordSize) sum += r[10];
      }
    });
    ::close(fd);
    std::printf("      floor: one bare pread per record %.3f s wall %.3f s cpu (%.2f us a record; ours/SQLite at best %.2f)%s\n",
                bare.wall, bare.cpu, bare.wall / static_cast<double>(order.size()) * 1e6, bare.wall / peerB.wall,
                sum == walked ? "" : " (sums differ)");
  }
  if (walked != walkedPeer) std::printf("      (walks differ: %lld / %lld)\n", (long long)walked, (long long)walkedPeer);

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
  const Figure oursC1 = measure([&] {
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
  });
  const Figure peerC1 = measure([&] {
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
  });
  int64_t stepped = 0, steppedPeer = 0;
  const Figure oursC2 = measure([&] {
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
  });
  const Figure peerC2 = measure([&] {
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rec FROM movies WHERE k1 >= ? ORDER BY k1 LIMIT 21", -1, &q, nullptr), db, "prep");
    for (const auto& p : prefixes) {
      sqlite3_bind_text(q, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(q) == SQLITE_ROW) ++steppedPeer;
      sqlite3_reset(q);
    }
    sqlite3_finalize(q);
  });
  std::printf(" (c) lookups, each reading the records it finds\n");
  compare("10,000 exact lookups by movie number", Side{"ours", oursC1, memory},
          Side{"SQLite", peerC1, peerMemory + ", prepared statement"});
  compare("10,000 title prefix lookups + 20 steps", Side{"ours", oursC2, memory},
          Side{"SQLite", peerC2, peerMemory + ", prepared statement, LIMIT 21"});
  if (found != foundPeer || stepped != steppedPeer) {
    std::printf("      (results differ: %lld/%lld found, %lld/%lld stepped)\n", (long long)found, (long long)foundPeer,
                (long long)stepped, (long long)steppedPeer);
  }

  // (d) In each pair ours and the peer take turns in rounds of 100 adds, so that a change
  // in the machine's load during the run weighs on both alike.
  constexpr int kAdds = 1000, kRound = 100;
  std::vector<Record> fresh;
  for (int i = 0; i < kAdds; ++i) fresh.push_back(cat.make(movies + 1 + i));
  // The movie number of add i in a run that numbers from `number` on.
  auto numbered = [&](int i, int number) {
    Record r = fresh[static_cast<size_t>(i)];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07d", number + i);
    putField(r, kNumber, buf);
    return r;
  };
  // Ours: the record committed to the data file before addRecord returns
  // (flushAfterChange), its seven keys into the indexes and, with syncKeys, every index
  // file flushed and synced after the add.
  auto oursAdds = [&](int first, int count, int number, bool syncKeys) {
    std::string keys[kKeys];
    int32_t n;
    for (int i = first; i < first + count; ++i) {
      const Record r = numbered(i, number);
      engine::addRecord(f.data, n, r.data());
      buildKeys(r, keys);
      for (int k = 0; k < kKeys; ++k) engine::insertKey(f.index[k], n, keys[k]);
      if (syncKeys) {
        for (auto& ix : f.index) engine::flushIndexFile(ix);
      }
    }
  };
  // SQLite: the record and its keys in one row, one transaction per add.
  sqlite3_stmt* ins = nullptr;
  auto peerAdds = [&](int first, int count, int number) {
    std::string keys[kKeys];
    for (int i = first; i < first + count; ++i) {
      const Record r = numbered(i, number);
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
  // Movie numbers of each run of adds, apart from each other and from the catalogue's.
  const int oursAll = movies + 1, oursRecord = movies + 2001, peerWal = movies + 5001, peerDel = movies + 10001,
            peerSplit = movies + 15001;

  engine::state().flushAfterChange = true;
  Figure oursD1, peerD1Wal, peerD1Del;
  peerMode("PRAGMA journal_mode=WAL");
  for (int first = 0; first < kAdds; first += kRound) {
    oursD1 += measure([&] { oursAdds(first, kRound, oursAll, true); });
    peerD1Wal += measure([&] { peerAdds(first, kRound, peerWal); });
  }
  peerMode("PRAGMA journal_mode=DELETE");
  peerD1Del = measure([&] { peerAdds(0, kAdds, peerDel); });
  sqlite3_finalize(ins);
  ins = nullptr;

  // Only the record durable. SQLite makes every change of a transaction durable alike,
  // and a transaction's changes to one database file all at once; the peer therefore
  // keeps the records in a second database file (the same records as the catalogue's,
  // copied in before the timing), committed with synchronous=FULL, and the keys in the
  // first one with synchronous=OFF (written to the system, never synced).
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "ATTACH '" + recPath + "' AS r");
  exec(db, "PRAGMA r.journal_mode=WAL");
  exec(db, "CREATE TABLE r.records(id INTEGER PRIMARY KEY, rec BLOB)");
  exec(db, "INSERT INTO r.records SELECT id, rec FROM main.movies");
  exec(db, "PRAGMA r.synchronous=FULL");
  exec(db, "PRAGMA main.synchronous=OFF");
  sqlite3_stmt* insRecord = nullptr;
  sqlite3_stmt* insKeys = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO r.records(rec) VALUES(?)", -1, &insRecord, nullptr), db, "prep");
  check(sqlite3_prepare_v2(db, "INSERT INTO main.movies VALUES(?,?,?,?,?,?,?,?,NULL)", -1, &insKeys, nullptr), db, "prep");
  auto peerSplitAdds = [&](int first, int count, int number) {
    std::string keys[kKeys];
    for (int i = first; i < first + count; ++i) {
      const Record r = numbered(i, number);
      sqlite3_bind_blob(insRecord, 1, r.data(), kRecordSize, SQLITE_STATIC);
      check(sqlite3_step(insRecord), db, "insert record");  // its own transaction: durable
      sqlite3_reset(insRecord);
      const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
      buildKeys(r, keys);
      sqlite3_bind_int64(insKeys, 1, id);
      for (int k = 0; k < kKeys; ++k) sqlite3_bind_text(insKeys, 2 + k, keys[k].data(), static_cast<int>(keys[k].size()), SQLITE_TRANSIENT);
      check(sqlite3_step(insKeys), db, "insert keys");  // its own transaction: not synced
      sqlite3_reset(insKeys);
    }
  };
  Figure oursD2, peerD2;
  for (int first = 0; first < kAdds; first += kRound) {
    oursD2 += measure([&] { oursAdds(first, kRound, oursRecord, false); });
    peerD2 += measure([&] { peerSplitAdds(first, kRound, peerSplit); });
  }
  sqlite3_finalize(insRecord);
  sqlite3_finalize(insKeys);
  engine::state().flushAfterChange = false;
  closeOurs(f);

  std::printf(" (d) 1,000 adds, each durable before the next add starts\n");
  const std::string oursAllDoes =
      "record, then 7 keys; 8 files fdatasync'd one after another (not atomic: a crash between them leaves "
      "indexes for AFFIX)";
  compare("the record and its seven keys durable, against WAL",
          Side{"ours", oursD1, oursAllDoes},
          Side{"SQLite WAL", peerD1Wal, "record and 7 keys in one atomic commit; WAL, synchronous=FULL"});
  compare("the record and its seven keys durable, against the rollback journal",
          Side{"ours", oursD1, "as above"},
          Side{"SQLite DEL", peerD1Del, "record and 7 keys in one atomic commit; rollback journal, synchronous=FULL"});
  compare("only the record durable (the catalogue program today)",
          Side{"ours", oursD2, "record: data file fdatasync'd; keys: index pages stay in the " + memory},
          Side{"SQLite split", peerD2,
               "record: committed to a file of its own, WAL, synchronous=FULL; keys: committed to a second file, "
               "synchronous=OFF"});
  note("differs: SQLite has no mode that makes a row durable and its index entries not; its keys are written to the");
  note("system on every add (not synced), ours stay in memory until their page leaves the stack or the file closes.");
  std::printf("    %lld records read in (a); goals ours/SQLite wall: (b) <= 0.5, (c) <= 0.5, (d) <= 0.7, each (d) "
              "against its peer of equal durability\n\n",
              (long long)reads);

  sqlite3_close(db);
  removeDatabase(sqlPath);
  removeDatabase(recPath);
  std::filesystem::remove(base + ".TSC");
  for (int k = 0; k < kKeys; ++k) std::filesystem::remove(indexName(base, k));
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int movies = benchkit::movieCount(argc, argv, 1, 100000, 1000);
  const std::string dir = benchkit::scratchBase(argc, argv, 2);
  // A directory of this run's own under the one given.
  std::string tmpl = dir + "/bench-engine-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror(dir.c_str());
    return 1;
  }
  run(movies, tmpl);
  std::filesystem::remove_all(tmpl);
  return 0;
}
