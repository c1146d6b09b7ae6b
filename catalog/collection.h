// The collection at a glance and the room on the tapes: what one pass over a
// catalogue's movies counts. No screen code here: RMK's screens, the TAPES report and
// the catalogue's web page show what this module counts.
//
// The counts (CollectionCounts): the movies, the tapes, the running time and the memos,
// and six charts of movies per value:
//   - category: the setup's twenty names in their order (a blank name is left out, a
//     name given twice counts once, where it first stands), then "(other)" for a
//     category that is none of them and "(none)" for a blank one;
//   - decade: "1950s" ..., every decade from the earliest to the latest (those between
//     with no movie too, unless that would make more than 30 rows), then "(no year)";
//   - rating, critics' stars and speed: the values of their pick lists in list order,
//     then "(other)" and "(none)";
//   - colour: every value found, most movies first ("C" colour, "BW" black and white),
//     then "(none)".
// The rows "(other)", "(none)" and "(no year)" are there only when they count a movie.
// Values are compared without their trailing blanks and in upper case (the upper case of
// the keys). Labels are code page 437 text.
//
// A movie's minutes: its running time (TIME), or, where TIME is 0, the length between
// its tape positions when START and STOP both read as times hhmmss (six digits, minutes
// and seconds below 60, STOP after START), rounded up to whole minutes; otherwise its
// length is not known.
//
// The room on the tapes (TapeRoom): movies are grouped by tape number (TAPE_NO without
// trailing blanks, upper case); a blank tape number and "000000", the number a new movie
// gets, are no tape. A tape holds tapeLength minutes at SP (T-120: 120), twice that at
// LP and three times at EP (SPEED "SLP"). A movie of m minutes recorded at LP takes m/2
// of the tape's SP minutes, at EP m/3. The tape's speed is the one of its movies (a
// movie without a speed takes the speed of the others, SP when none has one); a tape of
// movies at different speeds is "MIX", and its minutes are given at SP. A tape whose
// movies are all discs (CLV, CAV) is a disc, not a tape: it has no room to count and is
// left out of the tapes (it still counts in the totals).
//
// Program-wide state: none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"

namespace catalog {

// ---- the tape length, a setting of its own beside SETUP.DAT ----

// One line of text, "T-120": the tape length in minutes at SP. SETUP.DAT keeps its
// layout for every program that reads it; this file is read and written only here.
inline constexpr std::string_view kTapeLengthFileName = "TAPELEN.DAT";
inline constexpr int kDefaultTapeLength = 120;
inline constexpr int kShortestTape = 10;
inline constexpr int kLongestTape = 999;

// The tape length of TAPELEN.DAT in `directory` ("" the current one); the default when
// the file is missing, unreadable or holds no length from kShortestTape to kLongestTape.
int readTapeLength(const std::string& directory);
// Writes TAPELEN.DAT, replacing it as a whole through a temporary file and a rename (a
// symbolic link is followed: the file it leads to is replaced and the link stays). False
// when it could not be written, or the name is no regular file (a directory, a device).
[[nodiscard]] bool writeTapeLength(const std::string& directory, int minutes);
// "T-120".
std::string tapeLengthName(int minutes);
// The length a typed text names ("T-120", "t120", "120"), or 0 when it names none in
// kShortestTape .. kLongestTape.
int parseTapeLength(std::string_view text);

// ---- speeds and minutes ----

enum class Speed { kNone, kSP, kLP, kEP, kDisc, kOther };
// The speed a stored SPEED value stands for: SP, LP, SLP (EP), CLV or CAV (a disc).
Speed speedOf(std::string_view stored);
// Minutes of recording a tape of one SP minute takes at the speed: 1 SP, 2 LP, 3 EP.
int speedFactor(Speed speed);

// The minutes between two tape positions read as times hhmmss, rounded up; -1 when they
// do not both read as times or STOP is not after START.
int positionMinutes(std::string_view start, std::string_view stop);
// A movie's minutes (see above); -1 when not known.
int movieMinutes(const MovieRecord& movie);

// ---- the counts ----

enum class Chart { kCategory, kDecade, kRating, kCritics, kColour, kSpeed };
inline constexpr int kChartCount = 6;
// "Category", "Decade", "Rating", "Critics", "Colour", "Speed".
std::string_view chartName(Chart chart);

inline constexpr std::string_view kOtherLabel = "(other)";
inline constexpr std::string_view kNoneLabel = "(none)";
inline constexpr std::string_view kNoYearLabel = "(no year)";

struct CountRow {
  std::string label;  // code page 437
  int64_t count = 0;
  bool operator==(const CountRow&) const = default;
};

struct CollectionCounts {
  int64_t movies = 0;
  int64_t tapes = 0;        // tape numbers (discs included)
  int64_t minutes = 0;      // the movies' minutes, where known
  int64_t memos = 0;        // movies with a memo
  std::array<std::vector<CountRow>, kChartCount> charts;
  const std::vector<CountRow>& chart(Chart c) const { return charts[static_cast<size_t>(c)]; }
};

// ---- the tapes ----

struct TapeRoom {
  std::string tape;         // the tape number as grouped (code page 437)
  int64_t movies = 0;
  int64_t unknown = 0;      // movies of unknown length
  std::string speed;        // "SP", "LP", "EP" or "MIX"
  int factor = 1;           // the speed's factor (MIX: 1, the minutes at SP)
  int64_t used = 0;         // minutes at the tape's speed (rounded up)
  int64_t length = 0;       // the tape's minutes at its speed
  int64_t room = 0;         // length - used at its speed: below 0 when over-full
  int64_t roomSixths = 0;   // the room in sixths of an SP minute, exact: the order
  bool operator==(const TapeRoom&) const = default;
};

// ---- one pass ----

class CollectionTally {
 public:
  // categories: the setup's twenty names; tapeLength: minutes at SP.
  CollectionTally(const std::array<std::string, setup_format::kCategoryCount>& categories, int tapeLength);

