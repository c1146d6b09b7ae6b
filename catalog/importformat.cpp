// The kinds of file an import reads, their recognition, and the mapping pieces.
#include "catalog/importformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "catalog/csv.h"
#include "catalog/xmlcollection.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/engine.h"

namespace catalog {

// ---- SourceRow ----

void SourceRow::clear() {
  // Resets every part so one SourceRow can be reused from row to row. Each value string is emptied
  // in place, and each refused flag is set back to false.
  line = 0;
  for (std::string& v : values) v.clear();
  order.clear();
  refused.fill(false);
  problems.clear();
  notes.clear();
  notFilm.clear();
  empty = false;
  identifier.clear();
}

// A field goes into order only the first time it is set. Setting it again, as addToMemo does for
// the memo, replaces the value but keeps the field's first position.
void SourceRow::set(MovieField f, std::string text) {
  const auto i = static_cast<size_t>(f);
  if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  values[i] = std::move(text);
}

// ---- formats ----

namespace {

// Each entry links a format to two things: the word that formatNamed accepts and formatNames
// lists, and the phrase that formatTitle returns for messages.
struct FormatInfo {
  ImportFormat format;
  std::string_view name;
  std::string_view title;
};
constexpr std::array<FormatInfo, 5> kFormats = {{
    {ImportFormat::kReelmark, "reelmark", "RMK's CSV"},
    {ImportFormat::kImdb, "imdb", "an IMDb export"},
    {ImportFormat::kLetterboxd, "letterboxd", "a Letterboxd export"},
    {ImportFormat::kTellico, "tellico", "a Tellico collection"},
    {ImportFormat::kGcstar, "gcstar", "a GCstar collection"},
}};

// Recognition looks at no more than the first 64 KiB (65,536 bytes), both for the XML root and for
// the CSV header row.
constexpr size_t kSniffBytes = 64 << 10;

}  // namespace

// A format that is not in the table gives "recognised".
std::string_view formatName(ImportFormat format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return f.name;
  return "recognised";
}

std::string_view formatTitle(ImportFormat format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return f.title;
  return "a file";
}

// Matching ignores case by lowering ASCII letters only, so "IMDb" finds kImdb. A name that is not
// in the table gives nullopt.
std::optional<ImportFormat> formatNamed(std::string_view name) {
  const std::string lower = [&] {
    std::string l(name);
    for (char& c : l) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return l;
  }();
  for (const FormatInfo& f : kFormats)
    if (f.name == lower) return f.format;
  return std::nullopt;
}

// Joins the names in table order: "reelmark, imdb, letterboxd, tellico, gcstar".
std::string formatNames() {
  std::string names;
  for (const FormatInfo& f : kFormats) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

// error holds the open failure or, if the open worked, the result of the size query. size means
// something only when error is 0.
RowFile::RowFile(const std::string& path) {
  error = platform::fileSystem().openForReading(path, file);
  if (error == 0) error = file->size(size);
}

// Returns the number of bytes moved, or -1 with error set to the platform's code. A short read is
// not an error, and recogniseFormat treats 0 as the end.
int64_t RowFile::read(char* buffer, size_t n) {
  size_t moved = 0;
  const int r = file->read(buffer, n, moved);
  if (r != 0) {
    error = r;
    return -1;
  }
  return static_cast<int64_t>(moved);
}

// Tries three checks in order and the first match wins: ZIP signature, then XML root element, then
// CSV header. If the Recognition has neither a format nor a refusal, nothing matched; readError is
// set only when opening or reading fails.
Recognition recogniseFormat(const std::string& path) {
  Recognition r;
  RowFile file(path);
  if (file.error != 0) {
    r.readError = file.error;
    return r;
  }
  std::string head(kSniffBytes, '\0');
  size_t got = 0;
  // Loops because a read may return fewer bytes than asked. It stops at 64 KiB or at the end of
  // the file, and head is then cut to what was read.
  while (got < head.size()) {
    const int64_t n = file.read(head.data() + got, head.size() - got);
    if (n < 0) {
      r.readError = file.error;
      return r;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  head.resize(got);
  // A ZIP signature (a local file header, or the end record of an empty archive) is taken to be a
  // zipped Tellico collection without opening the archive.
  if (head.size() >= 4 && head.compare(0, 2, "PK") == 0 &&
      ((head[2] == '\x03' && head[3] == '\x04') || (head[2] == '\x05' && head[3] == '\x06'))) {
    r.format = ImportFormat::kTellico;
    return r;
  }
  // XML: the root element tells (a UTF-16 file begins with its byte-order mark).
  size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  // The UTF-16 test looks at the very first two bytes, not at position i. Such a file does not
  // start with '<', so xmlRootOf is called on it all the same.
  const bool utf16 = head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
  const bool markup = i < head.size() && head[i] == '<';
  if (utf16 || markup) {
    const XmlRoot root = xmlRootOf(head);
    if (root.name == "tellico") {
      r.format = ImportFormat::kTellico;
      return r;
    }
    if (root.name == "collection") {
      r.format = ImportFormat::kGcstar;
      return r;
    }
    // Only text that starts with '<' is refused here. A UTF-16 file with some other root goes on
    // to the CSV test.
    if (markup) {
      r.refusal = root.name.empty() ? std::string("XML without a root element that RMK can read")
                                    : "XML whose root element is <" + root.name + ">: not a Tellico or GCstar collection";
      return r;
    }
  }
  // CSV: the header row.
  size_t at = 0;
  // The reader is fed from head, not from the file, so the header row must fit in the bytes
  // already read. The callback returns 0 once head is used up.
  csv::CsvReader reader(
      [&](char* buffer, size_t n) -> int64_t {
        const size_t c = std::min(n, head.size() - at);
        std::memcpy(buffer, head.data() + at, c);
        at += c;
        return static_cast<int64_t>(c);
      },
      kSniffBytes);
  // A file with no row leaves the format unset.
  if (!reader.next()) return r;
  // A Letterboxd list export starts with a title line instead of a header. So its first field is
  // checked as a prefix, with case and surrounding blanks ignored.
  if (reader.fieldCount() >= 1 &&
      mapping::upperAscii(mapping::trimmed(reader.field(0))).rfind("LETTERBOXD LIST EXPORT", 0) == 0) {
    r.format = ImportFormat::kLetterboxd;
    return r;
  }
  // Header names are compared trimmed and upper-cased, so "Const" and " const " both count.
  bool constColumn = false, uri = false, position = false, name = false, url = false;
  for (size_t f = 0; f < reader.fieldCount(); ++f) {
    const std::string n = mapping::upperAscii(mapping::trimmed(reader.field(f)));
    constColumn = constColumn || n == "CONST";
    uri = uri || n == "LETTERBOXD URI";
    position = position || n == "POSITION";
    name = name || n == "NAME";
    url = url || n == "URL";
  }
  // A Const column means IMDb even when Letterboxd columns are also present. Letterboxd needs
  // either its URI column or all three of Position, Name and URL.
  if (constColumn) {
    r.format = ImportFormat::kImdb;
  } else if (uri || (position && name && url)) {
    r.format = ImportFormat::kLetterboxd;
  }
  return r;
}

// ---- mapping ----

namespace mapping {

namespace {
bool blankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Trims only space, tab, CR and LF. The returned view points into the caller's text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && blankChar(text.back())) text.remove_suffix(1);
  return text;
}

std::string upperAscii(std::string_view text) {
  std::string u(text);
  for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return u;
}

// Splits on separator and drops blank items: "Drama, , Comedy," gives "Drama" and "Comedy". Empty
// text gives an empty list.
std::vector<std::string> listItems(std::string_view text, char separator) {
  std::vector<std::string> items;
  size_t from = 0;
  for (;;) {
    const size_t end = text.find(separator, from);
    const std::string_view item = trimmed(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (!item.empty()) items.emplace_back(item);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return items;
}

// Splits at the last space: "Mary Ann Smith" gives ("Mary Ann", "Smith"). A single word becomes
// the last name, with the first name empty.
std::pair<std::string, std::string> splitName(std::string_view name) {
  name = trimmed(name);
  const size_t blank = name.find_last_of(' ');
  if (blank == std::string_view::npos) return {std::string(), std::string(name)};
  return {std::string(trimmed(name.substr(0, blank))), std::string(name.substr(blank + 1))};
}

// Genres are tried in the given order, each against every category, trimmed and ignoring case. The
// first match wins and returns the category as the setup writes it, trimmed; with no match the
// result is empty.
std::string categoryFor(const std::vector<std::string>& genres,
                        const std::array<std::string, setup_format::kCategoryCount>& categories) {
  for (const std::string& genre : genres) {
    const std::string wanted = upperAscii(trimmed(genre));
    if (wanted.empty()) continue;
    for (const std::string& category : categories) {
      const std::string_view name = trimmed(category);
      if (!name.empty() && upperAscii(name) == wanted) return std::string(name);
    }
  }
  return {};
}

// Maps a rating on 0..scale to half-stars out of four: halves = floor(value*8/scale + 0.5). For
// example, "9" on scale 10 gives floor(7.7) = 7 halves, "***½". The result is empty for anything
// other than digits with at most one '.' or ',', for a value above scale, or for zero halves.
std::string starsFor(std::string_view rating, int scale) {
  const std::string text(trimmed(rating));
  if (text.empty()) return {};
  // A plain decimal number: digits, one "." or "," and digits.
  double value = 0, fraction = 0.1;
  bool point = false, digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        value += (c - '0') * fraction;
        fraction /= 10;
      } else {
        value = value * 10 + (c - '0');
        // Stops early on a very long integer part, so the value cannot keep growing; the result is
        // then empty.
        if (value > 1e6) return {};
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return {};
    }
  }
  if (!digits || value > scale) return {};
  const int halves = static_cast<int>(std::floor(value * 8.0 / scale + 0.5));
  if (halves <= 0) return {};
  std::string stars(static_cast<size_t>(halves / 2), '*');
  // ½ is appended as its UTF-8 bytes.
  if (halves % 2 == 1) stars += "\xC2\xBD";  // ½
  return stars;
}

// Accepts one number with an optional minute or hour word, or two numbers read as hours then
// minutes. "95" and "95 min" give 95, "2h" gives 120, and "1h 35m" and "1:35" give 95. Any other
// word, a third number, minutes of 60 or more, or a number over 100000 gives nullopt.
std::optional<int> minutesIn(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  // Numbers and the words after them.
  std::vector<std::pair<long, std::string>> parts;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blankChar(text[i])) ++i;
    if (i == text.size()) break;
    // Each part must start with a digit, so a leading word rejects the whole value.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      n = n * 10 + (text[i] - '0');
      if (n > 100000) return std::nullopt;
      ++i;
    }
    while (i < text.size() && blankChar(text[i])) ++i;
    std::string word;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9') && !blankChar(text[i])) {
      word += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]);
      ++i;
    }
    parts.emplace_back(n, word);
  }
  if (parts.size() == 1) {
    const auto& [n, word] = parts[0];
    if (word.empty() || word == "min" || word == "mins" || word == "min." || word == "minutes" || word == "m" ||
        word == "'") {
      return static_cast<int>(n);
    }
    if (word == "h" || word == "hr" || word == "hrs" || word == "hours" || word == "hour") return static_cast<int>(n * 60);
    return std::nullopt;
  }
  if (parts.size() == 2) {
    const auto& [h, hw] = parts[0];
    const auto& [m, mw] = parts[1];
    const bool hours = hw == "h" || hw == ":" || hw == "hr" || hw == "hrs" || hw == "hour" || hw == "hours";
    const bool minutes = mw.empty() || mw == "m" || mw == "min" || mw == "mins" || mw == "minutes" || mw == "min.";
    if (hours && minutes && m < 60) return static_cast<int>(h * 60 + m);
  }
  return std::nullopt;
}

