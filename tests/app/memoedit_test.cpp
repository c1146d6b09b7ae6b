// The memo on the form: display, the editor's keys on a real form window, the scroll
// bar, F1, and what editing leaves in the data file.
#include "app/memoedit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/coding.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "tests/common/engine_check.h"

namespace app {
namespace {

namespace keys = platform::keys;

// Width of one memo line in characters; every buffer here is W-character lines laid end to end, so
// line n starts at offset (n - 1) * W.
constexpr int W = 68;
constexpr int kMemoColumn = 4, kMemoRow = 14;  // inside the form window
// The form window's buffer starts at screen (2, 2): the memo's first cell is at (5, 15)
// and the scroll bar stands in column 73.
constexpr int kFormX = 2, kFormY = 2;
// Window positions count from 1, hence the minus one: 2 + 4 - 1 gives screen column 5 and 2 + 14 -
// 1 gives row 15.
constexpr int kScreenColumn = kFormX + kMemoColumn - 1;
constexpr int kScreenRow = kFormY + kMemoRow - 1;
// The bar sits in the column just past the memo's W cells: 5 + 68 = 73.
constexpr int kBarColumn = kScreenColumn + W;

// One scripted key; extended keys are sent with the flag set, so a character and an extended key
// with the same code stay distinct.
struct Key {
  uint8_t code;
  bool extended;
};
Key ext(uint8_t code) { return {code, true}; }
Key chr(uint8_t code) { return {code, false}; }

// Pads with spaces, or cuts, to width so a line compares equal to a full W-character slice of a
// buffer.
std::string pad(std::string s, int width = W) {
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

// A memo buffer whose first lines are the given texts.
std::string memoOf(std::initializer_list<std::string> lines) {
  // Each text is written over the start of its line; replacing an equal count keeps the buffer's
  // size, and a text longer than W would run into the next line.
  std::string buffer = blankMemoBuffer();
  size_t at = 0;
  for (const std::string& line : lines) {
    buffer.replace(at, line.size(), line);
    at += W;
  }
  return buffer;
}

// n counts from 1.
std::string lineOf(const std::string& buffer, int n) {
  return buffer.substr(static_cast<size_t>((n - 1) * W), W);
}

// Each test gets a fresh engine, a memo data file in a temporary directory, a visible form window
// at (2, 2) and a help window opened on top of it that the editor is given for F1.
class MemoEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    platform::throwOnProgramEnd();
    screen::InitVideo();
    screen::InitKeyboard();
    screen::InitDialogModule();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    // The record definition and memo text are set up before the data file is created with the
    // movie record size.
    startRecordDefinition();
    startMemoText();
    ASSERT_TRUE(engine::createDataFile(file, dir.file("MEMO.TSC"), kMovieRecordSize));

    ASSERT_TRUE(screen::OpenWindow(1, kFormX, kFormY, 78, 18, 0x1F, 0x1E, 0, screen::kSingleFrame, 0, ""));
    form = screen::TopWindow();
    screen::SetWindowVisible(true, form);
    // The help window is opened after the form, so TopWindow returns it, and only the form is made
    // visible.
    ASSERT_TRUE(screen::OpenWindow(18, 10, 4, 40, 3, 0x2F, 0x2E, 0, screen::kSingleFrame, 0, ""));
    help = screen::TopWindow();
    screen::WriteText("Memo help text", 0x2F, 2, 2, help);

    blankRecord(record);
  }
  // Clears the end step and the key entries so one test's state does not reach the next.
  void TearDown() override {
    engine::closeDataFile(file);
    platform::runExitProcedures();
    platform::setEndStep(nullptr);
    support::resetKeyEntries();
  }

  // Queues the keys in order on the headless host; none is read until the editor runs.
  void script(std::initializer_list<Key> ks) {
    for (Key k : ks) host.keys().key(k.code, k.extended);
  }
  void type(const std::string& text) { host.keys().type(text); }

  // Stores a memo for the record as the starting point of a test.
  void storeStarting(const std::string& buffer) { storeMemo(buffer, record, file, current); }
  // Reads the whole chain that record.memo() starts back into a memo buffer, so tests compare
  // against what was stored rather than the screen.
  std::string stored() {
    std::string buffer;
    readMemo(file, record.memo(), catalogueMemoGeometry(), buffer);
    return buffer;
  }
  // Record numbers of the chain in link order, used to count records and to compare old and new
  // chains.
  std::vector<int32_t> chain() { return memoChainRecords(file, record.memo(), catalogueMemoGeometry()); }
  // attr is the attribute the memo is redrawn in after the editor leaves; the scroll bar test
  // passes 0x1A to see it.
  screen::EditResult edit(uint8_t attr = 0) {
    return editMemo(kMemoColumn, kMemoRow, attr, record, form, help, file, current);
  }

  // The memo's shown line r (1..3) on the screen, as code page 437 bytes.
  std::string shown(int r) {
    std::string s;
    for (int c = 0; c < W; ++c) s.push_back(static_cast<char>(host.console().charAt(kScreenColumn + c, kScreenRow + r - 1)));
    return s;
  }
  // The cursor as a (memo column, shown line) pair.
  std::pair<int, int> cursor() {
    auto c = host.console().cursor();
    // Converts the console cursor to 1-based memo coordinates.
    return {c.column - kScreenColumn + 1, c.row - kScreenRow + 1};
  }
  uint8_t ch(int column, int row) { return host.console().charAt(column, row); }
  uint8_t attr(int column, int row) { return host.console().attrAt(column, row); }

