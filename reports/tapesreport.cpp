/*
 * Registers the TAPES report kind, which prints one row per tape rather than per movie. tapesRows
 * tallies the movies of the open data file into per-tape totals and keeps them in a function-local
 * static state. The run then calls tapesDetail with runState().row as an index into that list, and
 * tapesEnd adds a summary line. tapesGeometry sets the page reserves for the chosen device, and
 * startTapesReport resets the state before registering.
 */
#include "reports/tapesreport.h"

#include "catalog/setuprecord.h"
#include "reports/options.h"
#include "reports/reportrow.h"
#include "reports/reportrun.h"
#include "support/text.h"

namespace reports {

namespace {


TapesReportState& state() {
  // One static state is shared by the row count, detail and end procedures, so it holds the tally
  // from the latest tapesRows call.
  static TapesReportState s;
  return s;
}

ReportRow& heading() { return rowState().heading; }
ReportRow& detail() { return rowState().detail; }

void tapesHeading() {
  if (!headingRoomCheck()) return;
  flushRow(heading());
  blankLines(1);
  addField(heading(), std::string(kTapeColumnsHeading) + "NOTE", "79X", 79, 'L', false, "B");
  flushRow(heading());
  addField(heading(), "-", "", 79, 'F');
  flushRow(heading());
}

std::string number(int64_t n) { return support::groupedNumber(n); }

void tapesDetail() {
  (void)ensureRoom(runState().geometry.detailRoom);
  flushRow(detail());
  if (reportOptions().spacing == 'B') blankLines(1);
  const TapesReportState& s = state();
  const auto row = static_cast<size_t>(runState().row);
  // A row past the end of the tally prints nothing beyond the flushed row and any spacing line.
  if (row >= s.tapes.size()) return;
  const catalog::TapeRoom& t = s.tapes[row];
  ReportRow& r = detail();
  addField(r, tapeColumns(t), "47X", 47);
  // The note wraps within 32 columns.
  addField(r, tapeNote(t), "64X", 32, 'L', true);
  flushRow(r);
}

int64_t tapesRows() {
  TapesReportState& s = state();
  RunState& run = runState();
  s.tapeLength = catalog::readTapeLength("");
  catalog::CollectionTally tally(catalog::setupState().record.categories, s.tapeLength);
  // Only the selected movies are tallied when reportQueryChoice is 'B' and the run has a
  // selection; otherwise an empty MovieSelection is passed.
  const bool selectedOnly = reportOptions().reportQueryChoice == 'B' && run.selection;
  catalog::tallyMovies(run.files->data(), tally, selectedOnly ? run.selection : MovieSelection{});
  s.tapes = tally.tapes();
  return static_cast<int64_t>(s.tapes.size());
}

void tapesEnd() {
  const TapesReportState& s = state();
  if (s.tapes.empty()) return;
  (void)ensureRoom(2);
  blankLines(1);
  addField(detail(), tapesSummary(s.tapes, s.tapeLength), "79X", 79);
  flushRow(detail());
}

void tapesGeometry() {
  PageGeometry& g = runState().geometry;
  const bool screen = reportOptions().device == device::kScreen;
  // The screen gets no bottom reserve and 3 heading lines; other devices get 5 and 4.
  g.bottomReserve = screen ? 0 : 5;
  g.headingRoom = screen ? 3 : 4;
  g.detailRoom = 0;
}

}  // namespace

TapesReportState& tapesReportState() { return state(); }

void startTapesReport() {
  state() = TapesReportState{};
  ReportKindProcs tapes;
  tapes.columnHeading = tapesHeading;
  tapes.detail = tapesDetail;
  tapes.prepare = tapesGeometry;
  tapes.ownRows = tapesRows;
  tapes.rowsName = "Tapes";
  tapes.endOfData = tapesEnd;
  registerReportKind(kind::kTapes, tapes);
}

std::string tapeColumns(const catalog::TapeRoom& t) {
  // The widths are 8 + 5 + 4 × 8 + 2 = 47, matching the detail field.
  return support::padText(t.tape, 8, true) + support::padText(t.speed, 5, true) +
         support::padText(number(t.movies), 8, false) + support::padText(number(t.used), 8, false) +
         support::padText(number(t.length), 8, false) + support::padText(number(t.room), 8, false) + "  ";
}

std::string tapeNote(const catalog::TapeRoom& t) {
  std::string note;
  // Parts are joined with "; ": 2 movies without a length and a room of -15 give "2 without a
  // length; over by 15 min".
  auto add = [&note](const std::string& part) { note += (note.empty() ? "" : "; ") + part; };
  if (t.unknown > 0) add(number(t.unknown) + " without a length");
  if (t.room == 0) add("full");
  if (t.room < 0) add("over by " + number(-t.room) + " min");
  if (t.speed == "MIX") add("mixed speeds, at SP");
  return note;
}

std::string tapesSummary(const std::vector<catalog::TapeRoom>& tapes, int tapeLength) {
  int64_t room = 0, full = 0;
  for (const catalog::TapeRoom& t : tapes) {
    // Only positive rooms add to the room left; a tape with a room of 0 or less counts as full.
    // "minute" is singular only when the room left is exactly 1.
    if (t.room > 0) room += t.room;
    if (t.room <= 0) ++full;
  }
  return "Tapes: " + number(static_cast<int64_t>(tapes.size())) + " of " + catalog::tapeLengthName(tapeLength) +
         "   Room left: " + number(room) + (room == 1 ? " minute" : " minutes") + "   Full or over: " + number(full);
}

}  // namespace reports
