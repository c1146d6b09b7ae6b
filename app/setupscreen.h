// The setup screen (command 52): the setup options of SETUP.DAT on a form of 26 fields.
//
// Window 1 of SETUP.DSW is the form, windows 1-7 of SETUP.DSH its help windows. The
// fields, their places inside the form window, pictures and help windows:
//
//   1 capitalisation        35,1   "U"    help 1     checked: Y or N
//   2 tape position format  61,3   "U"    help 2     checked: N or T
//   3 pick-list option      46,5   "U"    help 3     checked: Y or N
//   4 printer port          17,7   "4X"   help 4     checked: one of the ports (upper case)
//   5 page length           64,7   "##"   help 5     numeric
//   6 label pause option    35,9   "U"    help 6     checked: Y or N
//   7-26 categories 1-20    columns 3, 18, 33, 48, 63 on rows 12, 14, 16, 18   "10X"  help 7
//
// The record edited is the setup module's (setuprecord.h); the form writes SETUP.DAT in
// the current directory when it is left, with Esc too.
//
// Program-wide state: none of its own beyond the running edit (SetupScreenState, reset
// by startSetupScreen()).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/windowfile.h"

namespace app {

inline constexpr std::string_view kSetupScreenFile = "SETUP.DSW";
inline constexpr std::string_view kSetupHelpFile = "SETUP.DSH";
inline constexpr int kSetupFieldCount = 26;
inline constexpr std::string_view kPortList = "LPT1|LPT2|LPT3|PRN |COM1|COM2|COM3|";
inline constexpr std::string_view kEnterYOrN = "Enter Y or N only";
inline constexpr std::string_view kEnterNOrT = "Enter N or T only";
// A page length that cannot hold a report's headings and a movie is refused.
inline constexpr std::string_view kPageLengthTooShort = "Enter a page length of 16 to 99 lines";

struct SetupFieldPlace {
  int column;
  int row;
  char type;             // 'C' or 'N'
  std::string_view picture;
  int helpWindow;
};
// Field n (1..26) of the setup form.
SetupFieldPlace setupFieldPlace(int n);

struct SetupScreenState {
  screen::WindowDef form;   // SETUP.DSW
  screen::WindowDef help;   // SETUP.DSH
  int currentField = 1;
  uint8_t lastKey = 0;
  bool lastKeyExtended = false;
  bool writeFailed = false;  // the last write of SETUP.DAT failed
};
SetupScreenState& setupScreenState();
void startSetupScreen();

// The value of field n in the setup record in force; and setting it.
std::string setupFieldValue(int n);
void setSetupFieldValue(int n, const std::string& value);

// Whether field n holds an accepted value; the notice text when it does not (empty for
// the port field, whose refusal opens the list of ports).
bool setupFieldAccepted(int n, std::string& notice);

// Writes the 26 fields into the form window.
void drawSetup();
// The form loop over the 26 fields; then the derived flags and the pictures, and
// SETUP.DAT written. Returns the key that ended it (Esc or F10).
uint8_t editSetup();

// Command 52 after the main menu is shown: loads the two files (failures reported),
// reads the setup, runs the form and closes the windows again. The caller closes and
// reopens the index status line around it (closeStatus/openStatus).
void runSetupScreen();

}  // namespace app
