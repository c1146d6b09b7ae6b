/*
 * Runs the catalogue program on the terminal. It starts every module in a fixed order, checks the
 * data directory, opens the catalogue file set, loads the menu file and the screen files, and then
 * runs a key loop that turns keys and menu choices into commands. Keys read in mainLoop go through
 * browseKey and then dispatch; menu items reach runMenuItem, and its 'P' items become a Command
 * number that runCommand carries out by hiding and showing the form, query, report and layout
 * windows and changing the current menu. All of this shares one MainState (menus, screen
 * definitions, status window, settings, exit code) along with the catalogue state. startModules
 * must run first, because the startMainProgram call at its end creates the MenuSystem that menus()
 * dereferences.
 */
#include "app/mainprogram.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/catalogue.h"
#include "app/choice.h"
#include "app/collectionscreens.h"
#include "app/count.h"
#include "app/csvcommands.h"
#include "app/entryform.h"
#include "app/lookup.h"
#include "app/memoedit.h"
#include "catalog/memochain.h"
#include "app/movielist.h"
#include "app/opening.h"
#include "app/reportcommands.h"
#include "app/search.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "app/setupscreen.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "platform/country.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "reports/options.h"
#include "reports/printer.h"
#include "reports/labels.h"
#include "reports/layouts.h"
#include "reports/layoutscreen.h"
#include "reports/query.h"
#include "reports/queryscreen.h"
#include "reports/reportrow.h"
#include "reports/reportrun.h"
#include "reports/standard.h"
#include "reports/tapesreport.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/casefold.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/launcher.h"
#include "support/text.h"

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

namespace keys = platform::keys;

namespace {

// How long each message stays up, in seconds: the invalid-path box, the "Cannot Open or Create All
// Files" box and the not-available box.
constexpr double kInvalidPathSeconds = 4;
constexpr double kCannotOpenSeconds = 5;
constexpr double kNotAvailableSeconds = 3;
// While waiting for a key, the clock and lock-key displays are refreshed after each wait of this
// many milliseconds.
constexpr int kClockPollMs = 250;

// The index status line is one row of 72 cells that starts at column 5 of row 25, so it ends at
// column 76.
constexpr int kStatusColumn = 5;
constexpr int kStatusRow = 25;
constexpr int kStatusWidth = 72;
constexpr uint8_t kStatusAttr = 0x4F;
constexpr uint8_t kBoxAttr = 0x1F;
constexpr uint8_t kErrorBoxAttr = 0x4F;
constexpr uint8_t kShadowAttr = 0x08;

// Menus with fixed roles.
constexpr int kMainMenu = 1;
// The query and layout menus each have a second form, which runCommand switches to once a query or
// a layout has been edited or loaded.
constexpr int kQueryMenu = 3;
constexpr int kQueryMenuAfterEdit = 4;
constexpr int kReportMenu = 5;
constexpr int kLayoutMenu = 6;
constexpr int kLayoutMenuAfterEdit = 7;

// A function-local static, so there is a single MainState for the whole program, made on first
// use; startMainProgram overwrites it with a fresh one.
MainState& state() {
  static MainState s;
  return s;
}

// Dereferences the owned MenuSystem, so it may be called only after startMainProgram has created
// it.
screen::MenuSystem& menus() { return *state().menus; }

void clearScreen() { platform::host().console->clearScreen(); }

// Both the code and the extended flag must agree, because an extended key code can have the same
// value as a plain character.
bool isKey(uint8_t key, bool extended, uint8_t code, bool wantExtended) {
  return key == code && extended == wantExtended;
}

// ---- small windows of the program ----

// A one-row box with a single frame, white on blue, showing text.
screen::TextWindow* openTextBox(int column, int row, std::string_view text) {
  // The box is exactly as wide as the text, so the text fills its single row. Returns null when
  // the window cannot be opened.
  const int width = static_cast<int>(text.size());
  if (!screen::OpenWindow(0, column, row, width, 1, kBoxAttr, kBoxAttr, 0, screen::kSingleFrame, 0, "")) {
    return nullptr;
  }
  screen::TextWindow* w = screen::TopWindow();
  screen::WriteText(text, kBoxAttr, 1, 1, w);
  screen::SetWindowVisible(true, w);
  return w;
}

// The second line of the "Cannot Open or Create All Files" message: what is wrong, when
// it is something other than a missing file or a full disk.
std::string cannotOpenReason(const OpenOutcome& why) {
  using Kind = catalog::FileSetProblem::Kind;
  // A missing file, a full disk and every kind not listed here fall back to the standard second
  // line.
  switch (why.kind) {
    case Kind::kHeld: return "* " + why.file + " Is In Use By Another Program *";
    case Kind::kNoPermission:
      // A permission problem is reported in two ways: no right to create the file in the data
      // directory, or no right to read and write an existing file.
      if (why.cause == kCannotCreateHere) return "* No Permission To Create " + why.file + " In The Data Directory *";
      return "* No Permission To Read And Write " + why.file + " *";
    case Kind::kNotACatalogue: return "* " + why.file + " Is Not A Catalogue Data File *";
    case Kind::kDamaged: return "* " + why.file + " Is Damaged - AFFIX Rebuilds It *";
    case Kind::kLinked: return "* " + why.file + " Is A Link - Copy The File In Its Place *";
    default: return std::string(kCannotOpenLine2);
  }
}

// The two-line "Cannot Open or Create All Files" message: error tone, 5 seconds or a key.
void reportCannotOpen(const OpenOutcome& why) {
  support::beep(support::Beep::Error);
  const std::string reason = cannotOpenReason(why);
  // Two rows, 78 wide, at column 2 of row 3; the reason is cut to 78 characters before it is
  // centred. If the box cannot be opened, a plain message box shows only the first line for the
  // same time.
  if (screen::OpenWindow(0, 2, 3, 78, 2, kErrorBoxAttr, kErrorBoxAttr, kShadowAttr, screen::kSingleFrame, 0, "")) {
    screen::TextWindow* box = screen::TopWindow();
    screen::WriteText(support::centerText(kCannotOpenLine1, 78), kErrorBoxAttr, 1, 1, box);
    screen::WriteText(support::centerText(reason.substr(0, 78), 78), kErrorBoxAttr, 1, 2, box);
    screen::SetWindowVisible(true, box);
    support::waitKeyOrTimeout(kCannotOpenSeconds);
    screen::CloseWindow(box);
  } else {
    screen::MessageBox("", kCannotOpenLine1, kCannotOpenSeconds);
  }
}

// The program ends because the catalogue cannot be used: the failure line and code.
void failCatalogue(const OpenOutcome& why) {
  // Only records the failure; the caller ends the program. The file is given by its full catalogue
  // path when the outcome names one, and an empty cause becomes "cannot be opened".
  MainState& s = state();
  s.exitCode = platform::exitcode::kCatalogue;
  const std::string file = why.file.empty() ? std::string() : catalogueFilePath(why.file);
  platform::setFailureLine(file, why.cause.empty() ? std::string("cannot be opened") : why.cause);
}

// The fill is stored in the catalogue state as well as applied to the screen.
void setDesktop(uint8_t ch, uint8_t attr) {
  CatalogueState& c = catalogue();
  c.desktopChar = ch;
  c.desktopAttr = attr;
  screen::SetDesktopFill(ch, attr);
}

// ---- menus ----

void makeCurrent(screen::MenuDef& menu) {
  // Resumes at the item last remembered on that menu, else at its first item, and resets the
  // pull-down count. It does not open the menu: every caller calls OpenMenu afterwards.
  screen::MenuSystem& ms = menus();
  ms.currentMenu = &menu;
  ms.currentItem = menu.currentItem != nullptr ? menu.currentItem : menu.firstItem;
  ms.pullDownCount = 0;
}

// 0 when no menu is current, which no real menu number equals.
int currentMenuNumber() {
  const screen::MenuSystem& ms = menus();
  return ms.currentMenu != nullptr ? ms.currentMenu->number() : 0;
}

// ---- the screens of the report and query commands ----

screen::TextWindow* formWindow() { return state().mainScreen.window(1); }
// Each screen is window 1 of its definition; null when its screen file did not provide that
// window.
screen::TextWindow* queryWindow() { return state().queryScreen.window(1); }
screen::TextWindow* reportWindow() { return state().reportScreen.window(1); }
screen::TextWindow* layoutWindow() { return state().layoutScreen.window(1); }

void hide(screen::TextWindow* w) {
  // A null window is ignored, so a screen that failed to load can be hidden without a check.
  if (w != nullptr) screen::SetWindowVisible(false, w);
}
// Shows a screen window in front; the menu in use stays in front of it, so that the
// query, report and layout screens (which cover the whole screen) keep their menu bar.
void show(screen::TextWindow* w) {
  // The current menu's window is brought to the front last, so it stays on top of the full-screen
  // window that was just shown.
  if (w == nullptr) return;
  screen::SetWindowVisible(true, w);
  screen::BringToFront(w);
  const screen::MenuSystem& ms = menus();
  if (ms.currentMenu != nullptr && ms.currentMenu->window != nullptr) screen::BringToFront(ms.currentMenu->window);
}

// While a record command edits the form, the form is in view: the pull-down menus open
// over it step aside (the form's fields lie under them) and the index status line makes
// room for the form's help line on the last row; both come back as they were afterwards.
class FormInView {
 public:
  // Walks from the current menu up through its parents, hiding each visible pull-down. The walk
  // stops at the horizontal menu bar (which stays shown), at a menu that is its own parent, or
  // after kMaxMenuNumber steps, so a loop of parents cannot keep it going.
  FormInView() {
    const screen::MenuSystem& ms = menus();
    screen::MenuDef* m = ms.currentMenu;
    for (int depth = 0; m != nullptr && !m->horizontal && depth < screen::kMaxMenuNumber; ++depth) {
      if (m->window != nullptr && m->window->visible) {
        screen::SetWindowVisible(false, m->window);
        hidden_.push_back(m);
      }
      screen::MenuDef* parent = ms.menu(m->parent);
      m = parent != m ? parent : nullptr;
    }
    // The status line is closed so that the form's help line can use the last row.
    showIndexStatus(IndexStatus::Close);
  }
  // The status line is reopened, and the hidden menus are shown again in the reverse order of
  // hiding; any menu whose window has gone since is skipped.
  ~FormInView() {
    showIndexStatus(IndexStatus::Open);
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it) {
      if ((*it)->window != nullptr) screen::SetWindowVisible(true, (*it)->window);
    }
  }
  // Not copyable: two copies would each show the same hidden menus again.
  FormInView(const FormInView&) = delete;
  FormInView& operator=(const FormInView&) = delete;

