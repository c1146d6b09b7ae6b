// Movies in and out of a catalogue as CSV files.
#include "catalog/csvtransfer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "catalog/csv.h"
#include "catalog/indexrebuild.h"
#include "catalog/memochain.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/engine.h"
#include "platform/files.h"
#include "support/text.h"

namespace catalog {

namespace {

constexpr int kMemoColumns = 68;  // the memo's line width (catalogueMemoGeometry().width)
constexpr int kTitleKeyLength = 25;
constexpr int32_t kReadBlock = 1024;      // records read at once
constexpr size_t kSinkBytes = 1 << 20;    // bytes handed to the sink at once
constexpr size_t kFileBlock = 64 << 10;   // bytes of the CSV file read at once
constexpr int32_t kProgressEvery = 1024;  // rows between two progress calls
constexpr int kShownValue = 24;           // characters of a refused value a problem shows

// The stored text of a C or N field, straight from the record's bytes.
std::string_view storedText(const MovieRecord& record, MovieField f) {
  const FieldLayout& l = layoutOf(f);
  const uint8_t* p = record.data() + l.offset;
  const int length = std::min<int>(p[0], l.capacity);
  return {reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length)};
}

bool isBlankByte(char c) { return c == ' ' || c == '\0'; }

std::string_view trimRight(std::string_view t) {
  size_t n = t.size();
  while (n > 0 && isBlankByte(t[n - 1])) --n;
  return t.substr(0, n);
}

std::string_view trimBoth(std::string_view t) {
  t = trimRight(t);
  size_t i = 0;
  while (i < t.size() && isBlankByte(t[i])) ++i;
  return t.substr(i);
}

// The memo buffer's line k (0-based) without its trailing blanks.
std::string_view memoLine(std::string_view buffer, int k) {
  const size_t from = static_cast<size_t>(k) * kMemoColumns;
  if (from >= buffer.size()) return {};
  return trimRight(buffer.substr(from, kMemoColumns));
}

// Whether a cell begins with a character a spreadsheet takes as the start of a formula.
bool formulaStart(char c) { return c == '=' || c == '+' || c == '-' || c == '@'; }

// An apostrophe, then maybe more, then a formula character: a guarded cell.
bool guarded(std::string_view cell) {
  size_t i = 0;
  while (i < cell.size() && cell[i] == '\'') ++i;
  return i > 0 && i < cell.size() && formulaStart(cell[i]);
}

void appendRow(std::string& out, const MovieRecord& record, std::string_view memoBuffer, std::string& scratch,
               CellGuard guard) {
  bool first = true;
  for (const MovieField f : kCsvColumns) {
    if (!first) out.push_back(',');
    first = false;
    scratch.clear();
    if (f == MovieField::Comment) {
      // Lines joined by a real line feed (the code page's byte 10 is a symbol).
      if (!memoBuffer.empty()) {
        bool firstLine = true;
        for (const std::string& line : memoLines(memoBuffer)) {
          if (!firstLine) scratch.push_back('\n');
          firstLine = false;
          csv::appendUtf8(scratch, line);
        }
      }
    } else {
      const std::string_view stored = storedText(record, f);
      csv::appendUtf8(scratch, layoutOf(f).kind == 'N' ? trimBoth(stored) : trimRight(stored));
    }
    guardCell(scratch, guard);
    csv::appendField(out, scratch);
  }
}

// ---- the memo chain of a new movie, laid out as storeMemo lays it out ----

// The memo records of a memo buffer as storeMemo writes them into a data file whose
// free chain is empty: the last chunk that is not blank first, chunk 1 last, each
// record linked to the one stored before it. firstSlot is the slot the first of them
// goes to; the memo field's value (the slot of chunk 1, 0 for none) comes back.
int32_t layMemoRecords(std::string_view buffer, int32_t firstSlot, std::vector<uint8_t>& out) {
  const MemoGeometry& g = catalogueMemoGeometry();
  int last = 0;  // the last chunk that is not blank
  for (int j = g.records; j >= 1 && last == 0; --j) {
    const int length = j == g.records ? g.lastChunkLength() : g.chunk;
    const std::string_view chunk = buffer.substr(static_cast<size_t>((j - 1) * g.chunk), static_cast<size_t>(length));
    if (chunk.find_first_not_of(' ') != std::string_view::npos) last = j;
  }
  int32_t stored = 0;
  int32_t slot = firstSlot;
  for (int j = last; j >= 1; --j) {
    const int length = j == g.records ? g.lastChunkLength() : g.chunk;
    const size_t at = out.size();
    out.resize(at + kMovieRecordSize, 0);
    uint8_t* image = out.data() + at;
    engine::putInt32(image + memo_format::kStatusOffset, kStatusMemo);
    std::memset(image + memo_format::kTextOffset, ' ', static_cast<size_t>(g.chunk));
    std::memcpy(image + memo_format::kTextOffset, buffer.data() + static_cast<size_t>((j - 1) * g.chunk),
                static_cast<size_t>(length));
    engine::putInt32(image + memo_format::nextOffset(g.recordSize), stored);
    stored = slot++;
  }
  return stored;
}

// The memo records a memo buffer takes: its chunks up to the last one that is not blank.
int memoRecordCount(std::string_view buffer) {
  if (buffer.empty()) return 0;
  const MemoGeometry& g = catalogueMemoGeometry();
  const size_t last = buffer.substr(0, static_cast<size_t>(g.usable)).find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : static_cast<int>(last / static_cast<size_t>(g.chunk)) + 1;
}

// ---- reading the file ----

struct FileReader {
  std::unique_ptr<platform::OpenFile> file;
  int64_t size = 0;
  int error = 0;

