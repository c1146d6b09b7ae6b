// Movies in and out of a catalogue as CSV files (csv.h): the export of every live movie
// in title order, and the import of a CSV file's movies into a catalogue, every row
// checked before anything is written. No screen code here: RMK's command line and its
// Options menu show the progress and the outcome.
//
// The file: a header row of field names, then one row per movie. One column per field
// of the movie record, in the order of the entry form (TITLE, RATING, MOV_NO, STAR_F,
// ..., NOTE), and the memo text last under the memo field's name, COMMENT. A value is
// the stored value without its trailing spaces (a number also without its leading
// ones); the memo text is its lines without their trailing spaces, joined by LF, the
// blank lines at its end left out. Exported, imported into an empty catalogue and
// exported again, a catalogue gives the same file byte for byte.
//
// Import, in two passes over the file (so that a file of any size takes little memory):
// 1. check(): the header's names are matched with the fields (case does not matter, nor
//    the order; a column of another name is reported and skipped, a field without a
//    column stays blank; a name given twice, or no TITLE column, makes the file
//    unusable). Every row is then converted as it would be stored: its text from UTF-8
//    to the code page, exactly (csv.h), after the spreadsheet guard is taken off
//    (unguardedCell); each value within its field's capacity; a number field (MOV_NO,
//    TIME, YEAR) whole digits only; the memo text within the memo's 60 lines of 68
//    columns (a longer line is wrapped at its spaces, as the memo editor wraps typed
//    text); the title not blank. A row whose movie number the catalogue or an earlier
//    row holds (a bad row too) is a duplicate. A row left with a blank movie number
//    gets the next free number: those after the highest one of the catalogue and of the
//    file, in the order of the rows. Every problem of every row is one line,
//    "FILE:LINE: field: reason", LINE being the line where the row starts, so that one
//    round of fixing is enough. Rows of empty fields only are skipped.
// 2. store(): when the file can be used (and every row is good, or bad rows are to be
//    skipped), the good rows are added as RMK's add command adds a movie: the memo
//    chain first (catalog/memochain.h), then the movie record, then its seven keys.
//    A large import appends the records in blocks instead and then builds the seven
//    index files anew from the data file, the fast way (catalog/indexrebuild.h), put in
//    place as a whole (catalog/replacement.h).
//
// Interrupted imports: the caller holds the catalogue open with its in-use mark
// (catalog/inusemark.h) for the whole import. A program killed in the middle leaves the
// mark behind, and the next opening rebuilds the indexes from the data file: every movie
// record that reached the data file is whole (its memo chain is written before it) and
// gets its seven keys; no movie is ever left without its keys. At most the memo records
// of the one movie being written when the program died stay unused, until AFFIX purges
// them, as after RMK's own add.
//
// Program-wide state: none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/fileset.h"
#include "catalog/importformat.h"
#include "catalog/importrows.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"

