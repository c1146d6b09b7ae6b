/*
 * Exercises the field editor on a headless host: EditField's picture rules, cursor moves, insert
 * and delete, numeric alignment and ending keys, plus DisplayField, the exit-key set and the
 * PickCharacter chart. SetUp resets the field and country settings and installs a preKeyHook on
 * the shared field settings. Before every key read, that hook records the cursor column, the row
 * and the working text (literals included). The columns and texts vectors therefore hold one entry
 * per key, including the ending key, and tests index them to check the state between keystrokes.
 */
#include "screen/fieldeditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/country.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"

namespace screen {
namespace {

namespace keys = platform::keys;
using Tone = platform::RecordingSpeaker::Tone;

// Sounds once for each key a field refuses; tests count how many times it appears.
const Tone kErrorTone{1000, 100};
// Recorded when a cursor move tries to pass either end of a field.
const Tone kClick{6000, 10};

constexpr int kRow = 5;  // fields edited straight on the screen sit on this row

class FieldEditorTest : public ::testing::Test {
 protected:
  // Country settings start from a default CountryInfo so the decimal separator is the same in
  // every test unless one sets its own.
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    InitKeyboard();
    ResetFieldSettings();
    support::initCountrySettings(platform::CountryInfo{});
    // The cursor's column (screen) and the working text before every key.
    fieldSettings().preKeyHook = [this](int column, int row, const std::string& field) {
      columns.push_back(column);
      lastRow = row;
      texts.push_back(field);
    };
  }
  void TearDown() override {
    support::initCountrySettings(platform::CountryInfo{});
    platform::runExitProcedures();
    support::resetKeyEntries();
  }

  // Edits value straight on the screen at column 1 of kRow with the scripted keys; the
  // result of the edit is kept in result.
  std::string edit(std::string value, char type, const std::string& picture, int width = 0) {
    // value is edited in place; EditField gets a null window, so column 1 and kRow are screen
    // coordinates. The EditResult is kept for later checks.
    result = EditField(1, kRow, value, type, picture, width, 0, nullptr);
    return value;
  }
  platform::ScriptedInput& keys() { return host.keys(); }
  const std::vector<Tone>& tones() { return host.speaker().tones(); }
  std::string screenText(int column, int row, int count) { return host.console().cellsText(column, row, count); }