// Returns the first run of exactly four digits that falls in 1000..2999: "released 12 May 1994"
// gives 1994. Runs of any other length, such as "19945", are skipped whole.
std::optional<int> yearIn(std::string_view text) {
  text = trimmed(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j - i == 4) {
      const int y = std::stoi(std::string(text.substr(i, 4)));
      if (y >= 1000 && y <= 2999) return y;
    }
    i = j;
  }
  return std::nullopt;
}

// Looks for "tt" that does not follow a lowercase letter or digit and is followed by 7 to 10
// digits, such as "tt0111161". The first match wins.
std::string imdbIdIn(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != 't' || text[i + 1] != 't') continue;
    if (i > 0 && ((text[i - 1] >= 'a' && text[i - 1] <= 'z') || (text[i - 1] >= '0' && text[i - 1] <= '9'))) continue;
    size_t j = i + 2;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j - i - 2 >= 7 && j - i - 2 <= 10) return std::string(text.substr(i, j - i));
  }
  return {};
}

// Returns the text from the host onward, up to a blank, comma or quote, with trailing slashes
// removed. A bare host with nothing after it is not taken. boxd.it/ is tried before
// letterboxd.com/.
std::string letterboxdIdIn(std::string_view text) {
  for (const std::string_view host : {std::string_view("boxd.it/"), std::string_view("letterboxd.com/")}) {
    const size_t at = text.find(host);
    if (at == std::string_view::npos) continue;
    size_t end = at;
    while (end < text.size() && !blankChar(text[end]) && text[end] != ',' && text[end] != '"') ++end;
    std::string_view id = text.substr(at, end - at);
    while (!id.empty() && id.back() == '/') id.remove_suffix(1);
    if (id.size() > host.size()) return std::string(id);
  }
  return {};
}

