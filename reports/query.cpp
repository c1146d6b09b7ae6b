/*
 * Tests movies against a ten-row query. A QueryMatcher is built once for a query and its settings.
 * It looks up each row's field name and operator in the tables and normalises the value for its
 * kind: without blanks, upper-cased, trimmed, or as a number or seconds. accepts combines the row
 * results pair by pair by the first letters of the connectives, working out a condition only when
 * it can change the result. testCondition reads the stored field text straight from the record.
 * queryAccepts keeps one prepared matcher in a function-local static and rebuilds it only when the
 * rows or settings differ from the last call, so its memo buffer is reused between movies.
 */
#include "reports/query.h"

#include <algorithm>
#include <cstring>

#include "catalog/memochain.h"
#include "catalog/setuprecord.h"
#include "support/text.h"

namespace reports {

using catalog::MovieField;
using catalog::MovieRecord;

namespace {

// Joined names compare the first field followed by the second: STAR is STAR_F then STAR_L. START
// and STOP become Number in the matcher when the setup does not keep times. The field given for
// *STAR is not read by its test, which reads StarL, CoStarL and Cast itself.
constexpr std::array<QueryField, 26> kQueryFields = {{
    {"TITLE", FieldKind::Text, MovieField::Title},
    {"STAR_L", FieldKind::Text, MovieField::StarL},
    {"STAR_F", FieldKind::Text, MovieField::StarF},
    {"STAR", FieldKind::Text, MovieField::StarF, MovieField::StarL, true},
    {"COSTARL", FieldKind::Text, MovieField::CoStarL},
    {"COSTARF", FieldKind::Text, MovieField::CoStarF},
    {"CO-STAR", FieldKind::Text, MovieField::CoStarF, MovieField::CoStarL, true},
    {"RATING", FieldKind::Text, MovieField::Rating},
    {"CAT", FieldKind::Text, MovieField::Cat},
    {"CAST", FieldKind::Text, MovieField::Cast},
    {"DIR_F", FieldKind::Text, MovieField::DirF},
    {"DIR_L", FieldKind::Text, MovieField::DirL},
    {"DIR", FieldKind::Text, MovieField::DirF, MovieField::DirL, true},
    {"YEAR", FieldKind::Number, MovieField::Year},
    {"PUBLISH", FieldKind::Text, MovieField::Pub},
    {"TAPE#", FieldKind::Text, MovieField::TapeNo},
    {"START", FieldKind::StartStop, MovieField::Start},
    {"TIME", FieldKind::Number, MovieField::Time},
    {"SPEED", FieldKind::Text, MovieField::Speed},
    {"*STAR", FieldKind::AnyStar, MovieField::StarL},
    {"NOTE", FieldKind::Text, MovieField::Note},
    {"CRITICS", FieldKind::Text, MovieField::Critics},
    {"MEMO", FieldKind::Memo, MovieField::Comment},
    {"COLOR", FieldKind::Text, MovieField::Color},
    {"MOVIE#", FieldKind::Number, MovieField::MovNo},
    {"STOP", FieldKind::StartStop, MovieField::Stop},
}};

struct OperatorName {
  std::string_view name;
  Operator op;
};
constexpr std::array<OperatorName, 7> kOperators = {{
    {"EQ", Operator::EQ}, {"GT", Operator::GT}, {"LT", Operator::LT}, {"GE", Operator::GE},
    {"LE", Operator::LE}, {"NE", Operator::NE}, {"CT", Operator::CT},
}};

// The stored text of a character or number field, without copying it.
std::string_view fieldView(const MovieRecord& movie, MovieField f) {
  const catalog::FieldLayout& layout = catalog::layoutOf(f);
  const uint8_t* p = movie.data() + layout.offset;
  // The length byte is capped at the field's capacity, so a damaged length cannot stretch the view
  // past its field.
  const size_t length = std::min<size_t>(p[0], static_cast<size_t>(layout.capacity));
  return {reinterpret_cast<const char*>(p + 1), length};
}

// Compares the two pieces, one after the other with their blanks skipped (and upper-
// cased through the table when one is given), with b: below 0, 0 or above 0.
int compareSqueezed(std::string_view first, std::string_view second, std::string_view b, const uint8_t* upper) {
  // Compares the blank-free joined pieces with b without building them. "JOHN" and "SMITH" against
  // "JOHNSMIT" give 1 at the H, because the field is longer. Against "JOHNSMITHS" the field runs
  // out first and gives -1.
  size_t j = 0;
  for (std::string_view piece : {first, second}) {
    for (const char ch : piece) {
      if (ch == ' ') continue;
      const uint8_t c = upper != nullptr ? upper[static_cast<uint8_t>(ch)] : static_cast<uint8_t>(ch);
      if (j == b.size()) return 1;
      const uint8_t d = static_cast<uint8_t>(b[j++]);
      if (c != d) return c < d ? -1 : 1;
    }
  }
  return j == b.size() ? 0 : -1;
}

// True when the pieces, one after the other and upper-cased, contain the (upper-cased,
// not empty) pattern.
bool containsUpper(std::string_view first, std::string_view second, std::string_view pattern,
                   const std::array<uint8_t, 256>& upper) {
  if (pattern.empty()) return false;
  // Blanks are kept here, unlike in compareSqueezed. The joined text is held in a fixed buffer of
  // twice the longest text, and characters beyond it are dropped.
  char buffer[2 * support::kMaxTextLength];
  size_t n = 0;
  for (std::string_view piece : {first, second}) {
    for (const char ch : piece) {
      if (n == sizeof buffer) break;
      buffer[n++] = static_cast<char>(upper[static_cast<uint8_t>(ch)]);
    }
  }
  return std::string_view(buffer, n).find(pattern) != std::string_view::npos;
}

bool contains(std::string_view text, std::string_view pattern) {
  return !pattern.empty() && text.find(pattern) != std::string_view::npos;
}

// CT and None are not comparisons, so they fall to false.
bool byOperator(Operator op, int cmp) {
  switch (op) {
    case Operator::EQ: return cmp == 0;
    case Operator::NE: return cmp != 0;
    case Operator::LT: return cmp < 0;
    case Operator::GT: return cmp > 0;
    case Operator::LE: return cmp <= 0;
    case Operator::GE: return cmp >= 0;
    default: return false;
  }
}

int compareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

std::string trimBoth(std::string_view t) { return support::trimLeft(support::trimRight(t)); }

std::string upperText(std::string_view t, const std::array<uint8_t, 256>& upper) {
  std::string out(t);
  for (char& c : out) c = static_cast<char>(upper[static_cast<uint8_t>(c)]);
  return out;
}

// A start past the end of the text counts as 0 instead of calling textToInt on an empty piece.
int32_t piece(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return 0;
  return support::textToInt(text.substr(from, count));
}

// Combines a left result with the right one under a connective's first letter; the
// right one is only worked out when it matters.
template <class Right>
bool combine(bool left, char link, Right right) {
  switch (link) {
    case 'A': return left && right();
    case 'O': return left || right();
    case 'X': return left != right();
    // A blank, or the E of END, leaves the left result unchanged and never calls right.
    default: return left;  // the connective does not count
  }
}

bool countsAsLink(char link) { return link == 'A' || link == 'O' || link == 'X'; }

struct PreparedQuery {
  // Stays false until the first preparation, so a default-built matcher is never used as if it
  // matched a real query.
  bool ready = false;
  QueryDef query;
  MatchSettings settings;
  QueryMatcher matcher;
};
PreparedQuery& prepared() {
  static PreparedQuery p;
  return p;
}

bool sameSettings(const MatchSettings& a, const MatchSettings& b) {
  // The whole 256-byte case table is compared, so a changed keyboard table also forces a new
  // preparation.
  return a.timePositions == b.timePositions && a.upper == b.upper;
}

}  // namespace

QueryDef blankQuery() {
  QueryDef q;
  for (int i = 0; i < kQueryRows; ++i) {
    QueryRow& r = q.rows[static_cast<size_t>(i)];
    r.fieldName.assign(kFieldNameWidth, ' ');
    r.op.assign(kOperatorWidth, ' ');
    r.value.assign(kValueWidth, ' ');
    // Row 10 keeps an empty connective, which the matcher reads as a blank link.
    if (i < kQueryRows - 1) r.connective.assign(kConnectiveWidth, ' ');
  }
  return q;
}

QueryField lookupQueryField(std::string_view name) {
  // Removing blanks lets "TITLE  " from the screen and "TITLE" from a file find the same entry.
  // Case is not folded, so "title" is Unknown.
  const std::string key = support::removeBlanks(name);
  for (const QueryField& f : kQueryFields)
    if (f.name == key) return f;
  return QueryField{};
}

Operator lookupOperator(std::string_view op) {
  const std::string key = support::removeBlanks(op);
  for (const OperatorName& o : kOperators)
    if (o.name == key) return o.op;
  return Operator::None;
}

bool validFieldName(std::string_view name) { return lookupQueryField(name).kind != FieldKind::Unknown; }

bool validOperator(std::string_view fieldName, std::string_view op) {
  const Operator o = lookupOperator(op);
  // MEMO accepts only CT; every other field, even an unknown one, accepts any of the seven.
  if (lookupQueryField(fieldName).kind == FieldKind::Memo) return o == Operator::CT;
  return o != Operator::None;
}

bool validConnective(std::string_view connective) {
  // The screen pads "OR" to three characters, so the value is trimmed before it is compared.
  const std::string key = support::trimRight(connective);
  return key == "AND" || key == "OR" || key == "END";
}

int32_t storedTimeSeconds(std::string_view stored) {
  // A short stored value such as "0130" gives 1 * 3600 + 30 * 60 + 0 = 5400, its missing third
  // piece counting as 0.
  return piece(stored, 0, 2) * 3600 + piece(stored, 2, 2) * 60 + piece(stored, 4, 2);
}

int32_t typedTimeSeconds(std::string_view typed) {
  const std::string t = support::removeBlanks(typed);
  // After blanks are removed, "01:30:00" gives pieces 01, 30 and 00, which is 5400 seconds. The
  // characters at positions 2 and 5 are skipped, whatever they are.
  return piece(t, 0, 2) * 3600 + piece(t, 3, 2) * 60 + piece(t, 6, 2);
}

MatchSettings currentMatchSettings() {
  MatchSettings s;
  s.timePositions = catalog::setupState().flags.timePictures;
  s.upper = catalog::recordDefinition().keyUpper;
  return s;
}

// ---- QueryMatcher ----

QueryMatcher::QueryMatcher(const QueryDef& query, const MatchSettings& settings) : settings_(settings) {
  // Only row 1 decides this: with its name blank, the later rows are ignored.
  acceptAll_ = support::isBlank(query.rows[0].fieldName);
  for (int i = 0; i < kQueryRows; ++i) {
    const QueryRow& row = query.rows[static_cast<size_t>(i)];
    used_[static_cast<size_t>(i)] = !support::isBlank(row.fieldName);
    Condition& c = conditions_[static_cast<size_t>(i)];
    const QueryField field = lookupQueryField(row.fieldName);
    c.kind = field.kind;
    c.first = field.first;
    c.second = field.second;
    c.joined = field.joined;
    c.op = lookupOperator(row.op);
    // Without time positions, START and STOP are counter numbers and take the number path from
    // here on.
    if (c.kind == FieldKind::StartStop) c.kind = settings_.timePositions ? FieldKind::StartStop : FieldKind::Number;
    // What the test of each kind compares with, worked out once.
    const std::string squeezed = support::removeBlanks(row.value);
    c.valueBlank = squeezed.empty();
    switch (c.kind) {
      case FieldKind::Text:
      case FieldKind::AnyStar:
        // LE and GE keep case, matching the null case table testCondition passes for them; the
        // other operators compare against an upper-cased value.
        c.squeezed = (c.op == Operator::LE || c.op == Operator::GE) ? squeezed : upperText(squeezed, settings_.upper);
        c.trimmed = upperText(trimBoth(row.value), settings_.upper);
        break;
      case FieldKind::Number:
        c.number = support::textToReal(row.value);
        c.trimmed = trimBoth(row.value);
        break;
      case FieldKind::StartStop:
        c.number = typedTimeSeconds(row.value);
        c.trimmed = trimBoth(row.value);
        break;
      // The memo value keeps its case because findFolded ignores case when searching.
      case FieldKind::Memo: c.squeezed = squeezed; break;
      case FieldKind::Unknown: break;
    }
    // Only the first letter is stored: "END" gives E, which countsAsLink rejects.
    links_[static_cast<size_t>(i)] = row.connective.empty() ? ' ' : row.connective[0];
  }
}

bool QueryMatcher::testCondition(const Condition& c, const MovieRecord& movie, engine::DataFile& memoFile) const {
  const uint8_t* upper = settings_.upper.data();
  switch (c.kind) {
    case FieldKind::Text: {
      const std::string_view a = fieldView(movie, c.first);
      const std::string_view b = c.joined ? fieldView(movie, c.second) : std::string_view();
      switch (c.op) {
        case Operator::EQ:
        case Operator::NE:
        case Operator::LT:
        case Operator::GT: return byOperator(c.op, compareSqueezed(a, b, c.squeezed, upper));
        case Operator::LE:
        case Operator::GE: return byOperator(c.op, compareSqueezed(a, b, c.squeezed, nullptr));
        case Operator::CT: return containsUpper(a, b, c.trimmed, settings_.upper);
        default: return false;
      }
    }
    case FieldKind::Number: {
      const std::string_view f = fieldView(movie, c.first);
      // CT looks for text in the stored digits, so YEAR "1954" CT "95" is true.
      if (c.op == Operator::CT) return contains(f, c.trimmed);
      return byOperator(c.op, compareNumbers(support::textToReal(f), c.number));
    }
    case FieldKind::StartStop: {
      if (c.valueBlank) return false;
      const int32_t seconds = storedTimeSeconds(fieldView(movie, c.first));
      // CT searches the seconds written out: a stored "000130" is 90 seconds, so CT "9" is true.
      if (c.op == Operator::CT) return contains(std::to_string(seconds), c.trimmed);
      return byOperator(c.op, compareNumbers(seconds, c.number));
    }
    case FieldKind::AnyStar: {
      if (c.op != Operator::EQ) return false;
      return compareSqueezed(fieldView(movie, MovieField::StarL), {}, c.squeezed, upper) == 0 ||
             compareSqueezed(fieldView(movie, MovieField::CoStarL), {}, c.squeezed, upper) == 0 ||
             containsUpper(fieldView(movie, MovieField::Cast), {}, c.trimmed, settings_.upper);
    }
    case FieldKind::Memo: {
      if (c.op != Operator::CT || c.valueBlank) return false;
      const int32_t first = movie.memo();
      // A memo pointer of 0 or below, or a closed file, counts as no memo and fails the test.
      if (first <= 0 || !memoFile.isOpen()) return false;
      // The memo is read into the mutable member buffer, so a const test can reuse it for every
      // movie.
      catalog::readMemo(memoFile, first, catalog::catalogueMemoGeometry(), memo_);
      return support::findFolded(memo_, c.squeezed) >= 0;
    }
    case FieldKind::Unknown: return false;
  }
  return false;
}

bool QueryMatcher::test(int row, const MovieRecord& movie, engine::DataFile& memoFile) const {
  // Rows are numbered 1..10; anything else is false rather than an out-of-range access.
  if (row < 1 || row > kQueryRows) return false;
  return testCondition(conditions_[static_cast<size_t>(row - 1)], movie, memoFile);
}

bool QueryMatcher::accepts(const MovieRecord& movie, engine::DataFile& memoFile) const {
  if (acceptAll_) return true;
  auto condition = [&](int i) { return testCondition(conditions_[static_cast<size_t>(i)], movie, memoFile); };
  auto used = [&](int i) { return used_[static_cast<size_t>(i)]; };
  // The connective that brings in a row without a field name leaves the result as it was.
  auto link = [&](int i) { return used(i + 1) ? links_[static_cast<size_t>(i)] : ' '; };
  // ((1 c1 2) c2 (3 c3 4)) c4 (5 c5 6) ...: every pair first, then joined to the result
  // by the connective of the row before it. Conditions whose outcome cannot change the
  // result are not worked out; none of them has an effect. A pair whose first row is
  // not used is its second row alone, when the first row's connective brings it in.
  bool result = combine(condition(0), link(0), [&] { return condition(1); });
  // Pairs start at zero-based rows 2, 4, 6 and 8, each joined by the connective of the row before.
  // With rows 1 to 3 used and links A and O, the result is (c1 and c2) or c3, because link(2) is
  // blank when row 4 is unused.
  for (int first = 2; first < kQueryRows; first += 2) {
    const char join = links_[static_cast<size_t>(first - 1)];
    // A pair whose join does not count is skipped, but the loop goes on, since each later pair is
    // joined by its own connective.
    if (!countsAsLink(join)) continue;
    if (used(first)) {
      result = combine(result, join, [&] { return combine(condition(first), link(first), [&] { return condition(first + 1); }); });
    } else if (countsAsLink(link(first))) {
      result = combine(result, join, [&] { return condition(first + 1); });
    }
  }
  return result;
}

bool testCondition(std::string_view fieldName, std::string_view op, std::string_view value, const MovieRecord& movie,
                   engine::DataFile& memoFile) {
  QueryDef query = blankQuery();
  // The condition sits in row 1 with every other row blank, and test(1) reads that row's prepared
  // condition directly.
  query.rows[0] = QueryRow{std::string(fieldName), std::string(op), std::string(value), ""};
  return QueryMatcher(query).test(1, movie, memoFile);
}

bool queryAccepts(const QueryDef& query, const MovieRecord& movie, engine::DataFile& memoFile) {
  PreparedQuery& p = prepared();
  const MatchSettings settings = currentMatchSettings();
  // The whole query is compared on every call; the settings are read afresh each time, so a setup
  // change between movies takes effect at once.
  if (!p.ready || !(p.query == query) || !sameSettings(p.settings, settings)) {
    p.query = query;
    p.settings = settings;
    p.matcher = QueryMatcher(query, settings);
    p.ready = true;
  }
  return p.matcher.accepts(movie, memoFile);
}

}  // namespace reports
