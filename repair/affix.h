// AFFIX, the repair utility: rebuilds the seven index files of one catalogue from its
// data file and, on request, purges the data file (copies the movies in use, with their
// memo chains, into a fresh data file, so that deleted records disappear).
//
// The walk: kit start-up, the data-directory check, the catalogue chosen in the file
// dialog, the File Recovery screen, the data file opened and the new index files
// created as temporary files in the data directory (AFFIX.A-A .. AFFIX.A-G, and
// AFFIX.A-_ for a purged data file), the purge question, one pass over the data file per
// index with a progress bar and a Processed counter, duplicate keys of the unique index
// resolved by the user, and at the end the old files replaced by the new ones. A key
// pressed during a pass offers to abort; aborting removes the temporary files and
// leaves the old file set as it was.
//
// Replacing the files: every new file is written completely (closed through the
// engine) and brought to the disk before the first rename; each then replaces its old
// file with one atomic rename, and the directory is brought to the disk last. A failure
// before the renames leaves the old file set untouched. A file set that another program
// holds open (its files are locked) is refused like a missing one.
//
// Program-wide state lives in RepairState, reset by runAffix(), so the program can run
// several times in one process (tests run it headless with scripted keys).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "catalog/movierecord.h"
#include "catalog/replacement.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"

namespace screen {
struct TextWindow;
}

namespace repair {

// How the passes do their work. Both ways leave the same files, byte for byte.
struct RepairOptions {
  // true: the data file is read (and a purged one written) in blocks of blockRecords
  // records, the indexes are built in memory (engine/indexbuild.h) by worker threads
  // and written in one go; false: one read call per record and the engine's insertKey
  // on the shipped 32-page stack.
  bool fastRebuild = true;
  int blockRecords = 1024;
  // The plain way (and an index built the sequential way): records between two updates
  // of the Processed counter; the main record processed next also checks for a key
  // (the abort request). 1: after every record. While the workers build, the main
  // thread does both for every chunk of the image and every 20 ms it waits.
  int refreshEvery = 1024;
  // The least time between two presentations of the screen during a pass.
  int presentEveryMs = 50;
  // The fast way builds the indexes on worker threads, side by side, while the main
  // thread reads (or, when purging, copies) the data file and shows the passes one
  // after the other. 0: one thread fewer than the machine has (at least one).
  int workerThreads = 0;
  // Records per chunk of the in-memory image of the data file the workers read.
  int imageChunkRecords = 4096;
};

struct RepairCounters {
  int32_t total = 0;              // slots of the old data file less the status record
  int32_t memoRecords = 0;        // memo records met in the first pass
  int32_t copied = 0;             // movies added to the new data file, less those removed
  int32_t duplicatesDeleted = 0;  // records removed when a duplicate was resolved
  int32_t memoCopied = 0;         // memo records copied, less those removed
};

// Where the program is: what has to be cleaned up when it ends from outside.
enum class RepairPhase {
  kStarting,
  kFilesOpen,   // the old data file open, the new files being made
  kCommitting,  // the new files being closed, brought to the disk and committed
  kReplacing,   // committed: the renames
  kDone,
};

struct RepairState {
  RepairOptions options;
  RepairPhase phase = RepairPhase::kStarting;
  std::string dataDirectory;  // where the file set lies; ends in "/" unless empty
  catalog::CatalogueNames names;  // NAME.TSC and NAME.T1 .. NAME.T7
  bool purge = false;
  bool memoCopying = false;
  int displayRow = 1;  // the row of the data file being processed
  int savedSaverDelay = 0;
  screen::TextWindow* window = nullptr;  // the File Recovery window

  std::unique_ptr<engine::DataFile> oldData;
  std::unique_ptr<engine::DataFile> newData;  // only while purging
  std::array<std::unique_ptr<engine::IndexFile>, catalog::kKeyCount> newIndex;

  RepairCounters counters;

  // Stops and joins the worker threads while they run (the program may end at any
  // time: an abort, a fatal engine error, the terminal closed).
  std::function<void()> stopWorkers;
};

RepairState& repairState();

// The program. Ends through platform::endProgram: exit code 0 when the repair completed
// or the user left it (Esc in the file dialog, Esc at the abort question); otherwise the
// failure's code (platform/host.h, exitcode) with its failure line set: the data
// directory, a catalogue that cannot be used, new files that cannot be made or put in
// place. Tests catch platform::ProgramEnded.
int runAffix(const RepairOptions& options = RepairOptions{});

// Hides the File Recovery window, clears the screen and ends the program.
[[noreturn]] void endAffix(int exitCode);

// The user aborted a pass: the temporary files are removed, "*** Closing Files - Please
// Wait ***" is shown and the program ends; the old file set stays as it was.
[[noreturn]] void abortRepair();

// The name of a temporary file: "AFFIX.A-_" for the new data file (index 0) and
// "AFFIX.A-A" .. "AFFIX.A-G" for the new index files 1 .. 7.
using catalog::temporaryName;

}  // namespace repair
