// The CSV exports of IMDb and Letterboxd.
#include "catalog/csvdialects.h"

#include <array>

#include "catalog/csv.h"

namespace catalog {

namespace {

// Bytes of the file the CSV reader asks for at once (64 KiB).
constexpr size_t kFileBlock = 64 << 10;

// IMDb's title types that are no films, in lower case without blanks and hyphens.
constexpr std::array<std::string_view, 7> kImdbNotFilms = {"tvseries",    "tvminiseries",  "tvepisode",     "videogame",
                                                           "podcastseries", "podcastepisode", "tvpilot"};

// Drops blanks, hyphens and underscores and lowers ASCII letters, so a Title Type of "TV
// Mini-Series" becomes "tvminiseries" and matches an entry of kImdbNotFilms whatever its spacing
// or case.
std::string squeezed(std::string_view text) {
  std::string s;
  for (const char c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    s.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return s;
}

// Indexes into columns_, with kColumnCount as its size; kYear, kDescription and kUrl serve both
// formats.
enum Column {
  kConst, kTitle, kOriginalTitle, kTitleType, kYear, kReleaseDate, kRuntime, kDirectors, kGenres, kYourRating,
  kImdbRating, kDescription,                  // IMDb
  kName, kLetterboxdUri, kUrl, kRating, kReview,  // Letterboxd (kYear, kDescription too)
  kColumnCount
};

struct ColumnName {
  Column column;
  std::string_view name;  // upper case
};
// Each name is compared with a header field that is trimmed and upper-cased, and must match whole:
// "RUNTIME" alone would not find kRuntime.
constexpr std::array<ColumnName, 13> kImdbColumns = {{
    {kConst, "CONST"}, {kTitle, "TITLE"}, {kOriginalTitle, "ORIGINAL TITLE"}, {kTitleType, "TITLE TYPE"},
    {kYear, "YEAR"}, {kReleaseDate, "RELEASE DATE"}, {kRuntime, "RUNTIME (MINS)"}, {kDirectors, "DIRECTORS"},
    {kGenres, "GENRES"}, {kYourRating, "YOUR RATING"}, {kImdbRating, "IMDB RATING"}, {kDescription, "DESCRIPTION"},
    {kUrl, "URL"},
}};
constexpr std::array<ColumnName, 7> kLetterboxdColumns = {{
    {kName, "NAME"}, {kYear, "YEAR"}, {kLetterboxdUri, "LETTERBOXD URI"}, {kUrl, "URL"}, {kRating, "RATING"},
    {kReview, "REVIEW"}, {kDescription, "DESCRIPTION"},
}};

// start() must succeed before next() is called: it reads the header and fills columns_, which
// every value() lookup in mapImdb and mapLetterboxd then goes through.
class ExportRows final : public MovieRows {
 public:
  ExportRows(ImportFormat format, const std::string& path, const ImportOptions& options)
      : format_(format), file_(path), reader_([this](char* b, size_t n) { return file_.read(b, n); }, kFileBlock),
        options_(options) {
    // -1 marks a column the header lacks; value() gives an empty string for it.
    columns_.fill(-1);
  }

  bool start(std::vector<ImportProblem>& /*notes*/) override {
    if (file_.error != 0) {
      stop_.readError = file_.error;
      return false;
    }
    const bool imdb = format_ == ImportFormat::kImdb;
    // A file without even one line ends here, and stopped(true) reports it as empty unless the
    // reader failed.
    if (!reader_.next()) return stopped(true);
    // A Letterboxd list export: a line naming the export, the list's own header and
    // row, then the header of its films.
    if (!imdb && reader_.fieldCount() >= 1 &&
        mapping::upperAscii(mapping::trimmed(reader_.field(0))).rfind("LETTERBOXD LIST EXPORT", 0) == 0) {
      // Lines are skipped until one holds both POSITION and NAME; if the file ends first, it
      // counts as having no header.
      for (;;) {
        if (!reader_.next()) return stopped(true);
        if (has("POSITION") && has("NAME")) break;
      }
    }
    headerLine_ = reader_.line();
    for (size_t i = 0; i < reader_.fieldCount(); ++i) {
      const std::string name = mapping::upperAscii(mapping::trimmed(reader_.field(i)));
      names_.emplace_back(mapping::trimmed(reader_.field(i)));
      // A column is taken only while its slot is still -1, so when a name appears twice, the
      // leftmost column wins.
      const auto match = [&](const auto& table) {
        for (const ColumnName& c : table)
          if (c.name == name && columns_[c.column] < 0) columns_[c.column] = static_cast<int>(i);
      };
      if (imdb) {
        match(kImdbColumns);
      } else {
        match(kLetterboxdColumns);
      }
    }
    // IMDb needs Const and at least one title column; Letterboxd needs only Name. With Const
    // present, the message names Title as the missing column.
    const bool usable = imdb ? columns_[kConst] >= 0 && (columns_[kTitle] >= 0 || columns_[kOriginalTitle] >= 0)
                             : columns_[kName] >= 0;
    if (!usable) {
      stop_.fileProblem = true;
      stop_.problem = {headerLine_, "",
                       std::string("the header is not that of ") + std::string(formatTitle(format_)) + ": no " +
                           (imdb ? (columns_[kConst] < 0 ? "Const" : "Title") : "Name") + " column (its columns: " +
                           columnList(names_) + ")"};
      return false;
    }
    return true;
  }

  bool next(SourceRow& row) override {
    for (;;) {
      // Passing false means a clean end after the header adds no problem; only a read fault or an
      // unclosed quote sets stop_.
      if (!reader_.next()) return stopped(false);
      row.clear();
      row.line = reader_.line();
      bool any = false;
      for (size_t i = 0; i < reader_.fieldCount(); ++i) any = any || !reader_.field(i).empty();
      // A row whose fields are all empty is skipped here and never reaches the caller.
      if (!any) continue;
      if (reader_.strayTextField() >= 0) {
        const auto i = static_cast<size_t>(reader_.strayTextField());
        // A field past the header's names is named by its 1-based position: field index 14 gives
        // "column 15".
        row.problems.push_back({row.line, i < names_.size() ? names_[i] : "column " + std::to_string(i + 1),
                                "text after the closing quote"});
      }
      if (format_ == ImportFormat::kImdb) {
        mapImdb(row);
      } else {
        mapLetterboxd(row);
      }
      return true;
    }
  }

  const RowsStop& stop() const override { return stop_; }
  int64_t bytesRead() const override { return reader_.bytesRead(); }
  int64_t size() const override { return file_.size; }

 private:
  bool has(std::string_view name) const {
    for (size_t i = 0; i < reader_.fieldCount(); ++i)
      if (mapping::upperAscii(mapping::trimmed(reader_.field(i))) == name) return true;
    return false;
  }

  std::string value(Column c) const {
    const int i = columns_[c];
    // A row shorter than the header gives an empty value for the missing columns.
    if (i < 0 || static_cast<size_t>(i) >= reader_.fieldCount()) return {};
    return std::string(mapping::trimmed(reader_.field(static_cast<size_t>(i))));
  }

  // The reader ended: at the end of the file, or stopped by a fault.
  bool stopped(bool inHeader) {
    if (reader_.error() == csv::CsvReader::Error::kRead) {
      // The file's own error code when it has one, otherwise a general read fault.
      stop_.readError = file_.error != 0 ? file_.error : platform::dos::kReadFault;
    } else if (reader_.error() == csv::CsvReader::Error::kUnclosedQuote) {
      stop_.fileProblem = true;
      stop_.problem = {reader_.unclosedQuoteLine(), "", "a quoted field starts here and is never closed"};
    } else if (inHeader) {
      stop_.fileProblem = true;
      stop_.problem = {0, "", "the file is empty: it has no header row"};
    }
    return false;
  }

  void mapImdb(SourceRow& row) {
    const std::string type = value(kTitleType);
    const std::string kind = squeezed(type);
    // notFilm keeps the type as the file wrote it, not the squeezed form.
    for (const std::string_view notFilm : kImdbNotFilms)
      if (kind == notFilm) row.notFilm = type;
    std::string title = value(kTitle);
    if (title.empty()) title = value(kOriginalTitle);
    row.set(MovieField::Title, title);
    const std::string year = value(kYear);
    // Release Date is used only when Year is blank; a Year that is present but holds no year is
    // not replaced by it.
    const std::optional<int> y = year.empty() ? mapping::yearIn(value(kReleaseDate)) : mapping::yearIn(year);
    mapping::putNumber(row, MovieField::Year, y, year, "a year");
    const std::string runtime = value(kRuntime);
    mapping::putNumber(row, MovieField::Time, mapping::minutesIn(runtime), runtime, "a running time");
    mapping::putDirector(row, mapping::listItems(value(kDirectors)));
    mapping::putCategory(row, mapping::listItems(value(kGenres)), options_.categories);
    // Both ratings are on a scale of 10; IMDb Rating is used only when Your Rating gives no stars,
    // for example when it is blank.
    std::string stars = mapping::starsFor(value(kYourRating), 10);
    if (stars.empty()) stars = mapping::starsFor(value(kImdbRating), 10);
    if (!stars.empty()) row.set(MovieField::Critics, stars);
    mapping::addToMemo(row, value(kDescription));
    // Const is tried first, and URL only when Const yields no identifier.
    std::string id = mapping::imdbIdIn(value(kConst));
    if (id.empty()) id = mapping::imdbIdIn(value(kUrl));
    mapping::putIdentifier(row, "IMDb", id);
  }

  void mapLetterboxd(SourceRow& row) {
    row.set(MovieField::Title, value(kName));
    const std::string year = value(kYear);
    mapping::putNumber(row, MovieField::Year, mapping::yearIn(year), year, "a year");
    // Letterboxd ratings are on a scale of 5.
    const std::string stars = mapping::starsFor(value(kRating), 5);
    if (!stars.empty()) row.set(MovieField::Critics, stars);
    // Review goes into the memo before Description.
    mapping::addToMemo(row, value(kReview));
    mapping::addToMemo(row, value(kDescription));
    std::string id = mapping::letterboxdIdIn(value(kLetterboxdUri));
    if (id.empty()) id = mapping::letterboxdIdIn(value(kUrl));
    mapping::putIdentifier(row, "Letterboxd", id);
  }

  ImportFormat format_;
  RowFile file_;
  csv::CsvReader reader_;
  const ImportOptions& options_;
  std::array<int, kColumnCount> columns_{};
  // Header names as the file gives them, trimmed, for messages.
  std::vector<std::string> names_;
  // Line of the films' header, after any list preamble.
  int64_t headerLine_ = 0;
  RowsStop stop_;
};

}  // namespace

std::string columnList(const std::vector<std::string>& names) {
  // With 30 names, the first 24 are listed, followed by ", ... (30 in all)"; an empty name is
  // shown as "column N", counting from 1.
  constexpr size_t kMostShown = 24;
  std::string list;
  for (size_t i = 0; i < names.size() && i < kMostShown; ++i) {
    if (i > 0) list += ", ";
    list += names[i].empty() ? "column " + std::to_string(i + 1) : names[i];
  }
  if (names.size() > kMostShown) list += ", ... (" + std::to_string(names.size()) + " in all)";
  return list;
}

// Builds the reader at once; a file that cannot be opened is reported by start() through
// stop().readError.
std::unique_ptr<MovieRows> csvExportRows(ImportFormat format, const std::string& path, const ImportOptions& options) {
  return std::make_unique<ExportRows>(format, path, options);
}

}  // namespace catalog