  explicit FileReader(const std::string& path) {
    error = platform::fileSystem().openForReading(path, file);
    if (error == 0) error = file->size(size);
  }
  csv::CsvReader::Source source() {
    return [this](char* buffer, size_t n) -> int64_t {
      size_t moved = 0;
      const int r = file->read(buffer, n, moved);
      if (r != 0) {
        error = r;
        return -1;
      }
      return static_cast<int64_t>(moved);
    };
  }
};

// The file's columns: the field each column is, and each field's column.
struct Columns {
  std::vector<int> fieldOf;  // per column: a field (its index in the field table), or -1
  std::array<int, kMovieFieldCount> columnOf{};
};

std::string upperAscii(std::string_view t) {
  std::string u(t);
  for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return u;
}

std::string columnName(size_t column) { return "column " + std::to_string(column + 1); }

// A value as a problem shows it: cut to a few characters (never inside a character).
std::string shown(std::string_view value) {
  if (value.size() <= static_cast<size_t>(kShownValue)) return "\"" + std::string(value) + "\"";
  size_t cut = kShownValue;
  while (cut > 0 && (static_cast<uint8_t>(value[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(value.substr(0, cut)) + "...\"";
}

// Why text cannot be stored, and the character concerned (0 for none).
std::pair<std::string, char32_t> refusalReason(const csv::CodePageRefusal& r) {
  if (r.kind == csv::CodePageRefusal::Kind::kMalformed) return {"not UTF-8 text", 0};
  return {"cannot be stored (not in code page 437)", r.character};
}

// Turns one row into the record as it would be stored. Problems go to `problems` (when
// given); false when there is any. number: the movie number, -1 when blank.
class RowConverter {
 public:
  explicit RowConverter(const Columns& columns) : columns_(columns) {
    blankRecord(blank_);
    blank_.setStatus(kStatusInUse);
  }

  bool convert(const csv::CsvReader& r, MovieRecord& record, std::string& memoBuffer, int32_t& number,
               std::vector<ImportProblem>* problems) {
    problems_ = problems;
    line_ = r.line();
    good_ = true;
    record = blank_;
    memoBuffer.clear();
    number = -1;
    const size_t headerCount = columns_.fieldOf.size();
    bool titleRefused = false;
    for (size_t i = 0; i < r.fieldCount(); ++i) {
      const std::string_view value = unguardedCell(r.field(i));
      if (i >= headerCount) {
        if (!value.empty()) fail(columnName(i), "a value without a column in the header");
        continue;
      }
      const int f = columns_.fieldOf[i];
      if (f < 0) continue;
      const auto field = static_cast<MovieField>(f);
      const FieldLayout& layout = kFieldLayouts[static_cast<size_t>(f)];
      if (static_cast<int>(i) == r.strayTextField()) {
        fail(std::string(layout.name), "text after the closing quote");
        if (field == MovieField::Title) titleRefused = true;
        continue;
      }
      if (field == MovieField::Comment) {
        memo(value, memoBuffer);
      } else if (layout.kind == 'N') {
        const int64_t n = numberOf(layout, value);
        if (n >= 0) {
          record.set(field, support::intToText(n, layout.capacity));
          if (field == MovieField::MovNo) number = static_cast<int32_t>(n);
        } else if (n == -1 && field != MovieField::MovNo) {
          record.set(field, support::intToText(0, layout.capacity));
        }
      } else if (!text(layout, value, record, field) && field == MovieField::Title) {
        titleRefused = true;
      }
    }
    if (r.strayTextField() >= static_cast<int>(headerCount)) fail(columnName(static_cast<size_t>(r.strayTextField())), "text after the closing quote");
    // A movie is found and listed by its title: a row without one is no movie.
    if (!titleRefused && trimRight(storedText(record, MovieField::Title)).empty()) {
      fail(std::string(layoutOf(MovieField::Title).name), "blank");
    }
    return good_;
  }

 private:
  void fail(std::string field, std::string reason, char32_t character = 0) {
    good_ = false;
    if (problems_ != nullptr) {
      problems_->push_back(ImportProblem{line_, std::move(field), std::move(reason), character});
    }
  }

  // The number in a number field: -1 for a blank value, -2 for a refused one.
  int64_t numberOf(const FieldLayout& layout, std::string_view value) {
    const std::string_view digits = trimBoth(value);
    if (digits.empty()) return -1;
    int64_t n = 0;
    size_t significant = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        fail(std::string(layout.name), shown(value) + " is not a whole number");
        return -2;
      }
      if (significant > 0 || c != '0') ++significant;
      if (significant <= 18) n = n * 10 + (c - '0');
    }
    if (significant > static_cast<size_t>(layout.capacity)) {
      fail(std::string(layout.name), shown(value) + " has more than " + std::to_string(layout.capacity) + " digits");
      return -2;
    }
    return n;
  }

  // False when the value is refused.
  bool text(const FieldLayout& layout, std::string_view value, MovieRecord& record, MovieField field) {
    const csv::CodePageRefusal refused = csv::toCodePage(value, scratch_);
    if (refused.refused()) {
      const bool lineBreak = refused.kind == csv::CodePageRefusal::Kind::kNotInCodePage &&
                             (refused.character == '\r' || refused.character == '\n');
      if (lineBreak) {
        fail(std::string(layout.name), "a line break in a one-line field");
      } else {
        const auto [reason, character] = refusalReason(refused);
        fail(std::string(layout.name), reason, character);
      }
      return false;
    }
    const std::string_view stored = trimRight(scratch_);
    if (stored.size() > static_cast<size_t>(layout.capacity)) {
      fail(std::string(layout.name),
           "too long: " + std::to_string(stored.size()) + " characters, at most " + std::to_string(layout.capacity));
      return false;
    }
    scratch_.resize(static_cast<size_t>(layout.capacity), ' ');
    record.set(field, scratch_);
    return true;
  }

  void memo(std::string_view value, std::string& buffer) {
    lines_.clear();
    size_t from = 0;
    for (;;) {
      size_t end = from;
      while (end < value.size() && value[end] != '\r' && value[end] != '\n') ++end;
      const csv::CodePageRefusal refused = csv::toCodePage(value.substr(from, end - from), scratch_);
      if (refused.refused()) {
        const auto [reason, character] = refusalReason(refused);
        fail(std::string(layoutOf(MovieField::Comment).name), reason, character);
        return;
      }
      lines_.push_back(scratch_);
      if (end == value.size()) break;
      from = end + (value[end] == '\r' && end + 1 < value.size() && value[end + 1] == '\n' ? 2 : 1);
    }
    const int lines = memoBufferFromLines(lines_, buffer);
    const MemoGeometry& g = catalogueMemoGeometry();
    if (lines > g.lines) {
      fail(std::string(layoutOf(MovieField::Comment).name),
           "too long: the memo takes " + std::to_string(lines) + " lines of " + std::to_string(g.width) +
               " characters, at most " + std::to_string(g.lines));
      buffer.clear();
      return;
    }
    if (lines == 0) buffer.clear();
  }

  const Columns& columns_;
  MovieRecord blank_;  // every row starts from it
  std::vector<ImportProblem>* problems_ = nullptr;
  int64_t line_ = 0;
  bool good_ = true;
  std::string scratch_;
  std::vector<std::string> lines_;
};

bool allEmpty(const csv::CsvReader& r) {
  for (size_t i = 0; i < r.fieldCount(); ++i)
    if (!r.field(i).empty()) return false;
  return true;
}

// The header's names as the file gives them, the first few of them.
std::string columnList(const csv::CsvReader& r) {
  constexpr size_t kMostShown = 24;
  std::string list;
  for (size_t i = 0; i < r.fieldCount() && i < kMostShown; ++i) {
    if (i > 0) list += ", ";
    const std::string_view name = trimBoth(r.field(i));
    list += name.empty() ? columnName(i) : std::string(name);
  }
  if (r.fieldCount() > kMostShown) list += ", ... (" + std::to_string(r.fieldCount()) + " in all)";
  return list;
}

// Reads the header: the columns, the notes on the columns skipped, and false with the
// problem when the file cannot be used.
bool readHeader(csv::CsvReader& r, Columns& columns, ImportCheck& check) {
  columns.columnOf.fill(-1);
  if (!r.next()) return false;
  for (size_t i = 0; i < r.fieldCount(); ++i) {
    const std::string name = upperAscii(trimBoth(r.field(i)));
    int field = -1;
    for (size_t f = 0; f < kFieldLayouts.size(); ++f)
      if (kFieldLayouts[f].name == name) field = static_cast<int>(f);
    columns.fieldOf.push_back(field);
    if (field < 0) {
      if (name.empty()) {
        check.notes.push_back({r.line(), columnName(i), "no name in the header, skipped"});
      } else {
        check.notes.push_back({r.line(), std::string(trimBoth(r.field(i))), "not a field of the movie record, skipped"});
      }
      continue;
    }
    if (columns.columnOf[static_cast<size_t>(field)] >= 0) {
      check.fileProblem = true;
      check.problems.push_back({r.line(), name, "the column is given twice"});
      return false;
    }
    columns.columnOf[static_cast<size_t>(field)] = static_cast<int>(i);
  }
  if (r.strayTextField() >= 0) {
    check.fileProblem = true;
    check.problems.push_back({r.line(), columnName(static_cast<size_t>(r.strayTextField())), "text after the closing quote"});
    return false;
  }
  if (columns.columnOf[static_cast<size_t>(MovieField::Title)] < 0) {
    // Not a file of movies (or not this program's names): the columns it has are said,
    // and the notes on them would only repeat it.
    check.notes.clear();
    check.fileProblem = true;
    check.problems.push_back({r.line(), "", "the header has no TITLE column (its columns: " + columnList(r) + ")"});
    return false;
  }
  return true;
}

// Whatever stopped the reader, said in the check.
void readerStopped(const csv::CsvReader& r, const FileReader& file, ImportCheck& check) {
  if (r.error() == csv::CsvReader::Error::kRead) {
    check.readError = file.error != 0 ? file.error : platform::dos::kReadFault;
  } else if (r.error() == csv::CsvReader::Error::kUnclosedQuote) {
    check.fileProblem = true;
    check.problems.push_back({r.unclosedQuoteLine(), "", "a quoted field starts here and is never closed"});
  }
}

// While it lives, the data file is brought to the disk after a change only when the
// change reuses or frees a slot (flushAfter()), and the setting is put back at the end.
// Records appended at the end leave the data file's status record as it is, so a
// program killed in the middle leaves a sound file whatever reached the disk (the in-use
// mark puts the indexes right); a change to the free chain must reach the status record
// before the next one, as RMK's own commands keep it.
class FlushOnlyFreeChain {
 public:
  FlushOnlyFreeChain() : saved_(engine::state().flushAfterChange) { engine::state().flushAfterChange = false; }
  ~FlushOnlyFreeChain() { engine::state().flushAfterChange = saved_; }
  FlushOnlyFreeChain(const FlushOnlyFreeChain&) = delete;
  FlushOnlyFreeChain& operator=(const FlushOnlyFreeChain&) = delete;

  // Before a change that may take a slot from the free chain (or give one back).
  static void flushAfter(bool chainChanges) { engine::state().flushAfterChange = chainChanges; }

 private:
  bool saved_;
};

}  // namespace

// ---- the text of a movie ----

std::string csvHeader() {
  std::string out;
  for (const MovieField f : kCsvColumns) {
    if (!out.empty()) out.push_back(',');
    out += layoutOf(f).name;
  }
  return out;
}

std::string csvRow(const MovieRecord& record, std::string_view memoBuffer) {
  std::string out, scratch;
  appendRow(out, record, memoBuffer, scratch, CellGuard::kAsNeeded);
  return out;
}

std::vector<std::string> memoLines(std::string_view buffer) {
  const MemoGeometry& g = catalogueMemoGeometry();
  int last = -1;
  for (int k = 0; k < g.lines; ++k)
    if (!memoLine(buffer, k).empty()) last = k;
  std::vector<std::string> lines;
  for (int k = 0; k <= last; ++k) lines.emplace_back(memoLine(buffer, k));
  return lines;
}

int memoBufferFromLines(const std::vector<std::string>& text, std::string& buffer) {
  const MemoGeometry& g = catalogueMemoGeometry();
  buffer.assign(kMemoBufferSize, ' ');
  int lines = 0;
  int used = 0;  // lines up to the last one that is not blank
  auto put = [&](std::string_view line) {
    if (lines < g.lines) buffer.replace(static_cast<size_t>(lines * g.width), line.size(), line);
    ++lines;
    if (!line.empty()) used = lines;
  };
  for (const std::string& whole : text) {
    std::string_view line = trimRight(whole);
    while (line.size() > static_cast<size_t>(g.width)) {
      size_t cut = line.rfind(' ', static_cast<size_t>(g.width));
      if (cut != std::string_view::npos && !trimRight(line.substr(0, cut)).empty()) {
        put(trimRight(line.substr(0, cut)));
        line = line.substr(cut + 1);
        continue;
      }
      cut = line.rfind('-', static_cast<size_t>(g.width - 1));
      const size_t keep = cut != std::string_view::npos ? cut + 1 : static_cast<size_t>(g.width);
      put(line.substr(0, keep));
      line = line.substr(keep);
    }
    put(line);
  }
  return used;
}

// ---- export ----

void guardCell(std::string& cell, CellGuard guard) {
  if (cell.empty()) return;
  if (guarded(cell) || (guard == CellGuard::kSpreadsheet && formulaStart(cell.front()))) cell.insert(0, 1, '\'');
}

std::string_view unguardedCell(std::string_view cell) { return guarded(cell) ? cell.substr(1) : cell; }

void forEachLiveMovie(engine::DataFile& data, const std::function<void(int32_t slot, const MovieRecord&)>& each,
                      const std::function<void(int64_t done, int64_t total)>& progress) {
  const int32_t slots = engine::recordSlots(data);
  std::vector<uint8_t> block(static_cast<size_t>(kReadBlock) * kMovieRecordSize);
  MovieRecord record;
  for (int32_t r = 1; r < slots;) {
    const int32_t count = std::min(kReadBlock, slots - r);
    engine::readRecords(data, r, count, block.data());
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* image = block.data() + static_cast<size_t>(i) * kMovieRecordSize;
      if (engine::getInt32(image) != kStatusInUse) continue;
      std::memcpy(record.data(), image, kMovieRecordSize);
      each(r + i, record);
    }
    r += count;
    if (progress) progress(r - 1, slots - 1);
  }
}

std::vector<int32_t> moviesInTitleOrder(engine::DataFile& data, const std::function<void(const MovieRecord&)>& each) {
  struct Entry {
    std::array<char, kTitleKeyLength> key;
    uint8_t length;
    int32_t slot;
  };
  std::vector<Entry> entries;
  forEachLiveMovie(data, [&](int32_t slot, const MovieRecord& record) {
    if (each) each(record);
    const std::string key = buildKey(record, 1);
    Entry e{};
    e.length = static_cast<uint8_t>(std::min<size_t>(key.size(), kTitleKeyLength));
    std::memcpy(e.key.data(), key.data(), e.length);
    e.slot = slot;
    entries.push_back(e);
  });
  // The order of the title index: keys compared byte by byte (a prefix first), then the
  // record number.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = std::memcmp(a.key.data(), b.key.data(), std::min(a.length, b.length));
    if (c != 0) return c < 0;
    if (a.length != b.length) return a.length < b.length;
    return a.slot < b.slot;
  });
  std::vector<int32_t> order;
  order.reserve(entries.size());
  for (const Entry& e : entries) order.push_back(e.slot);
  return order;
}

