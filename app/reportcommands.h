// The catalogue program's report commands: the report screen entered, the report
// choices edited, the chosen report run (from the report screen or from the query
// screen for selected movies), and the printer choices of the Options menu.
//
// The report options and the run belong to the reports layer (reports/); this module
// places them on RMK's screens: the report window of REPORT.DSW with its help windows,
// the desktop painted for a run and repainted after it.
#pragma once

#include "reports/reportrun.h"

namespace app {

// The report screen was entered: the five options back to "A" and shown.
void reportScreenEntered();
// Command 12: the report screen's edit loop, repeated until Esc or F10.
void editReportChoices();
// Runs the chosen report on the open catalogue (the screen cleared for the run and
// repainted afterwards; reportQueryChoice back to "A"). selection decides for the list
// reports of selected movies. Nothing runs when the checks before a run are left with
// Esc; a kind this version cannot print says so.
void runChosenReportNow(const reports::MovieSelection& selection);
// The printer choices 1..6 (commands 37-41 and 20).
void choosePrinter(int choice);

}  // namespace app