 private:
  std::vector<screen::MenuDef*> hidden_;
};

// Back from the query or report screens to the movies: the entry form, the status
// line, the movie given (0: the first movie) and the main menu.
void backToMovies(int32_t movie = 0) {
  // The form and the status line come back before the movie is read, so the movie is drawn on a
  // visible form.
  show(formWindow());
  showIndexStatus(IndexStatus::Open);
  // The result of gotoRecord is ignored: a movie missing from the index already ends on the first
  // movie. A zero movie means no movie was shown before, so the first movie is used.
  if (movie > 0) {
    (void)gotoRecord(movie);
  } else {
    firstMovie();
  }
  showMenu(kMainMenu);
}

// ---- commands ----

bool filesOpen() { return catalogue().filesReady && catalogueFilesOpen(); }

// Runs a record command with the form in view, then puts the current index on the
// movie shown.
template <class Command>
void onTheForm(Command command) {
  {
    // The inner block makes FormInView restore the menus and the status line before the index is
    // moved to the movie the command left on the form.
    FormInView inView;
    command();
  }
  repositionCurrentMovie();
}

// Edit from form field n (an Alt-letter shortcut). Only while the entry form is on the
// screen: the query, report and layout screens hide it, and an edit there would take
// the user's keys into a form out of sight.
void editFromField(int n) {
  // fieldJump is indexed from 0 while fields are numbered from 1. The flag for field n is raised
  // only for this edit and always lowered afterwards, whether the edit ran or was refused.
  CatalogueState& c = catalogue();
  c.fieldJump[static_cast<size_t>(n - 1)] = true;
  const screen::TextWindow* form = formWindow();
  // Refused with a tone when the files are not open, the catalogue is empty, or the form window is
  // missing or hidden.
  if (filesOpen() && !catalogueEmpty() && form != nullptr && form->visible) {
    onTheForm(editMovie);
  } else {
    support::beep(support::Beep::Refusal);
  }
  c.fieldJump[static_cast<size_t>(n - 1)] = false;
}

void selectIndex(int k) {
  // The status line's index name is rewritten in place (only when that window exists), and
  // browsing starts again at the first movie in the new order.
  catalogue().currentIndex = k;
  showIndexStatus(IndexStatus::Rewrite);
  firstMovie();
}

// Every opening of the query screen starts from a cleared query; a label report for
// selected movies asks only for a range of tapes.
void openQueryScreen(MainState::QueryFrom from) {
  // queryFrom is set first, so that LeaveQueryScreen and RunQuery can later return to the right
  // screen.
  const reports::ReportOptions& o = reports::reportOptions();
  state().queryFrom = from;
  show(queryWindow());
  // The argument is true only for a tape-label report with choice 'B', where the query asks only
  // for a range of tapes.
  reports::clearQuery(reports::isTapeLabelKind(o.reportKind) && o.reportQueryChoice == 'B');
  reports::showQuery();
}

