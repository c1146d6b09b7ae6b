/*
 * Connects the report and layout commands to the reports layer, passing each one the report or
 * layout window of the main program's screens and, for the editors, their help. A report run hides
 * the report window and blanks the desktop. After the run it sets reportQueryChoice back to 'A',
 * restores the desktop fill, and shows and redraws the report window.
 */
#include "app/reportcommands.h"

#include "app/catalogue.h"
#include "app/mainprogram.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "reports/layouts.h"
#include "reports/layoutscreen.h"
#include "reports/options.h"
#include "reports/printer.h"
#include "reports/reportscreen.h"
#include "reports/standard.h"
#include "screen/video.h"

namespace app {

namespace keys = platform::keys;

namespace {

constexpr uint8_t kRunAttr = 0x1F;

screen::TextWindow* reportWindow() { return mainState().reportScreen.window(1); }
screen::TextWindow* layoutWindow() { return mainState().layoutScreen.window(1); }

void setDesktop(uint8_t ch, uint8_t attr) {
  // The fill is kept in the catalogue state as well as set on the screen.
  CatalogueState& c = catalogue();
  c.desktopChar = ch;
  c.desktopAttr = attr;
  screen::SetDesktopFill(ch, attr);
}

}  // namespace

void reportScreenEntered() { reports::resetReportOptions(reportWindow()); }

void editReportChoices() {
  for (;;) {
    const screen::EditResult end = reports::editReportOptions(reportWindow(), &mainState().reportHelp);
    // Only Esc, or F10 with the flag set, ends the loop; any other ending key reopens the option
    // editor.
    if (end.endedWith(keys::kEsc, false) || end.endedWith(keys::kF10, true)) break;
  }
}

void runChosenReportNow(const reports::MovieSelection& selection) {
  reports::ReportOptions& o = reports::reportOptions();
  if (!reports::confirmOptionsForRun(reportWindow())) return;
  // These checks come after confirmation: an unprintable kind or a closed catalogue gets
  // notAvailable(), and the screen is left as it was.
  if (reports::reportKindProcs(o.reportKind) == nullptr || !catalogue().files.isOpen()) {
    notAvailable();
    return;
  }
  screen::TextWindow* report = reportWindow();
  // The report window may be null, so every use of it is guarded.
  if (report != nullptr) screen::SetWindowVisible(false, report);
  setDesktop(' ', kRunAttr);
  platform::Console& console = *platform::host().console;
  console.setTextAttribute(kRunAttr);
  console.clearScreen();

  reports::runChosenReport(catalogue().files, selection);

  o.reportQueryChoice = 'A';
  // The fill character 0xB0 is put back in place of the blank fill used for the run.
  setDesktop(0xB0, kRunAttr);
  screen::RefreshScreen();
  if (report != nullptr) {
    screen::SetWindowVisible(true, report);
    screen::BringToFront(report);
    reports::drawReportOptions(report);
  }
}

void choosePrinter(int choice) { reports::selectPrinter(choice); }

void layoutScreenEntered() {
  reports::clearLayout();
  reports::showLayout(layoutWindow());
}

bool editCustomLayout() {
  // The editor itself goes on until Esc or F10.
  return reports::editLayout(layoutWindow(), &mainState().layoutHelp) == reports::LayoutEditEnd::Accepted;
}

bool loadCustomLayout() { return reports::loadLayout(layoutWindow()); }

void saveCustomLayout() { reports::saveLayout(); }

}  // namespace app
