// The catalogue program RMK: start-up and shutdown, the main loop with its key dispatch,
// the command table, the index status line, the date/path and clock displays, the quit
// prompt and the settings block kept between runs.
//
// runRmk() is the whole program: the kit modules are started in their fixed order, the
// data directory is checked, the opening window shown, the catalogue chosen (choice.h)
// and its file set opened, the menu file and the screen files loaded and the main loop
// run; at the end the files are closed, the screen-saver delay written back when it
// changed, the opening window shown once more and the screen cleared. It returns the
// exit code (platform/host.h: 0 after the user quit; a failure code, with the failure
// line set, when the data directory, the catalogue or the program's own files could not
// be used); the terminal main() then ends the program through platform::endProgram,
// tests call it with a headless host.
//
// While the catalogue files are open the engine's fatal-error hook and the platform's
// shutdown hook (the terminal closed, SIGTERM) both close them, so that no cached index
// page is lost.
//
// Program-wide state: MainState (the menus, the loaded screens, the status line, the
// saved settings block), reset by startMainProgram() at every start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "screen/menus.h"
#include "screen/params.h"
#include "screen/windowfile.h"

namespace app {

inline constexpr std::string_view kMenuFileName = "AFPMENU.MEN";
inline constexpr std::string_view kSettingsProgramName = "RMK";

// The screen files the main loop loads, and the files of the setup command.
inline constexpr std::string_view kMainScreenFile = "RMK.AFW";
inline constexpr std::string_view kMainHelpFile = "RMK.AFH";
inline constexpr std::string_view kQueryScreenFile = "QUERY.DSW";
inline constexpr std::string_view kQueryHelpFile = "QUERY.DSH";
inline constexpr std::string_view kReportScreenFile = "REPORT.DSW";
inline constexpr std::string_view kReportHelpFile = "REPORT.DSH";
inline constexpr std::string_view kLayoutScreenFile = "FORM1.DSW";
inline constexpr std::string_view kLayoutHelpFile = "FORM1.DSH";
inline constexpr std::string_view kOpeningWindowFile = "OPWIN.DSW";

// Messages of the main program.
inline constexpr std::string_view kInvalidPath = "*** You have supplied an invalid path - Program Aborted ***";
inline constexpr std::string_view kCannotOpenLine1 = "* ERROR - Cannot Open or Create All Files Needed By The System *";
inline constexpr std::string_view kCannotOpenLine2 = "* Check if Any Files Are Missing and That The Disk Is not Full *";
inline constexpr std::string_view kInitializing = "*** Initializing, Please Wait ... ***";
inline constexpr std::string_view kClosingFiles = "*** Closing Files - Please Wait ***";
inline constexpr std::string_view kPressAnyKeyToExit = " PRESS ANY KEY TO EXIT ";
inline constexpr std::string_view kAllItemsProtected =
    "All Items Are Protected - You MUST Log On, (Alt-L), OR Quit, (Alt-X)";
inline constexpr std::string_view kQuitQuestion = "Quit Database (Y/N)?";
inline constexpr std::string_view kNotAvailable = "This feature is not available in this version";

// The main loop's screens and menus. The windows belong to the window manager; the
// definitions only refer to them.
struct MainState {
  std::unique_ptr<screen::MenuSystem> menus;
  screen::WindowDef mainScreen;    // RMK.AFW: the background and window 1, the entry form
  screen::WindowDef mainHelp;      // RMK.AFH
  screen::WindowDef queryScreen, queryHelp;
  screen::WindowDef reportScreen, reportHelp;
  screen::WindowDef layoutScreen, layoutHelp;
  bool screensLoaded = false;

  // The status displays as the menu file places them (date, time, lock keys, path).
  screen::StatusPlacements placements;
  std::string shownClock;          // what the clock and the lock-key text show now
  std::string shownLocks;

  screen::TextWindow* statusWindow = nullptr;  // the index status line
  screen::TextWindow* initializing = nullptr;  // the "Initializing" box of start-up
  bool waitingInMainLoop = false;  // the main loop waits for a key: no command is running

  // Where the query screen was opened from, where Back on it returns to and what Run
  // does: the movies (Search: Run searches, starting from the movie shown before), the
  // report screen or the custom layout screen (a report of selected movies).
  enum class QueryFrom { Movies, ReportScreen, LayoutScreen };
  QueryFrom queryFrom = QueryFrom::Movies;
  int32_t movieBeforeQuery = 0;    // the movie on the form when Search opened the screen
  int exitCode = 0;                // what the program ends with (platform/host.h, exitcode)

  // The settings block as read at start-up (the saved one) and the live application byte.
  screen::SettingsBlock savedSettings;
  uint8_t liveApplication = 0;
};
MainState& mainState();
// The module's start-up: everything back to the start (nothing loaded, nothing open).
void startMainProgram();

// The program. Returns the exit code.
int runRmk();

// ---- parts of the program, for the other modules and for tests ----

// Carries out a command of the command table (commands.h); numbers not in the table do
// nothing.
void runCommand(Command command);
// Carries out a menu item (P: its command, Q: the quit prompt, M: its submenu).
void runMenuItem(screen::MenuItem* item);
// "Quit Database (Y/N)?": true when the answer is Y and the prompt was not left with Esc.
bool askQuit();

// The index status line: opened (and its text written), closed, or its text rewritten
// in the open line.
enum class IndexStatus { Open = 1, Close = 2, Rewrite = 3 };
void showIndexStatus(IndexStatus action);
// Its text: "F1 - Help   Index On - " + the index name + "   Path - " + the catalogue's
// data file with its directory, cut to 72 characters.
std::string indexStatusText();
// Writes the date and the data path into the main screen's background window.
void showDateAndPath();
// Writes the clock and the lock-key text at their places when they changed.
void updateClockDisplays();
// Waits for a key with the clock running; returns it (the keyboard keeps its
// extended flag).
uint8_t waitKeyWithClock();

// The opening window: at start-up it waits for the space bar, at the end
// (exitMode) for any key, which it leaves unread.
void showOpeningWindow();

// The catalogue view after opening a file set: the saver delay, the prompt fields of
// the keys, a blank record, the first movie of the current index, the setup options.
void resetCatalogueView();

// The text of a screen-file load failure (a kLoad... result code other than 0).
std::string screenFileMessage(std::string_view fileName, int code);
// Loads a window definition file by name; the result code.
int loadScreenFile(screen::WindowDef& def, std::string_view fileName);

// Menu switching by number (the command table's "show menu n" and "back to the
// parent menu").
void showMenu(int number);
void backToParentMenu();

// A short box saying that the feature is not available in this version.
void notAvailable();

}  // namespace app