  platform::HeadlessHost host;
  testkit::TempDir dir;
  engine::DataFile file;
  screen::TextWindow* form = nullptr;
  screen::TextWindow* help = nullptr;
  MovieRecord record;
  int32_t current = 0;
};

// ---- the line operations and the thumb ----

TEST(MemoLines, OpenLineBelowAndRemoveLineKeepTheGrid) {
  const MemoGeometry& g = catalogueMemoGeometry();
  std::string b = blankMemoBuffer();
  // Line n starts with the letter 'A' + n % 26, so each moved line can be traced to where it came
  // from.
  for (int n = 1; n <= g.lines; ++n) b[static_cast<size_t>((n - 1) * W)] = static_cast<char>('A' + n % 26);
  const std::string original = b;

  openLineBelow(b, g, 2);
  EXPECT_EQ(lineOf(b, 2), lineOf(original, 2));
  EXPECT_EQ(lineOf(b, 3), pad(""));
  EXPECT_EQ(lineOf(b, 4), lineOf(original, 3));
  EXPECT_EQ(lineOf(b, 60), lineOf(original, 59));  // line 60's text is lost
  // The buffer runs past the 60 lines of g.usable bytes, and that tail is left untouched.
  EXPECT_EQ(b.substr(static_cast<size_t>(g.usable)), original.substr(static_cast<size_t>(g.usable)));

  removeLine(b, g, 3);
  EXPECT_EQ(b.substr(0, static_cast<size_t>(59 * W)), original.substr(0, static_cast<size_t>(59 * W)));
  EXPECT_EQ(lineOf(b, 60), pad(""));

  b = original;
  removeLine(b, g, 60);  // the last line is only blanked
  EXPECT_EQ(lineOf(b, 59), lineOf(original, 59));
  EXPECT_EQ(lineOf(b, 60), pad(""));
  openLineBelow(b, g, 60);  // no line below the last
  removeLine(b, g, 0);
  EXPECT_EQ(lineOf(b, 59), lineOf(original, 59));
}

TEST(MemoLines, ThumbRowFollowsTheFirstShownLine) {
  const MemoGeometry& g = catalogueMemoGeometry();  // L 3, N_L 60
  for (auto [t, row] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {20, 2}, {57, 2}, {58, 3}}) {
    EXPECT_EQ(thumbRowFor(t, g), row) << "first line " << t;
  }
  const MemoGeometry five = memoGeometry("10*5", 337);  // W 10, L 5, N_L 409
  EXPECT_EQ(thumbRowFor(1, five), 1);
  EXPECT_EQ(thumbRowFor(2, five), 2);
  EXPECT_EQ(thumbRowFor(200, five), 2);   // (205 * 5) div 409
  EXPECT_EQ(thumbRowFor(300, five), 3);
  EXPECT_EQ(thumbRowFor(404, five), 4);   // L becomes L - 1 short of the end
  EXPECT_EQ(thumbRowFor(405, five), 5);
  const MemoGeometry one = memoGeometry("10*1", 337);
  EXPECT_EQ(thumbRowFor(7, one), 1);       // a one-row bar keeps the thumb inside
}

// ---- display ----

TEST_F(MemoEditTest, ShowMemoWritesTheFirstLinesInTheGivenAttribute) {
  storeStarting(memoOf({"first", "second", "third", "fourth"}));
  // Attribute 0 draws in the field display attribute, 255 keeps whatever attributes the cells
  // already have, and any other value is used as given, also for a record with no memo.
  showMemo(kMemoColumn, kMemoRow, 0, record, file, form);
  EXPECT_EQ(shown(1), pad("first"));
  EXPECT_EQ(shown(3), pad("third"));
  // Only three lines are shown, so the row below them stays blank.
  EXPECT_EQ(host.console().rowText(kScreenRow + 3).substr(kScreenColumn - 1, 6), "      ");
  EXPECT_EQ(attr(kScreenColumn, kScreenRow), screen::fieldSettings().displayAttr);

  screen::WriteText("xx", 0x4E, kMemoColumn, kMemoRow, form);
  showMemo(kMemoColumn, kMemoRow, 255, record, file, form);
  EXPECT_EQ(attr(kScreenColumn, kScreenRow), 0x4E);  // 255 keeps the cells' attributes
  EXPECT_EQ(shown(1), pad("first"));

  record.setMemo(0);
  showMemo(kMemoColumn, kMemoRow, 0x13, record, file, form);
  EXPECT_EQ(shown(1), pad(""));
  EXPECT_EQ(attr(kScreenColumn + 10, kScreenRow + 2), 0x13);
}

