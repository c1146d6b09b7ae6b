// The report run: one driver for every report kind. It chooses the device and the page
// geometry for the kind, walks the movies in the order of the chosen key (reading one
// record ahead), keeps the selection (a query's movies, or a range of tape numbers for
// the tape labels), hands each movie to the kind's detail procedure, and keeps pages:
// it counts lines, ends and starts pages, prints the page heading and has the kind
// print its column heading, fills the rest of a page with blank lines, and pauses
// between screen pages.
//
// A report kind plugs in through ReportKindProcs (registerReportKind): its column
// heading and detail procedures, the shape of its page heading (set by the kind itself
// before a run where it depends on the kind's settings, as a custom layout's width
// does), its own page top (the labels), the steps a kind may take at the start of a run,
// after each movie, when the tape changes and at the end of the data, and whether it
// lays its labels out on label sheets itself (the LaserJet): the run then starts no
// label per tape, and its page pause hands the sheet to the printer and asks for the
// next one. A kind whose rows are not movies (TAPES: a row per tape) makes its own rows
// when the output is open (ownRows); the run then prints them as it prints movies, one
// detail each, and reads no movies itself.
//
// Pages never loop: a page break is only taken on a page that already holds a movie's
// lines, so headings that do not fit a page run on instead of starting page after page.
// A page length from the setup that cannot hold a kind's headings and a movie is
// replaced by 66 for the run, list reports and label sheets alike, and the user is told
// once the output is open.
//
// Program-wide state: RunState (geometry, counters and flags, the tape range, the two
// record buffers, the files of the run), reset by startReportRun(); prepareReportRun()
// prepares it for each run. The kinds table is filled by the kinds' own modules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/fileset.h"
#include "catalog/movierecord.h"
#include "reports/reportrow.h"

namespace reports {

inline constexpr int kScreenPageLength = 24;
inline constexpr int kDefaultPageLength = 66;
// The shortest page length the setup accepts: every list report fits its headings and
// a movie on a page of this length.
inline constexpr int kMinimumPageLength = 16;

inline constexpr std::string_view kPagePause = "Press <ESC> to Abort or <Enter> to Continue...";
inline constexpr std::string_view kLabelSheetPause = "After Label Sheet has Printed - Feed New Sheet and Press <Enter>";
inline constexpr std::string_view kEndOfData = "End of Data -- Press Space Bar to Return to Report Menu";
inline constexpr std::string_view kPageLengthReplaced =
    "Page Length In Setup Too Short For This Report - 66 Lines Used";

struct PageGeometry {
  int pageLength = kDefaultPageLength;
  int bottomReserve = 0;  // a page ends when no more than this many lines are left
  int headingRoom = 3;    // lines a column heading needs (with room for a movie)
  int detailRoom = 0;     // lines a movie needs
  bool pause = false;     // wait for the user after every page
};

// What a report kind gives the run.
struct ReportKindProcs {
  std::function<void()> columnHeading;
  std::function<void()> detail;
  // The label kinds' own page top, printed instead of the page line and the title.
  std::function<void()> pageTop;
  int pageLineWidth = 79;        // "Page: n" right-aligned in this width
  int titleWidth = 79;           // the report title centred in this width
  std::string headingModes = "B";  // mode letters of the page line and the title
  int printerTopLines = 3;       // blank lines above the page line on a printer
  bool wide = false;             // compressed print
  // How continuation lines of wrapped fields are printed on each device, and how much
  // narrower a wrapping field is on them (rows, reportrow.h).
  ContinuationRule continuationOnScreen, continuationOnPrinter, continuationOnDisk;
  int continuationNarrowing = 0;
  // Settings that depend on the kind's own state (a custom layout's width): called by
  // setPageGeometry(), after the geometry is set.
  std::function<void()> prepare;
  std::function<void()> startOfRun;    // after the output is opened
  std::function<void()> afterRecord;   // after each movie
  std::function<void()> onTapeChange;  // when tapeChanges() finds a new tape
  std::function<void()> endOfData;     // after the last movie, before the page is filled
  // True while the kind lays its labels out on label sheets itself (the LaserJet): the
  // run then starts no new label per tape, and its page pause is the label-sheet pause,
  // before which the sheet printed so far goes to the printer.
  std::function<bool()> onLabelSheets;
  // A kind whose rows are not movies: called after the output is opened (with the run's
  // files and selection in the run state), it makes its rows and returns how many. The
  // detail procedure then prints row runState().row of them; the printing box counts
  // them under rowsName.
  std::function<int64_t()> ownRows;
  std::string rowsName = "Movies";
};

void registerReportKind(char kindLetter, ReportKindProcs procs);
// The procedures of a kind, or null when no module registered it.
ReportKindProcs* reportKindProcs(char kindLetter);

// Decides whether a movie is printed (the query's test), for the list kinds when the
// run is for selected movies.
using MovieSelection = std::function<bool(const catalog::MovieRecord&)>;

struct RunState {
  PageGeometry geometry;
  int key = 1;                  // index the run reads through
  int line = 0;                 // lines printed on the page
  int page = 0;
  bool paging = true;
  bool pageHeadingPrinted = false;
  bool columnHeadingPrinted = false;
  bool repeatColumnHeadings = true;
  bool hasData = false;         // a movie is being printed on this page
  bool pageHasBody = false;     // the page holds lines other than its headings
  int pageStartDepth = 0;       // startPage calls in progress
  bool pageLengthReplaced = false;
  std::string startTape = "000000";
  std::string endTape = "zzzzzz";
  bool recordComplete = true;   // CATALOG/MEMO: no movie is partly printed
  catalog::MovieRecord working;     // the movie being printed
  catalog::MovieRecord lookAhead;   // the next one (blank after the last)
  bool haveLookAhead = false;
  int64_t row = 0;              // the row a kind with rows of its own prints (ownRows)
  // The files of the run and the selection; set by runReport for its duration.
  catalog::FileSet* files = nullptr;
  MovieSelection selection;
};
RunState& runState();
// The module's start-up.
void startReportRun();

// Resets the run state for a run (tape range for all movies, counters, flags, the
// label state through the kinds), the record-complete flag set.
void prepareReportRun();
// The range of tapes a tape label run of selected movies prints (the two tape numbers
// the query screen asks for), blanks removed and cut to 6 characters. A blank first tape
// starts at the first tape, a blank last tape goes on to the last one.
void setTapeRange(std::string_view first, std::string_view last);
// The device name and the geometry for the report options.
void setPageGeometry();
// The page length of the setup as a printed or written run uses it: the number, or 66
// when it is shorter than kMinimumPageLength (0 and text that is no number included);
// pageLengthReplaced is then set.
int setupPageLength();

// The run (steps from the readiness questions to the finished output). The files must
// be open; selection is used for the list kinds when the run is for selected movies.
void runReport(catalog::FileSet& files, const MovieSelection& selection);

// ---- for the kinds ----

// Called before every printed line (installed as the rows' line hook).
void lineHook();
// Ends the page: with filling, blank lines to its end and the pause.
void endPage(bool fill);
// The page heading and the column heading when due.
void startPage();
// A new page unless `lines` more lines fit above the bottom reserve. True when a new
// page was started.
bool ensureRoom(int lines);
// The column heading's room check: heading room plus detail room.
bool headingRoomCheck();
// Tape labels: the look-ahead movie has another tape number.
bool tapeChanges();
// The working movie's memo text (4096 characters; blank when it has none).
std::string workingMemo();

}  // namespace reports
