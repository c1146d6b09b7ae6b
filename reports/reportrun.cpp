#include "reports/reportrun.h"

#include <algorithm>
#include <map>

#include "catalog/memochain.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "reports/options.h"
#include "reports/printer.h"
#include "reports/reportrow.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace reports {

namespace keys = platform::keys;

namespace {

constexpr uint8_t kPromptAttr = 0x4F;  // white on red
constexpr int kPromptRow = 25;
constexpr double kNoticeSeconds = 3;
// While movies are skipped, a key is looked for after this many of them.
constexpr int kScanKeyCheck = 1024;

RunState& state() {
  static RunState s;
  return s;
}

std::map<char, ReportKindProcs>& kinds() {
  static std::map<char, ReportKindProcs> k;
  return k;
}

ReportKindProcs* currentProcs() { return reportKindProcs(reportOptions().reportKind); }

// The kind lays its labels out on label sheets itself in this run.
bool onLabelSheets() {
  const ReportKindProcs* procs = currentProcs();
  return procs != nullptr && procs->onLabelSheets && procs->onLabelSheets();
}

// A device that takes everything: lets WriteToDevice ask its question while no line is
// written (a long scan over movies that are not selected).
class NoOutput : public screen::OutputDevice {
 public:
  int write(std::string_view, bool) override { return 0; }
};

// A prompt centred on the bottom row in white on red; clearRow clears it again.
void showBottomPrompt(std::string_view text) {
  const int row = std::min(kPromptRow, screen::Rows());
  platform::Console& con = *platform::host().console;
  const uint8_t saved = con.textAttribute();
  con.setTextAttribute(kPromptAttr);
  const platform::HardwareCursor cursor = con.cursor();
  support::clearScreenLine(row);
  con.setCursorPosition(cursor.column, cursor.row);
  con.setTextAttribute(saved);
  screen::WriteText(support::centerText(text, screen::Columns()), kPromptAttr, 1, row, nullptr);
}

void clearBottomRow() {
  const int row = std::min(kPromptRow, screen::Rows());
  platform::Console& con = *platform::host().console;
  const platform::HardwareCursor cursor = con.cursor();
  support::clearScreenLine(row);
  con.setCursorPosition(cursor.column, cursor.row);
}

void pausePrompt() {
  // A label sheet is fed by hand: what has been printed on it goes to the printer
  // before the user is asked to feed the next one.
  const bool sheet = onLabelSheets();
  if (sheet) {
    handOverOutput();
    if (reportStatus() != 0) return;
  }
  showBottomPrompt(sheet ? kLabelSheetPause : kPagePause);
  for (;;) {
    const uint8_t key = support::readKey();
    if (screen::ExtendedKey()) continue;
    if (key == keys::kEsc) {
      setReportStatus(screen::kOutputStopped);
      break;
    }
    if (key == keys::kEnter) break;
  }
  clearBottomRow();
}

void endOfDataPrompt() {
  showBottomPrompt(kEndOfData);
  for (;;) {
    const uint8_t key = support::readKey();
    if (key == ' ' && !screen::ExtendedKey()) break;
  }
  clearBottomRow();
}

// The fill part of endPage: blank lines to the end of the page, then the pause.
void fillPage() {
  RunState& r = state();
  r.paging = false;
  for (int n = r.geometry.pageLength - r.line; n > 0 && reportStatus() == 0; --n) writeReportText(" ", true);
  r.line = 0;
  r.paging = true;
  if (reportStatus() != screen::kOutputStopped && r.geometry.pause) pausePrompt();
}

void newPage() {
  endPage(true);
  startPage();
}

// A heading text placed in a width: right-aligned ('R') or centred ('C'). The pictures
// are as long as the texts, so that the alignment places them. A width narrower than
// the text (a narrow custom layout) takes the whole text, so that no page number or
// title is cut; a width beyond what one field holds (a custom layout wider than 254
// columns) is filled in pieces, so that the text still stands where the width puts it.
void addHeadingText(ReportRow& row, const std::string& text, int width, char align, const std::string& modes) {
  width = std::max(width, static_cast<int>(text.size()));
  if (width <= kMaxFieldWidth) {
    addField(row, text, text.empty() ? "X" : std::to_string(text.size()) + "X", width, align, false, modes);
    return;
  }
  const size_t blanks = static_cast<size_t>(width) - text.size();
  const size_t before = align == 'C' ? blanks / 2 : blanks;
  const std::string placed = std::string(before, ' ') + text + std::string(blanks - before, ' ');
  for (size_t at = 0; at < placed.size(); at += kMaxFieldWidth) {
    const std::string piece = placed.substr(at, kMaxFieldWidth);
    addField(row, piece, std::to_string(piece.size()) + "X", static_cast<int>(piece.size()), 'L', false, modes);
  }
}

void printPageHeading() {
  ReportKindProcs* procs = currentProcs();
  if (procs == nullptr) return;
  if (procs->pageTop) {
    procs->pageTop();
    return;
  }
  if (deviceIsPort() && printerState().configName != kLaserJetConfig) blankLines(procs->printerTopLines);
  ReportRow row;
  addHeadingText(row, "Page: " + std::to_string(state().page), procs->pageLineWidth, 'R', procs->headingModes);
  flushRow(row);
  addHeadingText(row, reportOptions().reportTitle, procs->titleWidth, 'C', procs->headingModes);
  flushRow(row);
}

bool readStored(int32_t ref, catalog::MovieRecord& record) {
  RunState& r = state();
  engine::DataFile& data = r.files->data();
  if (ref <= 0 || ref >= engine::recordSlots(data)) return false;
  engine::readRecord(data, ref, record.data());
  return record.status() == catalog::kStatusInUse;
}

bool selected(const catalog::MovieRecord& record) {
  const RunState& r = state();
  const ReportOptions& o = reportOptions();
  if (o.reportQueryChoice != 'B' || isTapeLabelKind(o.reportKind) || !r.selection) return true;
  return r.selection(record);
}

void checkStopDuringScan() {
  if (!support::keyPressed()) return;
  NoOutput none;
  screen::WriteToDevice(none, "", false);
}

// Reads the next movie to print into the look-ahead record: the first one at or after
// the start key, or the one after the look-ahead's index position. False (and the
// look-ahead blank) when there is none or the run was stopped.
bool scan(bool first) {
  RunState& r = state();
  const bool tapeRange = isTapeLabelKind(reportOptions().reportKind);
  engine::IndexFile& index = r.files->index(r.key);
  int32_t ref = 0;
  std::string key;
  bool found = false;
  if (first) {
    key = tapeRange ? r.startTape : std::string();
    engine::resetPosition(index);
    found = engine::findAtLeast(index, ref, key);
  } else {
    found = engine::stepNext(index, ref, key);
  }
  int skipped = 0;
  while (found && reportStatus() == 0) {
    if (tapeRange && key.substr(0, 6) > r.endTape) break;
    if (readStored(ref, r.lookAhead) && selected(r.lookAhead)) return true;
    if (++skipped % kScanKeyCheck == 0) checkStopDuringScan();
    if (reportStatus() != 0) break;
    found = engine::stepNext(index, ref, key);
  }
  catalog::blankRecord(r.lookAhead);
  return false;
}

// How many movies the run will print, when that is known without reading them: a run
// of all movies prints one per entry of its index. -1 otherwise.
int64_t knownTotal() {
  RunState& r = state();
  const ReportOptions& o = reportOptions();
  if (o.reportQueryChoice == 'B' || isTapeLabelKind(o.reportKind)) return -1;
  engine::IndexFile& index = r.files->index(r.key);
  engine::resetPosition(index);
  int64_t n = 0;
  int32_t ref = 0;
  std::string key;
  while (engine::stepNext(index, ref, key)) ++n;
  return n;
}

// The rows of a kind that makes its own: each printed as a movie is, with its page and
// column headings.
void printOwnRows(ReportKindProcs& procs) {
  RunState& r = state();
  const int64_t rows = procs.ownRows();
  printerState().moviesTotal = rows;
  for (r.row = 0; r.row < rows && reportStatus() == 0; ++r.row) {
    r.hasData = true;
    startPage();
    procs.detail();
    r.hasData = false;
    noteMovieWritten();
  }
}

// B, H, D of a kind on a device; false for a combination no run uses.
bool geometryOf(char k, char dev, PageGeometry& g) {
  const bool screen = dev == device::kScreen;
  const bool printer = dev == device::kPrinter;
  auto set = [&g](int b, int h, int d) {
    g.bottomReserve = b;
    g.headingRoom = h;
    g.detailRoom = d;
    return true;
  };
  switch (k) {
    case kind::kSmall:
    case kind::kCustom: return screen ? set(0, 5, 0) : set(5, 4, 0);
    case kind::kStars: return screen ? set(0, 3, 0) : set(5, 4, 0);
    case kind::kLarge: return screen ? false : set(5, 4, 0);
    case kind::kCatalogMemo: return screen ? false : printer ? set(3, 1, 3) : set(5, 4, 0);
    case kind::kCatalog: return screen ? false : printer ? set(3, 0, 5) : set(3, 2, 5);
    case kind::kLabelsRegular: return set(1, 1, 0);
    case kind::kVhsSpine: return set(2, 0, 0);
    case kind::kVhsTop: return set(1, 5, 0);
    // A card is one page on the disk as on the printer (the screen keeps a line free).
    case kind::kIndexCards: return screen ? set(1, 1, 0) : set(0, 1, 0);
    default: return false;
  }
}

}  // namespace