namespace catalog {

// The columns of the file, in their order: the fields of the entry form, the memo last.
inline constexpr std::array<MovieField, kMovieFieldCount> kCsvColumns = {
    MovieField::Title,   MovieField::Rating, MovieField::MovNo,  MovieField::StarF,   MovieField::StarL,
    MovieField::CoStarF, MovieField::CoStarL, MovieField::Cast,  MovieField::DirF,    MovieField::DirL,
    MovieField::Cat,     MovieField::Pub,    MovieField::Year,   MovieField::Critics, MovieField::Color,
    MovieField::TapeNo,  MovieField::Start,  MovieField::Stop,   MovieField::Speed,   MovieField::Time,
    MovieField::Note,    MovieField::Comment};

// What a long piece of work is doing now, for its progress display.
enum class TransferPhase {
  kExporting,  // movies written: done of total
  kChecking,   // the file read and checked: bytes done of total
  kAdding,     // rows stored (with the indexes built alongside): done of total
};
// Called now and then, on the calling thread.
using TransferProgress = std::function<void(TransferPhase phase, int64_t done, int64_t total)>;

// ---- the text of a movie in the file ----

// The header row (without the record end).
std::string csvHeader();
// One movie as a row (without the record end); memoBuffer is the movie's memo buffer
// (catalog/memochain.h), or empty for none.
std::string csvRow(const MovieRecord& record, std::string_view memoBuffer);

// The lines of a memo buffer (code page 437) without their trailing spaces, the blank
// lines at the end left out: none for a blank memo.
std::vector<std::string> memoLines(std::string_view buffer);
// A memo buffer (4096 characters) from lines of text in code page 437: each line without
// its trailing spaces, a line longer than the memo's 68 columns wrapped at its last space
// (or after its last "-") within them, or cut at 68 when it has neither; blank lines at
// the end dropped. The number of memo lines the text takes; when that is more than the
// memo's 60, buffer holds the first 60.
int memoBufferFromLines(const std::vector<std::string>& lines, std::string& buffer);

// ---- export ----

// Takes the file's bytes as they are made; false when they cannot be written (the
// export then stops).
using CsvSink = std::function<bool(std::string_view bytes)>;

struct ExportOutcome {
  int64_t movies = 0;   // rows written
  bool written = true;  // false: the sink refused bytes, and the export stopped
};

// Shows every live movie of the data file to `each` with its slot, in the order of the
// file, read in blocks from the data file alone; progress (when given) is told done of
// total slots now and then. The data file is only read.
void forEachLiveMovie(engine::DataFile& data, const std::function<void(int32_t slot, const MovieRecord&)>& each,
                      const std::function<void(int64_t done, int64_t total)>& progress = {});

// The slots of every live movie of the data file in title order (the order of key 1:
// the key, then the record number, as the title index holds them), read from the data
// file alone, so that indexes left stale by a crash do not matter; each movie is shown
// to `each` (when given) as it is read, in the order of the file. The data file is only
// read. Memory: a few dozen bytes per movie.
std::vector<int32_t> moviesInTitleOrder(engine::DataFile& data,
                                        const std::function<void(const MovieRecord&)>& each = {});

// What a text of movies is made of (the CSV file, the web page): what comes before the
// first movie, each movie with its memo buffer (empty for none), what comes after the
// last; each appends to `out`.
struct MovieTextWriter {
  std::function<void(std::string& out)> head;
  std::function<void(std::string& out, const MovieRecord& movie, std::string_view memoBuffer)> row;
  std::function<void(std::string& out)> tail;
};
// Writes the movies of the slots of `order` (live movies, as moviesInTitleOrder gives
// them) through the writer to sink, a megabyte at a time; stops when sink refuses bytes.
// progress is told the movies written (kExporting) now and then.
ExportOutcome writeMovies(engine::DataFile& data, const std::vector<int32_t>& order, const MovieTextWriter& writer,
                          const CsvSink& sink, const TransferProgress& progress);

// Spreadsheets take a cell that begins with "=", "+", "-" or "@" for a formula. A cell
// is guarded by an apostrophe put in front of it, which spreadsheets hide and the
// import takes away again: the import reads a cell that begins with an apostrophe
// whose first character after its apostrophes is one of the four without its first
// apostrophe. So that every value comes back as it was, an export always guards a value
// that would be read that way ("'=x" is written "''=x"); a spreadsheet export
// (kSpreadsheet) guards every value that begins with one of the four as well.
enum class CellGuard { kAsNeeded, kSpreadsheet };

// Writes the header and every live movie of the data file in title order (the order of
// key 1: the key, then the record number, as the title index holds them), read from the
// data file alone, so that indexes left stale by a crash do not matter. The data file is
// only read. Memory: a few dozen bytes per movie.
ExportOutcome exportMovies(engine::DataFile& data, const CsvSink& sink, const TransferProgress& progress,
                           CellGuard guard = CellGuard::kAsNeeded);

// A cell as an export writes it, and a cell as the import reads it (the guard above).
void guardCell(std::string& cell, CellGuard guard);
std::string_view unguardedCell(std::string_view cell);

// ---- movie numbers ----

inline constexpr int32_t kHighestMovieNumber = 9999999;  // seven digits

// A set of movie numbers 0 .. 9999999 (a bit each, in blocks of 65,536 numbers made
// when the first of them is added, so that a few numbers take little memory) and the
// highest of them.
class MovieNumbers {
 public:
  bool has(int32_t n) const {
    const auto& block = blocks_[static_cast<size_t>(n) >> kBlockBits];
    return !block.empty() && (block[(static_cast<size_t>(n) & kBlockMask) >> 6] >> (n & 63)) & 1;
  }
  void add(int32_t n);
  int32_t highest() const { return highest_; }  // -1 for an empty set

