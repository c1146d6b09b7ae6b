/*
 * Runs the query screen over a single QueryState shared by the whole program. queryFieldPlace maps
 * a field number 1..39 to its query row, part, window position, picture and help window, and
 * displayField and editQuery both rely on it. editQuery edits one field at a time with EditField
 * and writes the result back into the query. checkField then tests the field, and a wrong entry is
 * replaced from a choose list and edited again. clearQuery prepares the tape-range rows. saveQuery
 * and loadQuery pass the query to and from queryfile through the file dialog's data directory.
 * Drawing and editing do nothing until state().screen.window is set.
 */
#include "reports/queryscreen.h"

#include <algorithm>
#include <array>

#include "platform/keycodes.h"
#include "reports/queryfile.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/filedialog.h"
#include "screen/video.h"
#include "screen/windowfile.h"
#include "support/text.h"

namespace reports {

namespace {

namespace keys = platform::keys;

// The screen row of each query row; each pair of rows is followed by an empty screen row.
constexpr std::array<int, kQueryRows> kScreenRows = {4, 5, 7, 8, 10, 11, 13, 14, 16, 17};
// The column of each part, indexed by part: name, operator, value, connective.
constexpr std::array<int, 4> kColumns = {10, 23, 29, 64};
constexpr std::array<std::string_view, 4> kPictures = {"7U", "2U", "45S", "3U"};
constexpr std::string_view kTapePicture = "6X";
constexpr int kValueShown = 34;
constexpr int kTapeHelpWindow = 5;
constexpr uint8_t kKeyHelpAttr = 0x4F;
// The connective of row 2: reaching it ends a screen that asks for a range of tapes.
constexpr int kTapeRangeEndField = 8;

constexpr uint8_t kListAttributes = 0xB1;
constexpr uint8_t kExcludedAttributes = 0x0E;  // hidden, system, volume label

// A function-local static, created on first use and shared by every function here.
QueryState& state() {
  static QueryState s;
  return s;
}

std::string& partOf(QueryRow& row, int part) {
  switch (part) {
    case 0: return row.fieldName;
    case 1: return row.op;
    case 2: return row.value;
    default: return row.connective;
  }
}

// p.row is 1-based, hence the minus one.
std::string& fieldValue(const QueryFieldPlace& p) {
  return partOf(state().query.rows[static_cast<size_t>(p.row - 1)], p.part);
}

void displayField(const QueryFieldPlace& p) {
  screen::TextWindow* w = state().screen.window;
  if (w == nullptr) return;
  screen::DisplayField(p.column, p.screenRow, fieldValue(p), 'C', p.picture, 1, p.shownWidth, 0, w);
}

// The key help at the bottom right, for as long as the object lives.
class KeyHelpLine {
 public:
  // Places a one-row window at the right end of the last screen row. On an 80-column screen the
  // 36-character help text starts at column 45.
  KeyHelpLine() {
    const int width = static_cast<int>(kQueryKeyHelp.size());
    if (!screen::OpenWindow(0, screen::Columns() - width + 1, screen::Rows(), width, 1, kKeyHelpAttr, kKeyHelpAttr,
                            0, screen::kNoFrame, 0, "")) {
      return;
    }
    window_ = screen::TopWindow();
    screen::WriteText(kQueryKeyHelp, kKeyHelpAttr, 1, 1, window_);
    screen::SetWindowVisible(true, window_);
  }
  // Closes the window on every return from editQuery.
  ~KeyHelpLine() { screen::CloseWindow(window_); }
  KeyHelpLine(const KeyHelpLine&) = delete;
  KeyHelpLine& operator=(const KeyHelpLine&) = delete;