void registerReportKind(char kindLetter, ReportKindProcs procs) { kinds()[kindLetter] = std::move(procs); }

ReportKindProcs* reportKindProcs(char kindLetter) {
  auto it = kinds().find(kindLetter);
  return it == kinds().end() ? nullptr : &it->second;
}

RunState& runState() { return state(); }

void startReportRun() { state() = RunState{}; }

void prepareReportRun() {
  RunState& r = state();
  if (reportOptions().reportQueryChoice == 'A') {
    r.startTape = "000000";
    r.endTape = "zzzzzz";
  }
  r.page = 0;
  r.line = 0;
  r.pageHeadingPrinted = false;
  r.columnHeadingPrinted = false;
  r.hasData = false;
  r.pageHasBody = false;
  r.pageStartDepth = 0;
  r.paging = true;
  r.repeatColumnHeadings = true;
  r.recordComplete = true;
  rowState().rowEmpty = true;
  printerState().epsonOnLaserJet = false;
}

void setTapeRange(std::string_view first, std::string_view last) {
  RunState& r = state();
  r.startTape = support::removeBlanks(first).substr(0, 6);
  r.endTape = support::removeBlanks(last).substr(0, 6);
  if (r.endTape.empty()) r.endTape = "zzzzzz";
}

int setupPageLength() {
  RunState& r = state();
  const int n = support::textToInt(catalog::setupState().record.pageLength);
  r.pageLengthReplaced = n < kMinimumPageLength;
  return r.pageLengthReplaced ? kDefaultPageLength : n;
}