 private:
  static constexpr int kBlockBits = 16;
  static constexpr size_t kBlockMask = (size_t{1} << kBlockBits) - 1;
  std::vector<std::vector<uint64_t>> blocks_ =
      std::vector<std::vector<uint64_t>>((static_cast<size_t>(kHighestMovieNumber) >> kBlockBits) + 1);
  int32_t highest_ = -1;
};

// The movie numbers of a catalogue: the keys of its movie-number index (key 7).
MovieNumbers movieNumbersOf(engine::IndexFile& movieNumberIndex);

// ---- import ----

// "FILE:LINE: field: reason" ("FILE:LINE:COLUMN: ..." for a place in an XML file) (without the parts that are not there); a character the
// problem is about is named with its glyph, or (glyphs false, for a screen that cannot
// show it) by its code point alone.
std::string problemText(std::string_view file, const ImportProblem& problem, bool glyphs = true);

struct ImportCheck {
  int readError = 0;          // a DOS error: the file cannot be read (nothing else is known)
  bool fileProblem = false;   // the file cannot be used at all (its problem is in problems)
  // With fileProblem: the file breaks after whole rows, which --skip-bad may import.
  bool wholeBeforeProblem = false;
  ImportProblem breakage;  // with fileProblem: what makes the file unusable
  ImportFormat format = ImportFormat::kReelmark;  // what the file was read as
  std::vector<ImportProblem> notes;     // not errors: the columns skipped, what --fit changed, ...
  std::vector<ImportProblem> problems;  // in line order
  // Rows read, without empty lines and rows of empty fields: good + bad + notFilms +
  // duplicates.
  int64_t rows = 0;
  int64_t goodRows = 0;
  int64_t badRows = 0;
  int64_t notFilms = 0;    // rows of series, episodes, games, books: skipped
  int64_t duplicates = 0;  // another program's rows of movies the catalogue (or an earlier row) holds: skipped
  int64_t skipped() const { return badRows + notFilms + duplicates; }
  // Some row is bad only for what --fit would change (a value too long, a character the
  // code page lacks), and --fit was not given.
  bool fitHelps = false;
};

// The notes and problems of a check as the user reads them, in line order (a note and
// a problem of the same line in that order); glyphs as for problemText().
std::vector<std::string> reportLines(std::string_view file, const ImportCheck& check, bool glyphs = true);

// How store() adds the movies.
enum class ImportWay {
  kChoose,         // key by key for a few, building the indexes for many (importWayFor)
  kKeyByKey,       // each movie and its seven keys as RMK's add command stores them
  kBuildIndexes,   // the records appended, then the seven indexes built anew
};
// The way kChoose takes for `adding` movies into a catalogue of `live` records.
ImportWay importWayFor(int64_t adding, int64_t live);

struct ImportResult {
  int64_t added = 0;
  ImportWay way = ImportWay::kKeyByKey;
  // 0, or a DOS error: reading the file again failed, or the new indexes could not be
  // written, put in place or opened (file names the file).
  int error = 0;
  std::string file;
  // The movies added are in the data file but not (all) in its indexes: the new index
  // files could not be made. The catalogue must be left with its in-use mark, so that
  // the next opening rebuilds them; the file set's indexes may be closed.
  bool indexesPending = false;
  bool changed = false;  // the file read again was not the file checked: store() stopped
};

class CsvImport {
 public:
  // path: the file; shownName: how problems name it (the name the user gave); options:
  // the file's format (RMK's CSV by default), --fit, the setup's categories.
  CsvImport(std::string path, std::string shownName, ImportOptions options = {});
  CsvImport(const CsvImport&) = delete;
  CsvImport& operator=(const CsvImport&) = delete;

  // Pass 1: reads and checks every row against the record and the movie numbers the
  // catalogue holds (`taken`); nothing is written. A file of another program (not RMK's
  // CSV) is matched with the movies the catalogue holds (`known`, when given; the
  // rows are matched with each other in any case): a row of a movie known by its
  // identifier, or by its title and year, is skipped.
  const ImportCheck& check(const MovieNumbers& taken, const TransferProgress& progress,
                           const KnownMovies* known = nullptr);
  const ImportCheck& result() const { return check_; }
  const std::string& shownName() const { return shownName_; }

  // Whether store() may run: the file was read and can be used, and it has no bad row
  // unless bad rows are skipped.
  bool storable(bool skipBad) const;

  // Pass 2: adds the good rows to the open file set `files` of catalogue `names` in
  // `dir`, with the movie numbers check() gave them. Precondition: storable(); check()
  // ran against this catalogue as it is now. Engine failures are fatal as always. With
  // kBuildIndexes the index files are closed, replaced and opened again (files is
  // whole again afterwards, unless the error says otherwise).
  ImportResult store(FileSet& files, const std::string& dir, const CatalogueNames& names,
                     const TransferProgress& progress, ImportWay way = ImportWay::kChoose);

  // The way the rows go, by row: -2 a bad row, -3 a row skipped (no film, a movie known
  // already), otherwise its movie number.
  const std::vector<int32_t>& rowNumbers() const { return numbers_; }

 private:
  std::string path_;
  std::string shownName_;
  ImportOptions options_;
  ImportCheck check_;
  std::vector<int32_t> numbers_;  // per row: -2 bad, -3 skipped, else the movie number
  RowsStop stop_;                 // what ended the first pass before the end of the file
  std::vector<int64_t> lines_;    // per row: the line where it starts
  std::vector<uint8_t> memoRecords_;  // per row: the memo records its memo takes
  int64_t newSlots_ = 0;          // the records the good rows take, memo records included
};

}  // namespace catalog
