// The kinds of file an import reads, how a file's kind is recognised, and the pieces
// every reader of another program's file maps its fields with (names, genres, ratings,
// running times, identifiers, the cast).
//
// Formats:
//   reelmark    RMK's own CSV: a header of the movie record's field names (csvtransfer.h)
//   imdb        an IMDb list, ratings or watchlist export (CSV with Const, Title, Title
//               Type, Year, Runtime (mins), Genres, Directors, Your Rating, IMDb Rating, ...)
//   letterboxd  a Letterboxd export (CSV: watched, ratings, watchlist, diary, reviews, or
//               a list export)
//   tellico     a Tellico collection: the zipped .tc or its XML (video collections)
//   gcstar      a GCstar collection file (.gcs, XML), films
// Recognition looks at the first bytes: a zip archive is a Tellico file; XML is told by
// its root element (<tellico>, or GCstar's <collection type="...">); a CSV file by its
// header (an IMDb export has a Const column, a Letterboxd export a Letterboxd URI
// column, or begins "Letterboxd list export"); anything else is read as RMK's CSV.
//
// Program-wide state: none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalog/importrows.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "platform/files.h"

namespace catalog {

enum class ImportFormat { kRecognise, kReelmark, kImdb, kLetterboxd, kTellico, kGcstar };

// The name on the command line ("reelmark", "imdb", "letterboxd", "tellico", "gcstar").
std::string_view formatName(ImportFormat format);
// The kind of file in words ("an IMDb export", "a Tellico collection"), for messages.
std::string_view formatTitle(ImportFormat format);
// A format by its command-line name (any case); none for an unknown name.
std::optional<ImportFormat> formatNamed(std::string_view name);
// The command-line names, separated by ", ".
std::string formatNames();

struct Recognition {
  ImportFormat format = ImportFormat::kReelmark;
  int readError = 0;  // a DOS error: the file cannot be read
  // Not empty: the file is of no kind the import reads (XML of another kind), and why.
  std::string refusal;
};
// The format of the file at path, from its first bytes.
Recognition recogniseFormat(const std::string& path);

struct ImportOptions {
  ImportFormat format = ImportFormat::kReelmark;  // kRecognise: from the file
  // Titles longer than the field shortened (the full title the memo's first line),
  // other values cut to their field, characters the code page lacks replaced by their
  // nearest ones; each such change reported as a note.
  bool fit = false;
  // The setup's 20 categories (10 characters each), which genres are matched with.
  std::array<std::string, setup_format::kCategoryCount> categories = defaultSetup().categories;
};

// ---- a file read in blocks ----

struct RowFile {
  std::unique_ptr<platform::OpenFile> file;
  int64_t size = 0;
  int error = 0;
  explicit RowFile(const std::string& path);
  // Fills buffer with up to n bytes: how many (0 at the end), -1 when reading failed
  // (error then holds the DOS error).
  int64_t read(char* buffer, size_t n);
};

// ---- mapping ----

namespace mapping {

// Text without blanks (and tabs, CR, LF) at either end.
std::string_view trimmed(std::string_view text);
// Upper-case ASCII letters.
std::string upperAscii(std::string_view text);
// The parts of a list ("Action, Drama"), trimmed, the empty ones left out.
std::vector<std::string> listItems(std::string_view text, char separator = ',');

// A person's name split at its last blank: first names and last name ("Ann Lee
// Hollingwood": "Ann Lee", "Hollingwood"; a single word is the last name).
std::pair<std::string, std::string> splitName(std::string_view name);

// The first of the genres that is one of the categories (compared in any case, without
// the blanks that pad a category), as the category stands in the setup; "" for none.
std::string categoryFor(const std::vector<std::string>& genres,
                        const std::array<std::string, setup_format::kCategoryCount>& categories);

// A rating out of `scale` (10: IMDb, GCstar; 5: Letterboxd, Tellico) as critics' stars:
// 0 to 4 stars in halves, rounded to the nearest half ("***½" in UTF-8); "" for a value
// that is no number, out of range, or below a quarter star.
std::string starsFor(std::string_view rating, int scale);

// A running time in minutes from "136", "136 min", "2h 16m", "2:16"; none when the text
// says no time.
std::optional<int> minutesIn(std::string_view text);
// A year (four digits, 1000-2999) from "1999", "1999-03-31", "31/03/1999"; none for none.
std::optional<int> yearIn(std::string_view text);
// An IMDb title identifier ("tt" and at least seven digits) anywhere in the text, or "".
std::string imdbIdIn(std::string_view text);
// A Letterboxd link without its scheme and final "/" ("boxd.it/29hM",
// "letterboxd.com/film/alien/"), or "" when the text holds none.
std::string letterboxdIdIn(std::string_view text);

// The certification as an audience rating when it is one of the RATING list's values
// ("PG-13", "PG-13 (USA)", "Rated R"); "" otherwise.
std::string ratingFor(std::string_view certification);

// The cast in the row: the first two as star and co-star (split at the last blank),
// the others as CAST, as many whole names as fit its 60 characters joined by ", ";
// names left out are said in a note.
void putCast(SourceRow& row, const std::vector<std::string>& cast);
// The director: the first one named, split at the last blank.
void putDirector(SourceRow& row, const std::vector<std::string>& directors);
// The category from the genres; a note when none matches.
void putCategory(SourceRow& row, const std::vector<std::string>& genres,
                 const std::array<std::string, setup_format::kCategoryCount>& categories);
// A number field from a value already checked by the caller (digits only).
void putNumber(SourceRow& row, MovieField field, std::optional<int> value, std::string_view given,
               std::string_view what);
// The identifier in the NOTE ("IMDb tt0111161", "Letterboxd boxd.it/29hM") and the row.
void putIdentifier(SourceRow& row, std::string_view source, const std::string& identifier);
// Appends a paragraph to the memo (a blank line between paragraphs).
void addToMemo(SourceRow& row, std::string_view text);

}  // namespace mapping

// ---- movies the catalogue holds already ----

// What a foreign row is matched with so that a second import adds nothing: the
// identifiers in the movies' notes (IMDb tt..., Letterboxd links), and each movie's
// title (in upper case, trimmed) with its year.
class KnownMovies {
 public:
  // True when the movie was known; adds it otherwise.
  bool knownOrAdd(const MovieRecord& record);
  bool known(const MovieRecord& record) const;
  void add(const MovieRecord& record);

 private:
  static uint64_t titleYearKey(const MovieRecord& record);
  std::unordered_set<uint64_t> titles_;
  std::unordered_set<std::string> identifiers_;
};

// The movies of a data file (live ones, read in blocks).
KnownMovies knownMoviesOf(engine::DataFile& data);
// The identifier a movie's NOTE holds ("tt0111161", "boxd.it/29hM"), or "".
std::string identifierInNote(const MovieRecord& record);

}  // namespace catalog