void setPageGeometry() {
  RunState& r = state();
  const ReportOptions& o = reportOptions();
  const char k = o.reportKind;
  printerState().deviceName = deviceNameFor(o.device);
  r.key = isTapeLabelKind(k) ? 6 : std::clamp(o.sortOrder - 'A' + 1, 1, catalog::kKeyCount);
  r.pageLengthReplaced = false;
  PageGeometry& g = r.geometry;
  if (o.device != device::kScreen) {
    switch (k) {
      case kind::kLabelsRegular:
      case kind::kVhsSpine: g.pageLength = 6; break;
      case kind::kVhsTop: g.pageLength = 12; break;
      case kind::kIndexCards: g.pageLength = 18; break;
      default: g.pageLength = setupPageLength(); break;
    }
    g.pause = false;
  }
  (void)geometryOf(k, o.device, g);
  RowState& rows = rowState();
  const ReportKindProcs* procs = reportKindProcs(k);
  rows.continuation = ContinuationRule{};
  rows.continuationNarrowing = 0;
  if (procs != nullptr) {
    rows.continuation = o.device == device::kScreen    ? procs->continuationOnScreen
                        : o.device == device::kPrinter ? procs->continuationOnPrinter
                                                       : procs->continuationOnDisk;
    rows.continuationNarrowing = procs->continuationNarrowing;
  }
  if (procs != nullptr && procs->prepare) procs->prepare();
}

