// The report screen: the five report options as one-letter fields on row 16 of the
// report window (which report, which device, all or selected movies, which order,
// which spacing), edited in turn with choose lists for letters outside a field's list,
// the report file name asked when DISK is chosen, and the checks made again when a
// report is run.
//
// The window and its help windows (REPORT.DSW and REPORT.DSH) are loaded by the program
// and stay owned by the window manager; the operations only write into them. The
// options are reportOptions() (options.h). Keys are read through the read-key entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/fieldeditor.h"

namespace screen {
struct TextWindow;
struct WindowDef;
}  // namespace screen

namespace reports {

inline constexpr int kOptionRow = 16;
inline constexpr int kOptionColumns[5] = {12, 30, 43, 56, 69};
inline constexpr std::string_view kKeyHelpLine = "Esc - Abort, F10 - Accept, F1 - Help";
inline constexpr std::string_view kFileNameQuestion = "File Name (do not add an extension)";
inline constexpr std::string_view kUnsafeFileName = "Use Letters, Digits, - and _ Only";

// The key help "Esc - Abort, F10 - Accept, F1 - Help" at the bottom right of the screen,
// white on red, for as long as the object lives (the report and layout screens).
class KeyHelpLine {
 public:
  KeyHelpLine();
  ~KeyHelpLine();
  KeyHelpLine(const KeyHelpLine&) = delete;
  KeyHelpLine& operator=(const KeyHelpLine&) = delete;

 private:
  screen::TextWindow* window_ = nullptr;
};

// The letters and the names a field offers (field 2 depends on the report kind).
std::string_view optionLetters(int field);
std::string_view optionNames(int field);
// Whether a field's value is one of its letters.
bool optionAccepted(int field);

// The five options back to "A" and shown on the screen (window may be null).
void resetReportOptions(screen::TextWindow* window);
// Writes the five options into the window.
void drawReportOptions(screen::TextWindow* window);

// The report screen's edit loop (see above). Returns how its last edit ended (Esc or
// F10 end the screen; the caller repeats it until one of them).
screen::EditResult editReportOptions(screen::TextWindow* window, const screen::WindowDef* help);

// Asks for the report file name (8 characters: letters, digits, "-" and "_"); the
// current name is the default. False after Esc.
bool askReportFileName();

// The checks before a run: a kind that the screen cannot show on a device the options
// left at SCREEN gets the choose list of the devices it can use, beside the field in the
// report window as while the screen is edited (the choice is shown there), and DISK
// without a file name asks for one. False when the user left either with Esc.
bool confirmOptionsForRun(screen::TextWindow* window);

}  // namespace reports