TEST_F(MemoEditTest, ShowMemoReadsAsFarAsTheShownLinesReach) {
  // Six lines of 68 shown: line 6 lies in the chain's second record.
  storeStarting(memoOf({"one", "", "", "", "five", "six", "seven"}));
  FieldDescriptor field = recordDefinition().fields[MovieField::Comment];
  field.picture = "68*6";
  showMemo(kMemoColumn, kMemoRow - 3, 0x1F, kMovieRecordSize, field, record.data(), file, form);
  EXPECT_EQ(host.console().cellsText(kScreenColumn, kScreenRow - 3, 4), "one ");
  EXPECT_EQ(host.console().cellsText(kScreenColumn, kScreenRow + 1, 5), "five ");
  EXPECT_EQ(host.console().cellsText(kScreenColumn, kScreenRow + 2, 4), "six ");
  // The seventh line is not shown: its row stays blank.
  EXPECT_EQ(host.console().cellsText(kScreenColumn, kScreenRow + 3, 6), "      ");
}

// ---- the editor's keys, one run of the loop each ----

struct KeyCase {
  const char* name;
  std::vector<std::string> lines;
  int startRow, startColumn;  // the cursor in the shown lines (first shown line 1)
  std::vector<Key> keys;
  int line, column;           // where the cursor ends in the text
  std::vector<std::string> after;  // the lines afterwards (empty: unchanged)
  bool insert = true;
  int firstLine = 1;               // the line that lines and after start at
};

TEST_F(MemoEditTest, EditingKeysMoveAndChangeTheText) {
  // full is a line of 68 letters with no space to wrap at; full10 marks column 10 so the lost last
  // character can be seen.
  const std::string full(W, 'f');
  std::string full10 = full;
  full10[9] = 'T';
  const std::vector<KeyCase> cases = {
      {"left from column 1", {"a", "b"}, 2, 1, {ext(keys::kLeft)}, 1, 68, {}},
      {"left at the start", {"a"}, 1, 1, {ext(keys::kLeft)}, 1, 1, {}},
      {"right at the end of a line", {}, 1, 68, {ext(keys::kRight)}, 2, 1, {}},
      {"up on line 1", {}, 1, 5, {ext(keys::kUp)}, 1, 5, {}},
      {"down", {}, 1, 5, {ext(keys::kDown)}, 2, 5, {}},
      {"page down and up", {}, 1, 5, {ext(keys::kPgDn), ext(keys::kPgDn), ext(keys::kPgUp)}, 3, 5, {}},
      {"home", {"abc"}, 1, 9, {ext(keys::kHome)}, 1, 1, {}},
      {"tab", {}, 1, 1, {chr(keys::kTab)}, 1, 7, {}},
      {"tab over the line end", {}, 1, 66, {chr(keys::kTab)}, 2, 4, {}},
      {"shift tab stops at the start", {}, 1, 3, {ext(keys::kShiftTab)}, 1, 1, {}},
      {"ctrl right", {"abc  def"}, 1, 2, {ext(keys::kCtrlRight)}, 1, 6, {}},
      {"ctrl right over codes 128-167", {"a\x82\xA7 b"}, 1, 1, {ext(keys::kCtrlRight)}, 1, 5, {}},
      {"ctrl left", {"abc  def"}, 1, 7, {ext(keys::kCtrlLeft)}, 1, 6, {}},
      {"ctrl left twice", {"abc  def"}, 1, 7, {ext(keys::kCtrlLeft), ext(keys::kCtrlLeft)}, 1, 1, {}},
      {"ctrl home", {}, 2, 9, {ext(keys::kCtrlEnd), ext(keys::kCtrlHome)}, 1, 1, {}},
      {"ctrl end", {}, 1, 9, {ext(keys::kCtrlEnd)}, 60, 1, {}},
      {"f5 clears to the line end", {"abcdef", "next"}, 1, 3, {ext(keys::kF5)}, 1, 3, {"ab", "next"}},
      {"enter in insert mode", {"abcdef", "next"}, 1, 3, {chr(keys::kEnter)}, 2, 1, {"ab", "cdef", "next"}},
      {"enter in overwrite mode", {"abcdef", "next"}, 1, 3, {chr(keys::kEnter)}, 2, 1, {"abcdef", "next"}, false},
      {"enter on the last line", {}, 1, 1, {ext(keys::kCtrlEnd), ext(keys::kRight), chr(keys::kEnter)}, 60, 2, {}},
      {"insert typing", {"abc"}, 1, 2, {chr('X')}, 1, 3, {"aXbc"}},
      {"overwrite typing", {"abc"}, 1, 2, {chr('X')}, 1, 3, {"aXc"}, false},
      {"insert into a full line", {full, "next"}, 1, 10, {chr('T')}, 1, 11,
       {full.substr(0, 9) + "T", full.substr(9), "next"}},
      {"insert on a line with a blank end", {"abc" + std::string(63, ' ') + "z"}, 1, 1, {chr('Q')}, 1, 2,
       {"Qabc" + std::string(63, ' ') + "z"}},
      {"insert into the full last line loses its last character", {full10}, 1, 1,
       {ext(keys::kCtrlEnd), chr('Q')}, 60, 2, {"Q" + full10.substr(0, 67)}, true, 60},
      {"backspace inside a line", {"abcd"}, 1, 3, {chr(keys::kBackspace)}, 1, 2, {"acd"}, false},
      {"backspace at the start", {"abc"}, 1, 1, {chr(keys::kBackspace)}, 1, 1, {"abc"}},
      {"del inside a line", {"abcd"}, 1, 2, {ext(keys::kDel)}, 1, 2, {"acd"}},
      {"del on a blank line pulls the next one up", {"", "abc", "x"}, 1, 1, {ext(keys::kDel)}, 1, 1,
       {"abc", "x"}},
      {"other control keys do nothing", {"abc"}, 1, 2, {chr(1), chr(31), ext(keys::kF2 + 60)}, 1, 2, {"abc"}},
  };
  const MemoGeometry& g = catalogueMemoGeometry();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = blankMemoBuffer();
    size_t at = static_cast<size_t>((c.firstLine - 1) * W);
    for (const std::string& line : c.lines) {
      buffer.replace(at, line.size(), line);
      at += W;
    }
    const std::string before = buffer;
    MemoView view;
    view.window = form;
    view.column = kMemoColumn;
    view.row = kMemoRow;
    drawMemoLines(view, buffer, g, 1);
    // The typing mode is shared field-editor state, so it is set for every case.
    screen::fieldSettings().insertMode = c.insert;
    for (Key k : c.keys) host.keys().key(k.code, k.extended);
    // A final Esc ends the loop, and editMemoText returns it as the leaving key.
    host.keys().key(keys::kEsc);
    int viewRow = c.startRow, viewColumn = c.startColumn;
    EXPECT_EQ(editMemoText(buffer, g, view, viewRow, viewColumn).key, keys::kEsc);
    // view.top - 1 + viewRow turns the shown row back into a text line.
    EXPECT_EQ(view.top - 1 + viewRow, c.line);
    EXPECT_EQ(viewColumn, c.column);
    if (c.after.empty()) {
      EXPECT_EQ(buffer, before);
    } else {
      for (size_t i = 0; i < c.after.size(); ++i)
        EXPECT_EQ(lineOf(buffer, c.firstLine + static_cast<int>(i)), pad(c.after[i])) << "line " << i + 1;
      const int next = c.firstLine + static_cast<int>(c.after.size());
      if (next <= 60) {
        EXPECT_EQ(lineOf(buffer, next), pad(""));
      }
    }
    // The screen shows the text around the cursor.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(shown(r), lineOf(buffer, view.top + r - 1)) << "row " << r;
    EXPECT_EQ(host.console().cursor().column, kScreenColumn + viewColumn - 1);
    EXPECT_EQ(host.console().cursor().row, kScreenRow + viewRow - 1);
    // Every queued key was read, so none of them left the loop early.
    EXPECT_TRUE(host.keys().empty());
  }
}