ExportOutcome writeMovies(engine::DataFile& data, const std::vector<int32_t>& order, const MovieTextWriter& writer,
                          const CsvSink& sink, const TransferProgress& progress) {
  ExportOutcome outcome;
  const auto total = static_cast<int64_t>(order.size());
  std::string out, memo;
  if (writer.head) writer.head(out);
  MovieRecord record;
  const MemoGeometry& g = catalogueMemoGeometry();
  if (progress) progress(TransferPhase::kExporting, 0, total);
  for (const int32_t slot : order) {
    engine::readRecord(data, slot, record.data());
    memo.clear();
    if (record.memo() != 0) readMemo(data, record.memo(), g, memo);
    writer.row(out, record, memo);
    ++outcome.movies;
    if (out.size() >= kSinkBytes) {
      if (!sink(out)) {
        outcome.written = false;
        return outcome;
      }
      out.clear();
    }
    if (progress && outcome.movies % kProgressEvery == 0) progress(TransferPhase::kExporting, outcome.movies, total);
  }
  if (writer.tail) writer.tail(out);
  if (!out.empty() && !sink(out)) {
    outcome.written = false;
    return outcome;
  }
  if (progress) progress(TransferPhase::kExporting, total, total);
  return outcome;
}

ExportOutcome exportMovies(engine::DataFile& data, const CsvSink& sink, const TransferProgress& progress,
                           CellGuard guard) {
  std::string scratch;
  MovieTextWriter csv;
  csv.head = [](std::string& out) {
    out += csvHeader();
    out += csv::kRecordEnd;
  };
  csv.row = [&scratch, guard](std::string& out, const MovieRecord& record, std::string_view memo) {
    appendRow(out, record, memo, scratch, guard);
    out += csv::kRecordEnd;
  };
  return writeMovies(data, moviesInTitleOrder(data), csv, sink, progress);
}

