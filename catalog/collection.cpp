// The collection at a glance and the room on the tapes.
#include "catalog/collection.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "catalog/fileset.h"
#include "catalog/csvtransfer.h"
#include "platform/files.h"
#include "support/text.h"

namespace catalog {

namespace {

// In counts(), when the span from the first to the last decade with movies takes at most this many
// rows, every decade in between is listed, empty ones with 0. For example, 1930 to 2010 is
// (2010-1930)/10+1 = 9 rows. A wider span lists only the decades that have movies.
constexpr int kMostDecadeRows = 30;
// These are the labels of the speed chart. They pair by position with bySpeed_, whose slots
// listIndex fills from the positions of kSpeedList.
constexpr std::string_view kSpeedNames[] = {"SP", "LP", "SLP", "CLV", "CAV"};


// Upper case as the text search folds it, the same whatever the country.
std::string folded(std::string_view t) {
  std::string u(t);
  for (char& c : u) c = static_cast<char>(support::foldUpper(static_cast<uint8_t>(c)));
  return u;
}

std::string_view trimmedLeft(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return t;
}

// The number a numeric field holds, blanks ignored; 0 for anything else.
int64_t numberIn(std::string_view t) {
  t = trimmedLeft(t);
  if (t.empty()) return 0;
  int64_t n = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The position of a pick-list entry (trailing blanks ignored, compared folded), or -1.
int listIndex(std::string_view list, std::string_view value) {
  // The value is expected already folded; the entries are compared as they stand, once their
  // trailing blanks are dropped. An empty entry never matches but still takes a position. For
  // example, list "G|PG |R" and value "PG" give 1.
  int i = 0;
  while (!list.empty()) {
    const size_t bar = list.find('|');
    std::string_view entry = list.substr(0, bar);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (!entry.empty() && entry == value) return i;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
    ++i;
  }
  return -1;
}

// The entries of a pick list without their trailing blanks.
std::vector<std::string> listEntries(std::string_view list) {
  // Empty entries are kept as empty strings, so each label keeps the position listIndex gives its
  // entry.
  std::vector<std::string> entries;
  while (!list.empty()) {
    const size_t bar = list.find('|');
    entries.push_back(support::trimRight(list.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return entries;
}

// Seconds since the start of the tape for a position read as a time hhmmss; -1 when it
// does not read as one.
int64_t positionSeconds(std::string_view p) {
  // Exactly six digits are needed, and the hours may run to 99. For example, "013005" is 1*3600 +
  // 30*60 + 5 = 5405.
  if (p.size() != 6) return -1;
  for (const char c : p)
    if (c < '0' || c > '9') return -1;
  const int h = (p[0] - '0') * 10 + (p[1] - '0');
  const int m = (p[2] - '0') * 10 + (p[3] - '0');
  const int s = (p[4] - '0') * 10 + (p[5] - '0');
  if (m >= 60 || s >= 60) return -1;
  return h * 3600 + m * 60 + s;
}

// Integer division rounding down (toward minus infinity).
int64_t floorDiv(int64_t a, int64_t b) {
  // For example, -7 and 6 give q = -1, a nonzero remainder and differing signs, so the result is
  // -2. This gives an overfilled tape a room rounded down rather than toward zero.
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void addRows(std::vector<CountRow>& rows, const std::vector<std::string>& labels, const int64_t* counts,
             int64_t other, int64_t none) {
  // counts must hold at least labels.size() entries. The other and none rows are added only when
  // nonzero.
  for (size_t i = 0; i < labels.size(); ++i) rows.push_back({labels[i], counts[i]});
  if (other > 0) rows.push_back({std::string(kOtherLabel), other});
  if (none > 0) rows.push_back({std::string(kNoneLabel), none});
}

}  // namespace

// ---- the tape length ----

int parseTapeLength(std::string_view text) {
  // Blanks around the text are dropped, then a leading "T-" or "T" in either case. Then 1 to 4
  // digits within kShortestTape..kLongestTape must remain, else the result is 0. For example, "
  // T-180 " reads as 180 and "T-12345" as 0.
  std::string t = support::trimRight(trimmedLeft(text));
  if (t.size() >= 2 && (t[0] == 'T' || t[0] == 't') && t[1] == '-') {
    t.erase(0, 2);
  } else if (!t.empty() && (t[0] == 'T' || t[0] == 't')) {
    t.erase(0, 1);
  }
  t = std::string(trimmedLeft(t));
  if (t.empty() || t.size() > 4) return 0;
  for (const char c : t)
    if (c < '0' || c > '9') return 0;
  const int n = std::stoi(t);
  return n >= kShortestTape && n <= kLongestTape ? n : 0;
}

std::string tapeLengthName(int minutes) { return "T-" + std::to_string(minutes); }

// Only the first line of the first 64 bytes is read. A missing file, a failed read or an
// unreadable value all give kDefaultTapeLength.
int readTapeLength(const std::string& directory) {
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().openForReading(joinPath(directory, std::string(kTapeLengthFileName)), file) != 0) {
    return kDefaultTapeLength;
  }
  char bytes[64];
  size_t moved = 0;
  const bool read = file->read(bytes, sizeof bytes, moved) == 0;
  (void)file->close();  // read only: nothing to lose
  if (!read) return kDefaultTapeLength;
  std::string_view line(bytes, moved);
  line = line.substr(0, line.find_first_of("\r\n"));
  const int n = parseTapeLength(line);
  return n != 0 ? n : kDefaultTapeLength;
}

bool writeTapeLength(const std::string& directory, int minutes) {
  // A link is followed: the file it leads to is replaced, in its own directory, and the
  // link stays. Only a regular file is ever replaced.
  const platform::WriteTarget where = platform::writeTarget(joinPath(directory, std::string(kTapeLengthFileName)));
  if (where.kind != platform::WriteTarget::Kind::kFile && where.kind != platform::WriteTarget::Kind::kNew) return false;
  // The line is written beside the target and renamed over it only when every step succeeded, so a
  // failed write never touches the existing file.
  const std::string temporary = where.path + ".new";
  const std::string line = tapeLengthName(minutes) + "\r\n";
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().create(temporary, file) != 0) return false;
  size_t moved = 0;
  bool written = file->write(line.data(), line.size(), moved) == 0 && moved == line.size();
  // commit and close are called even after a failed write, so the file is always closed.
  written = file->commit() == 0 && written;
  written = file->close() == 0 && written;
  if (written) written = platform::renameFile(temporary, where.path) == 0;
  if (!written) (void)platform::eraseFile(temporary);
  return written;
}

// ---- speeds and minutes ----

Speed speedOf(std::string_view value) {
  std::string_view v = value;
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
  v = trimmedLeft(v);
  if (v.empty()) return Speed::kNone;
  const std::string u = folded(v);
  if (u == "SP") return Speed::kSP;
  if (u == "LP") return Speed::kLP;
  if (u == "SLP" || u == "EP") return Speed::kEP;
  if (u == "CLV" || u == "CAV") return Speed::kDisc;
  return Speed::kOther;
}

// LP holds twice and EP three times the minutes of SP; every other speed counts as 1.
int speedFactor(Speed speed) {
  switch (speed) {
    case Speed::kLP: return 2;
    case Speed::kEP: return 3;
    default: return 1;
  }
}

// A part minute rounds up. For example, "000000" to "003001" is 1801 s, and (1801+59)/60 = 31. A
// stop not after the start, or a position that is not hhmmss, gives -1.
int positionMinutes(std::string_view start, std::string_view stop) {
  const int64_t from = positionSeconds(start), to = positionSeconds(stop);
  if (from < 0 || to <= from) return -1;
  return static_cast<int>((to - from + 59) / 60);
}

// A positive Time field wins; otherwise the minutes come from Start and Stop, and -1 means neither
// gives a count.
int movieMinutes(const MovieRecord& movie) {
  const int64_t time = numberIn(trimmedValue(movie, MovieField::Time));
  if (time > 0) return static_cast<int>(time);
  return positionMinutes(trimmedValue(movie, MovieField::Start), trimmedValue(movie, MovieField::Stop));
}

std::string_view chartName(Chart chart) {
  switch (chart) {
    case Chart::kCategory: return "Category";
    case Chart::kDecade: return "Decade";
    case Chart::kRating: return "Rating";
    case Chart::kCritics: return "Critics";
    case Chart::kColour: return "Colour";
    case Chart::kSpeed: return "Speed";
  }
  return {};
}

// ---- the tally ----

CollectionTally::CollectionTally(const std::array<std::string, setup_format::kCategoryCount>& categories,
                                 int tapeLength)
    : tapeLength_(tapeLength) {
  // A blank key is never matched in add, because an empty category is counted as none before the
  // keys are searched; counts() also skips it.
  for (size_t i = 0; i < categories.size(); ++i) {
    categoryLabels_[i] = support::trimRight(categories[i]);
    std::string key = folded(trimmedLeft(categoryLabels_[i]));
    // A name given twice counts where it first stands; a blank one counts nothing.
    for (size_t j = 0; j < i; ++j)
      if (categoryKeys_[j] == key) key.clear();
    categoryKeys_[i] = key;
  }
}

void CollectionTally::add(const MovieRecord& movie, bool selected) {
  ++movies_;
  const int minutes = movieMinutes(movie);
  if (minutes > 0) minutes_ += minutes;
  if (movie.memo() != 0) ++memos_;

  // The first key equal to the folded name takes the movie; a name matching none goes to other.
  const std::string cat = folded(trimmedLeft(trimmedValue(movie, MovieField::Cat)));
  if (cat.empty()) {
    ++noCategory_;
  } else {
    size_t i = 0;
    while (i < categoryKeys_.size() && categoryKeys_[i] != cat) ++i;
    if (i < categoryKeys_.size()) {
      ++byCategory_[i];
    } else {
      ++otherCategory_;
    }
  }

  const int64_t year = numberIn(trimmedValue(movie, MovieField::Year));
  if (year > 0) {
    // For example, 1987 counts under 1980. A year of 0 or a non-numeric year counts as no year.
    ++byDecade_[static_cast<int>(year / 10 * 10)];
  } else {
    ++noYear_;
  }

  auto countListed = [](std::string_view list, std::string_view value, int64_t* counts, int64_t& other,
                        int64_t& none) {
    const std::string v = folded(trimmedLeft(value));
    if (v.empty()) {
      ++none;
      return;
    }
    const int i = listIndex(list, v);
    if (i >= 0) {
      ++counts[i];
    } else {
      ++other;
    }
  };
  countListed(kRatingList, trimmedValue(movie, MovieField::Rating), byRating_.data(), otherRating_, noRating_);
  countListed(kCriticsList, trimmedValue(movie, MovieField::Critics), byCritics_.data(), otherCritics_, noCritics_);
  countListed(kSpeedList, trimmedValue(movie, MovieField::Speed), bySpeed_.data(), otherSpeed_, noSpeed_);

  // Colour is free text: each folded value gets its own row, in the order first seen.
  const std::string colour = folded(trimmedLeft(trimmedValue(movie, MovieField::Color)));
  if (colour.empty()) {
    ++noColour_;
  } else {
    auto it = std::find_if(byColour_.begin(), byColour_.end(), [&colour](const CountRow& r) { return r.label == colour; });
    if (it == byColour_.end()) it = byColour_.insert(byColour_.end(), CountRow{colour, 0});
    ++it->count;
  }

  // A movie without a tape number has already been counted everywhere else and only skips the tape
  // sums.
  const std::string_view tape = trimmedLeft(trimmedValue(movie, MovieField::TapeNo));
  if (tape.find_first_not_of('0') == std::string_view::npos) return;  // blank, or "000000"
  const uint64_t key = tapeKey(tape);
  // Consecutive movies on one tape reuse the cached sum without a lookup.
  if (lastSum_ == nullptr || key != lastTape_) {
    lastSum_ = &tapes_[key];  // the map's nodes stay where they are
    lastTape_ = key;
  }
  TapeSum& t = *lastSum_;
  ++t.movies;
  // A tape counts as selected if any one of its movies is.
  if (selected) t.selected = true;
  const auto speed = static_cast<size_t>(speedOf(trimmedValue(movie, MovieField::Speed)));
  ++t.movieCount[speed];
  if (minutes > 0) {
    t.minutes[speed] += minutes;
  } else {
    ++t.unknown;
  }
}

// The first eight characters are folded and packed high byte first, with shorter numbers padded
// with zero bytes. The keys therefore order like the text: "AB" is 0x4142000000000000 and comes
// before "ABC". Tapes that differ only after the eighth character share one sum.
uint64_t CollectionTally::tapeKey(std::string_view tape) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t c = i < tape.size() ? support::foldUpper(static_cast<uint8_t>(tape[i])) : 0;
    key = key << 8 | c;
  }
  return key;
}

std::string CollectionTally::tapeText(uint64_t key) {
  std::string text;
  // This reverses tapeKey, dropping the zero padding bytes.
  for (int shift = 56; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>(key >> shift & 0xFF);
    if (c != 0) text += c;
  }
  return text;
}

CollectionCounts CollectionTally::counts() const {
  CollectionCounts c;
  c.movies = movies_;
  c.minutes = minutes_;
  c.memos = memos_;
  c.tapes = static_cast<int64_t>(tapes_.size());

  auto& category = c.charts[static_cast<size_t>(Chart::kCategory)];
  // Categories come in set-up order, without the blank and repeated names, followed by other and
  // none.
  for (size_t i = 0; i < categoryKeys_.size(); ++i)
    if (!categoryKeys_[i].empty()) category.push_back({categoryLabels_[i], byCategory_[i]});
  if (otherCategory_ > 0) category.push_back({std::string(kOtherLabel), otherCategory_});
  if (noCategory_ > 0) category.push_back({std::string(kNoneLabel), noCategory_});

  auto& decade = c.charts[static_cast<size_t>(Chart::kDecade)];
  if (!byDecade_.empty()) {
    const int first = byDecade_.begin()->first, last = byDecade_.rbegin()->first;
    const bool everyDecade = (last - first) / 10 + 1 <= kMostDecadeRows;
    for (int d = first; d <= last; d += 10) {
      const auto it = byDecade_.find(d);
      if (it == byDecade_.end() && !everyDecade) continue;
      decade.push_back({std::to_string(d) + "s", it == byDecade_.end() ? 0 : it->second});
    }
  }
  if (noYear_ > 0) decade.push_back({std::string(kNoYearLabel), noYear_});

  addRows(c.charts[static_cast<size_t>(Chart::kRating)], listEntries(kRatingList), byRating_.data(), otherRating_,
          noRating_);
  addRows(c.charts[static_cast<size_t>(Chart::kCritics)], listEntries(kCriticsList), byCritics_.data(),
          otherCritics_, noCritics_);

  auto& colour = c.charts[static_cast<size_t>(Chart::kColour)];
  colour = byColour_;
  std::sort(colour.begin(), colour.end(), [](const CountRow& a, const CountRow& b) {
    return a.count != b.count ? a.count > b.count : a.label < b.label;
  });
  if (noColour_ > 0) colour.push_back({std::string(kNoneLabel), noColour_});

  std::vector<std::string> speeds;
  for (const std::string_view s : kSpeedNames) speeds.emplace_back(s);
  addRows(c.charts[static_cast<size_t>(Chart::kSpeed)], speeds, bySpeed_.data(), otherSpeed_, noSpeed_);
  return c;
}

// A tape is listed only if one of its movies is selected and not all of its movies are discs.
// Exactly one of SP, LP or EP present is adopted as the tape's speed; none present means SP, and
// more than one is MIX, reckoned in SP minutes.
std::vector<TapeRoom> CollectionTally::tapes() const {
  std::vector<TapeRoom> rows;
  const auto sp = static_cast<size_t>(Speed::kSP), lp = static_cast<size_t>(Speed::kLP),
             ep = static_cast<size_t>(Speed::kEP), disc = static_cast<size_t>(Speed::kDisc);
  rows.reserve(tapes_.size());
  for (const auto& [key, t] : tapes_) {
    if (!t.selected || t.movieCount[disc] == t.movies) continue;
    const int present = (t.movieCount[sp] > 0) + (t.movieCount[lp] > 0) + (t.movieCount[ep] > 0);
    Speed speed = Speed::kSP;
    if (present == 1) speed = t.movieCount[lp] > 0 ? Speed::kLP : t.movieCount[ep] > 0 ? Speed::kEP : Speed::kSP;
    const int64_t adopted = speedFactor(speed);
    // Sixths of an SP minute: a minute at LP is three of them, at EP two.
    int64_t usedSixths = int64_t{t.minutes[sp]} * 6 + int64_t{t.minutes[lp]} * 3 + int64_t{t.minutes[ep]} * 2;
    for (size_t s = 0; s < t.minutes.size(); ++s)
      if (s != sp && s != lp && s != ep) usedSixths += int64_t{t.minutes[s]} * 6 / adopted;
    TapeRoom r;
    r.tape = tapeText(key);
    r.movies = t.movies;
    r.unknown = t.unknown;
    r.speed = present > 1 ? "MIX" : speed == Speed::kLP ? "LP" : speed == Speed::kEP ? "EP" : "SP";
    r.factor = present > 1 ? 1 : static_cast<int>(adopted);
    // For example, a 120-minute tape with 150 LP minutes uses 450 sixths, so roomSixths is 720-450
    // = 270. With factor 2 the length is 240, room is 270*2/6 = 90 and used is 150.
    r.roomSixths = static_cast<int64_t>(tapeLength_) * 6 - usedSixths;
    r.length = static_cast<int64_t>(tapeLength_) * r.factor;
    r.room = floorDiv(r.roomSixths * r.factor, 6);
    r.used = r.length - r.room;
    rows.push_back(std::move(r));
  }
  // The most room comes first, ties go to the finer room in sixths, and then to the tape text.
  std::sort(rows.begin(), rows.end(), [](const TapeRoom& a, const TapeRoom& b) {
    if (a.room != b.room) return a.room > b.room;
    if (a.roomSixths != b.roomSixths) return a.roomSixths > b.roomSixths;
    return a.tape < b.tape;
  });
  return rows;
}

void tallyMovies(engine::DataFile& data, CollectionTally& tally,
                 const std::function<bool(const MovieRecord&)>& selection,
                 const std::function<void(int64_t, int64_t)>& progress) {
  // Without a selection function every live movie counts as selected.
  forEachLiveMovie(
      data, [&](int32_t, const MovieRecord& movie) { tally.add(movie, !selection || selection(movie)); }, progress);
}

// Only tapes with room for the minutes are kept, tightest first. For example, with rooms 90, 30
// and 45 and 40 minutes needed, the result is 45 then 90.
std::vector<TapeRoom> tapesWithRoomFor(const std::vector<TapeRoom>& tapes, int64_t minutes) {
  std::vector<TapeRoom> fit;
  for (const TapeRoom& t : tapes)
    if (t.room >= minutes) fit.push_back(t);
  std::sort(fit.begin(), fit.end(), [](const TapeRoom& a, const TapeRoom& b) {
    if (a.room != b.room) return a.room < b.room;
    return a.tape < b.tape;
  });
  return fit;
}

}  // namespace catalog