TEST_F(MemoEditTest, InsKeyTogglesTheSharedTypingModeAndCursorShape) {
  // Starting in overwrite mode, the first check sees the normal cursor and the check after Ins
  // sees the block cursor.
  screen::fieldSettings().insertMode = false;
  const auto& v = screen::video();
  bool checked = false;
  host.keys().then([&] {
    EXPECT_EQ(host.console().cursor().startLine, v.normalCursor.startLine);
  });
  host.keys().ext(keys::kIns).then([&] {
    checked = true;
    EXPECT_EQ(host.console().cursor().startLine, v.blockCursor.startLine);
  });
  type("Q");
  host.keys().key(keys::kEsc);
  std::string buffer = memoOf({"abc"});
  MemoView view{form, kMemoColumn, kMemoRow};
  int r = 1, c = 1;
  // Copied before editing to show that the editor puts the window's cursor record back.
  const screen::CursorState formCursor = form->cursor;
  editMemoText(buffer, catalogueMemoGeometry(), view, r, c);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(screen::fieldSettings().insertMode);  // the mode persists
  EXPECT_EQ(lineOf(buffer, 1), pad("Qabc"));
  EXPECT_EQ(form->cursor, formCursor);  // the window's cursor record is put back
}

// ---- word wrap ----

TEST_F(MemoEditTest, LastWordWrapsToANewLineInBothModes) {
  for (bool insert : {true, false}) {
    SCOPED_TRACE(insert ? "insert" : "overwrite");
    blankRecord(record);
    storeStarting(memoOf({"", "below"}));
    screen::fieldSettings().insertMode = insert;
    const std::string first = std::string(64, 'x') + " abc";  // 'c' typed in column 68
    type(first);
    host.keys().then([&] {
      EXPECT_EQ(shown(1), pad(std::string(64, 'x') + " "));
      EXPECT_EQ(shown(2), pad("abc"));
      EXPECT_EQ(shown(3), pad("below"));
      EXPECT_EQ(cursor(), std::make_pair(4, 2));
    });
    type("d");
    // Ctrl+PgDn leaves and stores, so stored() reads what the editor wrote.
    host.keys().ext(keys::kCtrlPgDn);
    edit();
    const std::string text = stored();
    EXPECT_EQ(lineOf(text, 1), pad(std::string(64, 'x') + " "));
    EXPECT_EQ(lineOf(text, 2), pad("abcd"));
    EXPECT_EQ(lineOf(text, 3), pad("below"));
  }
}

