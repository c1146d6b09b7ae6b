// A CSV file as arbitrary bytes, through the reader and through the import's check.
// - The reader gives the same records, lines and errors whether its source hands over
//   the bytes one at a time or all at once.
// - Every record read without a stray text comes back the same when written by the
//   writer and read again (a record of one empty field aside: it is an empty line).
// - A field that converts to the code page converts back to exactly its bytes.
// - The import's check ends with rows = good + bad, its problems in line order within the
//   lines of the file, and storable() only when it says the file can be used.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/csv.h"
#include "catalog/csvtransfer.h"
#include "catalog/movierecord.h"
#include "fuzz/fuzz_common.h"

namespace {

namespace csv = catalog::csv;

struct Record {
  std::vector<std::string> fields;
  int64_t line = 0;
  int stray = -1;
  bool operator==(const Record&) const = default;
};

struct Reading {
  std::vector<Record> records;
  csv::CsvReader::Error error = csv::CsvReader::Error::kNone;
  int64_t unclosedLine = 0;
  bool operator==(const Reading&) const = default;
};

Reading readAll(std::string_view bytes, size_t step, size_t blockSize) {
  size_t at = 0;
  csv::CsvReader reader(
      [&](char* buffer, size_t n) -> int64_t {
        const size_t c = std::min({n, step, bytes.size() - at});
        std::memcpy(buffer, bytes.data() + at, c);
        at += c;
        return static_cast<int64_t>(c);
      },
      blockSize);
  Reading r;
  while (reader.next()) {
    Record rec;
    for (size_t i = 0; i < reader.fieldCount(); ++i) rec.fields.push_back(reader.field(i));
    rec.line = reader.line();
    rec.stray = reader.strayTextField();
    r.records.push_back(std::move(rec));
  }
  r.error = reader.error();
  if (r.error == csv::CsvReader::Error::kUnclosedQuote) r.unclosedLine = reader.unclosedQuoteLine();
  fuzzkit::check(reader.bytesRead() == static_cast<int64_t>(bytes.size()) || r.error != csv::CsvReader::Error::kNone);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    catalog::startRecordDefinition();
    return true;
  }();
  (void)started;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The reader, a byte at a time in small blocks against all at once.
  const Reading whole = readAll(bytes, bytes.size() + 1, 64 << 10);
  fuzzkit::check(readAll(bytes, 1, 7) == whole);
  int64_t lastLine = 0;
  for (const Record& rec : whole.records) {
    fuzzkit::check(rec.line > lastLine);
    lastLine = rec.line;
    // Written and read again, after a first line (a byte-order mark opening a file is
    // skipped, so a first field that starts with one would not come back).
    if (rec.stray >= 0 || (rec.fields.size() == 1 && rec.fields[0].empty())) continue;
    std::string text = "H\r\n";
    for (size_t i = 0; i < rec.fields.size(); ++i) {
      if (i > 0) text.push_back(',');
      csv::appendField(text, rec.fields[i]);
    }
    text += csv::kRecordEnd;
    const Reading again = readAll(text, text.size() + 1, 64 << 10);
    fuzzkit::check(again.error == csv::CsvReader::Error::kNone && again.records.size() == 2 &&
                   again.records[1].fields == rec.fields && again.records[1].stray < 0);
    // The code page, both ways.
    for (const std::string& field : rec.fields) {
      std::string cp437;
      if (csv::toCodePage(field, cp437).refused()) continue;
      std::string utf8;
      csv::appendUtf8(utf8, cp437);
      fuzzkit::check(utf8 == field);
    }
  }

  // The import's check against a catalogue that holds movies 1 and 2.
  static const catalog::MovieNumbers taken = [] {
    catalog::MovieNumbers n;
    n.add(1);
    n.add(2);
    return n;
  }();
  const std::string path = fuzzkit::writeInput("IN.CSV", data, size);
  catalog::CsvImport import(path, "IN.CSV");
  const catalog::ImportCheck& c = import.check(taken, {});
  fuzzkit::check(c.readError == 0);
  fuzzkit::check(c.rows == c.goodRows + c.badRows);
  fuzzkit::check(static_cast<int64_t>(import.rowNumbers().size()) == c.rows || c.fileProblem);
  // A line is ended by CR LF, LF or CR.
  int64_t lines = 1;
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n'))) ++lines;
  int64_t line = 0;
  for (const catalog::ImportProblem& p : c.problems) {
    fuzzkit::check(p.line >= line && p.line <= lines);
    line = p.line;
  }
  if (!c.fileProblem) {
    fuzzkit::check(import.storable(true));
    fuzzkit::check(import.storable(false) == (c.badRows == 0));
    // Good rows have movie numbers of their own, none of the catalogue's.
    std::vector<int32_t> numbers;
    for (const int32_t n : import.rowNumbers()) {
      if (n == -2) continue;
      fuzzkit::check(n >= 0 && n <= catalog::kHighestMovieNumber && !taken.has(n));
      numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    fuzzkit::check(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end());
    fuzzkit::check(static_cast<int64_t>(numbers.size()) == c.goodRows);
  } else {
    fuzzkit::check(!import.storable(true));
  }
  (void)catalog::reportLines("IN.CSV", c);
  return 0;
}
