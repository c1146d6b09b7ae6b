// The TAPES report: the room on the tapes (catalog/collection.h), a row per tape, most
// room first, on the screen, a printer or disk, run by the report run (reportrun.h) like
// every other kind. A run for selected movies lists the tapes that hold a movie the
// query accepts (each tape's room still counts all its movies).
//
//   Page: 1                                             (right-aligned in 79, mode B)
//                      Reelmark Tape Report - 12/15/1995            (centred, mode B)
//
//   TAPE#   SPEED  MOVIES    USED  LENGTH    ROOM  NOTE                     (mode B)
//   -------------------------------------------------------------------------------
//   000003  SP          2      75     120      45
//   000001  EP          3     360     360       0  full
//   ...
//
//   Tapes: 4 of T-120   Room left: 205 minutes   Full or over: 1
//
// USED, LENGTH and ROOM are minutes at the tape's speed (at SP for "MIX"); ROOM is below
// 0 on a tape that holds more than its length. The note says what the figures rest on:
// "N without a length" (movies whose minutes are not known), "full", "over by N min",
// "mixed speeds, at SP". The tape length is the one of TAPELEN.DAT in the current
// directory, beside SETUP.DAT. Geometry: as STARS (screen 0/3/0; printer and disk 5/4/0).
//
// Program-wide state: the tapes of the run in progress (TapesReportState), reset by
// startTapesReport(), which also registers the kind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/collection.h"

namespace reports {

// The columns of a tape's row before its note, as the report and RMK's screen show
// them (47 characters), and their heading.
inline constexpr std::string_view kTapeColumnsHeading = "TAPE#   SPEED  MOVIES    USED  LENGTH    ROOM  ";
std::string tapeColumns(const catalog::TapeRoom& tape);

struct TapesReportState {
  std::vector<catalog::TapeRoom> tapes;  // the rows of the run
  int tapeLength = catalog::kDefaultTapeLength;
};
TapesReportState& tapesReportState();

// The module's start-up: registers the TAPES kind with the run.
void startTapesReport();

// The note of a tape's row ("" when there is nothing to say).
std::string tapeNote(const catalog::TapeRoom& tape);
// The line after the last tape: how many tapes of what length, the room left on them
// (the sum of the rooms above 0) and how many are full or over.
std::string tapesSummary(const std::vector<catalog::TapeRoom>& tapes, int tapeLength);

}  // namespace reports
