/*
 * Draws RMK's two collection screens from counts gathered in one pass over the data file. A
 * command first checks that the catalogue's files are open. countCollection then fills the shared
 * CollectionScreensState with the counts and the tapes. runScreen loads GLANCE.DSW and GLANCE.DSH,
 * shows window n and loops, drawing and reading keys until Esc; it handles scrolling itself and
 * passes every other key to the command's handler. Both screens scroll through the same top field,
 * and the tape screen's shown list is rebuilt from tapes and findMinutes whenever either changes.
 */
#include "app/collectionscreens.h"

#include <algorithm>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/lookup.h"
#include "app/mainprogram.h"
#include "catalog/setuprecord.h"
#include "platform/keycodes.h"
#include "platform/suspend.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "reports/tapesreport.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace app {

namespace keys = platform::keys;

namespace {

// Rows are cut and padded to this width, the inside width of both windows; chartRowText pads its
// rows to it too.
constexpr int kWidth = 76;
constexpr uint8_t kFillAttr = 0x1F;     // white on blue, as the window
constexpr uint8_t kBarAttr = 0x1E;      // yellow on blue
constexpr uint8_t kCurrentAttr = 0x2F;  // white on green: the chart shown
constexpr uint8_t kNameAttr = 0x1B;     // light cyan on blue: the other charts
// chartRowText puts a space, an 11-character label and a space before the bar, 13 characters from
// column 1, so the bar overlay written at column 14 lands exactly on the bar inside the row text.
constexpr int kBarColumn = 14;
// The longest bar: 44 cells, that is 88 half cells.
constexpr int kBarCells = 44;
// Glance: the totals, the charts' names, the first bar row, the bar rows.
constexpr int kTotalsRow = 1, kChartsRow = 2, kFirstBarRow = 4, kBarRows = 14;
// Tapes: the length, the first tape row, the tape rows, what is shown.
constexpr int kLengthRow = 1, kFirstTapeRow = 4, kTapeRows = 13, kShownRow = 17;
constexpr uint8_t kFullBlock = 0xDB, kHalfBlock = 0xDD;

// One state for the whole program, created on first use; the drawing functions, the commands and
// collectionScreensState() all share it.
CollectionScreensState& state() {
  static CollectionScreensState s;
  return s;
}

screen::TextWindow* window(int n) { return state().screens.window(n); }

// Each row is cut to kWidth and padded with blanks, so a shorter text fully overwrites a longer
// one written there before.
void writeRow(screen::TextWindow* w, int row, const std::string& text, uint8_t attr = kFillAttr) {
  screen::WriteText(support::padText(text.substr(0, kWidth), kWidth, true), attr, 1, row, w);
}

// Only exactly 1 takes the singular word; 0 and 2 both take the plural.
std::string plural(int64_t n, std::string_view one, std::string_view many) {
  return support::groupedNumber(n) + " " + std::string(n == 1 ? one : many);
}

std::string hoursText(int64_t minutes) {
  // Minutes become tenths of an hour, rounded to the nearest: 95 minutes give (950 + 30) / 60 =
  // 16, written as 1, the country's decimal separator, then 6.
  const int64_t tenths = (minutes * 10 + 30) / 60;
  return support::groupedNumber(tenths / 10) + std::string(1, support::countrySettings().decimalSeparator) +
         std::to_string(tenths % 10);
}

// Reads the catalogue once: the counts and the tapes.
void countCollection() {
  CollectionScreensState& s = state();
  // The tape length is read from the current directory (the empty name), not from the data
  // directory, and is handed to the tally.
  s.tapeLength = catalog::readTapeLength("");
  catalog::CollectionTally tally(catalog::setupState().record.categories, s.tapeLength);
  catalog::tallyMovies(catalogue().data(), tally);
  s.counts = tally.counts();
  s.tapes = tally.tapes();
}

// ---- the collection at a glance ----

void drawGlance() {
  CollectionScreensState& s = state();
  screen::TextWindow* w = window(kGlanceWindow);
  const catalog::CollectionCounts& c = s.counts;
  writeRow(w, kTotalsRow,
           " " + plural(c.movies, "movie", "movies") + "   " + plural(c.tapes, "tape", "tapes") + "   " +
               hoursText(c.minutes) + " hours   " + plural(c.memos, "memo", "memos"));
  writeRow(w, kChartsRow, "");
  // Chart names run left to right from column 2, each with a space on either side and one blank
  // column after it; the row was blanked first, so nothing from an earlier draw is left behind.
  int column = 2;
  for (int n = 0; n < catalog::kChartCount; ++n) {
    const std::string name = " " + std::string(catalog::chartName(static_cast<catalog::Chart>(n))) + " ";
    screen::WriteText(name, n == s.chart ? kCurrentAttr : kNameAttr, column, kChartsRow, w);
    column += static_cast<int>(name.size()) + 1;
  }
  const std::vector<catalog::CountRow>& rows = c.charts[static_cast<size_t>(s.chart)];
  int64_t most = 0;
  for (const catalog::CountRow& r : rows) most = std::max(most, r.count);
  // last is the highest first row that still fills the window: 20 rows give 6, so rows 6 to 19
  // make the last page; top is clamped because the chart may have just changed to a shorter one.
  const int last = std::max(0, static_cast<int>(rows.size()) - kBarRows);
  s.top = std::clamp(s.top, 0, last);
  for (int i = 0; i < kBarRows; ++i) {
    const size_t n = static_cast<size_t>(s.top + i);
    const int row = kFirstBarRow + i;
    if (n >= rows.size()) {
      writeRow(w, row, "");
      continue;
    }
    // The row text already holds the bar in the fill colour; writing the bar again at kBarColumn
    // recolours only its blocks.
    writeRow(w, row, chartRowText(rows[n], most, c.movies, kBarCells));
    const std::string bar = chartBar(rows[n].count, most, kBarCells);
    if (!bar.empty()) screen::WriteText(bar, kBarAttr, kBarColumn, row, w);
  }
  // More rows above or below: an arrow at the right edge.
  if (s.top > 0) screen::WriteText("\x18", kNameAttr, kWidth - 1, kFirstBarRow, w);
  // The arrows sit in column kWidth - 1, on the first bar row when rows are hidden above and on
  // the last bar row when rows are hidden below.
  if (s.top < last) screen::WriteText("\x19", kNameAttr, kWidth - 1, kFirstBarRow + kBarRows - 1, w);
}

// ---- the room on the tapes ----

void drawTapes() {
  CollectionScreensState& s = state();
  screen::TextWindow* w = window(kTapesWindow);
  const int length = s.tapeLength;
  writeRow(w, kLengthRow,
           " Tape length " + catalog::tapeLengthName(length) + ": SP " + std::to_string(length) + ", LP " +
               std::to_string(length * 2) + ", EP " + std::to_string(length * 3) + " minutes");
  // The same clamp as on the glance screen, here over the shown list with 13 rows to a page.
  const int last = std::max(0, static_cast<int>(s.shown.size()) - kTapeRows);
  s.top = std::clamp(s.top, 0, last);
  for (int i = 0; i < kTapeRows; ++i) {
    const size_t n = static_cast<size_t>(s.top + i);
    writeRow(w, kFirstTapeRow + i,
             n < s.shown.size() ? " " + reports::tapeColumns(s.shown[n]) + reports::tapeNote(s.shown[n]) : "");
  }
  std::string shown;
  // findMinutes 0 means the full list; any other value means a search whose result may be empty.
  if (s.findMinutes == 0) {
    shown = s.tapes.empty() ? "No movie of this catalogue is on a tape"
                            : "All " + plural(static_cast<int64_t>(s.tapes.size()), "tape", "tapes") +
                                  ", most room first";
  } else if (s.shown.empty()) {
    shown = "No tape has room for " + plural(s.findMinutes, "minute", "minutes");
  } else {
    shown = plural(static_cast<int64_t>(s.shown.size()), "tape has", "tapes have") + " room for " +
            plural(s.findMinutes, "minute", "minutes") + ", the closest fit first";
  }
  if (s.shown.size() > static_cast<size_t>(kTapeRows)) {
    // With more than 13 tapes shown, a range such as "14-26 of 30" goes at the right of the row;
    // the message is padded to leave just enough room for it, and the second number stops at the
    // list's size.
    const std::string where = std::to_string(s.top + 1) + "-" +
                              std::to_string(std::min<int>(s.top + kTapeRows, static_cast<int>(s.shown.size()))) +
                              " of " + std::to_string(s.shown.size());
    shown = support::padText(shown, kWidth - 2 - static_cast<int>(where.size()), true) + where;
  }
  writeRow(w, kShownRow, " " + shown);
}

void findRoom() {
  CollectionScreensState& s = state();
  const screen::PromptResult typed = screen::Prompt(
      'C', kFindRoomQuestion, s.findMinutes > 0 ? std::to_string(s.findMinutes) : std::string(), "3#",
      kFindRoomRefused, [](const std::string& t) { return support::textToInt(t) > 0; }, support::noAction);
  // Esc keeps the earlier search and its list.
  if (typed.leftWithEsc()) return;
  s.findMinutes = support::textToInt(typed.text);
  s.shown = catalog::tapesWithRoomFor(s.tapes, s.findMinutes);
  s.top = 0;
}

void allTapes() {
  CollectionScreensState& s = state();
  s.findMinutes = 0;
  s.shown = s.tapes;
  s.top = 0;
}

void askTapeLength() {
  CollectionScreensState& s = state();
  const screen::PromptResult typed =
      screen::Prompt('C', kTapeLengthQuestion, std::to_string(s.tapeLength), "3#", kTapeLengthRefused,
                     [](const std::string& t) { return catalog::parseTapeLength(t) != 0; }, support::noAction);
  if (typed.leftWithEsc()) return;
  const int length = catalog::parseTapeLength(typed.text);
  // An unchanged length needs neither a write nor a recount.
  if (length == s.tapeLength) return;
  bool written = false;
  {
    // The write is a file operation in its own scope, so a suspension waits for the write but not
    // for the recount below.
    platform::FileOperation writing;
    written = catalog::writeTapeLength("", length);
  }
  // A failed write is reported, but the new length is still used for the rest of the session.
  if (!written) screen::ReportError(kTapeLengthNotSaved);
  // The tapes counted again at the new length (the counts do not depend on it).
  s.tapeLength = length;
  catalog::CollectionTally tally(catalog::setupState().record.categories, length);
  catalog::tallyMovies(catalogue().data(), tally);
  s.tapes = tally.tapes();
  // The shown list is rebuilt from the new tapes, with the current search still applied, and
  // scrolling starts again at the top.
  s.shown = s.findMinutes > 0 ? catalog::tapesWithRoomFor(s.tapes, s.findMinutes) : s.tapes;
  s.top = 0;
}

// ---- both ----

// Loads the two files (failures reported); true when the window n is there.
bool loadScreens(int n) {
  CollectionScreensState& s = state();
  const int screensCode = loadScreenFile(s.screens, kCollectionScreenFile);
  const int helpCode = loadScreenFile(s.help, kCollectionHelpFile);
  if (screensCode != screen::kLoadOk) screen::ReportError(screenFileMessage(kCollectionScreenFile, screensCode));
  if (helpCode != screen::kLoadOk) screen::ReportError(screenFileMessage(kCollectionHelpFile, helpCode));
  // Success needs both files and window n in the screens file; on any failure both definitions are
  // closed, so a file that did load is not left open.
  if (screensCode == screen::kLoadOk && helpCode == screen::kLoadOk && window(n) != nullptr) return true;
  screen::CloseDefinitionWindows(s.screens);
  screen::CloseDefinitionWindows(s.help);
  return false;
}

// Shows window n, drawn by draw(), and takes its keys until Esc; onKey handles the keys
// of its own (true when it took the key).
template <typename Draw, typename OnKey>
void runScreen(int n, Draw draw, OnKey onKey, int rows, auto rowCount) {
  CollectionScreensState& s = state();
  if (!loadScreens(n)) return;
  screen::TextWindow* w = window(n);
  // The index status is switched to Close while the window is up and back to Open after the loop.
  showIndexStatus(IndexStatus::Close);
  screen::SetWindowVisible(true, w);
  screen::BringToFront(w);
  // The clock keeps running over the window, as over the entry form; it is written
  // afresh, since showing the window redrew the title bar without it.
  ScreenWaitingWork clock;
  mainState().shownClock.clear();
  mainState().shownLocks.clear();
  if (formScreen().whileWaiting) formScreen().whileWaiting();
  for (;;) {
    draw();
    // Keys are upper-cased, so F, A and L on the tape screen also work as lower-case letters.
    const uint8_t key = screen::UpperChar(support::readKey());
    const bool extended = screen::ExtendedKey();
    // last is computed again for each key, because a handler such as the tape search can change
    // the list's length; it is taken before onKey runs, and the next draw clamps top again.
    const int last = std::max(0, rowCount() - rows);
    if (!extended && key == keys::kEsc) break;
    if (extended) {
      // F1 shows the help window with the same number as the screen.
      if (key == keys::kF1) screen::ShowHelp(s.help.window(n));
      if (key == keys::kUp) s.top = std::max(0, s.top - 1);
      if (key == keys::kDown) s.top = std::min(last, s.top + 1);
      if (key == keys::kPgUp) s.top = std::max(0, s.top - rows);
      if (key == keys::kPgDn) s.top = std::min(last, s.top + rows);
      if (key == keys::kHome) s.top = 0;
      // Every key except Esc then also goes to onKey, scrolling keys included; whether onKey took
      // the key is not used.
      if (key == keys::kEnd) s.top = last;
    }
    (void)onKey(key, extended);
  }
  // Both files' windows are closed on leaving, so each run of a command loads them again.
  screen::CloseDefinitionWindows(s.screens);
  screen::CloseDefinitionWindows(s.help);
  showIndexStatus(IndexStatus::Open);
}

}  // namespace

