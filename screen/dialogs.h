// The standard dialogs: the one-line message box and the error report built on it, the
// one-line prompt, the pop-up choose list, the help display, the edit-menu line, and
// the device writer that asks the user what to do when a device fails.
//
// Every dialog opens its windows when called and closes them before it returns; help
// windows handed to ShowHelp stay owned by the caller (hidden again afterwards). Keys
// are read through the read-key entry (support/keyentry.h), so the keyboard layer's
// idle hook and screen saver run while a dialog waits.
//
// Program-wide state lives in two structs owned by this module and reset by
// InitDialogModule (screen/params.h):
// - DialogColours: the colours of prompts, choose lists, the no-help box and the file
//   dialog's cursor. The prompt frame and the choose highlight bar use
//   fieldSettings().displayAttr (screen/fieldeditor.h).
// - DialogState: the Esc-allowed switch of choose lists, the list help hook, the
//   output status of the last device write and the one-attempt mode of the repair
//   utility.
// Prompts and choose lists return what they ended with (PromptResult, ChooseResult);
// nothing of it is kept between calls.
//
// This header also brings in the file dialog (screen/filedialog.h) and the module's
// start-up and parameter file (screen/params.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/fieldeditor.h"

namespace screen {

struct TextWindow;

struct DialogColours {            // reset by InitDialogModule()
  uint8_t promptFill = 0x07;      // "IV"
  uint8_t chooseFill = 0x1F, chooseFrame = 0x1E;
  uint8_t noHelpFill = 0x2F, noHelpFrame = 0x2E, noHelpShadow = 0x08;
  uint8_t fileCursor = 0x70;
};   // the prompt frame and the choose highlight bar use fieldSettings().displayAttr
DialogColours& dialogColours();

// The output status values of WriteToDevice.
inline constexpr int kOutputWritten = 0;
inline constexpr int kOutputStopped = 999;  // the user asked to stop the output

struct DialogState {              // reset by InitDialogModule()
  // Choose lists may be left with Esc only while this is on (the caller turns it on
  // around a call and off again).
  bool escAllowed = false;
  // Called on F1 inside a choose list; StandardListHelp by default.
  std::function<void()> listHelpHook;
  // The output status of the last WriteToDevice: kOutputWritten, kOutputStopped or
  // the device's error.
  int outputStatus = kOutputWritten;
  // The repair utility writes once before it asks Abort/Retry; the catalogue program
  // tries 25 times.
  bool singleWriteAttempt = false;
};
DialogState& dialogState();

// While it lives, choose lists may be left with Esc; the switch is put back as it was.
class EscAllowedScope {
 public:
  EscAllowedScope() : saved_(dialogState().escAllowed) { dialogState().escAllowed = true; }
  ~EscAllowedScope() { dialogState().escAllowed = saved_; }
  EscAllowedScope(const EscAllowedScope&) = delete;
  EscAllowedScope& operator=(const EscAllowedScope&) = delete;

 private:
  bool saved_;
};
// Puts the defaults of both structs back (part of InitDialogModule).
void ResetDialogState();

// ---- message boxes ----

// A one-line box across the screen (column 2, 78 wide, white on red) two rows below
// the cursor, or at row 3 when the cursor is on one of the last five rows. With
// seconds <= 0.01 it stays until a key is waiting (the key is left unread); otherwise
// it stays for that long or until a key, which is read and thrown away. When no
// window can be opened the message goes to the console's bottom row instead. The
// cursor is put back afterwards.
void MessageBox(std::string_view title, std::string_view message, double seconds);

// The error tone, the message in a box without a title, and the key that closes it
// read and thrown away.
void ReportError(std::string_view message);

// ---- prompts ----

using PromptCheck = std::function<bool(const std::string&)>;
using PromptHelp = std::function<void()>;

// Edits one value under a picture in a one-line window at row 6. type is the field
// type of the field editor ('N' numeric, 'C' character, ...); an empty picture edits
// the default's length of any characters. The check runs on every edit that does not
// end with Esc or F1; a refused value is reported with errorMessage (when not empty)
// and edited again. F1 runs help. The prompt ends when the value passes the check and
// the edit ended with Enter or F10, or on Esc. Result: the edited value, or on Esc the
// default padded to the field length; with it the key that ended the prompt. A prompt
// whose window cannot be opened gives the padded default and no key (0).
struct PromptResult {
  std::string text;
  uint8_t key = 0;
  bool extended = false;
  bool leftWithEsc() const;
};
// start ReplaceOnType offers the default to be replaced (a name prompt filled in with
// the last name): a character typed first replaces it whole (fieldeditor.h).
PromptResult Prompt(char type, std::string_view promptText, std::string_view defaultValue,
                    std::string_view picture, std::string_view errorMessage, const PromptCheck& check,
                    const PromptHelp& help, EditStart start = EditStart::Edit);

// ---- choose lists ----

// A pop-up list of the "|"-separated display items (or of the values when display is
// empty) beside the cursor. Up/Down move, Enter/F10 choose, a letter chooses the
// first item starting with it, F1 runs the list help hook, Esc leaves only while
// escAllowed is on. Result: the chosen value (padded to the longest value) and its
// 1-based index, or an empty value and 0; with them the key that closed the list (a
// letter in upper case; 0 when the list could not be shown: no items, or no window).
struct ChooseResult {
  int index = 0;
  std::string value;
  uint8_t key = 0;
  bool extended = false;
};
ChooseResult Choose(std::string_view values, std::string_view display);

// Choose for a field check: the running field number of the form (fieldNumber) goes
// back by one, so that the form stays on the same field. The check that calls it
// refuses the typed text itself and takes the chosen value instead.
ChooseResult ChooseForField(std::string_view values, std::string_view display, int& fieldNumber);

// The default list help: the "Choose Help" window through ShowHelp, closed afterwards.
void StandardListHelp();

// ---- help ----

// Shows the help window (brought to the front) until a key other than F1 is read, and
// hides it again; without one, a box saying that no help exists until any key.
void ShowHelp(TextWindow* help);

// The edit-menu line at the bottom (or at the top when the cursor is low), ShowHelp
// with the given window, and the line closed again.
void ShowEditMenu(TextWindow* help);

// ---- device output ----

// Where WriteToDevice writes: a printer, a report file or the console, opened by the
// caller. write() returns 0 or the device's error number; lineEnd asks for the
// device's line end after the text.
class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual int write(std::string_view text, bool lineEnd) = 0;
};

// Writes text (and a line end when asked) and sets dialogState().outputStatus. A
// failing write is tried up to 25 times (once in single-attempt mode), with a 500 ms
// pause after the tenth try; then "OutPut Device Failure. [Abort/Retry]" on the bottom
// row: R tries again, A gives up with the device's error as the status. After a good
// write with a key waiting, "Press <ESC> to Abort or <Enter> to Continue..." asks
// whether to go on: Esc sets kOutputStopped, Enter kOutputWritten.
void WriteToDevice(OutputDevice& device, std::string_view text, bool lineEnd);

}  // namespace screen

#include "screen/filedialog.h"
#include "screen/params.h"
