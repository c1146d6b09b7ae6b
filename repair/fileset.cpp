// The repair utility's files.
#include "repair/fileset.h"

#include <memory>
#include <vector>

#include "catalog/inusemark.h"
#include "catalog/movierecord.h"
#include "catalog/replacement.h"
#include "engine/blockio.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"
#include "platform/files.h"
#include "platform/host.h"
#include "repair/affix.h"
#include "repair/rebuild.h"
#include "screen/dialogs.h"
#include "support/datetime.h"
#include "support/keyentry.h"

namespace repair {

namespace {

constexpr size_t kReadAheadBytes = 256 * 1024;

// Whether a file can be created at path (it is then left empty): a file another
// program holds, or a directory that refuses new files, cannot.
bool creatable(const std::string& path) {
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().create(path, file) != 0) return false;
  return file->close() == 0;
}

struct Move {
  int index;           // 0: the data file, 1..7: the index files
  std::string from;    // the temporary file
  std::string to;      // the old file (its name as found on disk when it exists)
};

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error box of a failed final step, waiting for a key.
void reportFailure(const std::string& title, const std::string& message) {
  support::beep(support::Beep::Error);
  screen::MessageBox(title, message.substr(0, 76), 0);
  (void)support::readKey();
}

}  // namespace

std::string dataPath(const std::string& name) { return repairState().dataDirectory + name; }

bool openFileSet(std::string& refused) {
  RepairState& s = repairState();
  s.oldData = std::make_unique<engine::DataFile>();
  if (!engine::openDataFile(*s.oldData, dataPath(s.names.dataFile), catalog::kMovieRecordSize)) {
    s.oldData.reset();
    refused = s.names.dataFile;
    return false;
  }
  if (s.options.fastRebuild) {
    // Memo chains are read a record at a time, mostly just before their movie: the
    // file is read through a buffer of its own.
    s.oldData->handle = platform::withReadAhead(std::move(s.oldData->handle), kReadAheadBytes);
    restartEngine(pageSlotsFor(engine::recordSlots(*s.oldData)));
  }
  const auto& keyDefs = catalog::recordDefinition().keys;
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    const catalog::KeyDefinition& def = keyDefs[static_cast<size_t>(k - 1)];
    if (def.keyLength <= 0) continue;
    const std::string path = dataPath(temporaryName(k));
    // The engine treats a refused index file as fatal; here it is an ordinary outcome.
    if (!creatable(path)) {
      discardTemporaryFiles();
      refused = temporaryName(k);
      return false;
    }
    auto index = std::make_unique<engine::IndexFile>();
    engine::createIndexFile(*index, path, static_cast<uint8_t>(def.keyLength), def.duplicates);
    s.newIndex[static_cast<size_t>(k - 1)] = std::move(index);
  }
  return true;
}

bool createTemporaryDataFile() {
  RepairState& s = repairState();
  auto file = std::make_unique<engine::DataFile>();
  if (!engine::createDataFile(*file, dataPath(temporaryName(0)), catalog::kMovieRecordSize)) return false;
  s.newData = std::move(file);
  return true;
}

void discardTemporaryFiles() {
  RepairState& s = repairState();
  if (s.oldData) {
    engine::releaseDataFile(*s.oldData);
    s.oldData.reset();
  }
  // Dropped without being written: their handles close, cached pages are forgotten.
  if (s.newData) {
    s.newData.reset();
    platform::eraseFile(dataPath(temporaryName(0)));
  }
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    auto& index = s.newIndex[static_cast<size_t>(k - 1)];
    if (!index) continue;
    index.reset();
    platform::eraseFile(dataPath(temporaryName(k)));
  }
}

void replaceFileSet() {
  RepairState& s = repairState();
  s.phase = RepairPhase::kCommitting;
  // The old data file was only read. When it stays (no purge) its status record is
  // written on close, with the catalogue's record size; when it is replaced it is left
  // untouched until its replacement is in place.
  if (s.purge) {
    engine::releaseDataFile(*s.oldData);
  } else {
    engine::closeDataFile(*s.oldData);
  }
  s.oldData.reset();

  std::vector<Move> moves;
  if (s.newData) {
    engine::closeDataFile(*s.newData);
    s.newData.reset();
    moves.push_back(Move{0, dataPath(temporaryName(0)), platform::resolveExisting(dataPath(s.names.dataFile))});
  }
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    auto& index = s.newIndex[static_cast<size_t>(k - 1)];
    if (!index) continue;
    engine::closeIndexFile(*index);
    index.reset();
    moves.push_back(Move{k, dataPath(temporaryName(k)),
                         platform::resolveExisting(dataPath(s.names.indexFiles[static_cast<size_t>(k - 1)]))});
  }

  // Every new file whole on the disk before the first old file goes.
  auto giveUp = [&](const std::string& file, const std::string& what, int error) {
    for (const Move& gone : moves) platform::eraseFile(gone.from);
    platform::syncDirectory(s.dataDirectory);
    const std::string dos(screen::DosErrorText(error));
    reportFailure("ERROR", "Cannot " + what + " " + file + " - " + dos + ", Files Not Changed");
    std::string cause = "cannot " + what + " it: " + dos + ", files not changed";
    for (char& c : cause) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    platform::setFailureLine(dataPath(file), cause);
    endAffix(platform::exitcode::kRepairFailed);
  };
  for (const Move& m : moves) {
    const int r = catalog::commitClosedFile(m.from);
    if (r != 0) giveUp(temporaryName(m.index), "Write", r);
  }

  // The new files are put in place all together or not at all (catalog/replacement.h).
  std::vector<catalog::FileMove> names;
  for (const Move& m : moves) names.push_back(catalog::FileMove{nameOf(m.from), nameOf(m.to)});
  catalog::Replacement replacement(s.dataDirectory, names);
  if (const int r = replacement.checkTargets(); r != 0) giveUp(replacement.failedMove()->to, "Replace", r);
  if (const int r = replacement.commit(); r != 0) giveUp(std::string(catalog::kReplacementMarker), "Write", r);

  s.phase = RepairPhase::kReplacing;
  if (const int r = replacement.renameAll(); r != 0) {
    // Committed: the next start of RMK or AFFIX completes the renames.
    const catalog::FileMove* m = replacement.failedMove();
    reportFailure("Run-time Error " + std::to_string(r),
                  m != nullptr ? "Cannot Rename " + m->from + " to " + m->to + " - " + std::string(screen::DosErrorText(r))
                               : "Cannot Write The Directory - " + std::string(screen::DosErrorText(r)));
    platform::setFailureLine(m != nullptr ? dataPath(m->to) : s.dataDirectory,
                             "cannot be replaced: " + std::string(screen::DosErrorText(r)) +
                                 "; the next start of RMK or AFFIX completes the repair");
    endAffix(platform::exitcode::kRepairFailed);
  }
  replacement.finish();
  // The indexes match the data file again: a mark left by a program that did not close
  // the catalogue has done its work.
  (void)catalog::removeInUseMark(s.dataDirectory, s.names);
  s.phase = RepairPhase::kDone;
}

}  // namespace repair
