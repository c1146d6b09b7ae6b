// The query screen: the one query of the program, shown and edited on window 1 of
// QUERY.DSW, saved to and loaded from query files NAME.VS in the data directory.
//
// The screen's 39 fields, in edit order row by row (row 10 has no connective):
//
//   part        column  picture               shown   help window (QUERY.DSH)
//   field name  10      "7U"                  7       1
//   operator    23      "2U"                  2       2
//   value       29      "45S" ("6X" *)        34 **   3 (5 *)
//   connective  64      "3U"                  3       4
//
// on screen rows 4, 5, 7, 8, 10, 11, 13, 14, 16 and 17 (rows 1 to 10 of the query).
// (*) rows 1 and 2 when a label report asks for a range of tapes; (**) the value scrolls
// inside 34 columns so that it stays clear of the connective.
//
// Editing: Enter or Down goes on to the next field (after the last one, the first),
// Up goes back (not before the first), F1 shows the field's help, F10 checks every
// remaining field and ends, Esc ends at once (what was typed stays). A field name must
// be one of the names, an operator one of the operators (only CT for MEMO), a connective
// one of the connectives; a wrong entry opens the choose list of the allowed entries and
// the field is edited again. A blank field name (a row not used), a blank connective
// (the rest does not count) and, in a row without a field name, a blank operator are
// accepted as they are. Values are taken as typed.
//
// For a range of tapes (the label reports) the screen is cleared with rows 1 and 2
// filled in as "TAPE#" GE and LE joined by AND, and it ends as if F10 had been pressed
// when the cursor reaches the connective of row 2: the two values, blanks removed,
// become the first and the last tape (Esc takes them too, as typed so far).
//
// Query files are written and read in the data directory (the file dialog's
// dataDirectory), which is also where the dialog lists them. A typed name is taken
// only when it is made of letters, digits, "-" and "_"; anything else is refused with
// the invalid-name message and asked again; a blank name saves nothing. A file that
// cannot be written or read is reported with its DOS error, and a save never destroys
// the file it replaces (queryfile.h).
//
// Program-wide state: QueryState, reset by startQueries(). The screen's windows belong
// to the main program, which loads the two files and hands them over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/query.h"

namespace screen {
struct TextWindow;
struct WindowDef;
}  // namespace screen

namespace reports {

inline constexpr std::string_view kQueryFileNamePrompt = "File Name (do not add an extension)";
inline constexpr std::string_view kQueryFileNamePicture = "8U";
inline constexpr std::string_view kInvalidQueryFileName = "Invalid File Name -- Please Re-Enter -- PRESS ANY KEY";
inline constexpr std::string_view kQueryKeyHelp = "Esc - Abort, F10 - Accept, F1 - Help";

// Where field n (1..39) of the screen lies and how it is edited.
struct QueryFieldPlace {
  int row;          // query row 1..10
  int part;         // 0 field name, 1 operator, 2 value, 3 connective
  int column;       // inside the query window
  int screenRow;
  std::string_view picture;
  int shownWidth;   // 0: the whole picture
  int helpWindow;
};
inline constexpr int kQueryFieldCount = 39;
QueryFieldPlace queryFieldPlace(int n, bool tapeRange);

struct QueryScreen {
  screen::TextWindow* window = nullptr;     // window 1 of QUERY.DSW
  const screen::WindowDef* help = nullptr;  // QUERY.DSH
};

struct QueryState {
  QueryDef query = blankQuery();
  bool tapeRange = false;   // the screen asks for a range of tapes
  std::string firstTape;    // the range taken when such a screen ended
  std::string lastTape;
  QueryScreen screen;
};
QueryState& queryState();
// The module's start-up: a blank query, no screen.
void startQueries();

// Every part blank; with tapeRange, rows 1 and 2 filled in for a range of tapes.
void clearQuery(bool tapeRange);
// Draws the 39 fields on the query window.
void showQuery();

// How the query screen ended.
enum class QueryEditEnd { Accepted, Left };
// Edits the query on the screen until F10 (Accepted; also when a range of tapes is
// complete) or Esc (Left).
QueryEditEnd editQuery();

// Asks for a file name and writes the query to NAME.VS in the data directory.
void saveQuery();
// Lets the user choose a NAME.VS of the data directory, reads it and shows the query.
// True when a file was read.
bool loadQuery();

// The name of the query file for a typed name (blanks removed, ".VS" added), or empty
// when the name is not a safe name (letters, digits, "-", "_" only; not empty).
std::string queryFileNameFor(std::string_view typed);

}  // namespace reports