CollectionScreensState& collectionScreensState() { return state(); }

void startCollectionScreens() {
  CollectionScreensState& s = state();
  screen::CloseDefinitionWindows(s.screens);
  screen::CloseDefinitionWindows(s.help);
  // The old windows are closed first; then the state is replaced by one with every field at its
  // start value, which means chart 0, no tapes and no search.
  s = CollectionScreensState{};
}

std::string chartBar(int64_t count, int64_t most, int cells) {
  if (count <= 0 || most <= 0) return {};
  // Half cells, rounded; never none for a count above 0.
  const int64_t halves = std::max<int64_t>(1, (count * cells * 2 + most / 2) / most);
  std::string bar(static_cast<size_t>(halves / 2), static_cast<char>(kFullBlock));
  if (halves % 2 != 0) bar += static_cast<char>(kHalfBlock);
  return bar;
}

std::string chartRowText(const catalog::CountRow& row, int64_t most, int64_t all, int cells) {
  std::string percent;
  if (all > 0) {
    // The percent is rounded to the nearest: 1 of 300 gives (100 + 150) / 300 = 0, shown as "<1%"
    // so a row with a count never reads 0%; with no movies the percent is left blank.
    const int64_t p = (row.count * 100 + all / 2) / all;
    percent = p == 0 && row.count > 0 ? "<1%" : std::to_string(p) + "%";
  }
  // The layout is 1 + 11 + 1 + cells + 1 + 9 + 6 characters, 73 with 44 cells, padded to kWidth;
  // labels longer than 11 characters are cut.
  std::string text = " " + support::padText(row.label.substr(0, 11), 11, true) + " ";
  text += support::padText(chartBar(row.count, most, cells), cells, true);
  text += " " + support::padText(support::groupedNumber(row.count), 9, false) + support::padText(percent, 6, false);
  return support::padText(text, kWidth, true);
}

