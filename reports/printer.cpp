/*
 * Takes a report run through its device, using one shared PrinterState plus the output status in
 * screen::dialogState(), where any nonzero status makes further writes do nothing.
 * checkOutputReady asks whether the device is ready and loads the printer codes named by the
 * selection file. openReportOutput then opens the ReportOutput for deviceName and sends the base
 * mode, and writeReportText feeds the rows. The printing box shows progress as movies are noted.
 * finishReportOutput then ejects and finishes the output, or discards or abandons it according to
 * the status.
 */
#include "reports/printer.h"

#include "catalog/setuprecord.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "platform/printer.h"
#include "reports/options.h"
#include "reports/printer_format.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/launcher.h"
#include "support/text.h"

namespace reports {

namespace keys = platform::keys;

namespace {

// How long the saved message and the cannot-access message stay, and the least gap in milliseconds
// between two progress redraws.
constexpr double kSavedSeconds = 2;
constexpr double kCannotAccessSeconds = 5;
constexpr int kProgressEveryMs = 250;

constexpr int kBoxWidth = 41;
constexpr int kBoxHeight = 3;
constexpr int kBoxRow = 11;  // the box's lines stand on rows 11-13, around row 12
constexpr uint8_t kBoxAttr = 0x1F;
constexpr uint8_t kDeviceLineAttr = 0x4F;
constexpr uint8_t kClearedLineAttr = 0x1F;

struct Choice {
  std::string_view file;
  std::string_view name;
};
// Indexed by choice minus one; only the sixth entry has a name that differs from its file.
constexpr Choice kChoices[6] = {
    {"EPSON.CFG", "EPSON.CFG"},     {"IBMPRO.CFG", "IBMPRO.CFG"},   {"HPII.CFG", "HPII.CFG"},
    {"GENERIC.CFG", "GENERIC.CFG"}, {"AFPRINT.DEF", "AFPRINT.DEF"}, {"EPSON.CFG", "HPII.CFG"},
};

// The single state every function here reads and changes; startPrinterOutput replaces it with a
// fresh one.
PrinterState& state() {
  static PrinterState s;
  return s;
}

// Case-sensitive, unlike deviceIsPort, which upper-cases the name first.
bool contains(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

std::string upper(std::string_view t) {
  std::string u(t);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// The file's whole text; false when it cannot be read.
bool readFile(const std::string& path, std::string& text) {
  // An empty path counts as unreadable without any file call.
  return !path.empty() && platform::readWholeFile(path, text) == 0;
}

// A one-letter question; the answer's first character, 0 after Esc.
char askLetter(std::string_view question, std::string_view defaultAnswer, std::string_view accepted) {
  // An answer is taken only when its first character is one of the accepted letters.
  const auto check = [accepted](const std::string& a) {
    return !a.empty() && accepted.find(a[0]) != std::string_view::npos;
  };
  const screen::PromptResult answer = screen::Prompt('C', question, defaultAnswer, "U", "", check, support::noAction);
  if (answer.leftWithEsc()) return 0;
  // An empty answer gives 0, the same as Esc, and callers treat 0 as a refusal.
  return answer.text.empty() ? 0 : answer.text[0];
}

// The device failure line on the last screen row, white on red; 'A' or 'R'.
char askAbortOrRetry() {
  const int row = screen::Rows();
  platform::Console& con = *platform::host().console;
  // The cursor is saved here and restored at the end, so the failure line does not move it for the
  // screen underneath.
  screen::CursorState cursor;
  screen::CaptureCursor(cursor);
  auto line = [&](std::string_view text, uint8_t attr) {
    const uint8_t saved = con.textAttribute();
    // The row is cleared in the line's own attribute, and then the console's attribute is put
    // back.
    con.setTextAttribute(attr);
    support::clearScreenLine(row);
    con.setTextAttribute(saved);
    if (!text.empty()) screen::WriteText(support::centerText(text, 79), attr, 1, row, nullptr);
  };
  line(kDeviceFailure, kDeviceLineAttr);
  uint8_t key = 0;
  // Extended keys are refused even when their code matches a letter, so only a plain A or R ends
  // the loop.
  do {
    key = screen::UpperChar(support::readKey());
  } while (screen::ExtendedKey() || (key != 'A' && key != 'R'));
  line("", kClearedLineAttr);
  screen::ApplyCursorPosition(cursor);
  return static_cast<char>(key);
}

}  // namespace

// The counter is redrawn on row 3 of the box and the time is recorded. present() makes it visible
// during a long run.
void showPrintingProgress() {
  PrinterState& s = state();
  if (s.printingBox == nullptr) return;
  screen::WriteText(support::centerText(progressText(s.moviesWritten, s.moviesTotal), kBoxWidth), kBoxAttr, 1, 3,
                    s.printingBox);
  s.progressShownAt = platform::host().clock->monotonicMs();
  platform::host().console->present();
}

PrinterState& printerState() { return state(); }

void startPrinterOutput() {
  PrinterState& s = state();
  // Any open output is abandoned before the state is replaced, so a pending print job is dropped
  // rather than submitted.
  if (s.output) s.output->abandon();
  screen::CloseWindow(s.printingBox);
  s = PrinterState{};
}

int reportStatus() { return screen::dialogState().outputStatus; }
void setReportStatus(int status) { screen::dialogState().outputStatus = status; }

bool deviceIsScreen() { return contains(state().deviceName, "CON"); }
bool deviceIsDisk() { return contains(state().deviceName, "DSK"); }
// Matches by prefix on the upper-cased name, so "lpt2" counts as a port.
bool deviceIsPort() {
  const std::string name = upper(state().deviceName);
  return name.rfind("LPT", 0) == 0 || name.rfind("PRN", 0) == 0 || name.rfind("COM", 0) == 0;
}

// ---- the printer selection ----

std::string_view configFileOfChoice(int choice) {
  return choice >= 1 && choice <= 6 ? kChoices[choice - 1].file : std::string_view();
}
std::string_view configNameOfChoice(int choice) {
  return choice >= 1 && choice <= 6 ? kChoices[choice - 1].name : std::string_view();
}

// Writes the choice digit and a newline as the whole selection file. A failure message waits for a
// key, and a success message closes by itself.
void selectPrinter(int choice) {
  if (choice < 1 || choice > 6) return;
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().create(std::string(kPrinterSelectionFile), file) != 0) return;
  const std::string line = std::to_string(choice) + "\n";
  size_t moved = 0;
  const int e = file->write(line.data(), line.size(), moved);
  const int closed = file->close();
  // A short write counts as a failure, the same as an error.
  if (e != 0 || moved != line.size() || closed != 0) {
    screen::MessageBox("", kPrinterSaveFailed, 0);
    (void)support::readKey();
  } else {
    screen::MessageBox("", kPrinterSaved, kSavedSeconds);
  }
}

std::vector<PrinterCode> parsePrinterConfig(std::string_view bytes) {
  namespace pf = printerfile;
  std::vector<pf::Record> records;
  (void)pf::decodeFile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                       records);
  std::vector<PrinterCode> codes;
  for (const pf::Record& raw : records) {
    const pf::Record r = pf::trimmedForLoad(raw);
    if (r.code.empty()) continue;  // a record without a letter is never looked up
    codes.push_back({r.code[0], r.off, r.on});
  }
  return codes;
}

// The selection file is looked for by its plain path and then in the program's directory, and only
// a first character from 1 to 6 counts. The configuration file is tried by name and then on the
// search path. For example, "6" reads the Epson codes and sets epsonOnLaserJet, then renames
// configName, while "3" turns on the page eject after the run.
void loadPrinterConfig() {
  PrinterState& s = state();
  s.config.clear();
  s.ejectAfterRun = false;
  std::string text;
  const bool found = readFile(std::string(kPrinterSelectionFile), text) ||
                     readFile(support::programPath().directory + std::string(kPrinterSelectionFile), text);
  int choice = 0;
  if (found && !text.empty() && text[0] >= '1' && text[0] <= '6') {
    choice = text[0] - '0';
    // Choice 6 reads the Epson codes first; the LaserJet's name is taken afterwards.
    s.configName = std::string(configFileOfChoice(choice));
    if (choice == 6) s.epsonOnLaserJet = true;
  }
  if (!s.configName.empty()) {
    std::string bytes;
    if (readFile(s.configName, bytes) || readFile(support::findOnSearchPath(s.configName), bytes)) {
      s.config = parsePrinterConfig(bytes);
    }
  }
  if (choice == 3) s.ejectAfterRun = true;
  if (choice == 6) s.configName = std::string(kLaserJetConfig);
}

std::string printerCodes(char letter, bool on) {
  const PrinterState& s = state();
  if (deviceIsScreen() || deviceIsDisk()) return {};
  // Turning C or N off returns to the base mode instead of using the file's off code. For other
  // letters the first record with that letter wins.
  if ((letter == 'C' || letter == 'N') && !on) return s.baseMode;
  for (const PrinterCode& c : s.config) {
    if (c.letter == letter) return on ? c.on : c.off;
  }
  return {};
}

std::string printerCodesOf(std::string_view letters, bool on) {
  std::string out;
  for (char l : letters) out += printerCodes(l, on);
  return out;
}

// A wide report makes the C on-codes the base mode; otherwise the base mode stays as
// checkOutputReady set it, the N on-codes. It is sent only to a port device and only while the
// status is 0.
void setBaseMode(bool wide) {
  PrinterState& s = state();
  if (wide) s.baseMode = printerCodes('C', true);
  if (deviceIsScreen() || deviceIsDisk() || reportStatus() != 0) return;
  if (!s.baseMode.empty()) writeReportText(s.baseMode, false);
}

// ---- before, during and after a run ----

std::string deviceNameFor(char deviceLetter) {
  switch (deviceLetter) {
    case device::kScreen: return "CON";
    case device::kDisk: return "DSK";
    // The printer letter and any unknown letter both use the port in the setup record.
    default: return catalog::setupState().record.printerPort;
  }
}

bool printerReady() { return platform::printerPorts().ready(state().deviceName); }

bool checkOutputReady() {
  PrinterState& s = state();
  char answer = 'Y';
  for (;;) {
    answer = 'Y';
    if (deviceIsPort()) {
      if (printerReady()) {
        answer = askLetter(kPrinterReadyQuestion, "Y", "YN");
      } else {
        support::beep(support::Beep::Error);
        answer = askLetter(kPrinterOfflineQuestion, "R", "AIR");
      }
    } else if (!deviceIsScreen() && !deviceIsDisk()) {
      answer = askLetter(kDeviceReadyQuestion, "Y", "YN");
    }
    if (answer != 'R') break;
  }
  if (answer == 0 || answer == 'A' || answer == 'N') return false;
  loadPrinterConfig();
  // The screen and disk get an empty base mode, because printerCodes returns nothing for them.
  s.baseMode = printerCodes('N', true);
  return true;
}

bool openReportOutput(const std::string& reportFilePath, bool wide) {
  PrinterState& s = state();
  // Dropping an earlier output destroys it; a disk output abandons itself, keeping what its file
  // took.
  s.output.reset();
  int e = 0;
  if (deviceIsScreen()) {
    s.output = openConsoleOutput();
  } else if (deviceIsDisk()) {
    // A disk run without a report file name is treated as a missing file.
    e = reportFilePath.empty() ? platform::dos::kFileNotFound : openDiskOutput(reportFilePath, s.output);
  } else {
    e = openPrinterOutput(s.deviceName, s.output);
  }
  if (e != 0 || s.output == nullptr) {
    s.output.reset();
    screen::MessageBox("ERROR", kCannotAccessOutput, kCannotAccessSeconds);
    return false;
  }
  setBaseMode(wide);
  return true;
}

void writeReportText(std::string_view text, bool lineEnd) {
  PrinterState& s = state();
  if (reportStatus() != 0 || s.output == nullptr) return;
  screen::WriteToDevice(*s.output, text, lineEnd);
}

void openPrintingBox() {
  PrinterState& s = state();
  screen::CloseWindow(s.printingBox);
  s.moviesWritten = 0;
  // -1 makes the first noteMovieWritten redraw at once.
  s.progressShownAt = -1;
  // Centres the box: with 80 columns the column is (80 - 41) / 2 + 1 = 20.
  const int column = (screen::Columns() - kBoxWidth) / 2 + 1;
  if (!screen::OpenWindow(0, column, kBoxRow, kBoxWidth, kBoxHeight, kBoxAttr, kBoxAttr, 0, screen::kSingleFrame, 0,
                          "")) {
    // If the window cannot open, printingBox stays null and the progress calls draw nothing.
    return;
  }
  s.printingBox = screen::TopWindow();
  screen::WriteText(support::centerText("*** Printing Report To Device: " + s.deviceName + " ***", kBoxWidth),
                    kBoxAttr, 1, 1, s.printingBox);
  screen::WriteText(support::centerText("Press any key to abort", kBoxWidth), kBoxAttr, 1, 2, s.printingBox);
  screen::SetWindowVisible(true, s.printingBox);
  showPrintingProgress();
}

void noteMovieWritten() {
  PrinterState& s = state();
  ++s.moviesWritten;
  // The clock is looked at every 64 movies.
  if (s.printingBox == nullptr || (s.moviesWritten % 64 != 0 && s.progressShownAt >= 0)) return;
  const int64_t now = platform::host().clock->monotonicMs();
  if (s.progressShownAt < 0 || now - s.progressShownAt >= kProgressEveryMs) showPrintingProgress();
}

std::string progressText(int64_t written, int64_t total) {
  std::string t = state().rowsName + " written: " + support::groupedNumber(written);
  // A negative total means the total is unknown, so only the count is shown.
  if (total >= 0) t += " of " + support::groupedNumber(total);
  return t;
}

void handOverOutput() {
  PrinterState& s = state();
  if (s.output == nullptr || reportStatus() != 0) return;
  for (;;) {
    const int e = s.output->handOver();
    if (e == 0) return;
    // The status holds the error while the failure line is shown. Retry clears it and tries again.
    // Abort leaves it set, so later writes do nothing and finishReportOutput discards the output.
    setReportStatus(e);
    if (askAbortOrRetry() == 'A') return;
    setReportStatus(0);
  }
}

namespace {

// An output that failed (a full disk, a print command that failed): a report file,
// which would hold only the first part of the report, is removed, and the user is told.
void discardFailedOutput(int error) {
  const std::string removed = state().output->discard();
  // Nothing is shown when discard removed no file, as for a printer or a file that could not be
  // erased.
  if (removed.empty()) return;
  const std::string cause = error == platform::dos::kDiskFull ? std::string("The Disk Is Full")
                                                              : std::string(screen::DosErrorText(error));
  std::string text = removed + " Is Incomplete And Was Removed - " + cause;
  // The message is cut to 74 characters.
  if (text.size() > 74) text.resize(74);
  screen::MessageBox("ERROR", text, 0);
  (void)support::readKey();
}

}  // namespace

// The final count is shown first. With status 0 the output is finished with retries; after a
// failure it is discarded; after a stop by the user it is abandoned. In every case the output is
// dropped and the box closed.
void finishReportOutput() {
  PrinterState& s = state();
  if (s.printingBox != nullptr) showPrintingProgress();
  if (s.output != nullptr) {
    if (reportStatus() == 0) {
      // The page eject is a printer control sequence: never on the screen or in a file.
      if (s.ejectAfterRun && !deviceIsScreen() && !deviceIsDisk()) writeReportText(kLaserJetEject, false);
    }
    if (reportStatus() == 0) {
      // Everything goes to the device now: a report file is closed, a print job is
      // handed to the port. A device that fails may be tried again.
      for (;;) {
        const int e = s.output->finish();
        if (e == 0) break;
        setReportStatus(e);
        // An Abort after a failed finish removes an incomplete report file.
        if (askAbortOrRetry() == 'A') {
          discardFailedOutput(e);
          break;
        }
        setReportStatus(0);
      }
    } else if (reportStatus() != screen::kOutputStopped) {
      discardFailedOutput(reportStatus());
    } else {
      // Stopped by the user: what was written so far stays.
      s.output->abandon();
    }
    s.output.reset();
  }
  screen::CloseWindow(s.printingBox);
}

}  // namespace reports