void runReport(catalog::FileSet& files, const MovieSelection& selection) {
  RunState& r = state();
  platform::Console& con = *platform::host().console;
  ReportKindProcs* procs = currentProcs();
  con.clearScreen();
  setReportStatus(0);
  const int savedDelay = screen::ScreenSaveDelay();
  screen::SetScreenSaveDelay(0);
  r.files = &files;
  r.selection = selection;
  rowState().lineHook = lineHook;

  if (procs != nullptr && checkOutputReady()) {
    clearRow(rowState().detail);
    clearRow(rowState().heading);
    if (openReportOutput(reportOptions().reportFileName, procs->wide)) {
      con.clearScreen();
      if (deviceIsScreen()) {
        r.geometry.pageLength = kScreenPageLength;
        r.geometry.pause = true;
      } else {
        printerState().rowsName = procs->rowsName;
        printerState().moviesTotal = procs->ownRows ? -1 : knownTotal();
        openPrintingBox();
      }
      if (procs->startOfRun) procs->startOfRun();
      // The page length in force is known now (label sheets take theirs at the start).
      if (r.pageLengthReplaced) screen::MessageBox("", kPageLengthReplaced, kNoticeSeconds);
      endPage(false);
      if (procs->ownRows) printOwnRows(*procs);
      bool current = !procs->ownRows && scan(true);
      while (current && reportStatus() == 0) {
        r.working = r.lookAhead;
        r.haveLookAhead = scan(false);
        if (reportStatus() != 0) break;
        r.hasData = true;
        startPage();
        procs->detail();
        if (!onLabelSheets() && tapeChanges()) {
          // Every tape gets its own label; the next one's heading only when a movie follows.
          r.columnHeadingPrinted = false;
          endPage(true);
          r.hasData = r.haveLookAhead;
          startPage();
        }
        if (procs->afterRecord) procs->afterRecord();
        r.hasData = false;
        noteMovieWritten();
        current = r.haveLookAhead;
      }
      if (reportStatus() == 0 && procs->endOfData) procs->endOfData();
      if (r.line != 0) fillPage();
      setBaseMode(false);
      showPrintingProgress();
      if (reportStatus() == 0) endOfDataPrompt();
    }
  }
  screen::SetScreenSaveDelay(savedDelay);
  finishReportOutput();
  r.files = nullptr;
  r.selection = nullptr;
}

void lineHook() {
  RunState& r = state();
  const PageGeometry& g = r.geometry;
  // A page ends only once it holds something besides its headings, so a page too short
  // for its headings runs on instead of starting page after page.
  if (r.paging && r.pageStartDepth == 0 && r.pageHasBody && g.pageLength - r.line <= g.bottomReserve) newPage();
  ++r.line;
  if (r.line > g.pageLength) {
    r.line = 0;
    ++r.page;
  }
  if (r.paging && r.pageStartDepth == 0) r.pageHasBody = true;
}

void endPage(bool fill) {
  RunState& r = state();
  if (fill) fillPage();
  ++r.page;
  r.pageHeadingPrinted = false;
  r.pageHasBody = false;
  if (r.repeatColumnHeadings) r.columnHeadingPrinted = false;
}

void startPage() {
  RunState& r = state();
  ++r.pageStartDepth;
  if (!r.pageHeadingPrinted) {
    r.pageHeadingPrinted = true;
    printPageHeading();
  }
  if (!r.columnHeadingPrinted && r.hasData) {
    r.columnHeadingPrinted = true;
    if (ReportKindProcs* procs = currentProcs(); procs != nullptr && procs->columnHeading) procs->columnHeading();
  }
  --r.pageStartDepth;
}

bool ensureRoom(int lines) {
  RunState& r = state();
  const PageGeometry& g = r.geometry;
  if (g.pageLength - r.line - g.bottomReserve >= lines || !r.pageHasBody) return false;
  newPage();
  return true;
}

bool headingRoomCheck() {
  const PageGeometry& g = state().geometry;
  return !ensureRoom(g.headingRoom + g.detailRoom);
}

bool tapeChanges() {
  RunState& r = state();
  if (!isTapeLabelKind(reportOptions().reportKind)) return false;
  const bool changes =
      r.working.get(catalog::MovieField::TapeNo) != r.lookAhead.get(catalog::MovieField::TapeNo);
  if (changes) {
    if (ReportKindProcs* procs = currentProcs(); procs != nullptr && procs->onTapeChange) procs->onTapeChange();
  }
  return changes;
}

std::string workingMemo() {
  RunState& r = state();
  std::string buffer = catalog::blankMemoBuffer();
  const int32_t first = r.working.memo();
  if (r.files != nullptr && first != 0) {
    catalog::readMemo(r.files->data(), first, catalog::catalogueMemoGeometry(), buffer);
  }
  return buffer;
}

}  // namespace reports