// Reduces a certification to one of the listed ratings: "Rated PG-13 (for violence)" becomes
// "PG-13". Anything else gives an empty result.
std::string ratingFor(std::string_view certification) {
  std::string text = upperAscii(trimmed(certification));
  if (text.rfind("RATED ", 0) == 0) text = text.substr(6);
  const size_t paren = text.find('(');
  if (paren != std::string::npos) text = std::string(trimmed(text.substr(0, paren)));
  for (const std::string_view value : {"PG", "PG-13", "R", "NR", "G", "NC-17", "X", "XXX"}) {
    if (text == value) return text;
  }
  return {};
}

namespace {
// The cast field's capacity in characters, the same 60 that the note below reports.
constexpr size_t kCastCapacity = 60;
}  // namespace

// The first two names fill star and co-star, each split into first and last. Later names are
// joined with ", " into the cast field while they fit. Once one name does not fit, it and every
// name after it are counted as left out, even shorter ones, so the kept names stay in source
// order.
void putCast(SourceRow& row, const std::vector<std::string>& cast) {
  if (!cast.empty()) {
    const auto [first, last] = splitName(cast[0]);
    row.set(MovieField::StarF, first);
    row.set(MovieField::StarL, last);
  }
  if (cast.size() > 1) {
    const auto [first, last] = splitName(cast[1]);
    row.set(MovieField::CoStarF, first);
    row.set(MovieField::CoStarL, last);
  }
  if (cast.size() <= 2) return;
  // The length is counted in characters of the text as it will be stored: UTF-8
  // continuation bytes do not count.
  const auto characters = [](std::string_view t) {
    return static_cast<size_t>(std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
  };
  std::string others;
  size_t left = 0;
  for (size_t i = 2; i < cast.size(); ++i) {
    const std::string_view name = trimmed(cast[i]);
    // wanted is the length after adding this name. For example, 50 characters plus ", " plus a
    // 9-character name makes 61, which does not fit.
    const size_t wanted = characters(others) + (others.empty() ? 0 : 2) + characters(name);
    if (left == 0 && wanted <= kCastCapacity) {
      if (!others.empty()) others += ", ";
      others += name;
    } else {
      ++left;
    }
  }
  row.set(MovieField::Cast, others);
  if (left > 0) {
    row.notes.push_back({row.line, "CAST",
                         std::to_string(left) + (left == 1 ? " more cast member" : " more cast members") +
                             " left out: the field holds 60 characters"});
  }
}

// Only the first director is kept.
void putDirector(SourceRow& row, const std::vector<std::string>& directors) {
  if (directors.empty()) return;
  const auto [first, last] = splitName(directors[0]);
  row.set(MovieField::DirF, first);
  row.set(MovieField::DirL, last);
}

// Only a setup category can fill the field. With no match the field stays unset, and a note lists
// every genre given.
void putCategory(SourceRow& row, const std::vector<std::string>& genres,
                 const std::array<std::string, setup_format::kCategoryCount>& categories) {
  if (genres.empty()) return;
  const std::string category = categoryFor(genres, categories);
  if (!category.empty()) {
    row.set(MovieField::Cat, category);
    return;
  }
  std::string list;
  for (const std::string& g : genres) list += (list.empty() ? "" : ", ") + g;
  row.notes.push_back({row.line, "CAT", "no category of the setup for \"" + list + "\", left blank"});
}

// Sets the field from a parsed value. If parsing failed but the source had text, a note is added
// under the field's layout name, with the text cut to 24 characters plus "...". Blank source text
// adds nothing.
void putNumber(SourceRow& row, MovieField field, std::optional<int> value, std::string_view given,
               std::string_view what) {
  if (value) {
    row.set(field, std::to_string(*value));
  } else if (!trimmed(given).empty()) {
    std::string shown(trimmed(given));
    if (shown.size() > 24) shown = shown.substr(0, 24) + "...";
    row.notes.push_back({row.line, std::string(layoutOf(field).name),
                         "\"" + shown + "\" is not " + std::string(what) + ", left blank"});
  }
}

// Keeps the identifier on the row and writes "<source> <id>" to the note, or to the memo if it
// exceeds the note's capacity. identifierInNote reads only the note.
void putIdentifier(SourceRow& row, std::string_view source, const std::string& identifier) {
  if (identifier.empty()) return;
  row.identifier = identifier;
  const std::string note = std::string(source) + " " + identifier;
  if (note.size() <= static_cast<size_t>(layoutOf(MovieField::Note).capacity)) {
    row.set(MovieField::Note, note);
  } else {
    addToMemo(row, note);
  }
}

// Appends the trimmed text to the memo after a blank line. Going through set keeps the memo's
// place in order.
void addToMemo(SourceRow& row, std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return;
  std::string& memo = row.values[static_cast<size_t>(MovieField::Comment)];
  std::string joined = memo.empty() ? std::string(text) : memo + "\n\n" + std::string(text);
  row.set(MovieField::Comment, std::move(joined));
}

}  // namespace mapping