  platform::HeadlessHost host;
  std::vector<int> columns;
  std::vector<std::string> texts;
  int lastRow = 0;
  EditResult result;
};

// Starting on 09:30, Left at column 1 clicks. Four Rights visit 2, 4 (skipping the colon at 3) and
// 5, then click. Three Lefts return 4, 2, 1.
TEST_F(FieldEditorTest, CursorSkipsLiteralsAndClicksAtTheEnds) {
  keys().ext(keys::kLeft);
  for (int i = 0; i < 4; ++i) keys().ext(keys::kRight);
  for (int i = 0; i < 3; ++i) keys().ext(keys::kLeft);
  keys().key(keys::kEnter);
  EXPECT_EQ(edit("0930", 'C', "##:##"), "0930");
  // Each entry is the column before a key: nine keys, including Enter.
  EXPECT_EQ(columns, (std::vector<int>{1, 1, 2, 4, 5, 5, 4, 2, 1}));
  EXPECT_EQ(lastRow, kRow);
  EXPECT_EQ(tones(), (std::vector<Tone>{kClick, kClick}));
  // The stored value holds only the four placeholders, while the screen shows the literal colon
  // between them.
  EXPECT_EQ(screenText(1, kRow, 5), "09:30");
  EXPECT_EQ(host.console().attrAt(1, kRow), 0x70);
}

// While the field is edited it is drawn in the edit attribute with the cursor on its first cell;
// afterwards it is redrawn in the display attribute.
TEST_F(FieldEditorTest, FieldIsShownInTheEditAttributeWhileEdited) {
  keys().then([&] {
    EXPECT_EQ(screenText(1, kRow, 5), "09:30");
    EXPECT_EQ(host.console().attrAt(3, kRow), 0x0F);
    EXPECT_EQ(host.console().cursor().column, 1);
    EXPECT_EQ(host.console().cursor().row, kRow);
  });
  keys().type("1").key(keys::kEnter);
  EXPECT_EQ(edit("0930", 'C', "##:##"), "1930");
  EXPECT_EQ(host.console().attrAt(3, kRow), 0x70);
}

// Each case types into a fresh edit. A refused key sounds the error tone and the cursor stays, so
// "1a2" on "##:##" stores "1200": 1 in the first position, a refused, 2 in the second.
TEST_F(FieldEditorTest, TypingFollowsThePlaceholderRules) {
  struct Case {
    std::string picture;
    char type;
    std::string start, typed, stored;
    int errorTones;
  };
  const std::vector<Case> cases = {
      {"##:##", 'C', "0000", "1234", "1234", 0},
      {"##:##", 'C', "0000", "1a2", "1200", 1},   // a letter on a digit position
      {"##:##", 'C', "0000", "1 2", "1 20", 0},   // a C field takes a space there
      {"4#", 'X', "0000", "1 2", "1200", 1},      // other fields do not
      {"4#", 'X', "0000", "-.9", "-.90", 0},      // the other numeric keys
      {"4A", 'C', "    ", "a1b", "ab  ", 1},
      {"4L", 'C', "    ", "AbC", "abc ", 0},
      {"4U", 'C', "    ", "aBc\x87", "ABC\x80", 0},
      {"4X", 'C', "    ", "aB1!", "aB1!", 0},
      {"12S", 'C', std::string(12, ' '), "john smith", "John Smith  ", 0},
      {"12S", 'C', std::string(12, ' '), "Jo-ann", "jo-Ann      ", 0},
      {"12S", 'C', std::string(12, ' '), "(mr)x", "(Mr)X       ", 0},
      {"12S", 'C', std::string(12, ' '), "mcDONALD", "McDONALD    ", 0},
  };
  // The speaker is cleared per case so each count covers only that case's keys.
  for (const auto& c : cases) {
    host.speaker().clear();
    keys().type(c.typed).key(keys::kEnter);
    EXPECT_EQ(edit(c.start, c.type, c.picture), c.stored) << c.picture << " " << c.typed;
    EXPECT_EQ(static_cast<int>(std::count(tones().begin(), tones().end(), kErrorTone)), c.errorTones)
        << c.picture << " " << c.typed;
  }
}

// A 'B' picture draws blanks both while typing and afterwards, yet the working text and the stored
// value hold the real characters.
TEST_F(FieldEditorTest, HiddenInputShowsBlanksAndStoresTheText) {
  keys().type("se").then([&] { EXPECT_EQ(screenText(1, kRow, 6), "      "); }).type("cret").key(keys::kEnter);
  EXPECT_EQ(edit("      ", 'C', "6B"), "secret");
  EXPECT_EQ(screenText(1, kRow, 6), "      ");
  EXPECT_EQ(texts.back(), "secret");
}

// texts[0] is the starting value. The first digit clears the field (texts[1]) and the second adds
// to the whole part. The separator then right-aligns the whole part against it and moves the
// cursor to the first decimal.
TEST_F(FieldEditorTest, NumericEntryAlignsOnTheSeparator) {
  keys().type("12").type(".").key(keys::kEnter);
  EXPECT_EQ(edit("  7.25", 'N', "###.##"), " 12.00");
  // The first numeric key cleared the field; the separator aligned the digits.
  EXPECT_EQ(texts[1], "1  .  ");
  // After '.', " 12.  " shows the digits shifted right against the separator.
  EXPECT_EQ(texts[3], " 12.  ");
  EXPECT_EQ(columns[3], 5);  // the first decimal
  // Enter fills the empty decimals with zeros, so the field stores " 12.00".
  EXPECT_EQ(screenText(1, kRow, 6), " 12.00");
  EXPECT_TRUE(tones().empty());
}

// Numeric ('N') fields take digits, the minus sign and the separator. Other keys are refused with
// the error tone and leave the value as it was.
TEST_F(FieldEditorTest, NumericEntryCases) {
  struct Case {
    std::string picture, start, typed, stored;
    int errorTones;
  };
  const std::vector<Case> cases = {
      {"###.##", "  0.00", "12.5", " 12.50", 0},
      {"###.##", "  0.00", "-.5", " -0.50", 0},    // the minus stays before the units
      {"###.##", "  0.00", ".25", "  0.25", 0},
      {"###.##", "  0.00", "12345", "123.45", 0},   // digits run on over the separator
      {"###.##", "  0.00", "1.2.3", "  1.23", 1},   // a second separator is refused
      {"###.##", " 42.50", "a", " 42.50", 1},
      {"7#", "      5", "42", "     42", 0},
      {"7#", "      5", "4 2", "     42", 1},      // a space is refused in N fields
      {"5#", "    5", "1.", "    1", 1},           // no decimals: the separator is refused
      {"ZZZ.ZZ", "  0.00", "3", "  3.00", 0},
  };
  for (const auto& c : cases) {
    host.speaker().clear();
    keys().type(c.typed).key(keys::kEnter);
    EXPECT_EQ(edit(c.start, 'N', c.picture), c.stored) << c.picture << " " << c.typed;
    EXPECT_EQ(static_cast<int>(std::count(tones().begin(), tones().end(), kErrorTone)), c.errorTones)
        << c.picture << " " << c.typed;
  }
}

// With ',' as the country separator, "###,##" aligns on the comma. A typed '.' is refused with one
// error tone.
TEST_F(FieldEditorTest, DecimalCommaCountry) {
  platform::CountryInfo info;
  info.decimalSeparator = ',';
  support::initCountrySettings(info);
  keys().type("12,5").key(keys::kEnter);
  EXPECT_EQ(edit("  0,00", 'N', "###,##"), " 12,50");
  EXPECT_EQ(screenText(1, kRow, 6), " 12,50");
  // The point is no numeric key here.
  keys().type("3.").key(keys::kEnter);
  EXPECT_EQ(edit("  0,00", 'N', "###,##"), "  3,00");
  EXPECT_EQ(std::count(tones().begin(), tones().end(), kErrorTone), 1);
}

// Esc in a numeric field stores zero in the picture's form and counts as a change. A character
// field keeps the overwritten text.
TEST_F(FieldEditorTest, EscInANumericFieldStoresZero) {
  keys().type("99").key(keys::kEsc);
  EXPECT_EQ(edit(" 42.50", 'N', "###.##"), "  0.00");
  EXPECT_TRUE(result.endedWith(keys::kEsc, false));
  EXPECT_TRUE(result.valueChanged);
  // A character field keeps what was typed: the caller restores on Esc.
  keys().type("xy").key(keys::kEsc);
  EXPECT_EQ(edit("abcd", 'C', "4X"), "xycd");
}

// A one-position field ends as if Enter was pressed as soon as it accepts a character, so
// nextField moves from 1 to 2 and the second key stays queued.
TEST_F(FieldEditorTest, OnePositionFieldEndsByItself) {
  keys().type("y").type("z");
  EXPECT_EQ(edit(" ", 'C', "U"), "Y");
  EXPECT_EQ(keys().pending(), 1u);  // the second key stays unread
  EXPECT_TRUE(result.endedWith(keys::kEnter, false));
  EXPECT_EQ(result.nextField(1), 2);
  EXPECT_TRUE(tones().empty());
  // A refused character does not end it; with the option off it waits for Enter.
  support::readKey();
  // '7' is refused by the letters-only 'A' picture; 'n' is accepted and ends the field.
  keys().type("7n");
  EXPECT_EQ(edit(" ", 'C', "A"), "n");
  fieldSettings().autoExitOneChar = false;
  keys().type("ab").key(keys::kEnter);
  // With autoExitOneChar off, 'b' overwrites 'a' in the single position and Enter is needed to end
  // the field.
  EXPECT_EQ(edit(" ", 'C', "U"), "B");
}

// In insert mode the cursor is a block, and typing at the start shifts the data across the
// literal. "12:34" becomes "91:23", the last digit drops off, and the cursor moves to column 2.
TEST_F(FieldEditorTest, InsertModeShiftsDataOverLiterals) {
  fieldSettings().insertMode = true;
  keys().then([&] { EXPECT_TRUE(host.console().cursor().block()); }).type("9").key(keys::kEnter);
  EXPECT_EQ(edit("1234", 'C', "##:##"), "9123");
  EXPECT_EQ(texts.back(), "91:23");
  EXPECT_EQ(columns.back(), 2);
  // Numeric fields always overwrite.
  keys().type("12").ext(keys::kLeft).ext(keys::kLeft).type("3").key(keys::kEnter);
  EXPECT_EQ(edit("1234", 'N', "4#"), "  32");
}

// Ins switches to insert mode and a block cursor, so 'x' is inserted before "ab". The mode stays
// on after the edit, while the cursor shape captured before the edit is restored.
TEST_F(FieldEditorTest, InsToggleChangesModeAndCursorAndPersists) {
  keys().then([&] { EXPECT_FALSE(host.console().cursor().block()); })
      .ext(keys::kIns)
      .then([&] { EXPECT_TRUE(host.console().cursor().block()); })
      .type("x")
      .key(keys::kEnter);
  CursorState before;
  CaptureCursor(before);
  EXPECT_EQ(edit("abc", 'C', "3X"), "xab");
  EXPECT_TRUE(fieldSettings().insertMode);
  CursorState after;
  CaptureCursor(after);
  EXPECT_EQ(after.startLine, before.startLine);  // the shape found before the edit is back
}

// Del closes up the characters after the cursor, across literals too, and pads the end with a
// blank. Backspace blanks the previous position when overwriting and closes up in insert mode; in
// 'T' fields it only moves. Numeric Del moves the whole part's left digits right, or pulls
// decimals left.
TEST_F(FieldEditorTest, DeleteAndBackspace) {
  struct Case {
    std::string name;
    char type;
    std::string picture, start;
    bool insert;
    std::vector<uint8_t> moves;  // extended keys, or 8 for Backspace
    std::string stored;
  };
  // Every move is queued as an extended key except B, which is sent as a plain key.
  constexpr uint8_t R = keys::kRight, D = keys::kDel, B = keys::kBackspace;
  const std::vector<Case> cases = {
      {"del closes up", 'C', "5X", "abcde", false, {R, D}, "acde "},
      {"del in other fields", 'T', "5X", "abcde", false, {R, D}, "acde "},
      {"del over a literal", 'C', "##:##", "1234", false, {R, D}, "134 "},
      {"backspace overwrite", 'C', "5X", "abcde", false, {R, R, B}, "a cde"},
      {"backspace insert", 'C', "5X", "abcde", true, {R, R, B}, "acde "},
      {"backspace at the start", 'C', "5X", "abcde", true, {B}, "abcde"},
      {"backspace only moves", 'T', "5X", "abcde", false, {R, R, B}, "abcde"},
      {"numeric integer part", 'N', "6#", "123456", false, {R, R, D}, " 12456"},
      {"numeric decimals", 'N', "###.##", "  1.25", false, {R, R, R, D}, "  1.50"},
      {"numeric units", 'N', "###.##", " 12.25", false, {R, R, D}, "  1.25"},
  };
  for (const auto& c : cases) {
    fieldSettings().insertMode = c.insert;
    for (uint8_t k : c.moves) {
      if (k == B) keys().key(B);
      else keys().ext(k);
    }
    keys().key(keys::kEnter);
    EXPECT_EQ(edit(c.start, c.type, c.picture), c.stored) << c.name;
  }
  // Deleting a decimal brings a "0" in at the right, shown at once.
  keys().ext(keys::kRight).ext(keys::kRight).ext(keys::kRight).ext(keys::kDel).key(keys::kEnter);
  edit("  1.25", 'N', "###.##");
  EXPECT_EQ(texts.back(), "  1.50");
}

// Every case pads its text to the 20-character field and expects the value unchanged; only the
// final cursor column is checked.
TEST_F(FieldEditorTest, MovementKeys) {
  struct Case {
    std::string name, start;
    std::vector<uint8_t> moves;  // extended keys, or 9 for Tab
    int column;                  // where the cursor ends, before Enter
  };
  const std::string words = "the quick  brown fox";
  // In these cases Tab steps 1, 7, 13, and the fourth Tab stops on column 20, the last. Ctrl+Right
  // lands on word starts 5 and 12, and End lands after the last non-blank character, or on 1 when
  // all are blank.
  const std::vector<Case> cases = {
      {"tab", words, {keys::kTab}, 7},
      {"tab twice", words, {keys::kTab, keys::kTab}, 13},
      {"tab stops at the end", words, {keys::kTab, keys::kTab, keys::kTab, keys::kTab}, 20},
      {"shift tab", words, {keys::kTab, keys::kTab, keys::kShiftTab}, 7},
      {"word right", words, {keys::kCtrlRight}, 5},
      {"word right twice", words, {keys::kCtrlRight, keys::kCtrlRight}, 12},
      {"word left", words, {keys::kCtrlRight, keys::kCtrlRight, keys::kRight, keys::kCtrlLeft}, 12},
      {"word left twice", words, {keys::kCtrlRight, keys::kCtrlRight, keys::kCtrlLeft, keys::kCtrlLeft}, 1},
      {"end after the text", "abc", {keys::kEnd}, 4},
      {"end of a full field", words, {keys::kEnd}, 20},
      {"end of a blank field", "", {keys::kEnd}, 1},
      {"home", words, {keys::kEnd, keys::kHome}, 1},
  };
  for (const auto& c : cases) {
    columns.clear();
    for (uint8_t k : c.moves) {
      if (k == keys::kTab) keys().key(k);
      else keys().ext(k);
    }
    keys().key(keys::kEnter);
    // Pads each start to the picture's 20 characters.
    std::string start = c.start + std::string(20 - c.start.size(), ' ');
    EXPECT_EQ(edit(start, 'C', "20X"), start) << c.name;
    EXPECT_EQ(columns.back(), c.column) << c.name;
  }
}

// On an 8-wide field, the first Tab reaches 7 and the second would pass the end, so it clicks. End
// goes to 8 without a click, and Shift+Tab from 8 lands on 2.
TEST_F(FieldEditorTest, ClickOnlyWhenAMoveTriesToPassAnEnd) {
  keys().key(keys::kTab).key(keys::kTab).ext(keys::kEnd).ext(keys::kShiftTab).key(keys::kEnter);
  edit("abcdefgh", 'C', "8X");
  // The second Tab passes the end; End never clicks; Shift+Tab from 8 lands on 2.
  EXPECT_EQ(tones(), (std::vector<Tone>{kClick}));
  EXPECT_EQ(columns.back(), 2);
  // A one-position field never clicks.
  host.speaker().clear();
  // Auto exit is turned off so the one-position field stays open for Right and Left, neither of
  // which clicks.
  fieldSettings().autoExitOneChar = false;
  keys().ext(keys::kRight).ext(keys::kLeft).key(keys::kEnter);
  edit("a", 'C', "X");
  EXPECT_TRUE(tones().empty());
}

// F5 blanks every placeholder but keeps the literal (texts[3], before the '7'). The '7' then goes
// into the first position, so the stored value is "7   ".
TEST_F(FieldEditorTest, F5ClearsTheLine) {
  keys().ext(keys::kRight).ext(keys::kRight).ext(keys::kF5).type("7").key(keys::kEnter);
  EXPECT_EQ(edit("1234", 'C', "##:##"), "7   ");
  EXPECT_EQ(texts[3], "  :  ");
}

// With a display width of 5, the 20-character field shows a 5-cell window and the sixth cell stays
// blank. End shows "pqrst" with the cursor on column 5. Four Lefts reach column 1, and the fifth
// scrolls the window back by one instead of moving the cursor.
TEST_F(FieldEditorTest, NarrowDisplayScrollsWithTheCursor) {
  const std::string value = "abcdefghijklmnopqrst";
  keys().then([&] { EXPECT_EQ(screenText(1, kRow, 6), "abcde "); })
      .ext(keys::kEnd)
      .then([&] { EXPECT_EQ(screenText(1, kRow, 6), "pqrst "); })
      .ext(keys::kLeft).ext(keys::kLeft).ext(keys::kLeft).ext(keys::kLeft).ext(keys::kLeft)
      .then([&] { EXPECT_EQ(screenText(1, kRow, 6), "opqrs "); })
      .ext(keys::kHome)
      .then([&] { EXPECT_EQ(screenText(1, kRow, 6), "abcde "); })
      .ext(keys::kEnd)
      .type("Z")
      .key(keys::kEnter);
  EXPECT_EQ(edit(value, 'C', "20X", 5), "abcdefghijklmnopqrsZ");
  // columns[0] is before End; each index after that is one key later.
  EXPECT_EQ(columns[1], 5);  // after End: the last cell of the display
  EXPECT_EQ(columns[2], 4);
  EXPECT_EQ(columns[5], 1);
  EXPECT_EQ(columns[6], 1);  // scrolled left by one
  EXPECT_EQ(screenText(1, kRow, 6), "abcde ");  // shown from the start again
  // Numeric fields do not scroll: the whole field shows.
  keys().key(keys::kEnter);
  // A numeric field ignores the width of 4 and is drawn in full.
  EXPECT_EQ(edit("   1234.50", 'N', "#######.##", 4), "   1234.50");
  EXPECT_EQ(screenText(1, kRow, 10), "   1234.50");
}

// Enter and Down add one to the field number. Up subtracts one and marks movedBackward, but stays
// at 1 when already there. Esc, F10, PgUp, F1 and Ctrl+Home leave the number unchanged, and
// valueChanged stays false when nothing was typed.
TEST_F(FieldEditorTest, ResultsFollowTheEndingKey) {
  struct Case {
    uint8_t key;
    bool extended;
    int startNumber, number;
    bool backward;
  };
  const std::vector<Case> cases = {
      {keys::kEnter, false, 1, 2, false}, {keys::kDown, true, 2, 3, false}, {keys::kUp, true, 3, 2, true},
      {keys::kUp, true, 1, 1, true},      {keys::kEsc, false, 4, 4, false}, {keys::kF10, true, 4, 4, false},
      {keys::kPgUp, true, 4, 4, false},   {keys::kF1, true, 4, 4, false},   {keys::kCtrlHome, true, 4, 4, false},
  };
  for (const auto& c : cases) {
    keys().key(c.key, c.extended);
    edit("ab", 'C', "2X");
    EXPECT_EQ(result.key, c.key);
    EXPECT_EQ(result.extended, c.extended);
    EXPECT_EQ(result.nextField(c.startNumber), c.number) << int(c.key);
    EXPECT_EQ(result.movedBackward, c.backward) << int(c.key);
    EXPECT_FALSE(result.valueChanged);
  }
  keys().type("x").ext(keys::kDown);
  edit("ab", 'C', "2X");
  EXPECT_TRUE(result.valueChanged);
}

// Keys removed from extendedExitKeys are ignored by the edit, so 'x' still lands in the first
// position. Keys added to the set end the edit without changing the field number.
// ResetFieldSettings restores the default set.
TEST_F(FieldEditorTest, ExitSetCanBeChangedByCallers) {
  // Up taken out: it no longer ends the edit and has no editing meaning either.
  fieldSettings().extendedExitKeys.reset(keys::kUp);
  fieldSettings().extendedExitKeys.reset(keys::kF10);
  keys().ext(keys::kUp).ext(keys::kF10).type("x").key(keys::kEnter);
  EXPECT_EQ(edit("ab", 'C', "2X"), "xb");
  EXPECT_TRUE(result.endedWith(keys::kEnter, false));
  EXPECT_EQ(result.nextField(3), 4);
  EXPECT_FALSE(result.movedBackward);
  // A key added to the set ends it.
  fieldSettings().extendedExitKeys.set(keys::altLetter('X'));
  keys().ext(keys::altLetter('X'));
  edit("ab", 'C', "2X");
  EXPECT_EQ(result.key, keys::altLetter('X'));
  EXPECT_EQ(result.nextField(3), 3);
  EXPECT_TRUE(IsExitKey(keys::altLetter('X'), true));
  EXPECT_FALSE(IsExitKey(keys::kUp, true));
  ResetFieldSettings();
  EXPECT_TRUE(IsExitKey(keys::kUp, true));
  EXPECT_FALSE(IsExitKey(keys::altLetter('X'), true));
  EXPECT_FALSE(IsExitKey(keys::kF5, true));
  // Plain keys are asked with extended false; Esc is in the default plain set.
  EXPECT_TRUE(IsExitKey(keys::kEsc, false));
}

// With keepPosition, the second edit starts on column 4, where the first one ended after two
// Rights (1, 2, 4 across the colon). The typed 9 therefore replaces the '3'.
TEST_F(FieldEditorTest, KeepPositionStartsWhereTheLastEditEnded) {
  fieldSettings().keepPosition = true;
  keys().ext(keys::kRight).ext(keys::kRight).key(keys::kEnter);
  edit("1234", 'C', "##:##");
  keys().type("9").key(keys::kEnter);
  EXPECT_EQ(edit("1234", 'C', "##:##"), "1294");
  // The first edit recorded three entries, so columns[3] is the second edit's first column.
  EXPECT_EQ(columns[3], 4);
}

// With lengthCheck on, a 3-character value against a 2-position picture ends at once, as if Esc
// was pressed, before any key is read. Both scripted keys stay queued and the mismatch flag is
// cleared again.
TEST_F(FieldEditorTest, MismatchRefusesTheEditWithEsc) {
  fieldSettings().lengthCheck = true;
  keys().type("x").key(keys::kEnter);
  EXPECT_EQ(edit("abc", 'C', "2X"), "abc");
  EXPECT_TRUE(result.endedWith(keys::kEsc, false));
  EXPECT_FALSE(result.valueChanged);
  EXPECT_FALSE(fieldSettings().mismatch);
  EXPECT_EQ(keys().pending(), 2u);
  // A matching value is edited as usual.
  EXPECT_EQ(edit("ab", 'C', "2X"), "xb");
}

// The field sits at window position (2, 2) of a framed window, which puts it at screen (11, 11).
// The top window starts at column 15, so only "Hell" shows until that window closes.
TEST_F(FieldEditorTest, FieldInAWindowBelowTheTopKeepsItsFinalText) {
  ASSERT_TRUE(OpenWindow(1, 10, 10, 30, 3, 0x1F, 0x1F, 0, kSingleFrame, 0, ""));
  TextWindow* form = TopWindow();
  SetWindowVisible(true, form);
  ASSERT_TRUE(OpenWindow(2, 15, 5, 20, 10, 0x4F, 0x4F, 0, kNoFrame, 0, ""));
  TextWindow* cover = TopWindow();
  SetWindowVisible(true, cover);
  keys().type("Hello").key(keys::kEnter);
  std::string value(8, ' ');
  EXPECT_TRUE(EditField(2, 2, value, 'C', "8X", 0, 0, form).valueChanged);
  EXPECT_EQ(value, "Hello   ");
  EXPECT_EQ(screenText(11, 11, 8), "Hell    ");  // the rest lies under the top window
  CloseWindow(cover);
  EXPECT_EQ(screenText(11, 11, 8), "Hello   ");
  EXPECT_EQ(host.console().attrAt(11, 11), 0x70);
}

// A field edited on the screen with a window open is written into video().desktop, the composed
// screen, as well as the console.
TEST_F(FieldEditorTest, FieldOnTheScreenIsWrittenIntoTheComposition) {
  ASSERT_TRUE(OpenWindow(1, 40, 1, 20, 3, 0x1F, 0x1F, 0, kNoFrame, 0, ""));
  SetWindowVisible(true, TopWindow());
  keys().type("0945").key(keys::kEnter);
  EXPECT_EQ(edit("    ", 'C', "##:##"), "0945");
  const auto& desktop = video().desktop;
  std::string composed;
  // desktop is a zero-based 80-column array, so cell (column, row) is at (row - 1) * 80 + column -
  // 1.
  for (int c = 0; c < 5; ++c) composed.push_back(static_cast<char>(desktop[(kRow - 1) * 80 + c].ch));
  EXPECT_EQ(composed, "09:45");
  EXPECT_EQ(desktop[(kRow - 1) * 80].attr, 0x70);
}

// Alt+F1 opens the chart; Down and Enter pick a character into the field at the cursor, and the
// second Enter ends the edit. The chart's cells are blank afterwards.
TEST_F(FieldEditorTest, AltF1PicksACharacterIntoTheField) {
  keys().ext(keys::kAltF1).ext(keys::kDown).key(keys::kEnter).key(keys::kEnter);
  EXPECT_EQ(edit("ab", 'C', "2X"), "\xC2" "b");
  EXPECT_EQ(screenText(7, 3, 5), "     ");  // the chart is gone
  // Esc in the chart changes nothing.
  keys().ext(keys::kAltF1).key(keys::kEsc).key(keys::kEnter);
  EXPECT_EQ(edit("ab", 'C', "2X"), "ab");
  EXPECT_TRUE(result.endedWith(keys::kEnter, false));
}

// Attribute 0 draws in the display attribute. The 'B' picture blanks its three cells, leaving "30"
// from the earlier draw.
TEST_F(FieldEditorTest, DisplayFieldAttributesAndForms) {
  DisplayField(1, kRow, "0930", 'C', "##:##", 0, 0, 0, nullptr);
  EXPECT_EQ(screenText(1, kRow, 5), "09:30");
  EXPECT_EQ(host.console().attrAt(1, kRow), 0x70);
  DisplayField(1, kRow, "abc", 'C', "3B", 0, 0, 0x1E, nullptr);
  EXPECT_EQ(screenText(1, kRow, 5), "   30");
  EXPECT_EQ(host.console().attrAt(1, kRow), 0x1E);
  // 255 keeps the cells' attributes: columns 1-3 stay 0x1E from the last call and column 4 stays
  // 0x70 from the first.
  DisplayField(1, kRow, "xyz", 'C', "3X", 0, 0, 255, nullptr);  // keep the attributes
  EXPECT_EQ(host.console().attrAt(1, kRow), 0x1E);
  EXPECT_EQ(host.console().attrAt(4, kRow), 0x70);
  // Only the cells "42" are written; columns 3 to 5 still hold the 'z' and "30" of earlier draws.
  DisplayField(1, kRow, "     42", 'N', "7#", 6, 2, 0, nullptr);  // placeholders only: the value
  EXPECT_EQ(screenText(1, kRow, 5), "42z30");
  // A zero value under the "ZZZ.ZZ" picture is drawn as blanks.
  DisplayField(1, kRow, "  0.00", 'N', "ZZZ.ZZ", 0, 0, 0, nullptr);
  EXPECT_EQ(screenText(1, kRow, 6), "      ");
  std::string odd = "a\xFF" "b";
  odd.push_back('\0');
  DisplayField(1, kRow, odd, 'C', "4X", 0, 0, 0, nullptr);  // bytes that are no cells show blank
  EXPECT_EQ(screenText(1, kRow, 4), "a b ");
}

// Reuses the field editor fixture, so the chart's remembered cell starts from the values
// ResetFieldSettings gives.
class PickCharacterTest : public FieldEditorTest {};

// The chart opens with (14, 3) highlighted and its code shown as three digits at (7, 2). Arrows
// jump to the next non-blank cell in that direction and stay put when there is none. Enter returns
// the code under the highlight.
TEST_F(PickCharacterTest, ArrowsMoveOverNonBlankCellsAndEnterPicks) {
  keys()
      .then([&] {
        EXPECT_EQ(screenText(7, 2, 3), "196");
        EXPECT_EQ(host.console().charAt(14, 3), 196);
        EXPECT_EQ(host.console().attrAt(14, 3), 0xF0);
        EXPECT_EQ(host.console().attrAt(26, 3), 0x1F);
        EXPECT_EQ(host.console().charAt(6, 2), 0xDA);  // the frame
      })
      .ext(keys::kDown)   // (8, 3) 194
      .ext(keys::kRight)  // (10, 3) 191
      .ext(keys::kRight)  // (18, 3) 213
      .ext(keys::kUp)     // nothing above in column 18: stays
      .then([&] {
        EXPECT_EQ(screenText(7, 2, 3), "213");
        EXPECT_EQ(host.console().attrAt(7 + 17, 5), 0xF0);
        EXPECT_EQ(host.console().attrAt(14, 3), 0x1F);
      })
      .key(keys::kEnter);
  uint8_t ch = 0;
  EXPECT_TRUE(PickCharacter(ch, 0, 0));
  EXPECT_EQ(ch, 213);
  // The picked cell's position is kept in fieldSettings for the next call.
  EXPECT_EQ(fieldSettings().chartColumn, 18);
  EXPECT_EQ(fieldSettings().chartRow, 3);

  // The next call starts on the remembered cell; down to the code rows and past the
  // blank code 32 cell.
  keys().ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).then([&] {
    EXPECT_EQ(screenText(7, 2, 3), "009");
  }).key(keys::kEnter);
  EXPECT_TRUE(PickCharacter(ch, 0, 0));
  EXPECT_EQ(ch, 9);
  // Setting chartColumn and chartRow directly chooses where the next call starts.
  fieldSettings().chartColumn = 62;
  fieldSettings().chartRow = 9;
  keys().ext(keys::kRight).ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).ext(keys::kDown).ext(keys::kRight)
      .key(keys::kEnter);
  EXPECT_TRUE(PickCharacter(ch, 0, 0));
  EXPECT_EQ(ch, 127);  // row 13, column 64
}

