// The record engine: its program-wide state, start-up, error codes and the fatal path.
//
// The engine serves one program at a time. Its state (result flags, settings, the
// fatal-error hook, the 4096-byte scratch buffer and the page stack shared by all open
// index files) lives in one EngineState owned by this module; engineStartup() builds
// it afresh, so a program (or a test) can start the engine again at any time.
//
// Every public operation of the data files (datafile.h) and index files (indexfile.h)
// ends in finishOperation(). Ordinary outcomes come back in engineOk; a failing I/O
// step is logged to AFIOERR.OR, set as pendingError and, when the operation returns to
// finishOperation(), ends the program: the application's fatalErrorHook runs once, the
// three fatal lines appear at the top of the console, a key is read and the program
// ends through platform::endProgram with exitcode::kFatalError (or the code the
// application's fatalExitCode gives), its failure line naming the file and the error.
// Without a console (the command line's modes) the failure line alone is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

struct DataFile;
class PageStack;
struct ChangeJournal;

// Status codes in ioStatus and pendingError (DOS error numbers are kept as they are).
inline constexpr uint16_t kDiskReadError = 100;
inline constexpr uint16_t kDiskWriteError = 101;
inline constexpr uint16_t kRecordSizeTooLarge = 1000;
inline constexpr uint16_t kRecordSizeTooSmall = 1001;
inline constexpr uint16_t kKeyLengthTooLarge = 1002;
inline constexpr uint16_t kDataFileRecordSize = 1003;
inline constexpr uint16_t kIndexFilePageSize = 1004;
inline constexpr uint16_t kNoMemoryForPageStack = 1005;
// A damaged file: a page with more than 36 items or a key longer than the index's key
// length, a page or free-chain link outside the file or into a page or record in use,
// a free chain longer than its count (a cycle), a free count below 0 or above the
// file's record slots, a tree deeper than the position path, a page whose neighbours
// break the tree's fill rules, or a status record that does not fit in the file. The
// file is left as it is.
inline constexpr uint16_t kDamagedFile = 1006;
inline constexpr uint16_t kStatusRecordAltered = 2000;

inline constexpr int kDefaultPageSlots = 32;
inline constexpr int kScratchBufferSize = 4096;

struct EngineState {
  EngineState();
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  bool engineOk = true;       // result of the last operation
  uint16_t ioStatus = 0;      // status of the last I/O step
  uint16_t pendingError = 0;  // code of a failed step not yet handled, 0 when none
  std::string pendingFile;    // the path of the file of that step ("" when none)
  std::function<void()> fatalErrorHook;  // closes what the application can close
  bool hookCalled = false;
  // The exit status of the fatal end for a failure on the file at that path; none:
  // exitcode::kFatalError. (AFFIX: a failure on one of its new files is its own code.)
  std::function<int(const std::string& path)> fatalExitCode;

  bool flushAfterChange = false;       // flush a data file after every change
  bool acceptOtherRecordSize = false;  // open files whose stored slot length differs

  // Where AFIOERR.OR is written: empty for the current directory.
  std::string errorLogDirectory;

  std::unique_ptr<uint8_t[]> scratchBuffer;  // kScratchBufferSize bytes
  std::unique_ptr<PageStack> pages;
  std::unique_ptr<ChangeJournal> journal;
};

namespace detail {
// The one EngineState, made on first use and never destroyed, so that files closed or
// freed during the program's own teardown still find it.
inline constinit EngineState* stateInstance = nullptr;
EngineState& makeState();
// The fatal path of finishOperation(): does not return.
[[noreturn]] void endWithPendingError();
}  // namespace detail

// The engine's state. Precondition for every operation: engineStartup() has run.
inline EngineState& state() {
  EngineState* s = detail::stateInstance;
  if (s == nullptr) [[unlikely]] return detail::makeState();
  return *s;
}

// Engine start-up: every global to its start value, a new scratch buffer and a new
// page stack of pageSlots slots (at least 32), all empty and in order. Pages cached for
// files of an earlier run are dropped without being written.
void engineStartup(int pageSlots = kDefaultPageSlots);

// The text for a status code.
const char* errorText(uint16_t code);

// Called after an I/O step with ioStatus set: when it is nonzero and no error is
// pending yet, writes the error log for the file and slot and sets pendingError.
void reportIoError(const DataFile& file, int32_t slot);

// Rewrites AFIOERR.OR (in errorLogDirectory) for the code in ioStatus. name may be
// empty (no File and Record lines). Returns false when the log could not be written.
bool writeErrorLog(const std::string& name, int32_t slot);

// Returns when no error is pending; otherwise runs the fatal path and does not return.
inline void finishOperation() {
  if (state().pendingError != 0) [[unlikely]] detail::endWithPendingError();
}

// Raises the soft limit of open files to the hard limit (the program can then hold a
// catalogue's data file, its index files and its other files open at once) and puts
// restoreHandleTable() on the program's exit chain.
void extendHandleTable();
// Puts the limit back as it was before extendHandleTable().
void restoreHandleTable();

}  // namespace engine
