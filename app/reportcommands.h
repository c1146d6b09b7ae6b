// The catalogue program's report commands: the report screen entered, the report
// choices edited, the chosen report run (from the report screen, the custom layout
// screen or the query screen for selected movies), the custom layout screen's
// commands, and the printer choices of the Options menu.
//
// The report options and the run belong to the reports layer (reports/); this module
// places them on RMK's screens: the report window of REPORT.DSW and the layout window
// of FORM1.DSW with their help windows, the desktop painted for a run and repainted
// after it.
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

// The custom layout screen (the window of FORM1.DSW with the help of FORM1.DSH): the
// run command with CUSTOM enters it with the layout cleared and shown.
void layoutScreenEntered();
// Commands 30 and 34: the layout editor, repeated until Esc or F10; true after F10.
bool editCustomLayout();
// Command 31: a layout file chosen, loaded and shown; true when one was.
bool loadCustomLayout();
// Command 35: the layout saved in a file.
void saveCustomLayout();

}  // namespace app
