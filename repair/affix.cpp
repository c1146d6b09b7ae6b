// AFFIX: start-up, choosing the catalogue, opening, the purge question, the passes,
// replacing the files and the completion notice.
#include "repair/affix.h"

#include "catalog/fileset.h"
#include "catalog/inusemark.h"
#include "catalog/memochain.h"
#include "engine/engine.h"
#include "platform/host.h"
#include "platform/suspend.h"
#include "repair/fileset.h"
#include "repair/rebuild.h"
#include "repair/recovery_screen.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/launcher.h"
#include "support/casefold.h"
#include "support/text.h"

namespace repair {

namespace {

RepairState& state() {
  static RepairState s;
  return s;
}

constexpr uint8_t kListAttributes = 0xB1;
constexpr uint8_t kExcludedAttributes = 0x0E;  // hidden, system, volume label
constexpr double kPathMessageSeconds = 4;
constexpr double kOpenMessageSeconds = 5;
constexpr double kClosingMessageSeconds = 1;
constexpr double kNoticeSeconds = 3;

// The kit modules this program contains, in the order of the catalogue program.
void startKit() {
  support::initLauncher();
  engine::extendHandleTable();
  engine::engineStartup();
  screen::InitKeyboard();
  screen::InitVideo();
  const platform::CountryInfo country = platform::countryFromLocale();
  support::initCountrySettings(country);
  screen::InitDialogModule();
  catalog::startRecordDefinition();
  // Keys fold case as RMK folds them, so that the rebuilt order is RMK's order.
  screen::SetCaseTables(support::caseTablesFor(country));
  catalog::setKeyCaseTable(support::caseTablesFor(country));
  screen::SetScreenSaveDelay(screen::ReadSettingsBlock("AFFIX").saverDelay);
}

void clearScreen() { platform::host().console->clearScreen(); }

// The catalogue name of a chosen file: its name without directory and extension.
std::string catalogueNameOf(const std::string& chosen) {
  const size_t slash = chosen.find_last_of('/');
  std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The second line of the "Cannot Open or Create All Files" message.
std::string cannotOpenReason(const catalog::FileSetProblem& problem) {
  using Kind = catalog::FileSetProblem::Kind;
  if (problem.kind == Kind::kHeld) return "* " + problem.file + " Is In Use By Another Program *";
  if (problem.kind == Kind::kNoPermission) return "* No Permission To Read And Write " + problem.file + " *";
  if (problem.kind == Kind::kNotACatalogue) return "* " + problem.file + " Is Not A Catalogue Data File *";
  if (problem.kind == Kind::kLinked) return "* " + problem.file + " Is A Link - Copy The File In Its Place *";
  return std::string(kCheckFiles);
}

bool yesOrNo(const std::string& answer) {
  const std::string a = support::trimRight(answer);
  return a == "Y" || a == "N";
}

// Ended from outside (the terminal closed, a shutdown): new files not yet in place are
// thrown away, so that nothing half-made stays behind.
void shutdownCleanup() {
  RepairState& s = state();
  if (s.stopWorkers) s.stopWorkers();
  if (s.phase == RepairPhase::kFilesOpen) discardTemporaryFiles();
}

void processDataFile() {
  RepairState& s = state();
  // The passes and the replacement: a suspension (Ctrl-Z) waits until the new files
  // are in place.
  platform::FileOperation op;
  for (const catalog::FieldDescriptor& d : catalog::recordDefinition().fields.fields) {
    if (d.kind == 'M') s.memoCopying = true;
  }
  writeAt(s.window, 1, 23, support::centerText(kPressAnyKeyToAbort, kWindowWidth));
  s.displayRow += 1;
  writeAt(s.window, 1, s.displayRow, std::string(kWindowWidth, ' '));
  writeAt(s.window, 1, s.displayRow, s.names.dataFile);

  if (s.purge && !createTemporaryDataFile()) {
    support::beep(support::Beep::Error);
    screen::MessageBox("ERROR", std::string(kCannotCreateTemporary) + temporaryName(0), 0);
    (void)support::readKey();
    discardTemporaryFiles();
    platform::setFailureLine(dataPath(temporaryName(0)), "cannot be created");
    endAffix(platform::exitcode::kRepairFailed);
  }
  RepairCounters& c = s.counters;
  c = RepairCounters{};
  c.total = engine::recordSlots(*s.oldData) - 1;

  runPasses();

  if (s.purge) {
    writeAt(s.window, kBarColumn, s.displayRow,
            statusText(c.copied, c.total - c.memoRecords - c.copied - c.duplicatesDeleted, c.duplicatesDeleted));
  }
  replaceFileSet();
}

}  // namespace

RepairState& repairState() { return state(); }

void endAffix(int exitCode) {
  RepairState& s = state();
  if (s.window != nullptr) screen::SetWindowVisible(false, s.window);
  clearScreen();
  platform::endProgram(exitCode);
}

void abortRepair() {
  discardTemporaryFiles();
  screen::MessageBox("", kClosingFiles, kClosingMessageSeconds);
  endAffix(0);
}

int runAffix(const RepairOptions& options) {
  platform::setProgramName("AFFIX");
  platform::clearFailureLine();
  RepairState& s = state();
  discardTemporaryFiles();  // anything an earlier run in this process left open
  s = RepairState{};
  s.options = options;

  // 1. Start-up.
  startKit();
  clearScreen();
  engine::state().acceptOtherRecordSize = true;
  // A new file that cannot be written (a full disk) is a repair that failed, the old
  // files untouched; any other I/O failure is the engine's fatal error.
  engine::state().fatalExitCode = [](const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int i = 0; i <= catalog::kKeyCount; ++i)
      if (name == temporaryName(i)) return platform::exitcode::kRepairFailed;
    return platform::exitcode::kFatalError;
  };
  s.displayRow = 1;
  platform::setShutdownHook(shutdownCleanup);
  // Whichever way the program ends (a fatal engine error among them), worker threads
  // are stopped first.
  platform::atProgramEnd([] {
    if (state().stopWorkers) state().stopWorkers();
  });