// ---- movies the catalogue holds already ----

namespace {

// A stored field is a length byte followed by its text. The length is clamped to the field's
// capacity, so the view stays within the field.
std::string_view storedValue(const MovieRecord& record, MovieField f) {
  const FieldLayout& l = layoutOf(f);
  const uint8_t* p = record.data() + l.offset;
  const int length = std::min<int>(p[0], l.capacity);
  return {reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length)};
}

}  // namespace

// IMDb ids are looked for first; a Letterboxd link is tried only if none is found.
std::string identifierInNote(const MovieRecord& record) {
  const std::string_view note = storedValue(record, MovieField::Note);
  std::string id = mapping::imdbIdIn(note);
  if (id.empty()) id = mapping::letterboxdIdIn(note);
  return id;
}

// Steps: upper-case the title with keyUpperChar and drop trailing spaces and NULs; add a zero
// byte; then add the year's digits as four bytes, lowest first. So "Alien" 1979 and "ALIEN  " 1979
// get the same key, and non-digits in the year are ignored.
uint64_t KnownMovies::titleYearKey(const MovieRecord& record) {
  // FNV-1a over the title in upper case without its trailing blanks, then the year.
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  std::string_view title = storedValue(record, MovieField::Title);
  while (!title.empty() && (title.back() == ' ' || title.back() == '\0')) title.remove_suffix(1);
  for (const char c : title) mix(keyUpperChar(static_cast<uint8_t>(c)));
  mix(0);
  int year = 0;
  for (const char c : storedValue(record, MovieField::Year))
    if (c >= '0' && c <= '9') year = year * 10 + (c - '0');
  for (int k = 0; k < 4; ++k) mix(static_cast<uint8_t>(year >> (8 * k)));
  return h;
}

