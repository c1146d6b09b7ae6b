/*
 * Holds the program's single ReportLayout and the CUSTOM report kind that prints it.
 * startCustomReport clears the layout and registers four procedures with the run. prepare sets the
 * widths of the page line and the title and compressed print from the total width; startOfRun
 * warns when the screen cuts the layout; columnHeading prints the names over dashes; detail prints
 * each movie's used rows. The helpers usedRows, rowWidth, totalWidthOf, findLayoutName and
 * layoutValue read the rows for the report, the layout screen and the layout file check alike.
 * Both name lookups search the kNames table.
 */
#include "reports/layouts.h"

#include <algorithm>

#include "reports/options.h"
#include "reports/printer.h"
#include "reports/reportrow.h"
#include "reports/reportrun.h"
#include "screen/dialogs.h"
#include "screen/video.h"
#include "support/text.h"

namespace reports {

namespace {

using catalog::MovieField;

constexpr int kWideAbove = 79;  // a total beyond this is printed in compressed print

// customDetail hands the picture to addField with the value. The standard width is only the hint
// shown on the layout screen, and the two need not agree: YEAR has picture "5X" but standard width
// 4.
constexpr LayoutName kNames[] = {
    {"L-MARGIN", "10X", 10}, {"TITLE", "40X", 40},    {"STAR_L", "12X", 12},    {"STAR_F", "12X", 12},
    {"STAR", "24X", 24},     {"CO-STAR_L", "12X", 12}, {"CO-STAR_F", "12X", 12}, {"CO-STAR", "24X", 24},
    {"RATING", "5X", 5},     {"CATEGORY", "10X", 10}, {"CAST", "60X", 60},      {"DIR_F", "12X", 12},
    {"DIR_L", "12X", 12},    {"DIRECTOR", "24X", 24}, {"YEAR", "5X", 4},        {"PUBLISHER", "12X", 12},
    {"TAPE #", "6X", 6},     {"START", "8X", 6},      {"NOTE", "68X", 68},      {"TIME", "5X", 3},
    {"SPEED", "5X", 3},      {"COLOR", "5X", 2},      {"CRITICS", "5X", 4},     {"MOVIE#", "7X", 7},
    {"STOP", "8X", 6},
};

// The one layout of the program, created on first use and shared through reportLayout().
ReportLayout& layout() {
  static ReportLayout l;
  return l;
}

// Last name, a comma and a blank, then the first name, each without its trailing blanks: "SMITH
// " and "JOHN  " give "SMITH, JOHN". A movie with both names blank gives ", ".
std::string joined(const catalog::MovieRecord& m, MovieField last, MovieField first) {
  return support::trimRight(m.get(last)) + ", " + support::trimRight(m.get(first));
}

// ---- the CUSTOM kind ----

constexpr double kNoticeSeconds = 3;

// The screen shows the first Columns() columns of every line of a wider layout; its
// page line and title are placed in those columns.
bool cutOnTheScreen() { return deviceIsScreen() && layout().totalWidth > screen::Columns(); }

// layoutTotal refreshes totalWidth before cutOnTheScreen reads it, so this order is needed. For a
// total of 100 on an 80-column screen, the heading width is 80 and wide is set. On a printer the
// heading width is 100, and wide is also set. When the kind is not registered, nothing is set.
void customPrepare() {
  const int total = layoutTotal();
  ReportKindProcs* procs = reportKindProcs(kind::kCustom);
  if (procs == nullptr) return;
  const int headingWidth = cutOnTheScreen() ? screen::Columns() : total;
  procs->pageLineWidth = headingWidth;
  procs->titleWidth = headingWidth;
  procs->wide = total > kWideAbove;
}

void customStartOfRun() {
  // The notice shows only when the screen cuts the layout, for kNoticeSeconds.
  if (!cutOnTheScreen()) return;
  screen::MessageBox("",
                     "Layout Is " + std::to_string(layout().totalWidth) + " Columns Wide - Screen Shows " +
                         std::to_string(screen::Columns()) + "; DISK or PRINTER Prints It All",
                     kNoticeSeconds);
}

void customHeading() {
  // When headingRoomCheck refuses, no part of the heading is printed.
  if (!headingRoomCheck()) return;
  ReportRow& heading = rowState().heading;
  const ReportLayout& l = layout();
  blankLines(1);
  flushRow(heading);
  const int used = usedRows(l);
  for (int i = 0; i < used; ++i) {
    const LayoutRow& row = l.rows[static_cast<size_t>(i)];
    std::string name = support::trimRight(row.fieldName);
    // The margin column's heading is 8 blanks, so no name stands over it.
    if (name == "L-MARGIN") name = std::string(8, ' ');
    // Each name gets width + 2 columns, as its column does in customDetail, so the names stand
    // over their columns.
    addField(heading, name, "", rowWidth(row) + 2);
  }
  flushRow(heading);
  // Dashes across the whole width, in pieces of what one field holds.
  for (int left = l.totalWidth; left > 0; left -= kMaxFieldWidth) {
    addField(heading, "-", "", std::min(left, kMaxFieldWidth), 'F');
  }
  flushRow(heading);
}

void customDetail() {
  RunState& r = runState();
  ReportRow& detail = rowState().detail;
  const ReportLayout& l = layout();
  (void)ensureRoom(r.geometry.detailRoom);
  flushRow(detail);
  // Spacing 'B' puts a blank line before every movie.
  if (reportOptions().spacing == 'B') blankLines(1);
  const int used = usedRows(l);
  for (int i = 0; i < used; ++i) {
    const LayoutRow& row = l.rows[static_cast<size_t>(i)];
    // A name not in kNames gets an empty value and picture, which prints a blank column of width +
    // 2.
    const LayoutName* name = findLayoutName(row.fieldName);
    const std::string value = name != nullptr ? layoutValue(*name, r.working) : std::string();
    const std::string_view picture = name != nullptr ? name->picture : std::string_view();
    const int width = rowWidth(row);
    // With wrapping, the field takes at most kMaxWrapWidth columns and a blank filler takes the
    // rest plus the two separating blanks. With a limit of 84, width 100 gives 84 + 18 = 102
    // columns, and width 30 gives 30 + 2 = 32, matching the heading either way. A wrap flag with
    // width 0 takes the plain branch.
    if (row.wrap == "Y" && width > 0) {
      const int wrapped = std::min(width, kMaxWrapWidth);
      addField(detail, value, picture, wrapped, 'L', true);
      const int rest = width - wrapped + 2;
      addField(detail, std::string(static_cast<size_t>(rest), ' '), std::to_string(rest) + "X", rest);
    } else {
      addField(detail, value, picture, width + 2);
    }
  }
  flushRow(detail);
}

}  // namespace

ReportLayout& reportLayout() { return layout(); }

void startCustomReport() {
  clearLayout();
  ReportKindProcs custom;
  custom.columnHeading = customHeading;
  custom.detail = customDetail;
  custom.prepare = customPrepare;
  custom.startOfRun = customStartOfRun;
  custom.headingModes = "";
  registerReportKind(kind::kCustom, custom);
}

void clearLayout() { layout() = ReportLayout{}; }

int totalWidthOf(const ReportLayout& l) {
  int total = 0;
  for (const LayoutRow& row : l.rows) {
    const int w = rowWidth(row);
    // Every row counts, rows after the end included: widths 40 and 5 give 42 + 7 = 49. A row of
    // width 0 adds nothing.
    if (w != 0) total += w + 2;
  }
  return total;
}

int layoutTotal() {
  ReportLayout& l = layout();
  l.totalWidth = totalWidthOf(l);
  return l.totalWidth;
}

const LayoutName* findLayoutName(std::string_view name) {
  // Only trailing blanks are trimmed, and the comparison is exact, so letter case must match. END
  // and a blank name are not in kNames and give null.
  const std::string wanted = support::trimRight(name);
  for (const LayoutName& n : kNames)
    if (n.name == wanted) return &n;
  return nullptr;
}

int standardWidthOf(std::string_view name) {
  // Blanks are removed from both sides before comparing, so "TAPE#" and "TAPE #" both give 6. An
  // unknown name gives 0.
  const std::string wanted = support::removeBlanks(name);
  for (const LayoutName& n : kNames)
    if (support::removeBlanks(n.name) == wanted) return n.standardWidth;
  return 0;
}

bool endsLayout(std::string_view name) {
  const std::string t = support::trimRight(name);
  return t.empty() || t == kLayoutEnd;
}

std::string layoutValue(const LayoutName& name, const catalog::MovieRecord& m) {
  const std::string_view n = name.name;
  // L-MARGIN's value is ten blanks whatever the row's width; the column's width still comes from
  // the row.
  if (n == "L-MARGIN") return std::string(10, ' ');
  if (n == "TITLE") return m.get(MovieField::Title);
  if (n == "STAR_L") return m.get(MovieField::StarL);
  if (n == "STAR_F") return m.get(MovieField::StarF);
  if (n == "STAR") return joined(m, MovieField::StarL, MovieField::StarF);
  if (n == "CO-STAR_L") return m.get(MovieField::CoStarL);
  if (n == "CO-STAR_F") return m.get(MovieField::CoStarF);
  if (n == "CO-STAR") return joined(m, MovieField::CoStarL, MovieField::CoStarF);
  if (n == "RATING") return m.get(MovieField::Rating);
  if (n == "CATEGORY") return m.get(MovieField::Cat);
  if (n == "CAST") return m.get(MovieField::Cast);
  if (n == "DIR_F") return m.get(MovieField::DirF);
  if (n == "DIR_L") return m.get(MovieField::DirL);
  if (n == "DIRECTOR") return joined(m, MovieField::DirL, MovieField::DirF);
  if (n == "YEAR") return m.get(MovieField::Year);
  if (n == "PUBLISHER") return m.get(MovieField::Pub);
  if (n == "TAPE #") return m.get(MovieField::TapeNo);
  if (n == "START") return m.get(MovieField::Start);
  if (n == "STOP") return m.get(MovieField::Stop);
  if (n == "NOTE") return m.get(MovieField::Note);
  if (n == "TIME") return m.get(MovieField::Time);
  if (n == "SPEED") return m.get(MovieField::Speed);
  if (n == "COLOR") return m.get(MovieField::Color);
  if (n == "CRITICS") return m.get(MovieField::Critics);
  if (n == "MOVIE#") return m.get(MovieField::MovNo);
  // A name outside the chain prints as an empty value.
  return {};
}

bool layoutNameAccepted(std::string_view name) { return endsLayout(name) || findLayoutName(name) != nullptr; }

bool wrapFlagAccepted(std::string_view wrap, bool rowInUse) {
  // A blank flag passes only in rows after the end of the layout; rows in use need "Y" or "N".
  return wrap == "Y" || wrap == "N" || (!rowInUse && support::isBlank(wrap));
}

LayoutFault firstLayoutFault(const ReportLayout& l) {
  const int used = usedRows(l);
  // Names are checked only in the rows in use, wrap flags in all twelve rows. Within a row the
  // name is checked first, so a row with both faults reports the name.
  for (int i = 0; i < kLayoutRows; ++i) {
    const LayoutRow& row = l.rows[static_cast<size_t>(i)];
    if (i < used && !layoutNameAccepted(row.fieldName)) return {i + 1, true};
    if (!wrapFlagAccepted(row.wrap, i < used)) return {i + 1, false};
  }
  return {};
}

// " 7" gives 7, while "-3" and text that holds no number give 0.
int rowWidth(const LayoutRow& row) { return std::max(0, static_cast<int>(support::textToInt(row.width))); }

int usedRows(const ReportLayout& l) {
  int n = 0;
  while (n < kLayoutRows && !endsLayout(l.rows[static_cast<size_t>(n)].fieldName)) ++n;
  return n;
}

}  // namespace reports