// A typed character is returned as the pick. Esc returns false and leaves ch as it was, but the
// cell reached (one Right, column 20) is still remembered.
TEST_F(PickCharacterTest, TypedKeyPicksItselfAndEscPicksNothing) {
  uint8_t ch = 0;
  keys().type("q");
  EXPECT_TRUE(PickCharacter(ch, 0x2E, 0));
  EXPECT_EQ(ch, 'q');
  ch = 0;
  keys().ext(keys::kRight).key(keys::kEsc);
  EXPECT_FALSE(PickCharacter(ch, 0, 0));
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(fieldSettings().chartColumn, 20);  // the cell is remembered on Esc too
  // Extended keys other than arrows and F1 do nothing.
  keys().ext(keys::kF10).ext(keys::kPgDn).key(keys::kEnter);
  // F10 and PgDn did nothing, so Enter picks the remembered cell at column 20.
  EXPECT_TRUE(PickCharacter(ch, 0, 0));
  EXPECT_EQ(ch, 179);
}

// The first argument colours the chart and the second colours the frame of its F1 help window.
// Chart cell codes sit at (7 + column, 3 + row).
TEST_F(PickCharacterTest, ChartAndHelpWindow) {
  keys()
      .then([&] {
        EXPECT_EQ(host.console().attrAt(10, 4), 0x2E);
        EXPECT_EQ(host.console().charAt(7 + 1, 3 + 8), 1);        // row 9: codes 1-32
        EXPECT_EQ(host.console().charAt(7 + 63, 3 + 8), 32);
        EXPECT_EQ(host.console().charAt(7 + 1, 3 + 9), 128);      // rows 10-13
        EXPECT_EQ(host.console().charAt(7 + 61, 3 + 12), 254);
        EXPECT_EQ(host.console().charAt(7 + 63, 3 + 12), 127);
        EXPECT_EQ(host.console().charAt(7 + 55, 3 + 4), 219);     // row 5, column 56
      })
      .ext(keys::kF1)
      .then([&] {
        EXPECT_EQ(screenText(12, 17, 57), " Use the cursor arrow keys to move the cursor block over ");
        EXPECT_EQ(screenText(12, 20, 57), " keyboard by pressing that key.  Press  <Esc> to  Abort. ");
        EXPECT_EQ(host.console().attrAt(12, 17), 47);
        EXPECT_EQ(host.console().attrAt(11, 17), 0x4A);  // the given help frame colour
        EXPECT_EQ(host.console().charAt(31, 16), 0xB4);  // the title, centred
      })
      .key('x')  // closes the help, not the chart
      .then([&] { EXPECT_EQ(screenText(12, 17, 5), "     "); })
      .key(keys::kEsc);
  uint8_t ch = 0;
  EXPECT_FALSE(PickCharacter(ch, 0x2E, 0x4A));
}

}  // namespace
}  // namespace screen