// The chosen report over the movies the query accepts; the tape labels over the range
// of tapes the query screen asked for.
void runReportForQuery() {
  // The tape range is passed on before the report runs. The matcher is captured by reference,
  // which is valid only because runChosenReportNow finishes inside this call.
  const reports::QueryState& q = reports::queryState();
  if (reports::isTapeLabelKind(reports::reportOptions().reportKind)) reports::setTapeRange(q.firstTape, q.lastTape);
  const reports::QueryMatcher matcher(q.query);
  runChosenReportNow([&matcher](const MovieRecord& movie) { return matcher.accepts(movie, catalogue().data()); });
}

// Report kind 'H' goes to the layout screen. Choice 'B' goes to the query screen first, marked as
// coming from the report screen so that RunQuery runs the report and comes back there. Otherwise
// the report runs at once with no query filter, and the report screen is shown again.
void runReportCommand() {
  reports::ReportOptions& o = reports::reportOptions();
  if (o.reportKind == 'H') {
    showMenu(kLayoutMenu);
    hide(reportWindow());
    show(layoutWindow());
    layoutScreenEntered();
    return;
  }
  if (o.reportQueryChoice == 'B') {
    showMenu(kQueryMenu);
    hide(reportWindow());
    openQueryScreen(MainState::QueryFrom::ReportScreen);
    return;
  }
  runChosenReportNow(nullptr);
  show(reportWindow());
}

// The status line is closed while a catalogue is chosen, then rewritten with the new path. When
// neither catalogue opens, the failure is reported and recorded and a quit is requested, and the
// main loop ends after this command; the view is still reset and the first movie shown before
// that.
void changeCatalogue() {
  showIndexStatus(IndexStatus::Close);
  const bool open = chooseCatalogue();
  backToParentMenu();
  showDateAndPath();
  showIndexStatus(IndexStatus::Open);
  if (!open) {
    // Neither the chosen catalogue nor the previous one could be opened: the program
    // ends in order, as at start-up.
    const OpenOutcome why{false, catalog::FileSetProblem::Kind::kOther, recordDefinition().names.dataFile,
                          "cannot be opened"};
    reportCannotOpen(why);
    failCatalogue(why);
    catalogue().quitRequested = true;
  }
  resetCatalogueView();
  firstMovie();
}

// The main menu is made current before the setup screen opens, and the movie is drawn again
// afterwards because the setup screen may have covered the form.
void setupCommand() {
  showMenu(kMainMenu);
  runSetupScreen();
  showMovie();
}

// ---- the key dispatch ----

struct FieldShortcut {
  // An Alt-letter shortcut and the number of the form field that editing starts from.
  char letter;
  int field;
};
// Fields 5, 7 and 10 have no shortcut. Alt-V, Alt-X and Alt-1 to Alt-7 are handled in dispatch
// before this table is searched.
constexpr std::array<FieldShortcut, 19> kFieldShortcuts = {{
    {'T', 1}, {'G', 2}, {'U', 3}, {'S', 4}, {'O', 6}, {'C', 8}, {'D', 9}, {'A', 11}, {'B', 12}, {'Y', 13},
    {'I', 14}, {'L', 15}, {'P', 16}, {'R', 17}, {'Z', 18}, {'H', 19}, {'E', 20}, {'N', 21}, {'M', 22},
}};

// A linear search over the table; 0 when the key is no shortcut, which dispatch treats as "do
// nothing".
int shortcutField(uint8_t key) {
  for (const FieldShortcut& s : kFieldShortcuts)
    if (keys::altLetter(s.letter) == key) return s.field;
  return 0;
}

// An item is protected when the log-on level is below the item's level; with no current item
// nothing counts as protected.
bool levelBelowCurrentItem() {
  const screen::MenuItem* item = menus().currentItem;
  return item != nullptr && support::logOnLevel() < item->level;
}

bool horizontalMenu() {
  const screen::MenuDef* m = menus().currentMenu;
  return m != nullptr && m->horizontal;
}

// Only extended keys browse. Up and Down step through the movies only while the menu bar is
// current; Home and Ctrl-PgUp, End and Ctrl-PgDn go to the first or last movie from any menu.
// mainLoop calls dispatch with the same key afterwards, so Home, End, Up and Down also move the
// menu selection.
void browseKey(uint8_t key, bool extended) {
  if (!extended) return;
  if (horizontalMenu()) {
    if (key == keys::kDown) runCommand(Command::NextMovie);
    if (key == keys::kUp) runCommand(Command::PreviousMovie);
  }
  if (key == keys::kHome || key == keys::kCtrlPgUp) runCommand(Command::FirstMovie);
  if (key == keys::kEnd || key == keys::kCtrlPgDn) runCommand(Command::LastMovie);
}

// Plain keys: Enter runs the current item unless it is protected, Esc goes back from menus 2 and 8
// to 11 or asks to quit on the main menu (on other menus it does nothing), and any other character
// selects an item by its letter and runs it.
void dispatch(uint8_t key, bool extended) {
  screen::MenuSystem& ms = menus();
  CatalogueState& c = catalogue();
  if (!extended) {
    if (key == keys::kEnter) {
      if (!levelBelowCurrentItem()) runMenuItem(ms.currentItem);
      return;
    }
    if (key == keys::kEsc) {
      const int m = currentMenuNumber();
      if (m == 2 || m == 8 || m == 9 || m == 10 || m == 11) {
        screen::ReturnToParent(ms);
      } else if (m == kMainMenu) {
        c.quitRequested = askQuit();
      }
      return;
    }
    if (screen::SelectByLetter(ms, key)) {
      screen::HighlightItem(ms);
      runMenuItem(ms.currentItem);
    }
    return;
  }
  // Extended keys: arrows and Home/End move the menu selection, F1 shows the item's help and F3
  // flushes the catalogue files; the Alt keys follow.
  switch (key) {
    case keys::kUp: screen::MoveInColumn(ms, false); return;
    case keys::kDown: screen::MoveInColumn(ms, true); return;
    case keys::kLeft: screen::MoveInRow(ms, false); return;
    case keys::kRight: screen::MoveInRow(ms, true); return;
    case keys::kHome: screen::SelectFirstItem(ms); return;
    case keys::kEnd: screen::SelectLastItem(ms); return;
    case keys::kF1: screen::ShowItemHelp(ms); return;
    case keys::kF3: flushCatalogueFiles(); return;
    default: break;
  }
  if (key == keys::altLetter('V')) {
    screen::AskScreenSaveDelay();
    return;
  }
  if (key == keys::altLetter('X')) {
    c.quitRequested = askQuit();
    return;
  }
  // The range check relies on Alt-1 to Alt-7 having consecutive codes; Alt-3, for example, gives 3
  // - 1 + 1 = 3 and selects index 3.
  if (key >= keys::kAlt1 && key <= keys::kAlt1 + 6) {
    selectIndex(key - keys::kAlt1 + 1);
    return;
  }
  if (const int field = shortcutField(key); field != 0) editFromField(field);
}

