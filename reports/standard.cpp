/*
 * Defines the column heading and detail procedures of five report kinds and registers them, with
 * per-kind settings, in startStandardReports; the run calls them through ReportKindProcs. Each
 * procedure fills the shared heading or detail ReportRow from rowState() with addField and sends
 * it with flushRow, taking the movie's fields from runState().working. CATALOG/MEMO shares
 * runState().recordComplete between its detail and its heading, so a page that starts inside a
 * movie's block repeats the title marked "cont.". runChosenReport fixes the order of the steps of
 * a run.
 */
#include "reports/standard.h"

#include "catalog/memochain.h"
#include "catalog/setuprecord.h"
#include "reports/options.h"
#include "reports/printer.h"
#include "reports/reportrow.h"
#include "support/datetime.h"
#include "support/text.h"

namespace reports {

namespace {

using catalog::MovieField;

// The movie being printed.
const catalog::MovieRecord& movie() { return runState().working; }
std::string field(MovieField f) { return movie().get(f); }
// Trailing blanks are removed so that joined names such as "last, first" carry no padding between
// the parts.
std::string trimmed(MovieField f) { return support::trimRight(movie().get(f)); }

ReportRow& heading() { return rowState().heading; }
ReportRow& detail() { return rowState().detail; }

bool doubleSpacing() { return reportOptions().spacing == 'B'; }
bool onPrinter() { return deviceIsPort(); }

// The start of every movie's block: room for it, the detail row flushed, and the blank
// line before it (SMALL, LARGE and STARS only with double spacing).
void beginBlock(bool alwaysBlank) {
  (void)ensureRoom(runState().geometry.detailRoom);
  // Sends whatever the detail row still holds before the block's own fields are added.
  flushRow(detail());
  if (alwaysBlank || doubleSpacing()) blankLines(1);
}

// The start of every column heading: room for it and a movie, and the heading row.
bool beginHeading() {
  // When headingRoomCheck fails, nothing of the heading is printed.
  if (!headingRoomCheck()) return false;
  flushRow(heading());
  return true;
}

// Fills width columns of the row with the dash, using fill mode 'F'.
void dashes(ReportRow& row, int width) { addField(row, "-", "", width, 'F'); }

// ---- SMALL ----

void smallHeading() {
  if (!beginHeading()) return;
  blankLines(1);
  // The printer form is indented 10 blanks and has no CATEGORY column; screen and disk get
  // CATEGORY instead of the indent.
  if (onPrinter()) {
    addField(heading(), "          TITLE                      STAR         TAPE#   START    RATED TIME", "77X", 79, 'L',
             false, "B");
    flushRow(heading());
    addField(heading(), "          " + std::string(67, '-'), "79X", 79);
    flushRow(heading());
  } else {
    addField(heading(), "TITLE                      STAR         TAPE#   START    RATED CATEGORY    TIME", "79X", 79,
             'L', false, "B");
    flushRow(heading());
    dashes(heading(), 79);
    flushRow(heading());
  }
}

void smallDetail() {
  beginBlock(false);
  ReportRow& row = detail();
  const bool printer = onPrinter();
  // This indent matches the 10 blanks of the printer heading.
  if (printer) addField(row, std::string(10, ' '), "10X", 10, 'L', true);
  // The title picture is 40 wide in 25 columns with wrapping on; the rest goes to the continuation
  // line set in startStandardReports.
  addField(row, field(MovieField::Title), "40X", 25, 'L', true);
  addField(row, "  " + field(MovieField::StarL), "14X", 15);
  addField(row, field(MovieField::TapeNo), "6X", 8);
  addField(row, startPositionText(movie()), "8X", 9);
  addField(row, field(MovieField::Rating), "6X", 6);
  // Category only off the printer, matching the heading.
  if (!printer) addField(row, field(MovieField::Cat), "10X", 12);
  addField(row, field(MovieField::Time), "3X", 4, 'R');
  flushRow(row);
}

// ---- LARGE ----

void largeHeading() {
  if (!beginHeading()) return;
  blankLines(1);
  // The dash row below is 55 + 74 = 129 wide, the LARGE page width.
  addField(heading(), "           TITLE                      STAR          COSTAR            ", "70X", 70);
  addField(heading(), " CAST             CATEGORY   YEAR   RATED  TAPE#   START", "56X", 56);
  flushRow(heading());
  addField(heading(), "           " + std::string(44, '-'), "55X", 55);
  addField(heading(), std::string(74, '-'), "74X", 74);
  flushRow(heading());
}

void largeDetail() {
  beginBlock(false);
  ReportRow& row = detail();
  // The detail widths add up to 11 + 25 + 16 + 14 + 20 + 13 + 6 + 8 + 8 + 8 = 129, the page width
  // registered for LARGE.
  addField(row, std::string(11, ' '), "11X", 11);
  addField(row, field(MovieField::Title), "40X", 25, 'L', true);
  addField(row, "  " + field(MovieField::StarL), "14X", 16);
  addField(row, field(MovieField::CoStarL), "12X", 14);
  // The cast (60 characters) wraps within 20 columns, like the title.
  addField(row, field(MovieField::Cast), "60X", 20, 'L', true);
  // Two blanks and the whole category (ten characters) in its thirteen columns.
  addField(row, "  " + field(MovieField::Cat), "12X", 13);
  addField(row, field(MovieField::Year), "4X", 6);
  addField(row, " " + field(MovieField::Rating), "6X", 8);
  addField(row, field(MovieField::TapeNo), "6X", 8);
  addField(row, startPositionText(movie()), "8X", 8);
  flushRow(row);
}

// ---- STARS ----

void starsHeading() {
  if (!beginHeading()) return;
  blankLines(1);
  addField(heading(), "TITLE                      STAR                      CO-STAR            ", "72X", 74, 'L', false,
           "B");
  flushRow(heading());
  dashes(heading(), 79);
  flushRow(heading());
}

void starsDetail() {
  beginBlock(false);
  ReportRow& row = detail();
  addField(row, field(MovieField::Title), "40X", 25, 'L', true);
  addField(row, "  ", "2X", 2);
  // Stars and co-stars print as "last, first" with trailing blanks trimmed.
  addField(row, trimmed(MovieField::StarL) + ", " + trimmed(MovieField::StarF), "24X", 26);
  addField(row, trimmed(MovieField::CoStarL) + ", " + trimmed(MovieField::CoStarF), "24X", 26);
  flushRow(row);
}

// ---- CATALOG ----

void catalogHeading() {
  if (!beginHeading()) return;
  blankLines(1);
}

void catalogDetail() {
  // CATALOG always gets a blank line before each movie, whatever the spacing. It prints five lines
  // per movie, each within the 76-column page width (the first is 8 + 42 + 12 + 5 + 6 = 73).
  beginBlock(true);
  ReportRow& row = detail();
  addField(row, std::string(8, ' '), "8X", 8);
  addField(row, field(MovieField::Title), "40X", 42, 'L', false, "B");
  addField(row, field(MovieField::Cat), "10X", 12);
  addField(row, field(MovieField::Rating), "5X", 5);
  addField(row, "  " + field(MovieField::Critics), "6X", 6);
  flushRow(row);

  addField(row, std::string(10, ' '), "10X", 10);
  addField(row, trimmed(MovieField::StarF) + " " + field(MovieField::StarL), "25X", 25);
  addField(row, "  " + trimmed(MovieField::CoStarF) + " " + field(MovieField::CoStarL), "27X", 27);
  addField(row, "  " + field(MovieField::Year), "6X", 6);
  addField(row, "  " + field(MovieField::Color), "4X", 4);
  flushRow(row);

  addField(row, std::string(10, ' '), "10X", 10);
  addField(row, field(MovieField::Cast), "68X", 68);
  flushRow(row);

  addField(row, std::string(10, ' '), "10X", 10);
  addField(row, trimmed(MovieField::DirF) + " " + field(MovieField::DirL), "23X", 23);
  addField(row, " " + field(MovieField::TapeNo), "7X", 7);
  addField(row, "  " + startPositionText(movie()), "9X", 9);
  addField(row, " " + field(MovieField::Time), "4X", 4);
  addField(row, " " + field(MovieField::Pub), "13X", 13);
  // The movie number is right-aligned at the end of the line.
  addField(row, "  " + field(MovieField::MovNo), "9X", 9, 'R');
  flushRow(row);

  // A spacer line closes each movie's block.
  addField(row, "  ", "2X", 4);
  flushRow(row);
}

// ---- CATALOG/MEMO ----

void catalogMemoHeading() {
  if (!beginHeading()) return;
  // A blank line opens the heading. The continuation line follows only when the page broke inside
  // a movie's block.
  addField(heading(), std::string(69, ' '), "65X", 67);
  flushRow(heading());
  // recordComplete is false between the title line and the end of catalogMemoDetail, so here it
  // means the page break fell inside a block.
  if (!runState().recordComplete) {
    addField(heading(), "      (" + trimmed(MovieField::Title) + " -- cont.)", "65X", 67, 'L', false, "B");
    flushRow(heading());
  }
}

void catalogMemoDetail() {
  beginBlock(true);
  RunState& r = runState();
  ReportRow& row = detail();

  addField(row, "      " + field(MovieField::Title), "46X", 46, 'L', false, "B");
  flushRow(row);
  // From here on a page that begins inside the block says that the movie goes on; a
  // page break before the title printed leaves nothing to continue.
  r.recordComplete = false;

  addField(row, std::string(11, ' '), "11X", 11);
  addField(row, field(MovieField::Year), "4#", 6);
  addField(row, field(MovieField::Critics), "4X", 6);
  addField(row, field(MovieField::Rating), "5X", 7);
  addField(row, field(MovieField::Color), "2X", 4);
  addField(row, field(MovieField::TapeNo), "6X", 8);
  addField(row, field(MovieField::MovNo), "7X", 9);
  addField(row, field(MovieField::Cat), "10X", 12);
  addField(row, field(MovieField::Time), "3X", 5);
  addField(row, startPositionText(movie()), "8X", 8);
  flushRow(row);

  // The picture holds the longest text the line can be (names of 12 and a cast of 60),
  // and the line continues under itself, 11 columns in, for as many lines as it needs.
  const std::string starring = "           Starring: " + trimmed(MovieField::StarF) + " " + trimmed(MovieField::StarL) +
                               ", " + trimmed(MovieField::CoStarF) + " " + trimmed(MovieField::CoStarL) + ", " +
                               field(MovieField::Cast);
  addField(row, starring, "135X", 78, 'L', true);
  flushRow(row);

  addField(row, "           Directed by: ", "24X", 26);
  addField(row, trimmed(MovieField::DirF) + " " + field(MovieField::DirL), "25X", 27);
  addField(row, "Published by: " + field(MovieField::Pub), "26X", 26);
  flushRow(row);

  // The note line is printed only when the note is not blank.
  if (!support::isBlank(field(MovieField::Note))) {
    addField(row, std::string(11, ' ') + field(MovieField::Note), "79X", 79);
    flushRow(row);
  }

  const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
  // The movie's memo is printed as a block at the width that catalogueMemoGeometry gives.
  printTextBlock(workingMemo(), g.width, "68X", 'L', 204, "", 11);

  addField(row, " ", "X", 3);
  flushRow(row);
  // From here a new page starts cleanly, without the "cont." line.
  r.recordComplete = true;
}

}  // namespace

void startStandardReports() {
  // Members left unset keep ReportKindProcs' defaults; SMALL and STARS set only their procedures
  // and, for SMALL, the continuation lines.
  ReportKindProcs small;
  small.columnHeading = smallHeading;
  small.detail = smallDetail;
  // Line 2 of a row: 2 blanks and its first 77 characters (127 on LARGE), and the
  // blank the title's continuation may begin with deleted on the screen (column 3)
  // and the printer (13; LARGE 14). CATALOG/MEMO: 11 blanks and its first 67, and so
  // every line after it (the "Starring" line is 11 narrower on them, so nothing is cut).
  small.continuationOnScreen = {2, 77, 3};
  small.continuationOnPrinter = {2, 77, 13};
  small.continuationOnDisk = {2, 77, 0};
  registerReportKind(kind::kSmall, small);

  ReportKindProcs large;
  large.columnHeading = largeHeading;
  large.detail = largeDetail;
  // LARGE is 129 columns wide, with an empty headingModes and the wide flag set.
  large.pageLineWidth = 129;
  large.titleWidth = 129;
  large.headingModes = "";
  large.wide = true;
  // Screen and disk share one continuation; only the printer deletes a different column.
  large.continuationOnScreen = large.continuationOnDisk = {2, 127, 0};
  large.continuationOnPrinter = {2, 127, 14};
  registerReportKind(kind::kLarge, large);

  ReportKindProcs stars;
  stars.columnHeading = starsHeading;
  stars.detail = starsDetail;
  registerReportKind(kind::kStars, stars);

  ReportKindProcs catalog;
  catalog.columnHeading = catalogHeading;
  catalog.detail = catalogDetail;
  // CATALOG's page is 76 columns wide; on the printer it takes 2 top lines.
  catalog.pageLineWidth = 76;
  catalog.printerTopLines = 2;
  registerReportKind(kind::kCatalog, catalog);

  ReportKindProcs memo;
  memo.columnHeading = catalogMemoHeading;
  memo.detail = catalogMemoDetail;
  memo.printerTopLines = 2;
  // All three devices use the same continuation, 11 in and 67 wide, with its fourth member set;
  // the narrowing of 11 applies to every line after the second.
  memo.continuationOnScreen = memo.continuationOnPrinter = memo.continuationOnDisk = {11, 67, 0, true};
  memo.continuationNarrowing = 11;
  registerReportKind(kind::kCatalogMemo, memo);
}

namespace {

std::string positionText(const std::string& position) {
  // The setup's tape format "N", or a blank position, leaves the text as stored; any other format
  // goes through counterText.
  if (catalog::setupState().record.tapeFormat == "N" || support::isBlank(position)) return position;
  return support::counterText(position);
}

}  // namespace

std::string startPositionText(const catalog::MovieRecord& m) { return positionText(m.get(MovieField::Start)); }

std::string stopPositionText(const catalog::MovieRecord& m) { return positionText(m.get(MovieField::Stop)); }

void buildReportTitle() {
  ReportOptions& o = reportOptions();
  const std::string_view prefix = titlePrefix(o.reportKind);
  // An empty prefix leaves reportTitle unchanged.
  if (prefix.empty()) return;
  o.reportTitle = std::string(prefix) + support::shortDate(support::todayDigits());
}

void runChosenReport(catalog::FileSet& files, const MovieSelection& selection) {
  // The steps run in this fixed order: prepare, geometry, title, then the run itself.
  prepareReportRun();
  setPageGeometry();
  buildReportTitle();
  runReport(files, selection);
}

}  // namespace reports