TEST_F(MemoEditTest, WrapAfterAHyphenKeepsTheHyphen) {
  screen::fieldSettings().insertMode = true;
  type(std::string(60, 'y') + " well-done");
  host.keys().ext(keys::kCtrlPgDn);
  edit();
  EXPECT_EQ(lineOf(stored(), 1), pad(std::string(60, 'y') + " well-"));
  EXPECT_EQ(lineOf(stored(), 2), pad("done"));
}

TEST_F(MemoEditTest, FullLineWithoutSpacesAtTheLastColumn) {
  struct Case {
    bool insert;
    std::string line2;
  };
  // Typing Z at column 68 of a full line without spaces opens a new line in both modes; in insert
  // mode the displaced last a moves there, in overwrite mode it is replaced and the new line stays
  // blank.
  for (const Case& c : {Case{true, "a"}, Case{false, ""}}) {
    SCOPED_TRACE(c.insert ? "insert" : "overwrite");
    blankRecord(record);
    storeStarting(memoOf({std::string(W, 'a'), "second"}));
    screen::fieldSettings().insertMode = c.insert;
    // End on a line whose text reaches column 68 goes to column 68.
    host.keys().ext(keys::kEnd);
    type("Z");
    host.keys().then([&] { EXPECT_EQ(cursor(), std::make_pair(1, 2)); });
    host.keys().ext(keys::kCtrlPgDn);
    edit();
    const std::string text = stored();
    EXPECT_EQ(lineOf(text, 1), std::string(W - 1, 'a') + "Z");
    EXPECT_EQ(lineOf(text, 2), pad(c.line2));
    EXPECT_EQ(lineOf(text, 3), pad("second"));
  }
}

TEST_F(MemoEditTest, OverwriteTypingShowsEachCharacterInPlace) {
  screen::fieldSettings().insertMode = false;
  storeStarting(memoOf({"one", "two", "three"}));
  host.keys().ext(keys::kDown).ext(keys::kRight);
  type("WO");
  host.keys().then([&] {
    EXPECT_EQ(shown(2), pad("tWO"));
    // Typed cells show in the field edit attribute while editing.
    EXPECT_EQ(attr(kScreenColumn + 2, kScreenRow + 1), screen::fieldSettings().editAttr);
    EXPECT_EQ(cursor(), std::make_pair(4, 2));
  });
  host.keys().key(keys::kEsc);
  edit();
}

// ---- joins ----

TEST_F(MemoEditTest, BackspaceInColumnOneJoinsWhatFits) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    int cursorColumn;  // on line 1 afterwards
  };
  // a62 leaves room for abc (62 + 3 = 65) but not for abc defgh; a66 leaves two columns, too few
  // for abcdef.
  const std::string a62(62, 'a'), a66(66, 'a');
  const std::vector<Case> cases = {
      {"whole line fits", {"hello", "big world", "third", "fourth"}, {"hellobig world", "third", "fourth"}, 6},
      {"only the first word fits", {a62, "abc defgh", "third"}, {a62 + "abc", "defgh", "third"}, 63},
      {"nothing fits", {a66, "abcdef", "third"}, {a66, "abcdef", "third"}, 68},
      {"blank line is removed", {"hello", "", "third"}, {"hello", "third"}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blankRecord(record);
    std::string buffer = blankMemoBuffer();
    for (size_t i = 0; i < c.before.size(); ++i) buffer.replace(i * W, c.before[i].size(), c.before[i]);
    storeStarting(buffer);
    host.keys().ext(keys::kDown).key(keys::kBackspace);
    host.keys().then([&] { EXPECT_EQ(cursor(), std::make_pair(c.cursorColumn, 1)); });
    host.keys().ext(keys::kCtrlPgDn);
    edit();
    const std::string text = stored();
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(lineOf(text, static_cast<int>(i) + 1), pad(c.after[i]));
    EXPECT_EQ(lineOf(text, static_cast<int>(c.after.size()) + 1), pad(""));
  }
}

