// Queries: ten condition rows on the fields of a movie, and the test that tells whether
// a movie meets them.
//
// A row names a field (TITLE, YEAR, *STAR, MEMO, ...), an operator (EQ GT LT GE LE NE
// CT) and a value; rows 1 to 9 also carry a connective (AND, OR, END) whose first letter
// alone counts: A and, O or, X exclusive or, anything else (the E of END, a blank) leaves
// the following row or pair out. The rows combine in a fixed grouping, pair by pair:
//
//   ((1 c1 2) c2 (3 c3 4)) c4 (5 c5 6) ... c8 (9 c9 10)
//
// with no precedence of AND over OR. A query whose first field name is blank accepts
// every movie. A later row whose field name is blank is not used: the connective that
// brings it in leaves the result as it was (a pair whose first row is blank is its
// second row alone); a name that is not blank but not one of the names is false.
//
// How a field compares depends on its kind:
//   text      EQ NE LT GT: blanks removed from both sides, both upper-cased, compared
//             byte by byte; LE GE: blanks removed, case kept; CT: the value, trimmed,
//             found in the upper-cased field.
//   number    (YEAR, TIME, MOVIE#, and START/STOP kept as counter positions) both read
//             as numbers with the country's decimal separator (not a number: 0); CT: the
//             trimmed value found in the field as stored.
//   time      (START/STOP when the setup keeps tape positions as times) both as seconds;
//             a blank value is false; CT finds the trimmed value in the field's seconds
//             written out.
//   *STAR     EQ only: STAR_L or CO_STAR_L equals the value (as text EQ), or the trimmed
//             upper-cased value occurs in the upper-cased CAST.
//   MEMO      CT only: the value without any blank found, regardless of case, in the
//             movie's memo text (at most 4,096 characters); false without a memo.
// A field name that is not one of the names, *STAR with another operator than EQ, MEMO
// with another operator than CT, an operator that is not one of the seven and a CT whose
// value is blank are all false. Upper case is the country's upper case of the keyboard
// (the key case table of the record definition, which the catalogue program sets to
// the same table).
//
// QueryMatcher prepares a query once (names looked up, values normalised) and then tests
// movies without allocating; queryAccepts() is the one-call form for a report run, which
// keeps the last prepared query and prepares again only when the rows or the setup's
// tape position format changed.
//
// Program-wide state: none here; the query the user edits lives in the query screen
// (queryscreen.h). The setup flags and the key case table are read when a query is
// prepared.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/movierecord.h"
#include "engine/datafile.h"

namespace reports {

inline constexpr int kQueryRows = 10;

// The widths of a row's parts on the screen, and the longest field name a query file
// may give.
inline constexpr int kFieldNameWidth = 7;
inline constexpr int kFieldNameLimit = 9;
inline constexpr int kOperatorWidth = 2;
inline constexpr int kValueWidth = 45;
inline constexpr int kTapeValueWidth = 6;   // rows 1 and 2 when a label report asks for tapes
inline constexpr int kConnectiveWidth = 3;

// The lists of the query screen's choose lists, in the order offered.
inline constexpr std::string_view kFieldNameList =
    "TITLE  |STAR_L |STAR_F |STAR   |COSTARL|COSTARF|CO-STAR|RATING |CAT    |CAST   |DIR_F  |DIR_L  |"
    "DIR    |YEAR   |PUBLISH|TAPE#  |START  |TIME   |SPEED  |*STAR  |NOTE   |CRITICS|MEMO   |COLOR  |MOVIE# |";
inline constexpr std::string_view kOperatorList = "EQ|GT|LT|GE|LE|NE|CT";
inline constexpr std::string_view kMemoOperatorList = "CT|CT";
inline constexpr std::string_view kConnectiveList = "AND|OR |END";

struct QueryRow {
  std::string fieldName;   // at most 9 characters (7 on the screen)
  std::string op;          // 2 characters
  std::string value;       // at most 45 characters
  std::string connective;  // 3 characters; row 10 has none

  bool operator==(const QueryRow&) const = default;
};

struct QueryDef {
  std::array<QueryRow, kQueryRows> rows;

