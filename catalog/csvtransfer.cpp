// Movies in and out of a catalogue as CSV files.
#include "catalog/csvtransfer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "catalog/csv.h"
#include "catalog/csvdialects.h"
#include "catalog/xmlcollection.h"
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

// Code page text as a problem shows it, in quotes (cut to a few characters unless whole).
std::string shownStored(std::string_view cp437, bool whole = false) {
  std::string utf8;
  csv::appendUtf8(utf8, cp437);
  return whole ? "\"" + utf8 + "\"" : shown(utf8);
}

// A title longer than the field, shortened at a word boundary with "..." after it.
std::string shortenedTitle(std::string_view title, size_t capacity) {
  const size_t room = capacity - 3;
  size_t cut = room;
  if (title.size() > room && title[room] != ' ') {
    const size_t blank = title.substr(0, room).rfind(' ');
    if (blank != std::string_view::npos && blank >= room / 2) cut = blank;
  }
  std::string_view kept = title.substr(0, cut);
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == ',' || kept.back() == ':' || kept.back() == ';' ||
                           kept.back() == '-' || kept.back() == '.')) {
    kept.remove_suffix(1);
  }
  return std::string(kept) + "...";
}

// Turns one row into the record as it would be stored. Problems go to `problems` and
// notes to `notes` (when given); false when there is any problem. number: the movie
// number, -1 when blank.
class RowConverter {
 public:
  explicit RowConverter(bool fit) : fit_(fit) {
    blankRecord(blank_);
    blank_.setStatus(kStatusInUse);
  }