  // A live movie. Tapes: a tape is listed by tapes() when one of its movies was added
  // with `selected` (its room counts all its movies).
  void add(const MovieRecord& movie, bool selected = true);

  CollectionCounts counts() const;
  // The tapes, most room first (by the exact room, then the tape number).
  std::vector<TapeRoom> tapes() const;
  int tapeLength() const { return tapeLength_; }

 private:
  // A tape's movies and minutes, by Speed. A tape's minutes fit 32 bits (a tape holds
  // fewer than a million movies of at most 999 minutes each).
  struct TapeSum {
    int32_t movies = 0;
    int32_t unknown = 0;
    std::array<int32_t, 6> minutes{};
    std::array<int32_t, 6> movieCount{};
    bool selected = false;
  };
  // A tape number (at most 6 characters, folded) packed into one number: its bytes, the
  // first one highest, so that the numbers sort as the texts do.
  static uint64_t tapeKey(std::string_view tape);
  static std::string tapeText(uint64_t key);
  std::array<std::string, setup_format::kCategoryCount> categoryKeys_;
  std::array<std::string, setup_format::kCategoryCount> categoryLabels_;
  int tapeLength_;
  int64_t movies_ = 0, minutes_ = 0, memos_ = 0;
  std::array<int64_t, setup_format::kCategoryCount> byCategory_{};
  int64_t otherCategory_ = 0, noCategory_ = 0;
  std::map<int, int64_t> byDecade_;
  int64_t noYear_ = 0;
  std::array<int64_t, 8> byRating_{}, byCritics_{};
  int64_t otherRating_ = 0, noRating_ = 0, otherCritics_ = 0, noCritics_ = 0;
  std::vector<CountRow> byColour_;  // the few values found, in the order first met
  int64_t noColour_ = 0;
  std::array<int64_t, 5> bySpeed_{};
  int64_t otherSpeed_ = 0, noSpeed_ = 0;
  std::unordered_map<uint64_t, TapeSum> tapes_;
  uint64_t lastTape_ = 0;             // the tape of the movie added before, and its sums:
  TapeSum* lastSum_ = nullptr;        // movies of one tape often come one after another
};

// Adds every live movie of the data file to the tally, read in blocks, from its data
// file alone (indexes a crash left stale do not matter); selection, when given, decides
// which movies select their tapes. progress (when given) is told done of total record
// slots now and then. The file is only read.
void tallyMovies(engine::DataFile& data, CollectionTally& tally,
                 const std::function<bool(const MovieRecord&)>& selection = {},
                 const std::function<void(int64_t done, int64_t total)>& progress = {});

// The tapes with room for `minutes` at their speed, the closest fit first (the least
// room that is enough, then the tape number).
std::vector<TapeRoom> tapesWithRoomFor(const std::vector<TapeRoom>& tapes, int64_t minutes);

}  // namespace catalog