  bool operator==(const QueryDef&) const = default;
};

// The query of a cleared screen: every part blank to its screen width.
QueryDef blankQuery();

// ---- names and operators ----

enum class FieldKind : uint8_t { Unknown, Text, Number, StartStop, AnyStar, Memo };
enum class Operator : uint8_t { None, EQ, GT, LT, GE, LE, NE, CT };

// The field a query name stands for (blanks removed; exact upper case). TITLE ... MOVIE#
// as the list offers them, and STOP, which only query files give. Unknown otherwise.
struct QueryField {
  std::string_view name;
  FieldKind kind = FieldKind::Unknown;
  catalog::MovieField first = catalog::MovieField::Title;
  catalog::MovieField second = catalog::MovieField::Title;  // of a name joining two fields
  bool joined = false;                                      // STAR, CO-STAR, DIR
};
QueryField lookupQueryField(std::string_view name);

// The operator of a text (blanks removed; exact upper case); None for anything else.
Operator lookupOperator(std::string_view op);

// True for a field name that is one of the names (STOP included), an operator that is
// one of the seven (only CT for MEMO), a connective that is one of the three.
bool validFieldName(std::string_view name);
bool validOperator(std::string_view fieldName, std::string_view op);
bool validConnective(std::string_view connective);

// ---- testing movies ----

// What a prepared query depends on besides its rows.
struct MatchSettings {
  bool timePositions = false;                     // START/STOP compare as times
  std::array<uint8_t, 256> upper{};               // the upper case of every byte
};
// The settings in force: the setup's tape position format and the key case table.
MatchSettings currentMatchSettings();

class QueryMatcher {
 public:
  QueryMatcher() = default;
  explicit QueryMatcher(const QueryDef& query) : QueryMatcher(query, currentMatchSettings()) {}
  QueryMatcher(const QueryDef& query, const MatchSettings& settings);

  // Whether the movie meets the query. The memo file is the movie's data file; it is
  // read only for a MEMO condition that counts, and a closed file reads as no memo.
  bool accepts(const catalog::MovieRecord& movie, engine::DataFile& memoFile) const;
  // The condition of row (1..10) alone.
  bool test(int row, const catalog::MovieRecord& movie, engine::DataFile& memoFile) const;

 private:
  struct Condition {
    FieldKind kind = FieldKind::Unknown;
    Operator op = Operator::None;
    catalog::MovieField first = catalog::MovieField::Title;
    catalog::MovieField second = catalog::MovieField::Title;
    bool joined = false;
    std::string squeezed;  // blanks removed (upper-cased for the case-blind operators)
    std::string trimmed;   // leading and trailing blanks removed (upper-cased for text CT)
    double number = 0;     // the value as a number, or as seconds for times
    bool valueBlank = true;
  };
  bool testCondition(const Condition& c, const catalog::MovieRecord& movie, engine::DataFile& memoFile) const;

  std::array<Condition, kQueryRows> conditions_;
  std::array<char, kQueryRows> links_{};  // first letter of each connective
  std::array<bool, kQueryRows> used_{};   // the row has a field name
  bool acceptAll_ = true;
  MatchSettings settings_;
  mutable std::string memo_;  // the memo buffer, kept between movies
};

// One condition on a movie, with the settings in force.
bool testCondition(std::string_view fieldName, std::string_view op, std::string_view value,
                   const catalog::MovieRecord& movie, engine::DataFile& memoFile);

// Whether the movie meets the query, with the settings in force. For a report run: the
// query is prepared again only when it or the settings changed since the last call.
bool queryAccepts(const QueryDef& query, const catalog::MovieRecord& movie, engine::DataFile& memoFile);

// The seconds of a stored tape position in time form (six digits: hours, minutes,
// seconds); and of a typed time "hh:mm:ss" (characters 1-2, 4-5 and 7-8 after the
// blanks are removed, any separator). Pieces that are not numbers count as 0.
int32_t storedTimeSeconds(std::string_view stored);
int32_t typedTimeSeconds(std::string_view typed);

}  // namespace reports
