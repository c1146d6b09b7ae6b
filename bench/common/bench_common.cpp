/*
 * Wraps the SQLite calls the benchmarks make so that a failure ends the program with status 1 and
 * SQLite's message on stderr, leaving callers no error path to handle.
 */
#include "bench/common/bench_common.h"

#include <cstdio>
#include <cstdlib>

namespace benchkit {

void check(int rc, sqlite3* db, const char* what) {
  // SQLITE_DONE and SQLITE_ROW pass as success, so a result from sqlite3_step can be checked here
  // too.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, err);
    std::exit(1);
  }
}

long long queryInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), db, sql);
  long long v = 0;
  // A query that yields no row gives 0.
  if (sqlite3_step(q) == SQLITE_ROW) v = sqlite3_column_int64(q, 0);
  sqlite3_finalize(q);
  return v;
}

int sqliteThreads(const std::string& path, int wanted) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, "open");
  exec(db, "PRAGMA threads=" + std::to_string(wanted));
  // Reads back the value SQLite set, which can be lower than the one asked for.
  const int granted = static_cast<int>(queryInt(db, "PRAGMA threads"));
  sqlite3_close(db);
  return granted;
}

}  // namespace benchkit