// ---- the main loop ----

void reportScreenFile(std::string_view name, int code) {
  // Only a failed load shows a message.
  if (code != screen::kLoadOk) screen::ReportError(screenFileMessage(name, code));
}

// All eight screen definitions lose their windows, and the form screen and the query state drop
// their pointers to those windows, so that neither can use a closed window.
void closeScreens() {
  MainState& s = state();
  for (screen::WindowDef* def : {&s.mainScreen, &s.mainHelp, &s.queryScreen, &s.queryHelp, &s.reportScreen,
                                 &s.reportHelp, &s.layoutScreen, &s.layoutHelp}) {
    screen::CloseDefinitionWindows(*def);
  }
  s.screensLoaded = false;
  formScreen().form = nullptr;
  formScreen().help = nullptr;
  reports::queryState().screen = {};
}

void mainLoop() {
  MainState& s = state();
  CatalogueState& c = catalogue();
  screen::MenuSystem& ms = menus();

  // 1. The menus.
  ms.name = std::string(kMenuFileName);
  (void)screen::LoadMenuFile(ms, 0, 0, true);
  // Without a menu, the failure is recorded, the error shown and the menus and windows freed;
  // nothing else is loaded, and runRmk goes on to close the catalogue.
  if (!ms.hasMenus()) {
    s.exitCode = platform::exitcode::kProgramFiles;
    platform::setFailureLine(std::string(kMenuFileName), "missing or unreadable");
    screen::ReportError("*** No Files Found *** [" + std::string(kMenuFileName) + "]");
    screen::FreeMenus(ms);
    screen::CloseAllWindows();
    return;
  }
  // The menu file's placements are saved right after loading it, because loading the screen files
  // below can replace the global placements.
  s.placements = screen::statusPlacements();

  // 2. The screen files.
  reports::reportOptions().reportQueryChoice = 'A';
  // All seven files are loaded even when an early one fails, so that each failure can be reported
  // by its own code.
  const int mainCode = loadScreenFile(s.mainScreen, kMainScreenFile);
  const int reportCode = loadScreenFile(s.reportScreen, kReportScreenFile);
  const int reportHelpCode = loadScreenFile(s.reportHelp, kReportHelpFile);
  const int queryCode = loadScreenFile(s.queryScreen, kQueryScreenFile);
  const int queryHelpCode = loadScreenFile(s.queryHelp, kQueryHelpFile);
  const int layoutCode = loadScreenFile(s.layoutScreen, kLayoutScreenFile);
  const int layoutHelpCode = loadScreenFile(s.layoutHelp, kLayoutHelpFile);
  // The menu file's placements are the ones the main screen uses.
  screen::statusPlacements() = s.placements;
  clearScreen();
  screen::CloseWindow(s.initializing);
  clearScreen();

  // 3. Failures, each from its own result code.
  const bool failed = mainCode != 0 || queryCode != 0 || queryHelpCode != 0 || reportCode != 0 ||
                      reportHelpCode != 0 || layoutCode != 0 || layoutHelpCode != 0;
  // A main screen that loaded but has no window 1 also counts as a failure, since the form could
  // not be shown.
  if (failed || formWindow() == nullptr) {
    s.exitCode = platform::exitcode::kProgramFiles;
    const std::pair<std::string_view, int> loads[] = {{kMainScreenFile, mainCode},     {kQueryScreenFile, queryCode},
                                                      {kQueryHelpFile, queryHelpCode},  {kReportScreenFile, reportCode},
                                                      {kReportHelpFile, reportHelpCode}, {kLayoutScreenFile, layoutCode},
                                                      {kLayoutHelpFile, layoutHelpCode}};
    // The default is used when every code is OK but the form window is missing: it then reads as a
    // read error in the main screen file, which is also shown at the end.
    std::pair<std::string_view, int> first{kMainScreenFile, screen::kLoadReadError};
    for (const auto& load : loads) {
      if (load.second != screen::kLoadOk) {
        first = load;
        break;
      }
    }
    // The failure line names the first failed file in the order of this list; after that, each
    // failed file gets its own message.
    platform::setFailureLine(std::string(first.first), screenFileMessage(first.first, first.second));
    reportScreenFile(kMainScreenFile, mainCode);
    reportScreenFile(kQueryScreenFile, queryCode);
    reportScreenFile(kQueryHelpFile, queryHelpCode);
    reportScreenFile(kReportScreenFile, reportCode);
    reportScreenFile(kReportHelpFile, reportHelpCode);
    reportScreenFile(kLayoutScreenFile, layoutCode);
    reportScreenFile(kLayoutHelpFile, layoutHelpCode);
    if (!failed) screen::ReportError(screenFileMessage(kMainScreenFile, screen::kLoadReadError));
  } else {
    s.screensLoaded = true;
    // 4. The main screen.
    screen::MenuDef* current = ms.currentMenu;
    // A menu header placed on row 25 is moved to the last row when the screen has more than 25
    // rows; on a 50-row screen it goes to row 50.
    if (current != nullptr && current->header.y == 25 && screen::Rows() > 25) {
      current->header.y = static_cast<int16_t>(screen::Rows());
    }
    if (s.mainScreen.background != nullptr) screen::SetWindowVisible(true, s.mainScreen.background);
    showDateAndPath();
    (void)loadScreenFile(s.mainHelp, kMainHelpFile);
    // The form and its help come from the main screen definition, and the form's wait hook is the
    // clock update, so the clock keeps running while the form waits for keys.
    formScreen().form = formWindow();
    formScreen().help = &s.mainHelp;
    formScreen().whileWaiting = updateClockDisplays;
    reports::queryState().screen = {queryWindow(), &s.queryHelp};
    screen::RefreshScreen();
    show(formWindow());
    showIndexStatus(IndexStatus::Open);
    showMovie();
    // Cleared just before the loop; askQuit and a failed change of catalogue set it again to end
    // the loop.
    c.quitRequested = false;
    if (ms.currentMenu != nullptr) screen::OpenMenu(ms, *ms.currentMenu);

    // 5. The loop.
    while (!c.quitRequested) {
      // A protected current item moves the selection one step along its menu before it is
      // highlighted; several protected items in a row take one step each turn.
      if (levelBelowCurrentItem()) {
        if (horizontalMenu()) {
          screen::MoveInRow(ms, true);
        } else {
          screen::MoveInColumn(ms, true);
        }
      }
      screen::HighlightItem(ms);
      // The flag is true only while waiting for a key, which is what closeOnShutdown checks.
      s.waitingInMainLoop = true;
      const uint8_t raw = waitKeyWithClock();
      s.waitingInMainLoop = false;
      // The extended flag is read after the key arrives, and letters are folded to upper case so
      // that shortcuts match either case.
      const bool extended = screen::ExtendedKey();
      const uint8_t key = screen::UpperChar(raw);
      // On a protected item every key except plain Esc, Alt-L and Alt-X shows the error, but the
      // key still goes on to browseKey and dispatch; Enter is held back there by the same
      // protection test.
      if (levelBelowCurrentItem() && !isKey(key, extended, keys::kEsc, false) &&
          !isKey(key, extended, keys::altLetter('L'), true) && !isKey(key, extended, keys::altLetter('X'), true)) {
        screen::ReportError(kAllItemsProtected);
      }
      browseKey(key, extended);
      dispatch(key, extended);
    }
  }

  // 7. The settings block, when the delay or the application byte changed.
  const screen::SettingsBlock live{s.liveApplication, static_cast<uint16_t>(screen::ScreenSaveDelay())};
  if (!(live == s.savedSettings)) {
    s.savedSettings = live;
    (void)screen::SaveSettingsInProgram(live, kSettingsProgramName);
  }

  // 8. Menus and windows.
  showIndexStatus(IndexStatus::Close);
  formScreen().whileWaiting = nullptr;
  screen::FreeMenus(ms);
  closeScreens();
  screen::CloseAllWindows();
}