 private:
  screen::TextWindow* window_ = nullptr;
};

// Checks field p; a wrong entry is replaced by the choice from the list of the allowed
// ones. True when the entry stood as it was.
bool checkField(const QueryFieldPlace& p) {
  QueryRow& row = state().query.rows[static_cast<size_t>(p.row - 1)];
  std::string_view list;
  switch (p.part) {
    case 0:
      // A blank field name marks an unused row and is accepted.
      if (support::isBlank(row.fieldName) || validFieldName(row.fieldName)) return true;
      list = kFieldNameList;
      break;
    case 1:
      // A blank operator passes only when the field name is blank too.
      if (support::isBlank(row.fieldName) && support::isBlank(row.op)) return true;
      if (validOperator(row.fieldName, row.op)) return true;
      // A MEMO field offers its own operator list.
      list = lookupQueryField(row.fieldName).kind == FieldKind::Memo ? kMemoOperatorList : kOperatorList;
      break;
    case 3:
      if (support::isBlank(row.connective) || validConnective(row.connective)) return true;
      list = kConnectiveList;
      break;
    default: return true;  // values are taken as typed
  }
  // The list keeps the form on this field; the field is edited again with the choice.
  int fieldNumber = 0;
  // If the list is left without a choice, the entry stays as typed, but false is still returned,
  // so the field is edited again.
  const screen::ChooseResult chosen = screen::ChooseForField(list, "", fieldNumber);
  if (!chosen.value.empty()) partOf(row, p.part) = chosen.value;
  return false;
}

void takeTapeRange() {
  QueryState& s = state();
  // These are read from the values of rows 1 and 2.
  s.firstTape = support::removeBlanks(s.query.rows[0].value);
  s.lastTape = support::removeBlanks(s.query.rows[1].value);
}

// Only the letters of text are raised to upper case, so tail must be given in upper case; "a.vs"
// matches ".VS".
bool endsWith(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = text[text.size() - tail.size() + i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != tail[i]) return false;
  }
  return true;
}

// An empty directory stays empty, leaving the name relative. "/data" becomes "/data/", and
// "/data/" is unchanged.
std::string directoryPrefix(const std::string& dir) {
  if (dir.empty()) return {};
  return dir.back() == '/' ? dir : dir + "/";
}

}  // namespace

QueryState& queryState() { return state(); }

// Replaces the whole state, including the screen's window and help pointers.
void startQueries() { state() = QueryState{}; }

QueryFieldPlace queryFieldPlace(int n, bool tapeRange) {
  // Numbers out of range act as 1 or 39.
  n = std::clamp(n, 1, kQueryFieldCount);
  // For n = 11 this gives row 3, part 2 (value), column 29, screen row 7 and help window 3.
  const int row = (n - 1) / 4 + 1;
  const int part = (n - 1) % 4;
  QueryFieldPlace p{row, part, kColumns[static_cast<size_t>(part)], kScreenRows[static_cast<size_t>(row - 1)],
                    kPictures[static_cast<size_t>(part)], 0, part + 1};
  if (part == 2) {
    p.shownWidth = kValueShown;
    if (tapeRange && row <= 2) {
      p.picture = kTapePicture;
      p.shownWidth = 0;
      p.helpWindow = kTapeHelpWindow;
    }
  }
  return p;
}

void clearQuery(bool tapeRange) {
  QueryState& s = state();
  s.tapeRange = tapeRange;
  s.query = blankQuery();
  s.firstTape.clear();
  s.lastTape.clear();
  if (!tapeRange) return;
  for (int r = 0; r < 2; ++r) {
    QueryRow& row = s.query.rows[static_cast<size_t>(r)];
    // The value is set to blanks of the tape value's width, and the field name is seven characters
    // with its padding.
    row.value.assign(kTapeValueWidth, ' ');
    row.fieldName = "TAPE#  ";
  }
  s.query.rows[0].op = "GE";
  s.query.rows[1].op = "LE";
  // Only row 1 gets a connective, because row 2's connective is where a tape-range edit stops.
  s.query.rows[0].connective = "AND";
}

void showQuery() {
  for (int n = 1; n <= kQueryFieldCount; ++n) displayField(queryFieldPlace(n, state().tapeRange));
}