// ---- movie numbers ----

void MovieNumbers::add(int32_t n) {
  if (n < 0 || n > kHighestMovieNumber) return;
  auto& block = blocks_[static_cast<size_t>(n) >> kBlockBits];
  if (block.empty()) block.resize((kBlockMask + 1) / 64, 0);
  block[(static_cast<size_t>(n) & kBlockMask) >> 6] |= uint64_t{1} << (n & 63);
  highest_ = std::max(highest_, n);
}

MovieNumbers movieNumbersOf(engine::IndexFile& movieNumberIndex) {
  MovieNumbers numbers;
  engine::resetPosition(movieNumberIndex);
  int32_t ref = 0;
  std::string key;
  while (engine::stepNext(movieNumberIndex, ref, key)) {
    int64_t n = 0;
    bool digits = false;
    for (const char c : key) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') break;
      digits = true;
      n = n * 10 + (c - '0');
      if (n > kHighestMovieNumber) break;
    }
    if (digits && n <= kHighestMovieNumber) numbers.add(static_cast<int32_t>(n));
  }
  engine::resetPosition(movieNumberIndex);
  return numbers;
}

// ---- import ----

std::string problemText(std::string_view file, const ImportProblem& p, bool glyphs) {
  std::string text(file);
  if (p.line > 0) text += ":" + std::to_string(p.line);
  text += ": ";
  if (!p.field.empty()) text += p.field + ": ";
  if (p.character != 0) text += csv::describeCharacter(p.character, glyphs) + " ";
  return text + p.reason;
}