TEST_F(MemoEditTest, DelAtTheEndOfTheTextJoinsTheNextLine) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<Key> keys;
    std::vector<std::string> after;
  };
  const std::string b60(60, 'b');
  // b60 leaves 8 columns, exactly the length of one two with its trailing space, so three stays
  // behind and onetwothree has no word short enough; on hi, End lands at column 3 and two Rights
  // at column 5, so the join keeps the two spaces.
  const std::vector<Case> cases = {
      {"whole line fits", {"hello", "big world", "third"}, {ext(keys::kEnd), ext(keys::kDel)},
       {"hellobig world", "third"}},
      {"whole words only", {b60, "one two three", "third"}, {ext(keys::kEnd), ext(keys::kDel)},
       {b60 + "one two ", "three", "third"}},
      {"nothing fits", {b60, "onetwothree", "third"}, {ext(keys::kEnd), ext(keys::kDel)},
       {b60, "onetwothree", "third"}},
      {"from the blank end of a line", {"hi", "there"},
       {ext(keys::kEnd), ext(keys::kRight), ext(keys::kRight), ext(keys::kDel)}, {"hi  there"}},
      {"on the last line nothing happens", {}, {ext(keys::kCtrlEnd), ext(keys::kDel)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blankRecord(record);
    std::string buffer = blankMemoBuffer();
    for (size_t i = 0; i < c.before.size(); ++i) buffer.replace(i * W, c.before[i].size(), c.before[i]);
    storeStarting(buffer);
    // The keys before Del, then Del: the cursor stays where Del was pressed.
    for (size_t i = 0; i + 1 < c.keys.size(); ++i) host.keys().key(c.keys[i].code, c.keys[i].extended);
    std::pair<int, int> before, after;
    // The cursor is read just before and just after Del, to show that joining never moves it.
    host.keys().then([&] { before = cursor(); }).ext(keys::kDel).then([&] { after = cursor(); });
    host.keys().ext(keys::kCtrlPgDn);
    edit();
    EXPECT_EQ(after, before);
    const std::string text = stored();
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(lineOf(text, static_cast<int>(i) + 1), pad(c.after[i]));
    EXPECT_EQ(lineOf(text, static_cast<int>(c.after.size()) + 1), pad(""));
  }
}

// ---- End ----

TEST_F(MemoEditTest, EndTogglesBetweenTheTextEndAndTheLastColumn) {
  // End toggles between the end of the text and column 68: on abc 4, 68, 4; on the full line both
  // land on 68; on the blank line, arriving at column 68 from above, End first goes to the text
  // end at column 1.
  storeStarting(memoOf({"abc", std::string(W, 'f'), ""}));
  std::vector<std::pair<int, int>> seen;
  auto look = [&] { seen.push_back(cursor()); };
  host.keys().ext(keys::kEnd).then(look).ext(keys::kEnd).then(look).ext(keys::kEnd).then(look);
  host.keys().ext(keys::kDown).ext(keys::kHome).ext(keys::kEnd).then(look).ext(keys::kEnd).then(look);
  host.keys().ext(keys::kDown).ext(keys::kEnd).then(look).ext(keys::kEnd).then(look);
  host.keys().key(keys::kEsc);
  edit();
  const std::vector<std::pair<int, int>> expected = {{4, 1}, {68, 1}, {4, 1}, {68, 2}, {68, 2}, {1, 3}, {68, 3}};
  EXPECT_EQ(seen, expected);
}

// ---- leaving the editor ----

TEST_F(MemoEditTest, CtrlPgUpAndCtrlPgDnLeaveAndStore) {
  // Both keys leave and store; only Ctrl+PgUp reports movedBackward.
  for (uint8_t key : {keys::kCtrlPgUp, keys::kCtrlPgDn}) {
    SCOPED_TRACE(static_cast<int>(key));
    blankRecord(record);
    type("hello");
    host.keys().ext(key);
    const screen::EditResult r = edit();
    EXPECT_EQ(r.key, key);
    EXPECT_TRUE(r.extended);
    EXPECT_EQ(r.movedBackward, key == keys::kCtrlPgUp);
    EXPECT_TRUE(r.valueChanged);
    EXPECT_NE(record.memo(), 0);
    EXPECT_EQ(lineOf(stored(), 1), pad("hello"));
  }
}

TEST_F(MemoEditTest, EnterUpAndDownNeverLeaveAndTheExitSetComesBack) {
  auto& exits = screen::fieldSettings().extendedExitKeys;
  exits.reset(keys::kPgUp);               // a caller's own choice stays as it was
  exits.set(keys::altLetter('X'));       // a key the program adds leaves the memo
  const auto before = exits;
  // Checked during editing: Up, Down and Ctrl+Home are taken out of the exit set, so they move the
  // cursor, while F10 stays in it.
  host.keys().then([&] {
    EXPECT_FALSE(exits.test(keys::kUp));
    EXPECT_FALSE(exits.test(keys::kDown));
    EXPECT_FALSE(exits.test(keys::kCtrlHome));
    EXPECT_TRUE(exits.test(keys::kF10));
  });
  host.keys().key(keys::kEnter).ext(keys::kDown).ext(keys::kUp).ext(keys::kPgDn).ext(keys::kPgUp);
  host.keys().ext(keys::kCtrlEnd).ext(keys::kCtrlHome).key(keys::kEnter).ext(keys::kUp);
  type("x");
  host.keys().ext(keys::altLetter('X'));
  host.keys().ext(keys::kF10);  // left unread
  // Alt+X leaves with what was typed stored, and the F10 behind it stays queued.
  EXPECT_EQ(edit().key, keys::altLetter('X'));
  EXPECT_EQ(host.keys().pending(), 1u);
  // The exit set is put back exactly, including the caller's own changes.
  EXPECT_EQ(exits, before);
  EXPECT_EQ(lineOf(stored(), 1), pad("x"));
}

TEST_F(MemoEditTest, FunctionKeysOfTheExitSetLeave) {
  for (uint8_t key : {keys::kF10, keys::kF2, keys::kShiftF1}) {
    blankRecord(record);
    host.keys().ext(key);
    const screen::EditResult r = edit();
    EXPECT_EQ(r.key, key);
    EXPECT_FALSE(r.movedBackward);
    // Nothing was typed, so the value is reported unchanged.
    EXPECT_FALSE(r.valueChanged);
    EXPECT_EQ(record.memo(), 0);  // a memo of spaces has no chain
  }
}

TEST_F(MemoEditTest, CharactersWithTheCodesOfExitKeysAreText) {
  // Codes sent without the extended flag are typed text, even when an exit key shares the code,
  // and are stored as the same three bytes.
  host.keys().key(132).key(246).key(keys::kF10);  // as characters, not extended keys
  host.keys().ext(keys::kCtrlPgDn);
  edit();
  EXPECT_EQ(lineOf(stored(), 1), pad("\x84\xF6\xC4"));
}

TEST_F(MemoEditTest, EscStoresNothing) {
  storeStarting(memoOf({"kept"}));
  // Head record and slot count are taken before editing to show Esc neither rewrites the chain nor
  // adds records.
  const int32_t head = record.memo();
  const int32_t slots = engine::recordSlots(file);
  type("changed");
  host.keys().ext(keys::kCtrlEnd);
  type("more");
  host.keys().key(keys::kEsc);
  const screen::EditResult r = edit();
  EXPECT_TRUE(r.endedWith(keys::kEsc, false));
  EXPECT_FALSE(r.movedBackward);
  // valueChanged is still reported, though nothing is stored.
  EXPECT_TRUE(r.valueChanged);
  EXPECT_EQ(record.memo(), head);
  EXPECT_EQ(engine::recordSlots(file), slots);
  EXPECT_EQ(lineOf(stored(), 1), pad("kept"));
  // The screen shows what was typed, in the caller's attribute, until the caller
  // redraws the stored memo.
  EXPECT_EQ(shown(1), pad("changed"));  // typed over "kept"
  EXPECT_EQ(attr(kScreenColumn, kScreenRow), screen::fieldSettings().displayAttr);
}

// ---- what storing leaves in the data file ----

TEST_F(MemoEditTest, ChainSizesAfterStoring) {
  // Each record read below holds a leading int32, 329 text bytes and the next-record number at
  // offset 333, 337 bytes in all.
  const MemoGeometry& g = catalogueMemoGeometry();
  // Five letters in a memo of its own: one record, next 0, the letters then spaces.
  type("abcde");
  host.keys().key(keys::kEnter);  // moves without changing the text in overwrite mode
  host.keys().ext(keys::kCtrlPgDn);
  // Set after the keys are queued but before edit(), which is when they are read.
  screen::fieldSettings().insertMode = false;
  edit();
  ASSERT_EQ(chain().size(), 1u);
  std::vector<uint8_t> rec(kMovieRecordSize);
  engine::readRecord(file, record.memo(), rec.data());
  // The leading int32 reads -2 here, and the link at 333 is 0 because this is the only record of
  // the chain.
  EXPECT_EQ(engine::getInt32(rec.data()), -2);
  EXPECT_EQ(engine::getInt32(rec.data() + 333), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 4), 329), pad("abcde", 329));

  // Position 329 (line 5, column 57) still fits one record; 330 needs two.
  host.keys().ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).ext(keys::kDown);
  for (int i = 0; i < 56; ++i) host.keys().ext(keys::kRight);
  type("x");
  host.keys().ext(keys::kCtrlPgDn);
  edit();
  EXPECT_EQ(chain().size(), 1u);
  // Index 328 is position 329 counted from 1.
  EXPECT_EQ(stored()[328], 'x');

  host.keys().ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).ext(keys::kDown);
  // One more Right, column 58, puts y at position 330, the first byte of a second record.
  for (int i = 0; i < 57; ++i) host.keys().ext(keys::kRight);
  type("y");
  host.keys().ext(keys::kCtrlPgDn);
  edit();
  EXPECT_EQ(chain().size(), 2u);

  // A character on line 60: 13 records, the last holding the 132 characters after 3948.
  host.keys().ext(keys::kCtrlEnd).ext(keys::kEnd);  // column 1 is the end of a blank line
  type("z");
  host.keys().ext(keys::kCtrlPgDn);
  edit();
  const std::vector<int32_t> records = chain();
  ASSERT_EQ(static_cast<int>(records.size()), g.records);
  engine::readRecord(file, records.back(), rec.data());
  // 12 * 329 = 3948 bytes fill the first twelve records, so offset 4079 is byte 4 + 4079 - 3948 =
  // 135 of the last one.
  EXPECT_EQ(rec[4 + (g.usable - 1) - 12 * 329], 'z');
  EXPECT_EQ(stored()[static_cast<size_t>(g.usable - 1)], 'z');
}

