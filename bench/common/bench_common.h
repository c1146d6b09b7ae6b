// Shared by the benchmarks that measure against SQLite: the SQLite calls that end the
// run on a failure. The figures and comparisons themselves are in measure.h.
#pragma once

#include <sqlite3.h>

#include <string>

#include "bench/common/measure.h"

namespace benchkit {

// Ends the program with SQLite's message unless rc is SQLITE_OK, SQLITE_DONE or SQLITE_ROW.
void check(int rc, sqlite3* db, const char* what);
// Runs SQL statements; ends the program with SQLite's message when they fail.
void exec(sqlite3* db, const char* sql);
inline void exec(sqlite3* db, const std::string& sql) { exec(db, sql.c_str()); }
// The value of a one-value query such as "PRAGMA threads".
long long queryInt(sqlite3* db, const char* sql);
// The sorter threads SQLite grants a database at path when asked for `wanted` (its build
// may allow fewer).
int sqliteThreads(const std::string& path, int wanted);

}  // namespace benchkit
