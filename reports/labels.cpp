#include "reports/labels.h"

#include <algorithm>

#include "catalog/setuprecord.h"
#include "reports/options.h"
#include "reports/printer.h"
#include "reports/reportrun.h"
#include "reports/standard.h"
#include "support/text.h"

namespace reports {

namespace {

using catalog::MovieField;

constexpr int kSpineLabelLines = 4;
constexpr int kSpineMovies = 3;  // sheets: movies on one spine label
constexpr int kCardShift = 17;   // sheets: index cards stand this many columns right

LabelState& state() {
  static LabelState s;
  return s;
}

const catalog::MovieRecord& movie() { return runState().working; }
std::string field(MovieField f) { return movie().get(f); }
std::string trimmed(MovieField f) { return support::trimRight(movie().get(f)); }
// A field at exactly its stored width.
std::string fixed(MovieField f, int width) { return support::padText(field(f).substr(0, static_cast<size_t>(width)), width, true); }

ReportRow& heading() { return rowState().heading; }
ReportRow& detail() { return rowState().detail; }

bool epsonOnLaserJet() { return printerState().epsonOnLaserJet; }

// The tape the next tape line names: the working movie's while its lines are being
// printed, the next movie's once they are done.
std::string tapeOfLabel() {
  const RunState& r = runState();
  return (state().workingDone ? r.lookAhead : r.working).get(MovieField::TapeNo);
}

std::array<std::string, kLabelColumnLines>& currentColumn() {
  LabelState& s = state();
  return s.columns[static_cast<size_t>(s.column)];
}

void emptyColumns() {
  for (auto& column : state().columns) column.fill(std::string(kLabelColumnWidth, ' '));
}

// The start of a column heading: room for it and a movie, and the heading row.
bool beginHeading() {
  if (!headingRoomCheck()) return false;
  flushRow(heading());
  return true;
}

// ---- the start, the end and the steps of a run ----

void startOfRun(char kindLetter) {
  LabelState& s = state();
  s = LabelState{};
  emptyColumns();
  s.sheets = laserJetSheetsFor(kindLetter);
  if (!s.sheets) return;
  PageGeometry& g = runState().geometry;
  g.pageLength = setupPageLength();
  g.bottomReserve = kindLetter == kind::kVhsSpine ? 0 : kindLetter == kind::kVhsTop ? 1 : 2;
  g.headingRoom = 0;
  g.detailRoom = 0;
  if (kindLetter == kind::kVhsTop) s.lineCounter = kFirstTitleLine;
  if (catalog::setupState().record.labelPause != "N") g.pause = true;
}

// The movie's lines are printed; the next label begun belongs to the next movie.
void detailDone() { state().workingDone = true; }

void afterEachMovie() { state().workingDone = false; }

// The tape line of a LaserJet top label in line 1 of the current label.
void placeTopTapeLine(const std::string& tape) {
  addField(heading(), "# " + tape, "8X", 23, 'R', false, "B");
  placeInColumn(heading(), 1);
}

// Finishes the label in the current column and moves on to the next one, which gets
// the tape line of `tape` when `named`.
void advanceTopLabel(const std::string& tape, bool named) {
  LabelState& s = state();
  s.arranging = true;
  ++s.pairCount;
  s.lineCounter = kFirstTitleLine;
  if (s.pairCount >= 2) {
    printLabelPair();
    blankLines(2);
    s.pairCount = 0;
    s.column = LabelColumn::First;
  }
  if (named) placeTopTapeLine(tape);
  s.arranging = false;
}

bool titleOnFirstLabel() {
  const auto& first = state().columns[0];
  for (int i = kFirstTitleLine; i <= kLabelColumnLines; ++i)
    if (!support::isBlank(first[static_cast<size_t>(i - 1)])) return true;
  return false;
}

// ---- LABELS-REGULAR ----

void regularHeading() {
  if (!beginHeading()) return;
  addField(heading(), tapeOfLabel(), "6X", 32, 'R');
  flushRow(heading());
}

void regularDetail() {
  addField(detail(), field(MovieField::Title), "33X", 33);
  flushRow(detail());
  detailDone();
}

// ---- VHS-SPINE ----

// The spine line's text: the tape and a blank on the first line of a label, 7 blanks
// on the others; then the title, the rating and the time.
std::string spineText(bool firstLine) {
  LabelState& s = state();
  s.currentTape = field(MovieField::TapeNo);
  const std::string lead = firstLine ? fixed(MovieField::TapeNo, 6) + " " : std::string(7, ' ');
  return lead + fixed(MovieField::Title, 38) + " " + fixed(MovieField::Rating, 5) + " " + fixed(MovieField::Time, 3);
}

void spineDetail() {
  LabelState& s = state();
  if (s.sheets) {
    addField(detail(), std::string(13, ' ') + spineText(s.lineCounter == 0), "68X", 68);
    flushRow(detail());
    ++s.lineCounter;
  } else {
    // A full label ends before the line is built, so that the first line of the next
    // label carries the tape.
    (void)ensureRoom(1);
    addField(detail(), spineText(runState().line == 0), "55X", 55);
    flushRow(detail());
  }
  detailDone();
}

void spinePageTop() {
  LabelState& s = state();
  if (!s.sheets) return;
  if (epsonOnLaserJet()) {
    writeReportText(kEpsonTopOfSheet, false);
  } else if (!s.halfLineSent) {
    writeReportText(kHalfLineAdvance, false);
  }
  s.halfLineSent = true;
  if (epsonOnLaserJet()) blankLines(1);
}

void spineAfterMovie() {
  LabelState& s = state();
  if (s.sheets && (tapeChanges() || s.lineCounter >= kSpineMovies)) finishSpineLabel();
  afterEachMovie();
}

// ---- VHS TOP ----

void topHeading() {
  LabelState& s = state();
  if (s.sheets) {
    // The labels of a pair are named as they are begun; a page begun while they are
    // moved on (a pair printed over a page end) has nothing to add.
    if (s.arranging || !support::isBlank(currentColumn()[0])) return;
    placeTopTapeLine(tapeOfLabel());
    return;
  }
  if (!beginHeading()) return;
  blankLines(1);
  addField(heading(), "# " + tapeOfLabel(), "8X", 28, 'R');
  flushRow(heading());
  blankLines(1);
  addField(heading(), "MOVIE TITLE", "11X", 28, 'C', false, "B");
  flushRow(heading());
  addField(heading(), std::string(kLabelColumnWidth, '-'), "28X", 28);
  flushRow(heading());
}

void topDetail() {
  LabelState& s = state();
  if (s.sheets) {
    // A full label: the tape goes on on the next one, its tape line repeated.
    if (s.lineCounter > kLabelColumnLines) {
      s.column = LabelColumn::Second;
      advanceTopLabel(field(MovieField::TapeNo), true);
    }
    addField(detail(), field(MovieField::Title), "28X", 28);
    placeInColumn(detail(), s.lineCounter);
    ++s.lineCounter;
  } else {
    addField(detail(), field(MovieField::Title), "28X", 28, 'L', false, "B");
    flushRow(detail());
  }
  detailDone();
}

void topPageTop() {
  if (!state().sheets) return;
  blankLines(epsonOnLaserJet() ? 5 : 4);
}

void topAfterMovie() {
  if (state().sheets && tapeChanges()) nextTopLabel();
  afterEachMovie();
}

void topEndOfData() {
  LabelState& s = state();
  if (!s.sheets || !titleOnFirstLabel()) return;
  s.arranging = true;
  printLabelPair();
  s.arranging = false;
}

// ---- INDEX CARDS ----

// Lines a wrapping card field takes beyond its first.
int extraLines(MovieField f, int width) {
  const std::string text = formatField(field(f), "68X", width, 'L');
  return static_cast<int>(wrapPieces(text, width, width).size()) - 1;
}

void cardHeading() {
  if (!beginHeading()) return;
  blankLines(1);
}

void cardDetail() {
  const bool lj = state().sheets;
  const auto padded = [lj](const std::string& text) { return lj ? std::string(kCardShift, ' ') + text : text; };
  // A text field in the card's first column: picture n + 17 and width w + 17 on sheets.
  const auto lead = [&](const std::string& text, int pictureLength, int width) {
    const int shift = lj ? kCardShift : 0;
    addField(detail(), padded(text), std::to_string(pictureLength + shift) + "X", width + shift);
  };
  const auto endLine = [] {
    flushRow(detail());
    blankLines(1);
  };
  const std::string margin = lj ? std::string(19, ' ') : std::string(2, ' ');
  const std::string marginPicture = std::to_string(margin.size()) + "X";
  const int marginWidth = static_cast<int>(margin.size());

  lead("  " + field(MovieField::Title), 42, 44);
  addField(detail(), field(MovieField::Rating), "5X", 5);
  endLine();

  lead("  " + trimmed(MovieField::StarL) + ", " + field(MovieField::StarF), 26, 28);
  addField(detail(), trimmed(MovieField::CoStarL) + ", " + field(MovieField::CoStarF), "24X", 24);
  endLine();

  addField(detail(), margin, marginPicture, marginWidth);
  addField(detail(), field(MovieField::Cast), "68X", 46, 'L', true);
  endLine();

  lead("  " + trimmed(MovieField::DirL) + ", " + field(MovieField::DirF), 26, 28);
  addField(detail(), "  " + field(MovieField::Year), "6X", 6);
  endLine();

  lead("  " + field(MovieField::Cat), 12, 14);
  addField(detail(), "  " + field(MovieField::Pub), "14X", 14);
  endLine();

  lead("  " + field(MovieField::MovNo), 9, 11);
  addField(detail(), "  " + field(MovieField::Critics), "8X", 10);
  addField(detail(), "  " + field(MovieField::Color), "4X", 4);
  endLine();

  lead("  " + field(MovieField::TapeNo), 8, 10);
  addField(detail(), startPositionText(movie()), "8X", 10);
  addField(detail(), stopPositionText(movie()), "8X", 10);
  addField(detail(), field(MovieField::Speed), "5X", 7);
  addField(detail(), field(MovieField::Time), "3X", 3);
  endLine();

  addField(detail(), margin, marginPicture, marginWidth);
  addField(detail(), field(MovieField::Note), "68X", 46, 'L', true);
  flushRow(detail());

  // The blank lines that end the card, less the lines its cast and note wrapped onto,
  // so that every card has the same height.
  const int trailing = deviceIsScreen() ? 7 : lj ? 3 : 2;
  blankLines(std::max(0, trailing - extraLines(MovieField::Cast, 46) - extraLines(MovieField::Note, 46)));
}

void cardPageTop() {
  if (!state().sheets) return;
  blankLines(epsonOnLaserJet() ? 4 : 3);
}

void registerLabelKind(char kindLetter, ReportKindProcs procs) {
  procs.startOfRun = [kindLetter] { startOfRun(kindLetter); };
  procs.onLabelSheets = [] { return state().sheets; };
  if (!procs.afterRecord) procs.afterRecord = afterEachMovie;
  registerReportKind(kindLetter, std::move(procs));
}

}  // namespace

LabelState& labelState() { return state(); }

void startLabels() {
  state() = LabelState{};
  emptyColumns();

  ReportKindProcs regular;
  regular.columnHeading = regularHeading;
  regular.detail = regularDetail;
  regular.pageTop = [] {};
  registerLabelKind(kind::kLabelsRegular, regular);

  ReportKindProcs spine;
  spine.detail = spineDetail;
  spine.pageTop = spinePageTop;
  spine.afterRecord = spineAfterMovie;
  registerLabelKind(kind::kVhsSpine, spine);

  ReportKindProcs top;
  top.columnHeading = topHeading;
  top.detail = topDetail;
  top.pageTop = topPageTop;
  top.afterRecord = topAfterMovie;
  // A new tape goes on the second label of the pair (nextTopLabel moves back to the
  // first once the pair is printed).
  top.onTapeChange = [] { state().column = LabelColumn::Second; };
  top.endOfData = topEndOfData;
  registerLabelKind(kind::kVhsTop, top);

  ReportKindProcs cards;
  cards.columnHeading = cardHeading;
  cards.detail = cardDetail;
  cards.pageTop = cardPageTop;
  registerLabelKind(kind::kIndexCards, cards);
}

bool laserJetSheetsFor(char kindLetter) {
  return (kindLetter == kind::kVhsSpine || kindLetter == kind::kVhsTop || kindLetter == kind::kIndexCards) &&
         deviceIsPort() && printerState().configName == kLaserJetConfig;
}

void finishSpineLabel() {
  LabelState& s = state();
  blankLines(kSpineLabelLines - s.lineCounter);
  s.lineCounter = 0;
}

void nextTopLabel() {
  const RunState& r = runState();
  advanceTopLabel(r.lookAhead.get(MovieField::TapeNo), r.haveLookAhead);
}

void printLabelPair() {
  LabelState& s = state();
  const auto& first = s.columns[0];
  const auto& second = s.columns[1];
  for (int i = 1; i <= kLabelColumnLines; ++i) {
    const size_t n = static_cast<size_t>(i - 1);
    lineHook();
    if (i == 1) {
      writeReportText(std::string(14, ' ') + first[n] + std::string(10, ' ') + second[n], true);
    } else {
      writeReportText(std::string(10, ' ') + first[n] + std::string(5, ' ') + second[n], true);
    }
  }
  emptyColumns();
  rowState().rowEmpty = true;
}

void placeInColumn(ReportRow& row, int n) {
  if (n >= 1 && n <= kLabelColumnLines) currentColumn()[static_cast<size_t>(n - 1)] = row.lines[0];
  clearRow(row);
}

}  // namespace reports