  if (!screen::DataDirectoryFromCommandLine()) {
    support::beep(support::Beep::Error);
    screen::MessageBox("ERROR", kInvalidPath, kPathMessageSeconds);
    clearScreen();
    platform::setFailureLine(screen::fileDialog().dataDirectory, "the data directory does not exist");
    platform::endProgram(platform::exitcode::kDataDirectory);
  }

  std::string chosen;
  screen::FileDialogState& dialog = screen::fileDialog();
  dialog.dataFileMode = false;
  std::string directory = dialog.dataDirectory;
  if (!directory.empty() && directory.back() != '/') directory += '/';
  screen::SelectFile(chosen, directory + "*.TSC", kListAttributes, kExcludedAttributes, 0, 0);
  const bool cancelled = dialog.cancelled || chosen.empty();
  s.names = catalog::catalogueNamesFor(catalogueNameOf(chosen));

  s.window = openRecoveryWindow();
  s.dataDirectory = dialog.dataDirectory;
  if (!s.dataDirectory.empty() && s.dataDirectory.back() != '/') s.dataDirectory += '/';
  if (cancelled) endAffix(0);

  // An interrupted replacement of files in the directory is completed first (and said
  // so), or what it left is removed; one that cannot be completed now ends the program.
  {
    using Outcome = catalog::ReplacementRecovery::Outcome;
    const catalog::ReplacementRecovery r = [&s] {
      platform::FileOperation op;
      return catalog::recoverReplacement(s.dataDirectory);
    }();
    const std::string notice = catalog::recoveryNotice(r);
    if (r.outcome == Outcome::kHeld || r.outcome == Outcome::kFailed) {
      support::beep(support::Beep::Error);
      screen::MessageBox("ERROR", notice, kOpenMessageSeconds);
      platform::setFailureLine(dataPath(r.outcome == Outcome::kFailed ? r.file : std::string(catalog::kReplacementMarker)),
                               notice);
      endAffix(platform::exitcode::kCatalogue);
    }
    if (!notice.empty()) screen::MessageBox("", notice, kNoticeSeconds);
  }

  // 2. Opening. The data file is looked at first, so that a file another program holds
  // or the permissions refuse is said as such.
  screen::TextWindow* initializing = openInitializingBox();
  catalog::FileSetProblem problem = catalog::checkDataFile(s.dataDirectory, s.names, true);
  if (problem.kind == catalog::FileSetProblem::Kind::kNew) problem.kind = catalog::FileSetProblem::Kind::kMissing;
  if (problem.kind == catalog::FileSetProblem::Kind::kNone) {
    // A record write that RMK was stopped in is made whole before the repair reads it.
    platform::FileOperation op;
    if (const int e = catalog::completeKeptWrite(s.dataDirectory, s.names); e != 0) {
      problem = {e == platform::dos::kAccessDenied ? catalog::FileSetProblem::Kind::kNoPermission
                                                   : catalog::FileSetProblem::Kind::kOther,
                 s.names.dataFile};
    }
  }
  std::string refused = problem.file;
  const bool opened = problem.kind == catalog::FileSetProblem::Kind::kNone && [&refused] {
    platform::FileOperation op;
    return openFileSet(refused);
  }();
  screen::CloseWindow(initializing);
  if (!opened) {
    support::beep(support::Beep::Error);
    TwoLineMessage(kCannotOpenFiles, cannotOpenReason(problem), kOpenMessageSeconds);
    const bool dataFile = problem.kind != catalog::FileSetProblem::Kind::kNone;
    platform::setFailureLine(dataPath(refused), dataFile ? catalog::problemCause(problem) : "cannot be created");
    endAffix(dataFile ? platform::exitcode::kCatalogue : platform::exitcode::kRepairFailed);
  }
  s.phase = RepairPhase::kFilesOpen;
  s.savedSaverDelay = screen::ScreenSaveDelay();
  screen::SetScreenSaveDelay(0);
  setWindowTitle(s.window, kRepairTitle);

  // 3. The purge question.
  const screen::PromptResult answer =
      screen::Prompt('C', "Purge Deleted Records", "N", "U", "", yesOrNo, support::noAction);
  s.purge = support::trimRight(answer.text) == "Y";
  writeAt(s.window, 1, 1, kProcessingHeader);

  // 4. The data file.
  processDataFile();

  // 8. Completion.
  writeAt(s.window, 1, 23, std::string(kWindowWidth, ' '));
  support::beep(support::Beep::Refusal);
  screen::ShowNotice(nullptr, kCompleted);
  screen::SetScreenSaveDelay(s.savedSaverDelay);
  (void)support::readKey();
  screen::ShowNotice(nullptr, "");
  endAffix(0);
}

}  // namespace repair
