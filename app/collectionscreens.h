// RMK's two screens that show the collection (Options menu): the collection at a glance
// (command 55) and the room on the tapes (command 56). What they show is counted by
// catalog/collection.h in one pass over the open catalogue's data file; this module only
// places it on the screen.
//
// Window 1 of GLANCE.DSW is the collection at a glance, window 2 the room on the tapes;
// windows 1 and 2 of GLANCE.DSH are their help. Both windows are 76 x 18 inside, over
// the place of the entry form; the program writes the rows the files leave blank:
//
//   the collection at a glance             the room on the tapes
//   1   the totals                          1   the tape length
//   2   the six charts' names, the          2   (the column heading, in the file)
//       chart shown highlighted             3   (a rule, in the file)
//   3   (a rule, in the file)               4-16 the tapes
//   4-17 the chart's bars                   17  what the list shows
//   18  (the keys, in the file)             18  (the keys, in the file)
//
// A chart row: the label, a bar of block characters (a full block a cell, a half block
// for the last half cell; the terminal shows "#" where it has no block glyphs) as long
// as the count against the longest of the chart, the count and its share of the movies.
// Keys: Left and Right (Tab, Shift+Tab) the chart before and after; Up, Down, PgUp,
// PgDn, Home and End scroll a list longer than the window; F1 help; Esc back. On the
// tapes: F asks "Find a tape with room for N minutes" and lists the tapes with room for
// N minutes at their speed, the closest fit first; A lists all the tapes again; L sets
// the tape length (TAPELEN.DAT in the current directory, beside SETUP.DAT).
//
// Program-wide state: CollectionScreensState (the loaded windows and what they show),
// reset by startCollectionScreens().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/collection.h"
#include "screen/windowfile.h"

namespace app {

inline constexpr std::string_view kCollectionScreenFile = "GLANCE.DSW";
inline constexpr std::string_view kCollectionHelpFile = "GLANCE.DSH";
inline constexpr int kGlanceWindow = 1;
inline constexpr int kTapesWindow = 2;

// Texts of the screens.
inline constexpr std::string_view kFindRoomQuestion = "Find a tape with room for N minutes  -  N:";
inline constexpr std::string_view kFindRoomRefused = "Enter 1 to 999 minutes";
inline constexpr std::string_view kTapeLengthQuestion = "Tape Length In Minutes At SP (T-120: 120)";
inline constexpr std::string_view kTapeLengthRefused = "Enter 10 to 999 minutes";
inline constexpr std::string_view kTapeLengthNotSaved = "TAPELEN.DAT could not be written - the length holds for this session only";

struct CollectionScreensState {
  screen::WindowDef screens;  // GLANCE.DSW
  screen::WindowDef help;     // GLANCE.DSH
  catalog::CollectionCounts counts;
  std::vector<catalog::TapeRoom> tapes;   // every tape, most room first
  std::vector<catalog::TapeRoom> shown;   // what the tape list shows
  int64_t findMinutes = 0;                // 0: every tape is shown
  int tapeLength = catalog::kDefaultTapeLength;
  int chart = 0;                          // the chart shown, 0 .. kChartCount - 1
  int top = 0;                            // the first row shown of a long list
};
CollectionScreensState& collectionScreensState();
void startCollectionScreens();

// One row of a chart as the glance screen writes it (76 characters): the label, the
// bar of `cells` cells at most (for count against most), the count and its percent of
// all.
std::string chartRowText(const catalog::CountRow& row, int64_t most, int64_t all, int cells);
// The bar alone: full blocks and a half block, `cells` cells long for count == most.
std::string chartBar(int64_t count, int64_t most, int cells);

// The commands (commands.h). Precondition: the catalogue's files are open.
void collectionAtAGlanceCommand();
void roomOnTheTapesCommand();

}  // namespace app