// Ended from outside: while the main loop waits for a key no command is half done and
// the catalogue is closed cleanly; in the middle of a command its in-use mark stays, so
// that the next opening rebuilds the indexes.
void closeOnShutdown() {
  // Checked only through the flag set in mainLoop: outside that wait a command may be half done,
  // so the files are closed without the clean mark.
  if (state().waitingInMainLoop) {
    closeCatalogueFilesCleanly();
  } else {
    closeCatalogueFiles();
  }
}

// The kit modules and the program's own modules, in their fixed order.
void startModules() {
  // The launcher comes first and the engine starts before the keyboard and video. Country settings
  // are read before the dialog and menu modules, and the keyboard and the keys share case tables
  // from the same country. startMainProgram runs last and resets MainState.
  support::initLauncher();
  // The cursor found at start-up is kept by the video start-up and put back at the end.
  engine::extendHandleTable();
  engine::engineStartup(engine::kDefaultPageSlots);
  screen::InitKeyboard();
  screen::InitVideo();
  const platform::CountryInfo country = platform::countryFromLocale();
  support::initCountrySettings(country);
  screen::InitDialogModule();
  screen::InitMenus();
  // The choose lists are part of the dialog module.
  startMovieList();
  startMemoText();
  startRecordDefinition();
  // The keyboard and the keys fold case alike.
  screen::SetCaseTables(support::caseTablesFor(country));
  setKeyCaseTable(support::caseTablesFor(country));
  reports::startPrinterOutput();
  reports::startReportRows();
  reports::startReportRun();
  reports::startReportOptions();
  reports::startStandardReports();
  reports::startLabels();
  reports::startCustomReport();
  reports::startTapesReport();
  reports::startLayoutScreen();
  reports::startQueries();
  resetCatalogueState();
  startSetupOptions();
  startEntryForm();
  startLookup();
  startSetupScreen();
  startCollectionScreens();
  startMainProgram();
}

}  // namespace

// The one MainState, for the other modules of the program.
MainState& mainState() { return state(); }

void startMainProgram() {
  MainState& s = state();
  // Everything in MainState is dropped and a new, empty MenuSystem is created, which menus() needs
  // from then on.
  s = MainState{};
  s.menus = std::make_unique<screen::MenuSystem>();
}

// ---- menus ----

void showMenu(int number) {
  // An unknown menu number is ignored. The old menu remembers its selected item before it closes.
  // The target's parent becomes the old menu, unless the same menu is shown again, which keeps its
  // parent; with no current menu the parent is 0.
  screen::MenuSystem& ms = menus();
  screen::MenuDef* target = ms.menu(number);
  if (target == nullptr) return;
  const int parent = currentMenuNumber();
  if (ms.currentMenu != nullptr) {
    ms.currentMenu->currentItem = ms.currentItem;
    screen::CloseMenu(ms, *ms.currentMenu);
  }
  if (parent != number) target->parent = static_cast<uint8_t>(parent);
  makeCurrent(*target);
  screen::OpenMenu(ms, *target);
}

// Whether a parent menu existed is ignored.
void backToParentMenu() { (void)screen::ReturnToParent(menus()); }

void notAvailable() { screen::MessageBox("", kNotAvailable, kNotAvailableSeconds); }

// ---- commands ----

