// Custom report layouts and the CUSTOM report: the columns of a list report as the
// user defines them, up to twelve rows, each naming a movie field, a column width and
// whether long text wraps inside the column; and the report kind that prints them.
//
// A row's field name is one of the layout names (kLayoutNameList, in the order the
// choose list offers them; "STOP" is understood too), "END", or blank. The rows are used
// from the first one up to the first whose name is "END" or blank. The width is two
// characters holding a number (text that is no number, and a negative number, count as
// 0); the wrap flag is "Y" (long text goes on in further lines inside the column) or
// "N" (it is cut). The total width is the sum of width + 2 over the twelve rows whose
// width is not 0, rows after the end included.
//
// The report prints the page line and the title in the total width (in compressed print
// on a printer when the total exceeds 79), a column heading of the names, each in its
// width + 2 columns, over a line of dashes as wide as the total, and the movies, each
// column followed by two blanks. A name that is not one of the layout names (neither the
// screen nor a layout file lets one in) would print a blank column. A wrapping column wider
// than a wrapping field can be (84 columns) wraps in 84 and is filled with blanks to its
// width, so the columns stay under their headings.
//
// Program-wide state: the one ReportLayout (reportLayout()), cleared by
// startCustomReport() and by clearLayout().
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "catalog/movierecord.h"

namespace reports {

inline constexpr int kLayoutRows = 12;
inline constexpr int kLayoutNameWidth = 9;
inline constexpr int kLayoutWidthDigits = 2;
inline constexpr std::string_view kLayoutEnd = "END";

// The names the choose list offers, and the same as its values.
inline constexpr std::string_view kLayoutNameList =
    "L-MARGIN |TITLE    |STAR_L   |STAR_F   |STAR     |CO-STAR_L|CO-STAR_F|CO-STAR  |RATING   |CATEGORY "
    "|CAST     |DIR_F    |DIR_L    |DIRECTOR |YEAR     |PUBLISHER|TAPE #   |START    |NOTE     |TIME     "
    "|SPEED    |COLOR    |CRITICS  |MOVIE#   |END      ";

struct LayoutRow {
  std::string fieldName = std::string(kLayoutNameWidth, ' ');
  std::string width = " 0";
  std::string wrap = " ";
  bool operator==(const LayoutRow&) const = default;
};

struct ReportLayout {
  std::array<LayoutRow, kLayoutRows> rows;
  int totalWidth = 0;
  bool operator==(const ReportLayout&) const = default;
};
ReportLayout& reportLayout();

// The module's start-up: a cleared layout, and the CUSTOM kind registered with the run.
void startCustomReport();

// Every name blank (9 blanks), every width " 0", every wrap flag one blank; total 0.
void clearLayout();
// Recomputes the total width of the program's layout, keeps it and returns it.
int layoutTotal();
int totalWidthOf(const ReportLayout& layout);

// What a layout name prints.
struct LayoutName {
  std::string_view name;     // as listed (without trailing blanks)
  std::string_view picture;  // the field's picture in the report
  int standardWidth;         // the hint shown beside the name
};
// The layout name (trailing blanks ignored); null for END, a blank and unknown names.
const LayoutName* findLayoutName(std::string_view name);
// The standard width of a name, all its blanks ignored ("TAPE#" is "TAPE #"); 0 when it
// has none.
int standardWidthOf(std::string_view name);
// True for "END" and a blank name (trailing blanks ignored): the layout ends there.
bool endsLayout(std::string_view name);
// The text a layout name prints for a movie.
std::string layoutValue(const LayoutName& name, const catalog::MovieRecord& movie);

// What the layout screen accepts in a row: a name that is one of the layout names, END
// or blank (trailing blanks ignored); a wrap flag "Y" or "N", or blank in a row that is
// not in use.
bool layoutNameAccepted(std::string_view name);
bool wrapFlagAccepted(std::string_view wrap, bool rowInUse);

// The first row (1..12) of a layout that the layout screen would refuse, and why; row
// 0 when there is none.
struct LayoutFault {
  int row = 0;
  bool badName = false;  // else the wrap flag
};
LayoutFault firstLayoutFault(const ReportLayout& layout);

// A row's width as a number (0 when it is none or negative).
int rowWidth(const LayoutRow& row);
// The rows in use: those before the first "END" or blank name.
int usedRows(const ReportLayout& layout);

}  // namespace reports