std::vector<std::string> reportLines(std::string_view file, const ImportCheck& check, bool glyphs) {
  std::vector<ImportProblem> all = check.notes;
  all.insert(all.end(), check.problems.begin(), check.problems.end());
  std::stable_sort(all.begin(), all.end(), [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
  std::vector<std::string> lines;
  for (const ImportProblem& p : all) lines.push_back(problemText(file, p, glyphs));
  return lines;
}

ImportWay importWayFor(int64_t adding, int64_t live) {
  // Adding a movie key by key costs a few page reads and writes in each of seven
  // B-trees; building the indexes anew costs a pass over the whole data file, which
  // pays off once the movies added are more than a small share of it.
  constexpr int64_t kFewestToBuild = 2000;
  if (adding >= kFewestToBuild && adding * 8 >= live) return ImportWay::kBuildIndexes;
  return ImportWay::kKeyByKey;
}

CsvImport::CsvImport(std::string path, std::string shownName) : path_(std::move(path)), shownName_(std::move(shownName)) {}

bool CsvImport::storable(bool skipBad) const {
  if (check_.readError != 0 || check_.fileProblem) return false;
  return skipBad || check_.badRows == 0;
}

const ImportCheck& CsvImport::check(const MovieNumbers& taken, const TransferProgress& progress) {
  check_ = ImportCheck{};
  numbers_.clear();
  lines_.clear();
  memoRecords_.clear();
  newSlots_ = 0;
  FileReader file(path_);
  if (file.error != 0) {
    check_.readError = file.error;
    return check_;
  }
  csv::CsvReader reader(file.source(), kFileBlock);
  Columns columns;
  if (!readHeader(reader, columns, check_)) {
    if (!check_.fileProblem) {
      readerStopped(reader, file, check_);
      if (check_.readError == 0 && !check_.fileProblem) {
        check_.fileProblem = true;
        check_.problems.push_back({0, "", "the file is empty: it has no header row"});
      }
    }
    return check_;
  }

  RowConverter converter(columns);
  MovieRecord record;
  std::string memo;
  MovieNumbers used = taken;
  std::vector<std::pair<size_t, int32_t>> duplicates;  // rows whose number an earlier row has
  std::vector<int32_t> given;  // per row: the movie number it gives, -1 for none
  if (progress) progress(TransferPhase::kChecking, 0, file.size);
  while (reader.next()) {
    if (allEmpty(reader)) continue;
    int32_t number = -1;
    const bool good = converter.convert(reader, record, memo, number, &check_.problems);
    int32_t decision = good ? number : -2;
    given.push_back(number);
    // The movie number is checked in a bad row too, and kept by the first row that
    // gives it, good or bad: every fault is said at once.
    if (number >= 0) {
      if (taken.has(number)) {
        check_.problems.push_back(
            {reader.line(), "MOV_NO", "movie " + std::to_string(number) + " is in the catalogue already"});
        decision = -2;
      } else if (used.has(number)) {
        duplicates.emplace_back(numbers_.size(), number);
        decision = -2;
      } else {
        used.add(number);
      }
    }
    numbers_.push_back(decision);
    lines_.push_back(reader.line());
    memoRecords_.push_back(static_cast<uint8_t>(good ? memoRecordCount(memo) : 0));
    if (progress && numbers_.size() % kProgressEvery == 0) {
      progress(TransferPhase::kChecking, reader.bytesRead(), file.size);
    }
  }
  readerStopped(reader, file, check_);
  if (check_.readError != 0 || check_.fileProblem) return check_;

  // A movie number given twice: the first row that gives it keeps it.
  if (!duplicates.empty()) {
    MovieNumbers twice;
    for (const auto& d : duplicates) twice.add(d.second);
    std::unordered_map<int32_t, int64_t> keptOn;
    for (size_t i = 0; i < given.size(); ++i)
      if (given[i] >= 0 && twice.has(given[i])) keptOn.emplace(given[i], lines_[i]);
    for (const auto& [row, number] : duplicates) {
      check_.problems.push_back({lines_[row], "MOV_NO",
                                 "movie " + std::to_string(number) + " is on line " +
                                     std::to_string(keptOn[number]) + " already"});
    }
  }
  // Blank movie numbers: the numbers after the highest one, in the order of the rows.
  int64_t next = used.highest() < 0 ? 1 : int64_t{used.highest()} + 1;
  for (size_t i = 0; i < numbers_.size(); ++i) {
    if (numbers_[i] != -1) continue;
    if (next > kHighestMovieNumber) {
      check_.problems.push_back({lines_[i], "MOV_NO",
                                 "no movie number is left to give (" + std::to_string(kHighestMovieNumber) +
                                     " is the highest)"});
      numbers_[i] = -2;
      continue;
    }
    numbers_[i] = static_cast<int32_t>(next++);
  }
  std::stable_sort(check_.problems.begin(), check_.problems.end(),
                   [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
  newSlots_ = 0;
  for (size_t i = 0; i < numbers_.size(); ++i)
    if (numbers_[i] != -2) newSlots_ += 1 + memoRecords_[i];
  check_.rows = static_cast<int64_t>(numbers_.size());
  check_.badRows = std::count(numbers_.begin(), numbers_.end(), -2);
  check_.goodRows = check_.rows - check_.badRows;
  if (progress) progress(TransferPhase::kChecking, file.size, file.size);
  return check_;
}

namespace {

// The good rows of the file read again, each converted as check() converted it and
// given the movie number check() decided for it. Stops at the first sign that the file
// is not the one checked.
class RowFeed {
 public:
  RowFeed(const std::string& path, const std::vector<int32_t>& numbers, const std::vector<int64_t>& lines)
      : file_(path), reader_(file_.source(), kFileBlock), numbers_(numbers), lines_(lines) {
    if (file_.error != 0) {
      stopped_ = true;
      return;
    }
    ImportCheck header;
    if (!readHeader(reader_, columns_, header)) {
      stopped_ = true;
      changed_ = true;
      return;
    }
    converter_ = std::make_unique<RowConverter>(columns_);
  }

  bool next(MovieRecord& record, std::string& memo) {
    while (!stopped_) {
      if (!reader_.next()) {
        stopped_ = true;
        if (reader_.error() == csv::CsvReader::Error::kRead && file_.error == 0) file_.error = platform::dos::kReadFault;
        if (reader_.error() != csv::CsvReader::Error::kNone || row_ != numbers_.size()) changed_ = true;
        return false;
      }
      if (allEmpty(reader_)) continue;
      if (row_ >= numbers_.size() || lines_[row_] != reader_.line()) return stop();
      const int32_t decided = numbers_[row_++];
      if (decided == -2) continue;
      int32_t number = -1;
      if (!converter_->convert(reader_, record, memo, number, nullptr) || (number >= 0 && number != decided)) {
        return stop();
      }
      record.set(MovieField::MovNo, support::intToText(decided, layoutOf(MovieField::MovNo).capacity));
      record.setMemo(0);
      return true;
    }
    return false;
  }
  // The file changed since it was checked (or reading it again failed: error()).
  bool changed() const { return changed_; }
  int error() const { return file_.error; }

 private:
  bool stop() {
    stopped_ = true;
    changed_ = true;
    return false;
  }

  FileReader file_;
  csv::CsvReader reader_;
  Columns columns_;
  std::unique_ptr<RowConverter> converter_;
  const std::vector<int32_t>& numbers_;
  const std::vector<int64_t>& lines_;
  size_t row_ = 0;
  bool stopped_ = false;
  bool changed_ = false;
};

// Adds a movie (its memo first) and its seven keys as the entry form adds one. False
// when an index refuses a key: the movie is then taken out again.
bool addKeyByKey(FileSet& files, MovieRecord& record, const std::string& memo) {
  engine::DataFile& data = files.data();
  // A deleted slot is reused first, as the entry form's add reuses it.
  FlushOnlyFreeChain::flushAfter(data.freeCount > 0);
  if (!memo.empty()) storeMemo(memo, record, data, 0);
  FlushOnlyFreeChain::flushAfter(data.freeCount > 0);
  int32_t n = 0;
  engine::addRecord(data, n, record.data());
  std::array<std::string, kKeyCount> keys;
  for (int k = 1; k <= kKeyCount; ++k) {
    if (!files.hasIndex(k)) continue;
    keys[static_cast<size_t>(k - 1)] = buildKey(record, k);
    std::string key = keys[static_cast<size_t>(k - 1)];
    if (engine::insertKey(files.index(k), n, key)) continue;
    for (int j = 1; j < k; ++j) {
      if (!files.hasIndex(j)) continue;
      std::string taken = keys[static_cast<size_t>(j - 1)];
      int32_t ref = n;
      engine::removeKey(files.index(j), ref, taken);
    }
    FlushOnlyFreeChain::flushAfter(true);
    engine::deleteRecord(data, n);
    deleteMemoChain(data, record.memo(), catalogueMemoGeometry());
    return false;
  }
  return true;
}

}  // namespace

ImportResult CsvImport::store(FileSet& files, const std::string& dir, const CatalogueNames& names,
                              const TransferProgress& progress, ImportWay way) {
  ImportResult result;
  const int64_t adding = check_.goodRows;
  engine::DataFile& data = files.data();
  if (way == ImportWay::kChoose) way = importWayFor(adding, engine::liveRecords(data));
  result.way = way;
  FlushOnlyFreeChain flushing;
  RowFeed feed(path_, numbers_, lines_);
  MovieRecord record;
  std::string memo;
  if (progress) progress(TransferPhase::kAdding, 0, adding);

  if (way == ImportWay::kKeyByKey) {
    while (feed.next(record, memo)) {
      if (!addKeyByKey(files, record, memo)) {
        // The index holds the movie number after all: the catalogue changed since the check.
        result.changed = true;
        break;
      }
      ++result.added;
      if (progress && result.added % kProgressEvery == 0) progress(TransferPhase::kAdding, result.added, adding);
    }
    engine::flushDataFile(data);
    files.flush();
  } else {
    // The records go to the end of the data file in blocks while the seven indexes are
    // built from the whole file, old slots and new, on worker threads. Each movie's
    // slots are known before it is written: its memo records first, then the movie, so
    // that no movie names a chain written after it.
    const int32_t existing = engine::recordSlots(data);
    const int64_t maxSlots = existing + newSlots_ + 1;  // one more: the last call finds the end
    std::vector<uint8_t> pending;  // laid out, not yet handed over
    size_t pendingFrom = 0;
    int32_t laid = 0;  // new records laid out so far
    bool ended = false;
    const RecordSource source = [&](int32_t first, uint8_t* block, int32_t most) -> int32_t {
      if (first < existing) {
        const int32_t count = std::min(most, existing - first);
        engine::readRecords(data, first, count, block);
        return count;
      }
      const auto wanted = static_cast<size_t>(most) * kMovieRecordSize;
      while (!ended && pending.size() - pendingFrom < wanted) {
        if (pendingFrom > 0) {
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingFrom));
          pendingFrom = 0;
        }
        if (!feed.next(record, memo)) {
          ended = true;
          break;
        }
        const size_t before = pending.size();
        if (!memo.empty()) record.setMemo(layMemoRecords(memo, existing + laid, pending));
        pending.insert(pending.end(), record.data(), record.data() + kMovieRecordSize);
        laid += static_cast<int32_t>((pending.size() - before) / kMovieRecordSize);
        ++result.added;
      }
      const size_t bytes = std::min(wanted, pending.size() - pendingFrom);
      const auto count = static_cast<int32_t>(bytes / kMovieRecordSize);
      if (count == 0) {
        engine::flushDataFile(data);
        return 0;
      }
      std::memcpy(block, pending.data() + pendingFrom, bytes);
      pendingFrom += bytes;
      int32_t at = 0;
      engine::appendRecords(data, count, block, at);
      return count;
    };
    files.closeIndexes();
    const CatalogueRebuild rebuilt =
        rebuildCatalogueIndexes(source, maxSlots, dir, names, [&progress](int32_t done, int32_t total) {
          if (progress) progress(TransferPhase::kAdding, done, total);
        });
    engine::flushDataFile(data);
    if (rebuilt.error != 0) {
      result.error = rebuilt.error;
      result.file = rebuilt.file;
      // Movies that reached the data file without reaching the indexes.
      result.indexesPending = engine::recordSlots(data) > existing;
    }
    if (!files.openIndexes(dir, names) && result.error == 0) {
      result.error = engine::state().ioStatus != 0 ? engine::state().ioStatus : platform::dos::kAccessDenied;
      result.file = names.indexFiles[0];
      result.indexesPending = true;
    }
  }
  if (feed.changed() && !result.changed) result.changed = true;
  if (feed.error() != 0 && result.error == 0) {
    result.error = feed.error();
    result.file = shownName_;
  }
  if (progress) progress(TransferPhase::kAdding, adding, adding);
  return result;
}

}  // namespace catalog