void runCommand(Command command) {
  // A record command needs open files; without them it is refused with a tone before anything else
  // is done.
  reports::ReportOptions& ro = reports::reportOptions();
  if (isRecordCommand(command) && !filesOpen()) {
    support::beep(support::Beep::Refusal);
    return;
  }
  // An OrderBy command goes up two menu levels and then selects its index, which also shows the
  // first movie in that order.
  if (const std::optional<int> key = orderedKey(command)) {
    backToParentMenu();
    backToParentMenu();
    selectIndex(*key);
    return;
  }
  switch (command) {
    case Command::NextMovie: stepMovie(BrowseDirection::Next); break;
    case Command::PreviousMovie: stepMovie(BrowseDirection::Previous); break;
    case Command::FindByKey: lookupByKey(); break;
    case Command::FirstMovie:
      // First Movie on an empty catalogue gives the refusal tone; Last Movie is passed on without
      // this check.
      if (catalogueEmpty()) {
        support::beep(support::Beep::Refusal);
      } else {
        firstMovie();
      }
      break;
    case Command::LastMovie: lastMovie(); break;
    case Command::EditMovie:
      if (catalogueEmpty()) {
        support::beep(support::Beep::Refusal);
        break;
      }
      onTheForm(editMovie);
      break;
    case Command::AddMovie: onTheForm([] { addMovie(FormMode::Add); }); break;
    case Command::CopyMovie:
      // Copy on an empty catalogue does nothing, without the refusal tone.
      if (catalogueEmpty()) break;
      onTheForm([] { addMovie(FormMode::Copy); });
      break;
    case Command::DeleteMovie: deleteMovie(); break;
    case Command::OpenQueryScreen: {
      const CatalogueState& c = catalogue();
      // 0 when no movie is shown, so that leaving the query screen or running the query goes back
      // to the first movie.
      state().movieBeforeQuery = c.recordShown ? c.currentRecordNumber : 0;
      // The files are flushed before the form is hidden for the query screen; the report screen
      // does the same below.
      flushCatalogueFiles();
      showMenu(kQueryMenu);
      showIndexStatus(IndexStatus::Close);
      hide(formWindow());
      openQueryScreen(MainState::QueryFrom::Movies);
      break;
    }
    case Command::OpenReportScreen:
      flushCatalogueFiles();
      showMenu(kReportMenu);
      showIndexStatus(IndexStatus::Close);
      hide(formWindow());
      show(reportWindow());
      reportScreenEntered();
      break;
    case Command::AskReportFile: editReportChoices(); break;
    case Command::RunReport: runReportCommand(); break;
    case Command::LeaveReportScreen:
      // Leaving the report screen resets the query choice and the desktop fill before going back
      // to the movies.
      ro.reportQueryChoice = 'A';
      setDesktop(0xB0, 0x1F);
      hide(reportWindow());
      backToMovies();
      break;
    case Command::SelectPrinter6: choosePrinter(6); break;
    case Command::EditQuery:
      // The second query menu follows only an accepted edit; a load switches to it whatever
      // loadQuery returned.
      if (reports::editQuery() == reports::QueryEditEnd::Accepted) showMenu(kQueryMenuAfterEdit);
      break;
    case Command::LoadQuery:
      (void)reports::loadQuery();
      showMenu(kQueryMenuAfterEdit);
      break;
    case Command::SaveQuery: reports::saveQuery(); break;
    case Command::LeaveQueryScreen:
      // Back where the user came from; the report screens keep their choices.
      hide(queryWindow());
      // Goes back to the screen recorded in queryFrom when the query screen was opened.
      switch (state().queryFrom) {
        case MainState::QueryFrom::LayoutScreen:
          show(layoutWindow());
          showMenu(kLayoutMenu);
          break;
        case MainState::QueryFrom::ReportScreen:
          show(reportWindow());
          showMenu(kReportMenu);
          break;
        case MainState::QueryFrom::Movies:
          ro.reportQueryChoice = 'A';
          backToMovies();
          break;
      }
      break;
    case Command::RunQuery:
      hide(queryWindow());
      // From the report or layout screens the query filters the report; from the movies it starts
      // a search.
      if (state().queryFrom != MainState::QueryFrom::Movies) {
        runReportForQuery();
        show(reportWindow());
        showMenu(kReportMenu);
      } else {
        // The search starts from the movie shown before the query screen, and a search
        // without a match leaves it there.
        backToMovies(state().movieBeforeQuery);
        // The search runs only while the files are open; with no match the movie shown before the
        // query screen stays.
        if (filesOpen()) searchMovies(1);
      }
      // After either path the choice goes back to 'A', so the next report runs without a query
      // unless 'B' is chosen again.
      ro.reportQueryChoice = 'A';
      break;
    case Command::EditLayout:
      if (editCustomLayout()) showMenu(kLayoutMenuAfterEdit);
      break;
    case Command::LoadLayout:
      if (loadCustomLayout()) showMenu(kLayoutMenuAfterEdit);
      break;
    case Command::EditLoadedLayout: (void)editCustomLayout(); break;
    case Command::SaveLayout: saveCustomLayout(); break;
    case Command::RunLayoutReport:
      hide(layoutWindow());
      // With choice 'B' the query screen opens, marked as coming from the layout screen; otherwise
      // the layout report runs at once and the report screen is shown.
      if (ro.reportQueryChoice == 'B') {
        showMenu(kQueryMenu);
        openQueryScreen(MainState::QueryFrom::LayoutScreen);
      } else {
        runChosenReportNow(nullptr);
        ro.reportQueryChoice = 'A';
        show(reportWindow());
        showMenu(kReportMenu);
      }
      break;
    case Command::LeaveLayoutScreen:
      hide(layoutWindow());
      show(reportWindow());
      showMenu(kReportMenu);
      break;
    case Command::SelectPrinter1:
    case Command::SelectPrinter2:
    case Command::SelectPrinter3:
    case Command::SelectPrinter4:
    case Command::SelectPrinter5:
      // The printer number is the command's offset from SelectPrinter1 plus one, so SelectPrinter3
      // gives 3; this relies on the five commands having consecutive values. Printer 6 has its own
      // case above.
      choosePrinter(static_cast<int>(command) - static_cast<int>(Command::SelectPrinter1) + 1);
      break;
    case Command::CountMovies:
      backToParentMenu();
      // The count may move the index, so browsing starts again at the first movie.
      countMovies();
      firstMovie();
      break;
    case Command::ScreenSaverDelay:
      backToParentMenu();
      screen::AskScreenSaveDelay();
      break;
    case Command::OpenCatalogue: changeCatalogue(); break;
    case Command::Setup: setupCommand(); break;
    case Command::ExportToCsv: exportCsvCommand(); break;
    case Command::ImportFromCsv: importCsvCommand(); break;
    case Command::CollectionAtAGlance: collectionAtAGlanceCommand(); break;
    case Command::RoomOnTheTapes: roomOnTheTapesCommand(); break;
    case Command::ExportWebPage: exportWebPageCommand(); break;
    default: break;  // the OrderBy commands above; numbers not in the table do nothing
  }
}

// Does nothing without menus or without an item.
void runMenuItem(screen::MenuItem* item) {
  screen::MenuSystem& ms = menus();
  if (!ms.hasMenus() || item == nullptr) return;
  switch (item->type) {
    // A 'P' item's target text, with its blanks removed, is read as a number and used as the
    // Command.
    case 'P': runCommand(static_cast<Command>(support::textToInt(support::removeBlanks(item->target)))); break;
    case 'Q': catalogue().quitRequested = askQuit(); break;
    // An 'M' item opens its submenu; a number of 0 or less, or one with no menu, is ignored. A
    // submenu that already has a window is reached with GoToMenu. Otherwise the current menu
    // remembers its item and the submenu is opened with the current menu as its parent.
    case 'M': {
      const int number = item->targetNumber();
      screen::MenuDef* sub = number > 0 ? ms.menu(number) : nullptr;
      if (sub == nullptr) break;
      if (sub->window != nullptr) {
        screen::GoToMenu(ms, number);
        break;
      }
      if (ms.currentMenu != nullptr) ms.currentMenu->currentItem = ms.currentItem;
      sub->parent = static_cast<uint8_t>(currentMenuNumber());
      makeCurrent(*sub);
      screen::OpenMenu(ms, *sub);
      break;
    }
    default: break;
  }
}

// Only an answer beginning with 'Y' quits; Esc or an empty answer keeps the program running.
bool askQuit() {
  const screen::PromptResult answer =
      screen::Prompt('C', kQuitQuestion, "Y", "U", "", support::acceptYesNo, support::noAction);
  return !answer.leftWithEsc() && !answer.text.empty() && answer.text[0] == 'Y';
}

// ---- status displays ----

