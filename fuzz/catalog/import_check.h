// Shared by the fuzz targets of the import's readers of other programs' files: the
// import's check of a file in a format, and the promises it keeps whatever the bytes.
#pragma once

#include <algorithm>
#include <string>

#include "catalog/csvtransfer.h"
#include "catalog/importformat.h"
#include "catalog/movierecord.h"
#include "fuzz/fuzz_common.h"

namespace fuzzimport {

// Checks the file at path as the format given, against a catalogue that holds movie 1:
// every row is counted once (good, bad, no film, known already); good rows have movie
// numbers of their own; problems come in line order; a file that cannot be used is
// storable only with --skip-bad and only when its rows before the break are whole.
inline void checkFile(const std::string& path, catalog::ImportFormat format, bool fit) {
  static const bool started = [] {
    catalog::startRecordDefinition();
    return true;
  }();
  (void)started;
  static const catalog::MovieNumbers taken = [] {
    catalog::MovieNumbers n;
    n.add(1);
    return n;
  }();
  catalog::ImportOptions options;
  options.format = format;
  options.fit = fit;
  catalog::CsvImport import(path, "IN", options);
  const catalog::KnownMovies known;
  const catalog::ImportCheck& c = import.check(taken, {}, &known);
  fuzzkit::check(c.readError == 0);
  if (c.fileProblem && !c.wholeBeforeProblem) {
    fuzzkit::check(!import.storable(true) && !import.storable(false));
    return;
  }
  fuzzkit::check(c.rows == c.goodRows + c.badRows + c.notFilms + c.duplicates);
  fuzzkit::check(static_cast<int64_t>(import.rowNumbers().size()) == c.rows);
  fuzzkit::check(import.storable(true));
  fuzzkit::check(import.storable(false) == (c.badRows == 0 && !c.fileProblem));
  int64_t good = 0;
  for (const int32_t n : import.rowNumbers()) {
    if (n < 0) continue;
    fuzzkit::check(n <= catalog::kHighestMovieNumber && !taken.has(n));
    ++good;
  }
  fuzzkit::check(good == c.goodRows);
  int64_t line = 0;
  for (const catalog::ImportProblem& p : c.problems) {
    fuzzkit::check(p.line >= line);
    line = p.line;
  }
  (void)catalog::reportLines("IN", c);
}

}  // namespace fuzzimport
