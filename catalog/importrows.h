// The rows an import reads, whatever the file they come from: RMK's own CSV columns, an
// IMDb or Letterboxd CSV export, a Tellico or GCstar collection (importformat.h). Each
// reader turns its file into rows of the movie record's fields as UTF-8 text; the
// import (csvtransfer.h) checks and stores every row the same way.
//
// No program-wide state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/movierecord.h"

namespace catalog {

// Something an import says about a file, a row or a column.
struct ImportProblem {
  int64_t line = 0;   // where the row starts (the header is line 1); 0: the file as a whole
  std::string field;  // the column's field name, "column N", or "" when no field is concerned
  std::string reason;
  char32_t character = 0;  // a character the reason is about (said before it), 0 for none
  int column = 0;          // an XML file: the column of the position, 0 for none
};

// One row of a file, as a reader gives it: the text of each field of the movie record
// in UTF-8 (COMMENT: the memo text, its lines separated by LF).
struct SourceRow {
  int64_t line = 0;  // where the row (or the XML element) starts
  std::array<std::string, kMovieFieldCount> values;
  // The fields in the order the file gives them (a field not named stays blank).
  std::vector<MovieField> order;
  // Fields the reader refused itself (their problem is in problems).
  std::array<bool, kMovieFieldCount> refused{};
  std::vector<ImportProblem> problems;  // faults: the row cannot be stored as it is
  std::vector<ImportProblem> notes;     // what the row's mapping could not carry over
  // Not empty: the row is no film (a series, a game, a book) and is skipped; says what
  // it is.
  std::string notFilm;
  // The file's row holds nothing at all (empty fields only): left out.
  bool empty = false;
  // A foreign file's identifier of the movie ("tt0111161", "boxd.it/29hM"), or "".
  std::string identifier;

  void clear();
  // Sets a field's text; the order follows the calls.
  void set(MovieField f, std::string text);
};

// What stopped a reader before the end of its file.
struct RowsStop {
  int readError = 0;         // a DOS error: the file cannot be read
  bool fileProblem = false;  // the file cannot be used (its problem below)
  ImportProblem problem;
  // The rows read before the stop are whole and may be imported (a broken XML file:
  // every element closed before the break); otherwise nothing may be.
  bool rowsBeforeAreWhole = false;
};

// A file's rows, read from the start to the end once (the import makes a reader for
// each of its two passes).
class MovieRows {
 public:
  virtual ~MovieRows() = default;
  // Reads what comes before the first row (a header): false when the file cannot be
  // used or read (stop() says why); notes on the columns skipped go to `notes`.
  virtual bool start(std::vector<ImportProblem>& notes) = 0;
  // The next row: false at the end of the file or when reading stopped (stop()).
  virtual bool next(SourceRow& row) = 0;
  virtual const RowsStop& stop() const = 0;
  // Bytes read so far and the size of the file, for the progress display.
  virtual int64_t bytesRead() const = 0;
  virtual int64_t size() const = 0;
};

}  // namespace catalog