std::string indexStatusText() {
  const CatalogueState& c = catalogue();
  const RecordDefinition& def = recordDefinition();
  // An index outside 1 to kKeyCount is clamped, so the name lookup below always stays inside the
  // key table.
  const int k = std::clamp(c.currentIndex, 1, kKeyCount);
  std::string dir = c.dataPath;
  // A slash is added unless the path already ends in one; a path of "/data" gives "/data/"
  // followed by the data file name.
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string text = "F1 - Help   Index On - " + std::string(def.keys[static_cast<size_t>(k - 1)].statusName) +
                     "   Path - " + dir + def.names.dataFile;
  // Text longer than the 72-cell line is cut at 72.
  if (text.size() > static_cast<size_t>(kStatusWidth)) text.resize(kStatusWidth);
  return text;
}

void showIndexStatus(IndexStatus action) {
  MainState& s = state();
  auto writeText = [&] {
    const std::string text = indexStatusText();
    screen::WriteText(std::string(kStatusWidth, ' '), kStatusAttr, 1, 1, s.statusWindow);
    // The text is centred in the 72 cells, at column 1 or later: a 60-character text starts at
    // column (72 - 60) / 2 = 6.
    const int column = std::max(1, (kStatusWidth - static_cast<int>(text.size())) / 2);
    screen::WriteText(text, kStatusAttr, column, 1, s.statusWindow);
  };
  switch (action) {
    case IndexStatus::Open:
      // Open replaces any status window that is already there, so opening it twice does not leave
      // two windows.
      screen::CloseWindow(s.statusWindow);
      if (!screen::OpenWindow(0, kStatusColumn, kStatusRow, kStatusWidth, 1, kStatusAttr, kStatusAttr, 0,
                              screen::kNoFrame, 0, "")) {
        return;
      }
      s.statusWindow = screen::TopWindow();
      writeText();
      screen::SetWindowVisible(true, s.statusWindow);
      break;
    case IndexStatus::Close: screen::CloseWindow(s.statusWindow); break;
    case IndexStatus::Rewrite:
      // Rewrite changes only the text of a status line that is open; while it is closed nothing
      // happens, and the next Open writes the current text.
      if (s.statusWindow != nullptr) writeText();
      break;
  }
}

void showDateAndPath() {
  MainState& s = state();
  screen::TextWindow* bg = s.mainScreen.background;
  if (bg == nullptr) return;
  const screen::StatusPlacements& p = s.placements;
  // A column of 0 means the menu file placed no date; a nonzero option asks for the long form.
  if (p.date.column != 0) {
    const std::string today = support::todayDigits();
    const std::string text = p.date.option != 0 ? support::longDate(today) : support::shortDate(today);
    screen::WriteText(text, bg->fillAttr, p.date.column, p.date.row, bg);
  }
  if (p.dataPath.column != 0) {
    const std::string& dir = catalogue().dataPath;
    std::string text = dir;
    // A slash goes between the directory and "RMK", except after the root directory, which already
    // ends in one.
    if (dir != "/") text += "/";
    text += "RMK";
    // The room runs from the path's column to the background's right edge: with a width of 80 and
    // column 61, room is 80 - 61 + 1 = 20.
    const int room = std::max(0, static_cast<int>(bg->width) - p.dataPath.column + 1);
    // The whole rest of the row: a shorter path after a longer one leaves nothing behind.
    screen::WriteText(support::padText(text, room, true).substr(0, static_cast<size_t>(room)), bg->fillAttr,
                      p.dataPath.column, p.dataPath.row, bg);
  }
}

namespace {

uint8_t attrBehind(int column, int row) {
  const platform::Console& con = *platform::host().console;
  // A cell outside the console gets the attribute 0x07.
  if (column < 1 || row < 1 || column > con.columns() || row > con.rows()) return 0x07;
  // The screen holds mapped attributes; the window that lies there knows the logical one.
  const screen::MenuSystem* ms = state().menus.get();
  // The title window, the menu status window and the main background are searched in that order;
  // the first that covers the cell gives its attribute. A cell at column 10 of a window starting
  // at column 5 is that window's cell 10 - 5 + 1 = 6.
  for (const screen::TextWindow* w : {ms ? ms->titleWindow : nullptr, ms ? ms->statusWindow : nullptr,
                                      state().mainScreen.background}) {
    if (w == nullptr) continue;
    if (column >= w->x && column < w->x + w->width && row >= w->y && row < w->y + w->height) {
      return w->cell(column - w->x + 1, row - w->y + 1).attr;
    }
  }
  // Where none of them covers the cell, the attribute on the console is used.
  return con.at(column, row).attr;
}

}  // namespace

void updateClockDisplays() {
  MainState& s = state();
  const screen::StatusPlacements& p = s.placements;
  // The clock and the lock-key text are written only when they differ from what was last written,
  // so the displays are not redrawn on every poll.
  if (p.time.column != 0) {
    const std::string clock = support::clockText(p.time.option);
    if (clock != s.shownClock) {
      screen::WriteText(clock, attrBehind(p.time.column, p.time.row), p.time.column, p.time.row, nullptr);
      s.shownClock = clock;
    }
  }
  if (p.lockKeys.column != 0) {
    const std::string locks = screen::ShiftLockText();
    if (locks != s.shownLocks) {
      screen::WriteText(locks, attrBehind(p.lockKeys.column, p.lockKeys.row), p.lockKeys.column, p.lockKeys.row,
                        nullptr);
      s.shownLocks = locks;
    }
  }
}

uint8_t waitKeyWithClock() {
  MainState& s = state();
  // Anything may have covered the displays since the last wait: write them afresh.
  s.shownClock.clear();
  s.shownLocks.clear();
  updateClockDisplays();
  // The wait is bounded by the poll interval, so the clock is updated at least that often until a
  // key is pressed; the key is read only after keyPressed reports one.
  while (!support::keyPressed()) {
    platform::host().input->waitForKey(kClockPollMs);
    updateClockDisplays();
  }
  return support::readKey();
}

// ---- opening window ----

void showOpeningWindow() {
  screen::WindowDef def;
  const int code = loadScreenFile(def, kOpeningWindowFile);
  // Any failure to load the opening window is reported as a memory shortage, and the program goes
  // on without it.
  if (code != screen::kLoadOk) {
    screen::ReportError("NOT ENOUGH MEMORY [" + std::string(kOpeningWindowFile) + "]");
    return;
  }
  screen::TextWindow* w = nullptr;
  // The lowest-numbered window of the definition is shown, or its background when it has none;
  // with neither nothing is shown.
  for (int n = 1; n <= screen::kMaxWindowNumber && w == nullptr; ++n) w = def.window(n);
  if (w == nullptr) w = def.background;
  if (w == nullptr) return;
  const bool exitMode = catalogue().exitMode;
  if (exitMode) w->title = std::string(kPressAnyKeyToExit);
  screen::SetWindowVisible(true, w);
  screen::BringToFront(w);
  // In exit mode any key ends the wait, and the key is not read here. Otherwise only a plain space
  // ends it; every other key is read and dropped.
  if (exitMode) {
    while (!support::keyPressed()) platform::host().input->waitForKey(kClockPollMs);
  } else {
    for (;;) {
      const uint8_t key = support::readKey();
      if (key == ' ' && !screen::ExtendedKey()) break;
    }
  }
  screen::CloseDefinitionWindows(def);
}