QueryEditEnd editQuery() {
  QueryState& s = state();
  screen::TextWindow* window = s.screen.window;
  // Without a window nothing is edited, and the result is Left.
  if (window == nullptr) return QueryEditEnd::Left;
  KeyHelpLine keyHelp;
  bool skipMode = false;  // F10: the remaining fields are checked, not edited
  int field = 1;
  for (;;) {
    // Past field 39, skip mode ends with Accepted; otherwise editing wraps to field 1.
    if (field > kQueryFieldCount) {
      if (skipMode) return QueryEditEnd::Accepted;
      field = 1;  // on past the last field: the first again
    }
    // Field 8 is row 2's connective. It is reached by going on from field 7, both in skip mode and
    // in normal editing.
    if (s.tapeRange && field == kTapeRangeEndField) {
      takeTapeRange();
      return QueryEditEnd::Accepted;
    }
    const QueryFieldPlace p = queryFieldPlace(field, s.tapeRange);
    int next = field;
    if (!skipMode) {
      // The edited copy is written back before the key is examined, so text typed before Esc is
      // kept.
      std::string value = fieldValue(p);
      const screen::EditResult r =
          screen::EditField(p.column, p.screenRow, value, 'C', p.picture, p.shownWidth, 0, window);
      fieldValue(p) = value;
      if (r.endedWith(keys::kEsc, false)) {
        if (s.tapeRange) takeTapeRange();
        return QueryEditEnd::Left;
      }
      if (r.endedWith(keys::kF1, true)) {
        // After help, the same field is edited again without a check.
        screen::ShowHelp(s.screen.help != nullptr ? s.screen.help->window(p.helpWindow) : nullptr);
        continue;
      }
      // Up moves back without checking the field being left.
      if (r.endedWith(keys::kUp, true)) {
        field = std::max(1, field - 1);
        continue;
      }
      // A key not handled here leaves next equal to field, so the same field is edited again after
      // the check.
      if (r.endedWith(keys::kEnter, false) || r.endedWith(keys::kDown, true)) next = field + 1;
      if (r.endedWith(keys::kF10, true)) {
        skipMode = true;
        next = field + 1;
      }
    } else {
      next = field + 1;
    }
    // A failed check leaves skip mode so that the chosen entry can be edited.
    if (!checkField(p)) {
      skipMode = false;
      displayField(p);
      continue;  // the same field again, with the choice
    }
    displayField(p);
    field = next;
  }
}

std::string queryFileNameFor(std::string_view typed) {
  const std::string name = support::removeBlanks(typed);
  if (name.empty()) return {};
  for (const char c : name) {
    // Only ASCII letters, digits, "-" and "_" pass. A name with "." or "/" is refused, and "ABC 1"
    // becomes "ABC1.VS".
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!safe) return {};
  }
  return name + std::string(queryfile::kExtension);
}

void saveQuery() {
  // The check accepts a blank entry as well, which then saves nothing.
  const screen::PromptResult typed = screen::Prompt(
      'C', kQueryFileNamePrompt, "", kQueryFileNamePicture, kInvalidQueryFileName,
      [](const std::string& t) { return support::isBlank(t) || !queryFileNameFor(t).empty(); }, support::noAction,
      screen::EditStart::ReplaceOnType);
  if (typed.leftWithEsc()) return;
  const std::string name = queryFileNameFor(typed.text);
  if (name.empty()) return;  // a blank name saves nothing
  const int error =
      queryfile::save(directoryPrefix(screen::fileDialog().dataDirectory) + name, state().query);
  if (error != 0) screen::ReportDosError(error);
}

bool loadQuery() {
  screen::FileDialogState& dialog = screen::fileDialog();
  // The dialog moves the data directory to the chosen file's; the catalogue's stays.
  const std::string dataDirectory = dialog.dataDirectory;
  std::string chosen;
  screen::SelectFile(chosen, directoryPrefix(dataDirectory) + "*" + std::string(queryfile::kExtension),
                     kListAttributes, kExcludedAttributes, 0, 0);
  // The cancel flag is read before the directory is restored.
  const bool cancelled = dialog.cancelled;
  dialog.dataDirectory = dataDirectory;
  // A chosen file whose name does not end in ".VS", in any case, is ignored.
  if (cancelled || chosen.empty() || !endsWith(chosen, queryfile::kExtension)) return false;
  const int error = queryfile::load(chosen, state().query);
  // On a read error the query is left as it was and is not redrawn.
  if (error != 0) {
    screen::ReportDosError(error);
    return false;
  }
  showQuery();
  return true;
}

}  // namespace reports
