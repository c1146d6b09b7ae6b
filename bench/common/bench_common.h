// Shared by the benchmarks that measure against SQLite: the time since a moment, the
// SQLite calls that end the run on a failure, and the folder a run puts its files in.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>

namespace benchkit {

// Seconds from `from` until now (steady clock).
double seconds(std::chrono::steady_clock::time_point from);

// Ends the program with SQLite's message unless rc is SQLITE_OK, SQLITE_DONE or SQLITE_ROW.
void check(int rc, sqlite3* db, const char* what);
// Runs SQL statements; ends the program with SQLite's message when they fail.
void exec(sqlite3* db, const char* sql);

// The folder for a run's files: argv[index] when given, else $TMPDIR when set and not
// empty, else /tmp.
std::string scratchBase(int argc, char** argv, int index);

}  // namespace benchkit