void collectionAtAGlanceCommand() {
  backToParentMenu();
  // backToParentMenu runs first either way; without open files nothing is shown.
  if (!catalogueFilesOpen()) return;
  CollectionScreensState& s = state();
  countCollection();
  // s.chart is not reset here, so the glance opens on the chart last shown in this session,
  // scrolled to its top.
  s.top = 0;
  auto rows = [&s] { return static_cast<int>(s.counts.charts[static_cast<size_t>(s.chart)].size()); };
  runScreen(
      kGlanceWindow, drawGlance,
      [&s](uint8_t key, bool extended) {
        // Tab arrives as an ordinary key, while Right, Left and Shift+Tab arrive as extended ones.
        const bool next = (extended && key == keys::kRight) || (!extended && key == keys::kTab);
        const bool previous = extended && (key == keys::kLeft || key == keys::kShiftTab);
        if (!next && !previous) return false;
        // Adding kChartCount - 1 steps back one chart without a negative remainder: from chart 0
        // it gives the last chart.
        s.chart = (s.chart + (next ? 1 : catalog::kChartCount - 1)) % catalog::kChartCount;
        s.top = 0;
        return true;
      },
      kBarRows, rows);
}

void roomOnTheTapesCommand() {
  backToParentMenu();
  if (!catalogueFilesOpen()) return;
  CollectionScreensState& s = state();
  countCollection();
  // Each run starts on the full tape list, with no search in force.
  allTapes();
  auto rows = [&s] { return static_cast<int>(s.shown.size()); };
  runScreen(
      kTapesWindow, drawTapes,
      [](uint8_t key, bool extended) {
        // Extended keys are left to runScreen's scrolling and help.
        if (extended) return false;
        if (key == 'F') findRoom();
        if (key == 'A') allTapes();
        if (key == 'L') askTapeLength();
        return key == 'F' || key == 'A' || key == 'L';
      },
      kTapeRows, rows);
}

}  // namespace app
