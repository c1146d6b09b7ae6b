// The engine's state, start-up, error codes, the error log and the fatal path.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "engine/internal.h"
#include "engine/pagestack.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/wallclock.h"
#include "support/keyentry.h"

namespace engine {

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

// Allocates kCapacity page images, each kMaxPageSize bytes, so one journal serves every key
// length; image i starts at i * kMaxPageSize.
ChangeJournal::ChangeJournal()
    : images(std::make_unique<uint8_t[]>(static_cast<size_t>(kCapacity) * page_format::kMaxPageSize)) {}

// Creates the one EngineState on the first call and keeps it; every later call returns that same
// object.
EngineState& detail::makeState() {
  if (detail::stateInstance == nullptr) detail::stateInstance = new EngineState;
  return *detail::stateInstance;
}

// Resets every field of the state, including both hooks, so hooks must be installed after this
// call. A second call replaces the page stack, scratch buffer and journal.
void engineStartup(int pageSlots) {
  EngineState& s = state();
  // Pages of files from an earlier run are dropped: their owners forget them.
  if (s.pages) {
    for (int i = 0; i < s.pages->size(); ++i) s.pages->release(i);
  }
  s.engineOk = true;
  s.ioStatus = 0;
  s.pendingError = 0;
  s.pendingFile.clear();
  s.hookCalled = false;
  s.fatalErrorHook = nullptr;
  s.fatalExitCode = nullptr;
  s.flushAfterChange = false;
  s.acceptOtherRecordSize = false;
  s.errorLogDirectory.clear();
  // A request below the default is raised to it, so 0 or a negative count gets kDefaultPageSlots
  // slots.
  if (pageSlots < kDefaultPageSlots) pageSlots = kDefaultPageSlots;
  s.scratchBuffer = std::make_unique<uint8_t[]>(kScratchBufferSize);
  std::fill_n(s.scratchBuffer.get(), kScratchBufferSize, uint8_t{0});
  // The old stack is destroyed here, after the loop above has made each of its pages forget its
  // slot.
  s.pages = std::make_unique<PageStack>(pageSlots);
  s.journal = std::make_unique<ChangeJournal>();
}

// Maps a status code to its message. Codes 1 to 17 and 100 to 204 have fixed texts, the named
// constants have the engine's own texts, and any other value gets the default text.
const char* errorText(uint16_t code) {
  switch (code) {
    case 1: return "INVALID DOS FUNCTION CODE";
    case 2: return "FILE NOT FOUND";
    case 3: return "PATH NOT FOUND";
    case 4: return "TOO MANY OPEN FILES";
    case 5: return "ACCESS DENIED";
    case 6: return "INVALID HANDLE";
    case 8: return "NOT ENOUGH MEMORY";
    case 12: return "INVALID FILE ACCESS CODE";
    case 15: return "INVALID DRIVE NUMBER";
    case 16: return "CANNOT REMOVE CURRENT DIRECTORY";
    case 17: return "CANNOT RENAME ACROSS DRIVES";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Invalid numeric format";
    case 200: return "Division by zero";
    case 201: return "Range check error";
    case 202: return "Stack overflow error";
    case 203: return "Heap overflow error";
    case 204: return "Invalid pointer operation";
    case kRecordSizeTooLarge: return "Record size is greater than max record size";
    case kRecordSizeTooSmall: return "Record size is too small";
    case kKeyLengthTooLarge: return "Key length is greater than max key length";
    case kDataFileRecordSize: return "Data File created with different record size";
    case kIndexFilePageSize: return "Index File created with different key or page size";
    case kNoMemoryForPageStack: return "Not enough memory for page stack";
    case kDamagedFile: return "Data or Index File structure is damaged";
    case kStatusRecordAltered: return "Illegal attempt to alter the STATUS record";
    default: return "ERROR UNRECOGNIZED ??";
  }
}

// Records only the first failure: with an error already pending, or ioStatus 0, nothing is logged
// or changed. The name is cut at 80 characters, then at its first NUL, then to kBoundNameLength,
// so "ORDERS\0junk" logs as "ORDERS".
void reportIoError(const DataFile& file, int32_t slot) {
  EngineState& s = state();
  if (s.pendingError != 0 || s.ioStatus == 0) return;
  std::string name = file.name.substr(0, 80);
  size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  if (name.size() > static_cast<size_t>(kBoundNameLength)) name.resize(kBoundNameLength);
  writeErrorLog(name, slot);
  // The pending code and path are what endWithPendingError later reports and clears.
  s.pendingError = s.ioStatus;
  s.pendingFile = file.path;
}

namespace {

// An installed host clock takes precedence over the system wall clock.
platform::LocalTime timeNow() {
  if (platform::hostInstalled() && platform::host().clock != nullptr) {
    return platform::host().clock->now();
  }
  return platform::WallClock().now();
}

}  // namespace

bool writeErrorLog(const std::string& name, int32_t slot) {
  EngineState& s = state();
  std::string path = s.errorLogDirectory;
  // An empty directory leaves the bare file name. "logs" becomes "logs/AFIOERR.OR", and "logs/" is
  // not given a second slash.
  if (!path.empty() && path.back() != '/') path += '/';
  path += "AFIOERR.OR";

  platform::LocalTime t = timeNow();
  std::string text = "Database I/O Fatal Error generated at  ";
  text += std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
  text += " " + std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
  text += "\r\n\r\nERROR " + std::to_string(s.ioStatus) + errorText(s.ioStatus) + "\r\n\r\n";
  // File and record lines appear only for a named file.
  if (!name.empty()) {
    text += "File : " + name + "\r\n";
    text += "Record : " + std::to_string(slot) + "\r\n";
  }

  std::unique_ptr<platform::OpenFile> f;
  // create opens the log afresh on each call, so it holds only the latest error.
  if (platform::fileSystem().create(path, f) != 0) return false;
  size_t moved = 0;
  int r = f->write(text.data(), text.size(), moved);
  int c = f->close();
  // Succeeds only when the write, the close and the full byte count all succeed.
  return r == 0 && c == 0 && moved == text.size();
}

namespace {

// Blanks every column of the row in the current attribute first, so nothing of an earlier, longer
// line remains after the text.
void showFatalLine(platform::Console& con, int row, const std::string& text) {
  for (int col = 1; col <= con.columns(); ++col) {
    con.at(col, row) = platform::Cell{' ', con.textAttribute()};
  }
  con.setCursorPosition(1, row);
  con.writeTeletype(text);
}

}  // namespace

void detail::endWithPendingError() {
  EngineState& s = state();
  // Code, file and exit callback are read before the hook runs, so a hook that restarts the engine
  // cannot change what is reported.
  const uint16_t code = s.pendingError;
  const std::string file = s.pendingFile;
  const auto exitCode = s.fatalExitCode;  // the hook may start the engine afresh
  s.pendingError = 0;
  s.pendingFile.clear();
  s.ioStatus = 0;
  // hookCalled limits the hook to one call until engineStartup clears the flag again.
  if (s.fatalErrorHook && !s.hookCalled) {
    s.hookCalled = true;
    // A copy: the hook may restart or replace the engine's hook itself.
    auto hook = s.fatalErrorHook;
    hook();
  }
  const std::string line1 = "Database I/O Fatal Error generated at   : " + std::to_string(code);
  const std::string line2 = errorText(code);
  const std::string line3 = "Press Any Key to Continue";
  if (platform::hostInstalled() && platform::host().console != nullptr) {
    platform::Console& con = *platform::host().console;
    showFatalLine(con, 1, line1);
    showFatalLine(con, 2, line2);
    showFatalLine(con, 3, line3);
    con.present();
    support::readKey();
  }
  // Without a screen (the command line's modes) the failure line alone says it: there is
  // no key to press.
  platform::setFailureLine(file, "fatal error " + std::to_string(code) + ", " + line2 + " (see AFIOERR.OR)");
  // A registered exit callback chooses the code from the failing file's path; without one the code
  // is kFatalError.
  platform::endProgram(exitCode ? exitCode(file) : platform::exitcode::kFatalError);
}

namespace {

struct HandleTableState {
  bool extended = false;
  uint64_t saved = 0;  // the limit of open files before extendHandleTable()
};

// One instance for the whole program, shared by extend and restore.
HandleTableState& handleTable() {
  static HandleTableState h;
  return h;
}

}  // namespace

// Raises the open-file limit at most once. The old limit goes to saved, and the restore runs at
// program end, registered only when raising succeeded.
void extendHandleTable() {
  HandleTableState& h = handleTable();
  if (h.extended) return;
  // A limit that cannot be raised stays as it is; the program goes on with it.
  if (platform::raiseOpenFileLimit(h.saved) != 0) return;
  h.extended = true;
  platform::atProgramEnd([] { restoreHandleTable(); });
}

// Does nothing unless the limit was raised. The flag is cleared whatever restoring returns, so a
// later extendHandleTable can raise it again.
void restoreHandleTable() {
  HandleTableState& h = handleTable();
  if (!h.extended) return;
  (void)platform::restoreOpenFileLimit(h.saved);
  h.extended = false;
}

}  // namespace engine