  bool convert(const SourceRow& row, MovieRecord& record, std::string& memoBuffer, int32_t& number,
               std::vector<ImportProblem>* problems, std::vector<ImportProblem>* notes) {
    problems_ = problems;
    notes_ = notes;
    line_ = row.line;
    good_ = row.problems.empty();
    if (problems_ != nullptr) problems_->insert(problems_->end(), row.problems.begin(), row.problems.end());
    if (notes_ != nullptr) notes_->insert(notes_->end(), row.notes.begin(), row.notes.end());
    record = blank_;
    memoBuffer.clear();
    number = -1;
    fullTitle_.clear();
    bool titleRefused = row.refused[static_cast<size_t>(MovieField::Title)];
    bool memoGiven = false;
    for (const MovieField field : row.order) {
      const auto f = static_cast<size_t>(field);
      if (row.refused[f]) continue;
      const std::string& value = row.values[f];
      const FieldLayout& layout = kFieldLayouts[f];
      if (field == MovieField::Comment) {
        memoGiven = true;  // the memo last: a title shortened goes before it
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
    if (memoGiven || !fullTitle_.empty()) {
      memo(memoGiven ? std::string_view(row.values[static_cast<size_t>(MovieField::Comment)]) : std::string_view(),
           memoBuffer);
    }
    // A movie is found and listed by its title: a row without one is no movie.
    if (!titleRefused && trimRight(storedText(record, MovieField::Title)).empty()) {
      fail(std::string(layoutOf(MovieField::Title).name), "blank");
    }
    return good_;
  }
  // Some row so far was refused only for what --fit changes.
  bool fitHelps() const { return fitHelps_; }

 private:
  void fail(std::string field, std::string reason, char32_t character = 0) {
    good_ = false;
    if (problems_ != nullptr) {
      problems_->push_back(ImportProblem{line_, std::move(field), std::move(reason), character});
    }
  }
  void note(std::string field, std::string reason, char32_t character = 0) {
    if (notes_ != nullptr) notes_->push_back(ImportProblem{line_, std::move(field), std::move(reason), character});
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

  // The text in the code page, its characters replaced by their nearest ones under
  // --fit (each replacement noted); false with the problem said when it cannot be.
  bool codePageText(std::string_view name, std::string_view value) {
    csv::CodePageRefusal refused = csv::toCodePage(value, scratch_);
    if (refused.kind == csv::CodePageRefusal::Kind::kNotInCodePage && fit_) {
      replaced_.clear();
      refused = csv::toCodePageNearest(value, scratch_, replaced_);
      if (!refused.refused()) {
        for (const csv::Replacement& r : replaced_) {
          note(std::string(name), r.stored.empty() ? std::string("left out") : "stored as " + shownStored(r.stored),
               r.character);
        }
        return true;
      }
    }
    if (!refused.refused()) return true;
    if (!fit_ && refused.kind == csv::CodePageRefusal::Kind::kNotInCodePage) {
      replaced_.clear();
      if (!csv::toCodePageNearest(value, scratch_, replaced_).refused()) fitHelps_ = true;
    }
    const bool lineBreak = refused.kind == csv::CodePageRefusal::Kind::kNotInCodePage &&
                           (refused.character == '\r' || refused.character == '\n');
    if (lineBreak) {
      fail(std::string(name), "a line break in a one-line field");
    } else {
      const auto [reason, character] = refusalReason(refused);
      fail(std::string(name), reason, character);
    }
    return false;
  }

  // False when the value is refused.
  bool text(const FieldLayout& layout, std::string_view value, MovieRecord& record, MovieField field) {
    if (!codePageText(layout.name, value)) return false;
    const std::string_view stored = trimRight(scratch_);
    const auto capacity = static_cast<size_t>(layout.capacity);
    if (stored.size() > capacity) {
      const std::string tooLong =
          "too long: " + std::to_string(stored.size()) + " characters, at most " + std::to_string(layout.capacity);
      if (!fit_) {
        fitHelps_ = true;
        fail(std::string(layout.name), tooLong);
        return false;
      }
      if (field == MovieField::Title) {
        fullTitle_ = std::string(stored);
        scratch_ = shortenedTitle(stored, capacity);
        note(std::string(layout.name), tooLong + ": stored as " + shownStored(scratch_, true) +
                                           ", the whole title the memo's first line");
      } else {
        scratch_.resize(capacity);
        note(std::string(layout.name), tooLong + ": cut to " + shownStored(trimRight(scratch_), true));
      }
    } else {
      scratch_.resize(stored.size());
    }
    scratch_.resize(capacity, ' ');
    record.set(field, scratch_);
    return true;
  }

  void memo(std::string_view value, std::string& buffer) {
    const std::string_view name = layoutOf(MovieField::Comment).name;
    lines_.clear();
    if (!fullTitle_.empty()) lines_.push_back(fullTitle_);
    size_t from = 0;
    while (!value.empty()) {
      size_t end = from;
      while (end < value.size() && value[end] != '\r' && value[end] != '\n') ++end;
      if (!codePageText(name, value.substr(from, end - from))) return;
      lines_.push_back(scratch_);
      if (end == value.size()) break;
      from = end + (value[end] == '\r' && end + 1 < value.size() && value[end + 1] == '\n' ? 2 : 1);
    }
    const int lines = memoBufferFromLines(lines_, buffer);
    const MemoGeometry& g = catalogueMemoGeometry();
    if (lines > g.lines) {
      const std::string tooLong = "too long: the memo takes " + std::to_string(lines) + " lines of " +
                                  std::to_string(g.width) + " characters, at most " + std::to_string(g.lines);
      if (fit_) {
        // The buffer holds the first lines.
        note(std::string(name), tooLong + ": the first " + std::to_string(g.lines) + " kept");
        return;
      }
      fitHelps_ = true;
      fail(std::string(name), tooLong);
      buffer.clear();
      return;
    }
    if (lines == 0) buffer.clear();
  }

  bool fit_;
  bool fitHelps_ = false;
  MovieRecord blank_;  // every row starts from it
  std::vector<ImportProblem>* problems_ = nullptr;
  std::vector<ImportProblem>* notes_ = nullptr;
  int64_t line_ = 0;
  bool good_ = true;
  std::string scratch_;
  std::string fullTitle_;  // a title shortened under --fit: the memo's first line
  std::vector<std::string> lines_;
  std::vector<csv::Replacement> replaced_;
};

bool allEmpty(const csv::CsvReader& r) {
  for (size_t i = 0; i < r.fieldCount(); ++i)
    if (!r.field(i).empty()) return false;
  return true;
}

// The rows of RMK's own CSV: a header of field names, then the fields by column.
class ReelmarkRows final : public MovieRows {
 public:
  explicit ReelmarkRows(const std::string& path)
      : file_(path), reader_([this](char* b, size_t n) { return file_.read(b, n); }, kFileBlock) {}

  // Reads the header: the columns, the notes on the columns skipped, and false with
  // the problem when the file cannot be used.
  bool start(std::vector<ImportProblem>& notes) override {
    if (file_.error != 0) {
      stop_.readError = file_.error;
      return false;
    }
    columns_.columnOf.fill(-1);
    if (!reader_.next()) {
      stopped();
      if (stop_.readError == 0 && !stop_.fileProblem) fileProblem({0, "", "the file is empty: it has no header row"});
      return false;
    }
    const csv::CsvReader& r = reader_;
    std::vector<ImportProblem> skipped;
    for (size_t i = 0; i < r.fieldCount(); ++i) {
      const std::string name = upperAscii(trimBoth(r.field(i)));
      int field = -1;
      for (size_t f = 0; f < kFieldLayouts.size(); ++f)
        if (kFieldLayouts[f].name == name) field = static_cast<int>(f);
      columns_.fieldOf.push_back(field);
      if (field < 0) {
        if (name.empty()) {
          skipped.push_back({r.line(), columnName(i), "no name in the header, skipped"});
        } else {
          skipped.push_back({r.line(), std::string(trimBoth(r.field(i))), "not a field of the movie record, skipped"});
        }
        continue;
      }
      if (columns_.columnOf[static_cast<size_t>(field)] >= 0) return fileProblem({r.line(), name, "the column is given twice"});
      columns_.columnOf[static_cast<size_t>(field)] = static_cast<int>(i);
    }
    if (r.strayTextField() >= 0) {
      return fileProblem({r.line(), columnName(static_cast<size_t>(r.strayTextField())), "text after the closing quote"});
    }
    if (columns_.columnOf[static_cast<size_t>(MovieField::Title)] < 0) {
      // Not a file of movies (or not this program's names): the columns it has are
      // said, and the notes on them would only repeat it.
      std::vector<std::string> names;
      for (size_t i = 0; i < r.fieldCount(); ++i) names.emplace_back(trimBoth(r.field(i)));
      return fileProblem({r.line(), "", "the header has no TITLE column (its columns: " + columnList(names) + ")"});
    }
    notes.insert(notes.end(), skipped.begin(), skipped.end());
    return true;
  }

  bool next(SourceRow& row) override {
    if (!reader_.next()) {
      stopped();
      return false;
    }
    const csv::CsvReader& r = reader_;
    row.clear();
    row.line = r.line();
    row.empty = allEmpty(r);
    const size_t headerCount = columns_.fieldOf.size();
    for (size_t i = 0; i < r.fieldCount(); ++i) {
      const std::string_view value = unguardedCell(r.field(i));
      if (i >= headerCount) {
        if (!value.empty()) row.problems.push_back({row.line, columnName(i), "a value without a column in the header"});
        continue;
      }
      const int f = columns_.fieldOf[i];
      if (f < 0) continue;
      const auto field = static_cast<MovieField>(f);
      if (static_cast<int>(i) == r.strayTextField()) {
        row.problems.push_back({row.line, std::string(kFieldLayouts[static_cast<size_t>(f)].name), "text after the closing quote"});
        row.refused[static_cast<size_t>(f)] = true;
        continue;
      }
      row.set(field, std::string(value));
    }
    if (r.strayTextField() >= static_cast<int>(headerCount)) {
      row.problems.push_back({row.line, columnName(static_cast<size_t>(r.strayTextField())), "text after the closing quote"});
    }
    return true;
  }

  const RowsStop& stop() const override { return stop_; }
  int64_t bytesRead() const override { return reader_.bytesRead(); }
  int64_t size() const override { return file_.size; }

 private:
  bool fileProblem(ImportProblem p) {
    stop_.fileProblem = true;
    stop_.problem = std::move(p);
    return false;
  }
  // Whatever stopped the reader.
  void stopped() {
    if (reader_.error() == csv::CsvReader::Error::kRead) {
      stop_.readError = file_.error != 0 ? file_.error : platform::dos::kReadFault;
    } else if (reader_.error() == csv::CsvReader::Error::kUnclosedQuote) {
      fileProblem({reader_.unclosedQuoteLine(), "", "a quoted field starts here and is never closed"});
    }
  }

  RowFile file_;
  csv::CsvReader reader_;
  Columns columns_;
  RowsStop stop_;
};

// The reader of a file in a format.
std::unique_ptr<MovieRows> rowsOf(ImportFormat format, const std::string& path, const ImportOptions& options) {
  switch (format) {
    case ImportFormat::kImdb:
    case ImportFormat::kLetterboxd: return csvExportRows(format, path, options);
    case ImportFormat::kTellico:
    case ImportFormat::kGcstar: return collectionRows(format, path, options);
    case ImportFormat::kRecognise:
    case ImportFormat::kReelmark: break;
  }
  return std::make_unique<ReelmarkRows>(path);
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
  if (p.line > 0 && p.column > 0) text += ":" + std::to_string(p.column);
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

CsvImport::CsvImport(std::string path, std::string shownName, ImportOptions options)
    : path_(std::move(path)), shownName_(std::move(shownName)), options_(std::move(options)) {}

bool CsvImport::storable(bool skipBad) const {
  if (check_.readError != 0) return false;
  if (check_.fileProblem && !(skipBad && check_.wholeBeforeProblem)) return false;
  return skipBad || check_.badRows == 0;
}

const ImportCheck& CsvImport::check(const MovieNumbers& taken, const TransferProgress& progress,
                                    const KnownMovies* known) {
  check_ = ImportCheck{};
  numbers_.clear();
  lines_.clear();
  memoRecords_.clear();
  stop_ = RowsStop{};
  newSlots_ = 0;
  if (options_.format == ImportFormat::kRecognise) {
    const Recognition recognised = recogniseFormat(path_);
    if (recognised.readError != 0) {
      check_.readError = recognised.readError;
      return check_;
    }
    if (!recognised.refusal.empty()) {
      check_.fileProblem = true;
      check_.breakage = {0, "", recognised.refusal};
      check_.problems.push_back(check_.breakage);
      return check_;
    }
    options_.format = recognised.format;
  }
  check_.format = options_.format;
  const std::unique_ptr<MovieRows> rows = rowsOf(options_.format, path_, options_);
  if (!rows->start(check_.notes)) {
    const RowsStop& stop = rows->stop();
    check_.readError = stop.readError;
    if (stop.fileProblem) {
      check_.fileProblem = true;
      check_.problems.push_back(stop.problem);
      check_.breakage = stop.problem;
    }
    return check_;
  }

  // Another program's rows are matched with the movies the catalogue holds and with
  // each other, so that a file imported twice adds nothing the second time.
  const bool foreign = options_.format != ImportFormat::kReelmark;
  KnownMovies seen = known != nullptr ? *known : KnownMovies();
  RowConverter converter(options_.fit);
  SourceRow row;
  std::vector<ImportProblem> rowNotes;
  MovieRecord record;
  std::string memo;
  MovieNumbers used = taken;
  std::vector<std::pair<size_t, int32_t>> duplicates;  // rows whose number an earlier row has
  std::vector<int32_t> given;  // per row: the movie number it gives, -1 for none
  if (progress) progress(TransferPhase::kChecking, 0, rows->size());
  while (rows->next(row)) {
    if (row.empty) continue;
    int32_t number = -1;
    int32_t decision = -3;
    bool good = false;
    if (!row.notFilm.empty()) {
      ++check_.notFilms;
    } else {
      rowNotes.clear();
      good = converter.convert(row, record, memo, number, &check_.problems, &rowNotes);
      decision = good ? number : -2;
      if (good && foreign && seen.knownOrAdd(record)) {
        // Nothing of the row is stored: nothing about it is said.
        ++check_.duplicates;
        decision = -3;
        good = false;
        rowNotes.clear();
      }
      check_.notes.insert(check_.notes.end(), rowNotes.begin(), rowNotes.end());
    }
    given.push_back(number);
    // The movie number is checked in a bad row too, and kept by the first row that
    // gives it, good or bad: every fault is said at once.
    if (number >= 0) {
      if (taken.has(number)) {
        check_.problems.push_back(
            {row.line, "MOV_NO", "movie " + std::to_string(number) + " is in the catalogue already"});
        decision = -2;
      } else if (used.has(number)) {
        duplicates.emplace_back(numbers_.size(), number);
        decision = -2;
      } else {
        used.add(number);
      }
    }
    numbers_.push_back(decision);
    lines_.push_back(row.line);
    memoRecords_.push_back(static_cast<uint8_t>(good ? memoRecordCount(memo) : 0));
    if (progress && numbers_.size() % kProgressEvery == 0) {
      progress(TransferPhase::kChecking, rows->bytesRead(), rows->size());
    }
  }
  check_.fitHelps = converter.fitHelps();
  stop_ = rows->stop();
  if (stop_.readError != 0) {
    check_.readError = stop_.readError;
    return check_;
  }
  if (stop_.fileProblem) {
    check_.fileProblem = true;
    check_.wholeBeforeProblem = stop_.rowsBeforeAreWhole;
    check_.problems.push_back(stop_.problem);
    check_.breakage = stop_.problem;
    if (!check_.wholeBeforeProblem) return check_;
  }

  // A movie number given twice: the first row that gives it keeps it.
  if (!duplicates.empty()) {
    MovieNumbers twice;
    for (const auto& d : duplicates) twice.add(d.second);
    std::unordered_map<int32_t, int64_t> keptOn;
    for (size_t i = 0; i < given.size(); ++i)
      if (given[i] >= 0 && twice.has(given[i])) keptOn.emplace(given[i], lines_[i]);
    for (const auto& [at, number] : duplicates) {
      check_.problems.push_back({lines_[at], "MOV_NO",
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
    if (numbers_[i] >= 0) newSlots_ += 1 + memoRecords_[i];
  check_.rows = static_cast<int64_t>(numbers_.size());
  check_.badRows = std::count(numbers_.begin(), numbers_.end(), -2);
  check_.goodRows = check_.rows - check_.skipped();
  if (progress) progress(TransferPhase::kChecking, rows->size(), rows->size());
  return check_;
}

namespace {

// The good rows of the file read again, each converted as check() converted it and
// given the movie number check() decided for it. Stops at the first sign that the file
// is not the one checked.
class RowFeed {
 public:
  RowFeed(const std::string& path, const ImportOptions& options, const std::vector<int32_t>& numbers,
          const std::vector<int64_t>& lines, const RowsStop& firstStop)
      : rows_(rowsOf(options.format, path, options)),
        converter_(options.fit),
        numbers_(numbers),
        lines_(lines),
        firstStop_(firstStop) {
    std::vector<ImportProblem> notes;
    if (!rows_->start(notes)) {
      stopped_ = true;
      if (rows_->stop().readError == 0) changed_ = true;
    }
  }

  bool next(MovieRecord& record, std::string& memo) {
    while (!stopped_) {
      if (!rows_->next(row_)) {
        stopped_ = true;
        const RowsStop& stop = rows_->stop();
        // The file ends, or breaks, where it did when it was checked.
        const bool sameStop = stop.fileProblem == firstStop_.fileProblem &&
                              (!stop.fileProblem || (stop.problem.line == firstStop_.problem.line &&
                                                     stop.problem.column == firstStop_.problem.column));
        if (stop.readError != 0 || !sameStop || at_ != numbers_.size()) changed_ = true;
        return false;
      }
      if (row_.empty) continue;
      if (at_ >= numbers_.size() || lines_[at_] != row_.line) return stop();
      const int32_t decided = numbers_[at_++];
      if (decided < 0) continue;
      int32_t number = -1;
      if (!row_.notFilm.empty() || !converter_.convert(row_, record, memo, number, nullptr, nullptr) ||
          (number >= 0 && number != decided)) {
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
  int error() const { return rows_->stop().readError; }

 private:
  bool stop() {
    stopped_ = true;
    changed_ = true;
    return false;
  }

  std::unique_ptr<MovieRows> rows_;
  RowConverter converter_;
  SourceRow row_;
  const std::vector<int32_t>& numbers_;
  const std::vector<int64_t>& lines_;
  const RowsStop& firstStop_;
  size_t at_ = 0;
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
  RowFeed feed(path_, options_, numbers_, lines_, stop_);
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
