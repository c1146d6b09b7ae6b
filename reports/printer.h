// Printer configurations and the report output: the printer selection (PRINTER.PTR),
// the configuration files that turn print-mode letters into control sequences, the
// base print mode of a run, the readiness questions before a run, opening the device,
// the printing box shown while a run goes to a printer or a file, and finishing the
// output (with the LaserJet's page eject).
//
// The device of a run has a name of at most 4 characters: "CON" (the screen), "DSK"
// (the report file NAME.TXT in the current directory) or the printer port of the setup
// ("LPT1" ... "COM3"). No control sequence ever goes to the screen or into a file:
// printerCodes() gives empty text for them.
//
// The report status is the output status of WriteToDevice (screen/dialogs.h): 0 while a
// run goes on, 999 once the user stopped it, any other value the device error that ended
// it. Nothing is written once it is not 0.
//
// Program-wide state: PrinterState, reset by startPrinterOutput(). The configuration,
// the base mode, the configuration name and the flags are rebuilt by every readiness
// check and keep their last values between runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/output.h"

namespace screen {
struct TextWindow;
}

namespace reports {

inline constexpr std::string_view kPrinterSelectionFile = "PRINTER.PTR";
inline constexpr std::string_view kLaserJetConfig = "HPII.CFG";
// The LaserJet page eject: ESC "&l0H".
inline constexpr std::string_view kLaserJetEject = "\x1b&l0H";

// Messages of this module.
inline constexpr std::string_view kPrinterSaved = "Printer Selected and Saved To Disk";
inline constexpr std::string_view kPrinterSaveFailed =
    "Disk Write Error..Select Printer Again..Press Any Key To Continue";
inline constexpr std::string_view kPrinterReadyQuestion = "The printer is online and ready - Continue (Y/N)?";
inline constexpr std::string_view kPrinterOfflineQuestion =
    "Printer is Offline, Out Of Paper, or Disconnected:  Retry/Abort";
inline constexpr std::string_view kDeviceReadyQuestion = "Is the I/O Device online and ready (Y/N)?";
inline constexpr std::string_view kCannotAccessOutput = "Cannot Access Report Output Device, Process Terminated";
inline constexpr std::string_view kDeviceFailure = "OutPut Device Failure. [Abort/Retry]";

// One entry of a configuration: a print-mode letter and the sequences that switch the
// mode off and on.
struct PrinterCode {
  char letter = ' ';
  std::string off;
  std::string on;
};

struct PrinterState {
  std::vector<PrinterCode> config;  // PrinterConfig, in file order
  std::string configName;           // EPSON.CFG ... AFPRINT.DEF; "" before the first
  bool ejectAfterRun = false;
  bool epsonOnLaserJet = false;
  std::string baseMode;
  std::string deviceName;           // "CON", "DSK" or the port
  std::unique_ptr<ReportOutput> output;
  screen::TextWindow* printingBox = nullptr;
  // How far the run has come, as the printing box shows it: what the run writes
  // ("Movies", or the rows of a kind with rows of its own), how many so far, of how many.
  std::string rowsName = "Movies";
  int64_t moviesWritten = 0;
  int64_t moviesTotal = -1;         // -1: not known
  int64_t progressShownAt = -1;     // monotonic ms of the last update
};
PrinterState& printerState();
// The module's start-up: no configuration, no name, no output.
void startPrinterOutput();

// The report status (WriteToDevice's output status).
int reportStatus();
void setReportStatus(int status);

// Device names.
bool deviceIsScreen();   // the name contains "CON"
bool deviceIsDisk();     // the name contains "DSK"
bool deviceIsPort();     // the name begins with "LPT", "PRN" or "COM" (any case)

// ---- the printer selection ----

// The configuration file and layout name of a choice 1..6 (choice 6: Epson codes under
// the LaserJet's name); empty for any other choice.
std::string_view configFileOfChoice(int choice);
std::string_view configNameOfChoice(int choice);

// Saves the choice (1..6) in PRINTER.PTR in the current directory and says so.
void selectPrinter(int choice);

// Reads PRINTER.PTR (current directory, then the program's own) and the configuration
// file it names (current directory, then the search path); fills the configuration,
// its name and the eject and Epson-on-LaserJet flags. Missing or unreadable files are
// silently ignored.
void loadPrinterConfig();

// Parses the text of a configuration file (104-byte records) into entries, trimmed as
// loading trims them; a damaged record ends the list, bytes after the last whole record
// are ignored.
std::vector<PrinterCode> parsePrinterConfig(std::string_view bytes);

// The on or off sequence of a print-mode letter for the device of the run: empty for
// the screen and a file; the base mode for "N" and "C" off; else the first entry's.
std::string printerCodes(char letter, bool on);
// The on (off) sequences of all the letters, in order.
std::string printerCodesOf(std::string_view letters, bool on);

// Makes the on sequence of "C" the base mode when wide; then, on a printer and while
// the run goes on, sends the base mode (without a line end).
void setBaseMode(bool wide);

// ---- before, during and after a run ----

// The device name for a device letter: "CON", the setup's port, or "DSK".
std::string deviceNameFor(char deviceLetter);

// Whether the port of the run is ready.
bool printerReady();

// The readiness questions; true when the run may go ahead. Then the configuration is
// loaded and the base mode is the on sequence of "N".
bool checkOutputReady();

// Opens the device (the report file at reportFilePath for "DSK"). On failure: the
// "Cannot Access Report Output Device" box and false. Otherwise the base mode is set
// (compressed for a wide run) and true.
bool openReportOutput(const std::string& reportFilePath, bool wide);

// Writes text (and a line end) through WriteToDevice while the report status is 0.
void writeReportText(std::string_view text, bool lineEnd);

// The printing box: "*** Printing Report To Device: NAME ***", "Press any key to abort"
// and how far the run has come.
void openPrintingBox();
// Counts a movie (or a row) written; the box shows it a few times a second.
void noteMovieWritten();
// Shows the count in the box now.
void showPrintingProgress();
// The text of the box's progress line ("Movies written: 12 of 40", with the run's
// rowsName).
std::string progressText(int64_t written, int64_t total);

// Brings what the run has written so far to the device while the run goes on (a label
// sheet before the next one is fed). A device that fails asks "Abort/Retry" as at the
// end of a run; Abort leaves the device's error as the report status.
void handOverOutput();

// Closes the printing box; then, when an output is open: after a run that went to its
// end, the LaserJet eject (when the flag is set and the device is a printer) and the
// output finished (a device that fails asks "Abort/Retry"); after a stopped run the
// output is abandoned.
void finishReportOutput();

}  // namespace reports