// ---- the catalogue view ----

void resetCatalogueView() {
  MainState& s = state();
  CatalogueState& c = catalogue();
  // The screen-saver delay comes back to the value read from the settings block, and the
  // application byte to 0.
  screen::SetScreenSaveDelay(s.savedSettings.saverDelay);
  s.liveApplication = 0;

  static constexpr std::array<MovieField, kKeyCount> kPromptFields = {
      MovieField::Title, MovieField::StarL, MovieField::CoStarL, MovieField::DirL,
      MovieField::Cat,   MovieField::TapeNo, MovieField::MovNo};
  RecordDefinition& def = recordDefinition();
  // Each of the seven keys gets the form field that "Enter Key" prompts for.
  for (int k = 0; k < kKeyCount; ++k) def.keys[static_cast<size_t>(k)].promptField = kPromptFields[static_cast<size_t>(k)];

  // firstMovie runs with the display flag off and with a blank record; the flag is turned on again
  // only after it.
  c.displayEnabled = false;
  blankRecord(c.record);
  c.currentRecordNumber = 0;
  // recordShown starts true only when the files are open and hold at least one live record.
  c.recordShown = filesOpen() && engine::liveRecords(c.data()) > 0;
  firstMovie();
  c.displayEnabled = true;
  (void)readSetup("");
  c.fieldJump.fill(false);
}

// ---- screen files ----

std::string screenFileMessage(std::string_view fileName, int code) {
  const std::string name(fileName);
  // Too many files and too few screen lines get fixed messages; every other code names the file.
  if (code == screen::kLoadTooManyFiles) return "Too many files open";
  if (code == screen::kLoadTooFewLines) return "Video Mismatch";
  const bool setup = name == "SETUP.DSW" || name == "SETUP.DSH";
  // A file that is not there at all reads as missing, like one that cannot be opened.
  if (code == screen::kLoadCannotOpen || code == screen::kLoadNotFound) {
    // Some file names use the short form: FORM1.DSW gives "File FORM1.DSW Missing", while QUERY
    // files and others give "File ... is Missing".
    const bool shortForm = setup || name == "REPORT.DSH" || name == "FORM1.DSW";
    return "File " + name + (shortForm ? " Missing" : " is Missing");
  }
  if (code == screen::kLoadWindowFailed) {
    return setup ? std::string("Not enough memory to open SetUp window")
                 : "Not enough memory to open " + name + " window";
  }
  if (code == screen::kLoadReadError) return "Disk read error - file " + name + " probably corrupted";
  return "Unrecognized error loading file " + name;
}

int loadScreenFile(screen::WindowDef& def, std::string_view fileName) {
  // The windows of the definition's old contents are closed and the definition reset before
  // loading, so loading into the same definition again does not leave its old windows open.
  screen::CloseDefinitionWindows(def);
  def = screen::WindowDef{};
  def.name = std::string(fileName);
  return screen::LoadWindowFile(def);
}

// ---- the program ----

int runRmk() {
  // The failure line is cleared before anything can fail, and all modules are started before any
  // state is used.
  platform::setProgramName("RMK");
  platform::clearFailureLine();
  startModules();
  MainState& s = state();
  CatalogueState& c = catalogue();
  s.savedSettings = screen::ReadSettingsBlock(kSettingsProgramName);

  // 1.-3.
  c.exitMode = false;
  // The engine is told to flush after each change.
  engine::state().flushAfterChange = true;
  c.currentIndex = 1;
  installCatalogueListHooks();
  clearScreen();

  // 5. The data directory.
  const bool pathOk = screen::DataDirectoryFromCommandLine();
  // The data path is stored even when it is invalid, so that the failure line can name it.
  c.dataPath = screen::fileDialog().dataDirectory;
  if (!pathOk) {
    support::beep(support::Beep::Error);
    screen::MessageBox("ERROR", kInvalidPath, kInvalidPathSeconds);
    s.exitCode = platform::exitcode::kDataDirectory;
    platform::setFailureLine(c.dataPath, "the data directory does not exist");
  } else {
    // 6.-7.
    showOpeningWindow();
    setDesktop(' ', 0x0F);
    screen::RefreshScreen();
    chooseStartCatalogue();
    screen::RefreshScreen();

    // 8. The file set.
    s.initializing = nullptr;
    // The outcome reported when the "Initializing" box cannot be opened: openCatalogue is then not
    // called, and this "not enough memory" outcome is what the failure path reports.
    OpenOutcome opened{false, catalog::FileSetProblem::Kind::kOther, "", "not enough memory"};
    if (screen::OpenWindow(0, 21, 12, static_cast<int>(kInitializing.size()), 1, kBoxAttr, kBoxAttr, 0,
                           screen::kSingleFrame, 0, "")) {
      s.initializing = screen::TopWindow();
      screen::WriteText(kInitializing, kBoxAttr, 1, 1, s.initializing);
      screen::SetWindowVisible(true, s.initializing);
      // The console is updated at once so the box is visible while openCatalogue runs.
      platform::host().console->present();
      opened = openCatalogue();
    }

    if (c.filesReady) {
      // 9.
      engine::state().fatalErrorHook = closeCatalogueFiles;
      platform::setShutdownHook(closeOnShutdown);
      resetCatalogueView();
      applySetupOptions();
      mainLoop();
      screen::CloseWindow(s.initializing);
      // A "Closing Files" box stays up while the catalogue files are closed cleanly.
      screen::TextWindow* closing = openTextBox(22, 12, kClosingFiles);
      platform::host().console->present();
      closeCatalogueFilesCleanly();
      screen::CloseWindow(closing);
      platform::setShutdownHook(nullptr);
      engine::state().fatalErrorHook = nullptr;
      // Exit mode shows the opening window again, and any key now ends it.
      c.exitMode = true;
      showOpeningWindow();
    } else {
      // 11.
      screen::CloseWindow(s.initializing);
      // A file set that did not open is reported with its reason and recorded as the catalogue
      // failure.
      reportCannotOpen(opened);
      failCatalogue(opened);
    }
  }

  // 12.
  platform::host().console->setTextAttribute(0x0F);
  if (screen::TextWindow* top = screen::TopWindow(); top != nullptr) screen::CloseWindow(top);
  clearScreen();
  return s.exitCode;
}

}  // namespace app
