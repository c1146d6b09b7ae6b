// The memo on the form: the display of a memo's first lines and the memo editor.
//
// A memo is edited in a buffer of 4096 characters holding N_L lines of W characters
// (memochain.h, MemoGeometry). On the form the memo occupies L lines of W cells; while
// it is edited a one-column scroll bar stands just right of its last column, with a
// thumb that tells where the shown lines are (top, middle, bottom).
//
// The editor works on a fixed grid: no line ends, word wrap at the last column, lines
// joined by Backspace in column 1 and by Del at the end of a line's text, Enter opening
// a line below in insert mode, and the shared typing mode of the field editor
// (fieldSettings().insertMode). It reads keys through the read-key entry and returns
// what it ended with as the field editor does (screen::EditResult).
//
// Attributes follow the field editor: 0 is the default display attribute of fields,
// 255 keeps the attributes already in the cells.
//
// Program-wide state: MemoState (whether the memo being edited belongs to the stored
// movie on the form), reset by startMemoText(). The typing mode and the exit-key set are
// the field editor's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "screen/fieldeditor.h"

namespace screen {
struct TextWindow;
}

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

struct MemoState {
  // Set by the edit command for its whole run: storing the memo then also brings the
  // stored main record's memo field up to date.
  bool editingStoredMovie = false;
};
MemoState& memoState();
// The module's start-up.
void startMemoText();

// Where a memo is drawn and how, while it is shown or edited.
struct MemoView {
  screen::TextWindow* window = nullptr;  // the form window (null: screen positions)
  int column = 1;                        // the memo's first cell inside the window
  int row = 1;
  uint8_t attr = 0;                      // the attribute lines are drawn in (0, 255: as above)
  screen::TextWindow* scrollBar = nullptr;  // the scroll bar while editing, else null
  int thumbRow = 1;                      // row of the scroll bar holding the thumb
  int top = 1;                           // number of the first line shown
};

// ---- display ----

// Writes the first L lines of the memo whose chain starts at firstRecord at (column,
// row), (column, row + 1), ... of the window, reading only the records those lines
// need. The geometry comes from the memo field's picture and the record size.
void showMemo(int column, int row, uint8_t attr, int recordSize, std::string_view picture,
              int32_t firstRecord, engine::DataFile& file, screen::TextWindow* window);
// The same for a memo field described by the field table (its picture and offset)
// inside a record buffer of recordSize bytes.
void showMemo(int column, int row, uint8_t attr, int recordSize, const FieldDescriptor& field,
              const uint8_t* record, engine::DataFile& file, screen::TextWindow* window);
// The catalogue's memo, the COMMENT field of a movie.
void showMemo(int column, int row, uint8_t attr, const MovieRecord& record, engine::DataFile& file,
              screen::TextWindow* window);

// ---- the editor ----

// Edits the memo of the memo field (its picture and offset from the field table) in the
// record buffer: the scroll bar, the lines in the edit attribute, the editor loop (F1
// shows the edit menu and the help window and goes on at the same place of the text),
// then the lines again in attr. Esc stores nothing and leaves the field as it was;
// every other ending key stores the memo (storeMemo, with currentRecord naming the
// movie stored in the file) and sets the field to the new chain's first record.
// Returns the ending key (with its extended flag), movedBackward (left with Ctrl+PgUp)
// and valueChanged (the text was changed). A field whose picture and record size leave
// no room for a memo is passed over: Ctrl+PgDn, nothing changed.
screen::EditResult editMemo(int column, int row, uint8_t attr, int recordSize, const FieldDescriptor& field,
                            uint8_t* record, screen::TextWindow* window, screen::TextWindow* help,
                            engine::DataFile& file, int32_t& currentRecord);
// The catalogue's memo, the COMMENT field of a movie.
screen::EditResult editMemo(int column, int row, uint8_t attr, MovieRecord& record, screen::TextWindow* window,
                            screen::TextWindow* help, engine::DataFile& file, int32_t& currentRecord);

// The editor loop over buffer (at least U characters). The view says where the lines
// are drawn and in which attribute, and carries the first shown line in and out; view
// row (1..L) and view column (1..W) give the cursor's place within the shown lines and
// come back with its last place. Returns what the loop ended with: the key (with its
// extended flag), movedBackward for Ctrl+PgUp, valueChanged when this run changed the
// buffer. Up, PgUp, Down, PgDn, Ctrl+End and Ctrl+Home are taken out of the field
// editor's exit set while it runs and put back as they were.
screen::EditResult editMemoText(std::string& buffer, const MemoGeometry& g, MemoView& view, int& viewRow,
                                int& viewColumn);

// Writes lines t .. t + L - 1 in view.attr and, when there is a scroll bar, moves the
// thumb (thumbRowFor) and records t as view.top.
void drawMemoLines(MemoView& view, std::string_view buffer, const MemoGeometry& g, int t);

// The scroll-bar row of the thumb when line t is the first line shown: 1 at the start,
// L when the last line is shown, rows 2 .. L - 1 in between.
int thumbRowFor(int t, const MemoGeometry& g);

// ---- line operations on a memo buffer ----

// Lines n + 1 .. N_L - 1 move down one line (line N_L's text is lost) and line n + 1
// becomes blank. Nothing for n outside 1 .. N_L - 1.
void openLineBelow(std::string& buffer, const MemoGeometry& g, int n);
// Lines k + 1 .. N_L move up one line and line N_L becomes blank (for k = N_L it is only
// blanked). Nothing for k outside 1 .. N_L.
void removeLine(std::string& buffer, const MemoGeometry& g, int k);

// Word characters for the word moves: letters, digits and codes 128-167.
bool isMemoWordChar(uint8_t c);

}  // namespace app