TEST_F(MemoEditTest, StoringReusesTheOldChainAndUpdatesTheStoredMovie) {
  // A movie stored in the file, with a two-record memo.
  std::string two = blankMemoBuffer();
  // Offset 400 lies past the first record's 329 text bytes, so the starting memo needs two
  // records.
  two[400] = 'q';
  storeStarting(two);
  const std::vector<int32_t> old = chain();
  ASSERT_EQ(old.size(), 2u);
  int32_t movieSlot = 0;
  // The movie itself is added to the same file; with current and editingStoredMovie set, storing
  // also writes the new memo head into that movie record.
  record.setStatus(0);
  engine::addRecord(file, movieSlot, record.data());
  current = movieSlot;
  memoState().editingStoredMovie = true;

  for (int i = 0; i < 19; ++i) host.keys().ext(keys::kDown);  // line 20: chunk 4
  type("line twenty");
  host.keys().ext(keys::kCtrlPgDn);
  edit();
  const std::vector<int32_t> now = chain();
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[3], old[0]);  // the first old record holds the last chunk
  // The two old records take the last two chunks, in reverse order.
  EXPECT_EQ(now[2], old[1]);
  EXPECT_EQ(lineOf(stored(), 20), pad("line twenty"));
  EXPECT_EQ(stored()[400], 'q');

  MovieRecord inFile;
  engine::readRecord(file, movieSlot, inFile.data());
  EXPECT_EQ(inFile.memo(), record.memo());
  // The flag is shared state, cleared so later tests edit a movie that is not stored.
  memoState().editingStoredMovie = false;
}

