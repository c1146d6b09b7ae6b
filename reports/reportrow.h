// Report rows: the lines that carry data, built field by field from left to right, and
// the field formatter, the row flush, blank lines and long text blocks (the memo).
//
// A row holds a first line and continuation lines (at least three lines in all). Every
// field fills exactly its width on every line of the row (printer codes aside), so the
// columns of continuation lines stay aligned. A wrapping field whose text is longer than
// its width continues in its own column on the following lines: the text is broken at
// blanks and after hyphens, never inside a word that fits on a line, a word longer than
// the width is cut hard, and the row gets as many lines as the text needs, so no
// character is lost. Flushing prints the first line and every further line that holds
// something, each after the line hook (so a row that reaches the end of a page goes on
// on the next one), then empties the row. The second line is printed as the report
// kind and the device adjust it (ContinuationRule: a wrapped title goes on two columns
// to the right); the lines after it as they were built.
//
// Printing goes through the report output (printer.h): before every line the line hook
// runs (the report run's page keeping), and a line is written only while the report
// status is 0. Once the status is not 0 rows are still built and emptied, but nothing
// is written.
//
// Program-wide state: RowState (the heading row, the detail row, the row-empty flag
// shared by all rows, how continuation lines are placed, the line hook), reset by
// startReportRows().
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

inline constexpr int kMaxFieldWidth = 254;
inline constexpr int kMaxWrapWidth = 84;

struct ReportRow {
  std::vector<std::string> lines = std::vector<std::string>(3);
  int width = 0;           // columns filled so far on every line
  bool continued = false;  // a line after the first holds text
};

// How the second line of a row is printed: `shift` blanks and then its first `keep`
// characters (all of them when keep < 0); then the character at column `dropBlankAt`
// (from 1; 0: none) is deleted when it is a blank. With `furtherLines` the lines after
// the second are printed the same way (otherwise as they were built).
struct ContinuationRule {
  int shift = 0;
  int keep = -1;
  int dropBlankAt = 0;
  bool furtherLines = false;
};
// A line as the rule prints it.
std::string continuationLine(const std::string& line, const ContinuationRule& rule);

struct RowState {
  ReportRow heading;  // column headings
  ReportRow detail;   // record lines
  bool rowEmpty = true;
  // How continuation lines are printed, and how much narrower a wrapping field is on
  // them than on the first line.
  ContinuationRule continuation;
  int continuationNarrowing = 0;
  // Run before every printed line.
  std::function<void()> lineHook;
};
RowState& rowState();
// The module's start-up: empty rows, no shift, no hook.
void startReportRows();

// Formats a value for a column: through the picture (an empty picture is as many "X" as
// the width), then justified to the width by the alignment: "L" left, "R" right, "C"
// centred (the smaller half of the blanks to the left), "F" the value's first character
// repeated over the width (at most 254). Any other alignment counts as "L". A text
// longer than the width is not cut here.
std::string formatField(std::string_view value, std::string_view picture, int width, char align);

// The pieces a wrapping field prints on its lines: the text without its trailing blanks
// broken into pieces of at most `width` characters for the first line and `restWidth`
// for the others (see above); blanks at a break are dropped. One piece (possibly empty)
// when the text fits.
std::vector<std::string> wrapPieces(std::string_view text, int width, int restWidth);

// Adds a field to a row. mode letters: print modes (printer.h) whose on sequences
// precede and off sequences follow the field's text on each line where it has text (on
// the first line always).
void addField(ReportRow& row, std::string_view value, std::string_view picture, int width, char align = 'L',
              bool wrap = false, std::string_view modeLetters = "");

// Prints the row (unless the row-empty flag is set or its first line is empty) and
// empties it.
void flushRow(ReportRow& row);
// Empties a row without printing it.
void clearRow(ReportRow& row);

// n empty lines, each after the line hook.
void blankLines(int n);

// Prints a long text as lines of at most the picture's length, each preceded by
// `margin` blanks and placed in frameWidth columns by the alignment ("C" centred, "R"
// right, else left). The text is read in lines of sourceLineWidth characters (a memo's
// grid lines; 0: one running text): every source line starts a printed line, a source
// line longer than the picture is broken at blanks (a word longer than a line is cut
// hard), every line is written in the picture's whole length (blanks to its end, an
// empty source line as blanks), and nothing after the last non-blank character is
// printed. At most 4096 characters are read. The on sequences of the mode letters come
// before the first line, their off sequences after the last, without line ends.
void printTextBlock(std::string_view text, int sourceLineWidth, std::string_view picture, char align, int frameWidth,
                    std::string_view modeLetters, int margin);

}  // namespace reports
