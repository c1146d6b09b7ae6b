// Labels: the four report kinds that print labels rather than lists. LABELS-REGULAR (a
// tape label listing its movies), VHS-SPINE (lines for the spine of a cassette), VHS TOP
// (labels for the top of a cassette) and INDEX CARDS (one card per movie). They run
// through the report run (reportrun.h) like the other kinds; this module gives their
// page tops, the tape line at the top of a label, their movie lines, and the handling
// of label sheets on the HP LaserJet.
//
// The three tape kinds read the movies in tape-number order, from the first to the
// last tape of the run's range (runState().startTape and endTape), and start a new label
// when the next movie is on another tape; INDEX CARDS follow the sort order and the
// selection like the list reports. A label's tape line always names the tape of the
// movies printed on it: a label begun inside a tape (the one before was full) names
// that tape, a label begun for the next tape names the next tape.
//
// LaserJet sheets are in effect for VHS-SPINE, VHS TOP and INDEX CARDS printed on a
// printer whose configuration name is "HPII.CFG" (choice 3, or choice 6: the Epson codes
// under the LaserJet's name). Then the page is a sheet of the setup's page length,
// followed by the label pause when the setup asks for it (the sheet goes to the printer
// before the user is asked to feed the next one), and:
// - spine labels stand 4 lines apart, 13 columns in, each with up to three movies; a
//   fourth movie of the same tape starts another spine label that repeats the tape;
//   a run starts with the half-line advance ESC "=" (with the Epson codes: ESC "J" 15
//   and a blank line at the top of every sheet);
// - top labels are built in two label columns of nine lines and printed side by side,
//   a pair at a time; a label holds the tape line and up to seven titles, further
//   titles of the same tape go on the next label with the tape line repeated; a run
//   that ends with only the first label of a pair prints it beside a blank one;
// - index cards are moved 17 columns to the right, below a top margin.
// Label runs to the disk, and LABELS-REGULAR to any printer, are printed as on a
// printer without label sheets, each tape on its own label.
//
// An index card keeps its height whatever its cast and note take: every line they
// wrap onto is taken from the blank lines at the card's end. On a printer without
// label sheets and on the disk a card is one 18-line page (the disk pages as the
// printer's), on the screen one screen.
//
// Program-wide state: LabelState, reset at the start of every run.
#pragma once

#include <array>
#include <string>

#include "reports/reportrow.h"

namespace reports {

inline constexpr int kLabelColumnLines = 9;
inline constexpr int kLabelColumnWidth = 28;
inline constexpr int kFirstTitleLine = 3;   // top labels: titles stand on lines 3 to 9
inline constexpr std::string_view kHalfLineAdvance = "\x1b=";
inline constexpr std::string_view kEpsonTopOfSheet = "\x1bJ\x0f";

enum class LabelColumn { First = 0, Second = 1 };

struct LabelState {
  bool sheets = false;        // LaserJet sheets are in effect for the run
  bool workingDone = false;   // the working movie's lines are printed: a label begun
                              // now is the next movie's
  std::string currentTape;    // VHS-SPINE: the tape of the last spine line
  int lineCounter = 0;        // sheets: lines on the spine label (0..3), or the next
                              // free line of the top label (3..10)
  bool halfLineSent = false;  // sheets, VHS-SPINE
  int pairCount = 0;          // sheets, VHS TOP: labels done in the current pair
  LabelColumn column = LabelColumn::First;
  // Sheets, VHS TOP: the nine lines of the first and the second label of a pair.
  std::array<std::array<std::string, kLabelColumnLines>, 2> columns;
  bool arranging = false;     // sheets, VHS TOP: the labels are being moved on
};
LabelState& labelState();

// The module's start-up: registers the four kinds with the run.
void startLabels();

// LaserJet sheets for a kind on the run's device with the loaded configuration.
bool laserJetSheetsFor(char kindLetter);

// ---- the LaserJet steps ----

// VHS-SPINE: closes the current spine label (blank lines to its fourth line).
void finishSpineLabel();
// VHS TOP: moves on to the next label of the pair, printing the pair when it is full;
// the new label gets the tape line of the next movie (when there is one).
void nextTopLabel();
// VHS TOP: prints both labels of the pair side by side and empties them.
void printLabelPair();
// VHS TOP: moves the first line of a row into line n (1..9) of the current label and
// empties the row.
void placeInColumn(ReportRow& row, int n);

}  // namespace reports