// ---- the scroll bar ----

TEST_F(MemoEditTest, ScrollBarCellsAndThumbRows) {
  const uint8_t bar = screen::dialogColours().promptFill;
  // Thumb cell: character 219 in attribute 15; other bar cells: character 176 in the dialog prompt
  // fill attribute.
  auto thumbAt = [&](int row) {
    for (int r = 1; r <= 3; ++r) {
      SCOPED_TRACE(r);
      if (r == row) {
        EXPECT_EQ(ch(kBarColumn, kScreenRow + r - 1), 219);
        EXPECT_EQ(attr(kBarColumn, kScreenRow + r - 1), 15);
      } else {
        EXPECT_EQ(ch(kBarColumn, kScreenRow + r - 1), 176);
        EXPECT_EQ(attr(kBarColumn, kScreenRow + r - 1), bar);
      }
    }
  };
  // The cell under the bar before editing, compared after leaving to show the bar is removed.
  const uint8_t beside = ch(kBarColumn, kScreenRow);
  storeStarting(memoOf({"l1", "l2", "l3", "l4"}));
  int checks = 0;
  host.keys().then([&] {
    ++checks;
    thumbAt(1);
    EXPECT_EQ(ch(kBarColumn, kScreenRow - 1), beside);  // the bar is three rows high
    EXPECT_EQ(ch(kBarColumn, kScreenRow + 3), beside);
    EXPECT_EQ(attr(kScreenColumn, kScreenRow), screen::fieldSettings().editAttr);
  });
  host.keys().ext(keys::kDown).ext(keys::kDown).then([&] { ++checks, thumbAt(1); });
  host.keys().ext(keys::kDown).then([&] {
    ++checks;
    thumbAt(2);
    EXPECT_EQ(shown(1), pad("l2"));
    EXPECT_EQ(shown(3), pad("l4"));
  });
  host.keys().ext(keys::kCtrlEnd).then([&] { ++checks, thumbAt(3); });
  host.keys().ext(keys::kUp).ext(keys::kUp).then([&] { ++checks, thumbAt(3); });
  host.keys().ext(keys::kUp).then([&] { ++checks, thumbAt(2); });
  host.keys().ext(keys::kCtrlHome).then([&] { ++checks, thumbAt(1); });
  host.keys().key(keys::kEsc);
  edit(0x1A);
  // Seven checks ran, one per callback, so none was skipped.
  EXPECT_EQ(checks, 7);
  // The bar is gone and the lines are drawn again from line 1 in the caller's attribute.
  EXPECT_EQ(ch(kBarColumn, kScreenRow), beside);
  EXPECT_EQ(shown(1), pad("l1"));
  EXPECT_EQ(attr(kScreenColumn, kScreenRow + 2), 0x1A);
}

// ---- F1 ----

TEST_F(MemoEditTest, F1ShowsTheEditMenuAndHelpThenGoesOnAtTheSamePlace) {
  storeStarting(memoOf({"l1", "l2", "l3", "l4", "l5", "l6"}));
  for (int i = 0; i < 4; ++i) host.keys().ext(keys::kDown);  // line 5, shown lines 3-5
  host.keys().ext(keys::kRight).ext(keys::kRight);
  // F1 shows the help window with the edit key menu; the next callback checks both while they are
  // up.
  host.keys().ext(keys::kF1);
  bool helpShown = false;
  host.keys().then([&] {
    const std::string screen = host.console().screenText();
    helpShown = screen.find("Memo help text") != std::string::npos &&
                screen.find("Esc-Exit F10-Save&Exit F5-Clear Line") != std::string::npos;
  });
  host.keys().key(keys::kEsc);  // closes the help
  // After the help closes, the same lines, cursor and thumb row are back.
  host.keys().then([&] {
    EXPECT_EQ(host.console().screenText().find("Memo help text"), std::string::npos);
    EXPECT_EQ(shown(1), pad("l3"));
    EXPECT_EQ(shown(3), pad("l5"));
    EXPECT_EQ(cursor(), std::make_pair(3, 3));
    EXPECT_EQ(ch(kBarColumn, kScreenRow + 1), 219);
  });
  type("X");
  host.keys().ext(keys::kCtrlPgDn);
  screen::fieldSettings().insertMode = true;
  const screen::EditResult r = edit();
  EXPECT_TRUE(helpShown);
  EXPECT_EQ(r.key, keys::kCtrlPgDn);
  EXPECT_TRUE(r.valueChanged);  // the X typed after the help counts
  EXPECT_EQ(lineOf(stored(), 5), pad("l5X"));
}

}  // namespace
}  // namespace app