// A movie is known by an identifier in its note or, failing that, by its title-and-year hash.
// Equal hashes count as a match.
bool KnownMovies::known(const MovieRecord& record) const {
  const std::string id = identifierInNote(record);
  if (!id.empty() && identifiers_.count(id) > 0) return true;
  return titles_.count(titleYearKey(record)) > 0;
}

void KnownMovies::add(const MovieRecord& record) {
  const std::string id = identifierInNote(record);
  if (!id.empty()) identifiers_.insert(id);
  titles_.insert(titleYearKey(record));
}

// Returns true for a repeat without adding it. A first occurrence is added, so later repeats in
// the same run are caught.
bool KnownMovies::knownOrAdd(const MovieRecord& record) {
  if (known(record)) return true;
  add(record);
  return false;
}

// Reads in blocks of 1024 records, from slot 1 up to recordSlots, and adds only records whose
// leading 32-bit status is kStatusInUse. Slot 0 is never read.
KnownMovies knownMoviesOf(engine::DataFile& data) {
  constexpr int32_t kBlock = 1024;
  KnownMovies known;
  const int32_t slots = engine::recordSlots(data);
  std::vector<uint8_t> block(static_cast<size_t>(kBlock) * kMovieRecordSize);
  MovieRecord record;
  for (int32_t r = 1; r < slots;) {
    const int32_t count = std::min(kBlock, slots - r);
    engine::readRecords(data, r, count, block.data());
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* image = block.data() + static_cast<size_t>(i) * kMovieRecordSize;
      if (engine::getInt32(image) != kStatusInUse) continue;
      // The image is copied into record because the key functions take a MovieRecord.
      std::memcpy(record.data(), image, kMovieRecordSize);
      known.add(record);
    }
    r += count;
  }
  return known;
}

}  // namespace catalog
