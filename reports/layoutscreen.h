// The custom layout screen: the program's layout (layouts.h) on window 1 of FORM1.DSW,
// edited row by row, saved to a layout file NAME.FS and loaded from one, in the data
// directory.
//
// Rows 1 to 12 of the layout stand on screen rows 4 to 15 (the window covers the
// screen, so its columns and rows are the screen's):
//
//   part             column  picture  help window (FORM1.DSH)
//   field name       4       "9U"     1
//   standard width   17      "2#"     (shown, not edited)
//   width            28      "2#"     2
//   wrap flag        38      "U"      3
//
// and the total width at column 16 of row 17. The standard width of a row's name is
// shown beside every named row and again whenever the cursor leaves a name.
//
// Editing (editLayout) works like the report screen: the key help at the bottom right,
// the name, width and wrap flag of row 1, then of row 2 and so on; Enter or Down goes on
// (after the last row, row 1 again), Up goes back, F1 shows the field's help, F10
// checks the remaining fields and ends, Esc ends at once (what was changed stays; the
// width being edited keeps its value). The rows up to the end of the layout (the first
// "END" or blank name) must be complete:
// - a name must be one of the layout names or "END"; a blank name left with Enter or
//   Down, and a name that is not one of them, open the choose list of the names, and
//   the name is edited again with the choice. A blank name reached by F10 ends the
//   layout there;
// - a wrap flag must be "Y" or "N": anything else sounds the error tone, says "Please
//   enter Y for yes or N for No" and is edited again.
// Rows after the end of the layout are taken as they are (a blank wrap flag too).
// After every width the total is recomputed and shown.
//
// Layout files are written and read in the data directory (the file dialog's
// dataDirectory), which is also where the dialog lists them. A typed name is taken only
// when it is made of letters, digits, "-" and "_"; anything else is refused and asked
// again; a blank name saves nothing. A file that cannot be written or read is reported
// with its DOS error, and a save never destroys the file it replaces (layoutfile.h). A
// file is checked as a typed layout: a name in use that is not a layout name, or a wrap
// flag other than Y or N, is reported (file, row, and the screen's own words) and the
// layout stays as it was.
//
// The windows belong to the main program, which loads FORM1.DSW and FORM1.DSH and hands
// them to the operations (a null window draws nothing). Program-wide state:
// LayoutScreenState (the name of the last layout file), reset by startLayoutScreen().
#pragma once

#include <string>
#include <string_view>

namespace screen {
struct TextWindow;
struct WindowDef;
}  // namespace screen

namespace reports {

inline constexpr int kLayoutFirstRow = 4;  // screen row of layout row 1
inline constexpr int kLayoutNameColumn = 4;
inline constexpr int kLayoutStandardColumn = 17;
inline constexpr int kLayoutWidthColumn = 28;
inline constexpr int kLayoutWrapColumn = 38;
inline constexpr int kLayoutTotalColumn = 16;
inline constexpr int kLayoutTotalRow = 17;
inline constexpr int kLayoutFieldCount = 36;
inline constexpr std::string_view kWrapFlagMessage = "Please enter Y for yes or N for No";

struct LayoutScreenState {
  std::string fileName;  // NAME of the last layout file saved or loaded (the default)
};
LayoutScreenState& layoutScreenState();
// The module's start-up.
void startLayoutScreen();

// Draws the twelve rows, their standard widths and the total width.
void showLayout(screen::TextWindow* window);

// How the layout screen ended.
enum class LayoutEditEnd { Accepted, Left };
// Edits the layout on the screen until F10 (Accepted) or Esc (Left).
LayoutEditEnd editLayout(screen::TextWindow* window, const screen::WindowDef* help);

// Asks for a file name and writes the layout to NAME.FS in the data directory.
void saveLayout();
// Lets the user choose a NAME.FS of the data directory, reads it, recomputes the total
// and shows the layout. True when a file was read.
bool loadLayout(screen::TextWindow* window);

// The layout file name for a typed name (blanks removed, ".FS" added), or empty when
// the name is not a safe name.
std::string layoutFileNameFor(std::string_view typed);

}  // namespace reports
