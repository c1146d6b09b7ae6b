/*
 * Checks a catalogue's data file and index files before they are opened, and opens, creates,
 * flushes or closes them as one set. The checks turn platform refusals into FileSetProblem kinds.
 * soundStatus then reads each file's leading status record and compares it with StatusRules built
 * from the record size or the record definition's key lengths. FileSet::open first tries to open
 * every file. Only when the data file itself was not found, in CreateIfMissing mode, does it close
 * and retry with creation. openOrCreateIndexes serves both open and openIndexes, and handles it
 * made before a failure stay in indexes_ so a later close releases them.
 */
#include "catalog/fileset.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/index_page.h"
#include "engine/status_record.h"
#include "platform/files.h"

namespace catalog {

// A separator is added only when dir lacks a trailing one: ("data", "a.dat") and ("data/",
// "a.dat") both give "data/a.dat", and ("", "a.dat") gives "a.dat".
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

namespace {

using Kind = FileSetProblem::Kind;

// A file of the set as it stands: missing, refused, or fine.
Kind fileKind(const std::string& path) {
  switch (platform::whyRefused(path)) {
    case platform::FileRefusal::kNone: return Kind::kNone;
    case platform::FileRefusal::kMissing: return Kind::kMissing;
    case platform::FileRefusal::kHeld: return Kind::kHeld;
    case platform::FileRefusal::kNoPermission: return Kind::kNoPermission;
    case platform::FileRefusal::kOther: return Kind::kOther;
  }
  // Reached only for a value outside the listed enumerators.
  return Kind::kOther;
}

namespace sf = engine::status_format;

// What a file's status record must hold.
struct StatusRules {
  int32_t slotLength = 0;      // the file's slot length
  bool anySlotLength = false;  // AFFIX: the data file is read with the catalogue's length
  bool freeChain = true;       // the free chain's head and count must lie inside the file
  bool rootPage = false;       // an index: the root page must lie inside the file
};

// Whether the file at path (there and free to open) carries a sound status record.
bool soundStatus(const std::string& path, const StatusRules& rules) {
  std::unique_ptr<platform::OpenFile> file;
  if (platform::fileSystem().open(path, file) != 0) return false;
  int64_t bytes = 0;
  uint8_t head[sf::kEncodedSize] = {};
  size_t moved = 0;
  // Size, seek and read must all succeed and fill the whole head. A file shorter than one encoded
  // status record fails here, before anything is decoded.
  const bool read = file->size(bytes) == 0 && file->seek(0) == 0 && file->read(head, sizeof head, moved) == 0 &&
                    moved == sizeof head;
  // Closed before any verdict, so no return path below leaves the file open.
  file->close();
  if (!read) return false;
  const sf::StatusRecord st = sf::decode(head);
  // In the any-length mode the catalogue's length is used, but never less than the encoded record
  // size, so the slot count below is never taken with a slot too small to hold the status record.
  const int32_t slotLength = rules.anySlotLength ? std::max<int32_t>(rules.slotLength, sf::kEncodedSize) : rules.slotLength;
  // Otherwise the record size stored in the file must equal the expected slot length exactly.
  if (!rules.anySlotLength && st.recordSize != rules.slotLength) return false;
  // Only whole slots count: a 1000-byte file with 337-byte slots holds 2 slots, and the trailing
  // 326 bytes are ignored.
  const int64_t slots = bytes / slotLength;
  if (slots < 1) return false;
  if (rules.freeChain) {
    // Slot 0 is never free, because firstFree must be at least 1. So at most slots-1 slots can be
    // free: with 2 slots, freeCount may only be 0 or 1.
    if (st.freeCount < 0 || st.freeCount >= slots) return false;
    // An empty chain must have a count of 0. A non-empty chain needs a head in 1..slots-1 and a
    // nonzero count.
    if (st.firstFree == sf::kEndOfChain) {
      if (st.freeCount != 0) return false;
    } else if (st.firstFree < 1 || st.firstFree >= slots || st.freeCount == 0) {
      return false;
    }
  }
  if (rules.rootPage && (st.rootPage < 0 || st.rootPage >= slots)) return false;
  return true;
}

}  // namespace

FileSetProblem checkDataFile(const std::string& dir, const CatalogueNames& names, bool otherRecordSize) {
  FileSetProblem p;
  p.file = names.dataFile;
  const std::string path = joinPath(dir, names.dataFile);
  p.kind = fileKind(path);
  // A missing data file is reported as kNew, because opening with CreateIfMissing makes the whole
  // set from it.
  if (p.kind == Kind::kMissing) p.kind = Kind::kNew;
  if (p.kind == Kind::kNone) {
    StatusRules rules;
    rules.slotLength = kMovieRecordSize;
    rules.anySlotLength = otherRecordSize;
    // The free chain is not checked in the other-record-size mode, so a damaged chain there is
    // still accepted.
    rules.freeChain = !otherRecordSize;
    if (!soundStatus(path, rules)) p.kind = Kind::kNotACatalogue;
  }
  if (p.kind == Kind::kNone) {
    // Links are looked at only once the data file has passed. The data file comes first, then
    // every index name in order, even those of keys that are skipped below.
    if (platform::isSymbolicLink(path)) return FileSetProblem{Kind::kLinked, names.dataFile};
    for (const std::string& name : names.indexFiles)
      if (platform::isSymbolicLink(joinPath(dir, name))) return FileSetProblem{Kind::kLinked, name};
  }
  // A clean result carries no file name.
  if (p.kind == Kind::kNone) p.file.clear();
  return p;
}

// Stops at the first problem. Keys with a key length of zero or less have no index file and are
// skipped; key k uses indexFiles[k-1].
FileSetProblem checkFileSet(const std::string& dir, const CatalogueNames& names) {
  FileSetProblem p = checkDataFile(dir, names);
  if (p.kind != Kind::kNone) return p;
  const RecordDefinition& def = recordDefinition();
  for (int k = 1; k <= kKeyCount; ++k) {
    const KeyDefinition& key = def.keys[static_cast<size_t>(k - 1)];
    if (key.keyLength <= 0) continue;
    const std::string& name = names.indexFiles[static_cast<size_t>(k - 1)];
    const std::string path = joinPath(dir, name);
    const Kind kind = fileKind(path);
    if (kind != Kind::kNone) return FileSetProblem{kind, name};
    StatusRules rules;
    // An index slot is one page, sized for the key length capped at the page format's maximum.
    rules.slotLength = engine::page_format::pageSize(std::min(key.keyLength, engine::page_format::kMaxKeyLength));
    rules.rootPage = true;
    // An index that is present but fails the status check is reported as kDamaged, never as
    // kNotACatalogue.
    if (!soundStatus(path, rules)) return FileSetProblem{Kind::kDamaged, name};
  }
  return p;
}

std::string problemCause(const FileSetProblem& problem) {
  switch (problem.kind) {
    case Kind::kNone: return {};
    case Kind::kNew: return "not found";
    case Kind::kMissing: return "missing";
    case Kind::kHeld: return "in use by another program";
    case Kind::kNoPermission: return "no permission to read and write it";
    case Kind::kNotACatalogue: return "not a catalogue data file";
    case Kind::kDamaged: return "damaged (AFFIX rebuilds it)";
    case Kind::kLinked: return "a symbolic link";
    case Kind::kOther: return "cannot be opened";
  }
  return {};
}

bool FileSet::openOrCreate(const std::string& dir, const CatalogueNames& names, bool create) {
  // data_ is replaced before the attempt. After a failed data-file open it is therefore non-null
  // but not open, which is how open() tells a data-file failure from an index failure.
  data_ = std::make_unique<engine::DataFile>();
  const std::string dataPath = joinPath(dir, names.dataFile);
  const bool dataOk = create ? engine::createDataFile(*data_, dataPath, kMovieRecordSize)
                             : engine::openDataFile(*data_, dataPath, kMovieRecordSize);
  if (!dataOk) return false;
  return openOrCreateIndexes(dir, names, create);
}

bool FileSet::openOrCreateIndexes(const std::string& dir, const CatalogueNames& names, bool create) {
  const RecordDefinition& def = recordDefinition();
  for (int k = 1; k <= kKeyCount; ++k) {
    const KeyDefinition& key = def.keys[static_cast<size_t>(k - 1)];
    if (key.keyLength <= 0) continue;
    auto index = std::make_unique<engine::IndexFile>();
    const std::string path = joinPath(dir, names.indexFiles[static_cast<size_t>(k - 1)]);
    const auto length = static_cast<uint8_t>(key.keyLength);
    const bool ok = create ? engine::createIndexFile(*index, path, length, key.duplicates)
                           : engine::openIndexFile(*index, path, length, key.duplicates);
    // Stored even when its open or creation failed, so close() or closeIndexes() later releases
    // it.
    indexes_[static_cast<size_t>(k - 1)] = std::move(index);
    if (!ok) return false;
  }
  return true;
}

bool FileSet::open(const std::string& dir, const CatalogueNames& names, OpenMode mode) {
  close();
  bool ok = openOrCreate(dir, names, false);
  // Creation is retried only when the data file is the file that failed and the engine reported
  // file-not-found. A held or refused data file, or a missing index beside a data file that
  // opened, is never recreated.
  if (!ok && mode == OpenMode::CreateIfMissing && data_ && !data_->isOpen() &&
      engine::state().ioStatus == platform::dos::kFileNotFound) {
    // Releases the handles from the failed attempt before the set is created.
    close();
    ok = openOrCreate(dir, names, true);
  }
  // On failure, nothing stays open.
  if (!ok) close();
  return ok;
}

void FileSet::close() {
  if (data_) {
    engine::closeDataFile(*data_);
    // Each handle is reset after it is closed, so a second close() finds nothing and does nothing.
    data_.reset();
  }
  for (auto& index : indexes_) {
    if (!index) continue;
    engine::closeIndexFile(*index);
    index.reset();
  }
}

void FileSet::closeIndexes() {
  for (auto& index : indexes_) {
    if (!index) continue;
    engine::closeIndexFile(*index);
    index.reset();
  }
}

bool FileSet::openIndexes(const std::string& dir, const CatalogueNames& names) {
  // Any index still open is closed first, so no handle is overwritten while open.
  closeIndexes();
  if (openOrCreateIndexes(dir, names, false)) return true;
  closeIndexes();
  return false;
}

void FileSet::flush() {
  // Only handles that exist are flushed; a set that was never opened does nothing.
  if (data_) engine::flushDataFile(*data_);
  for (auto& index : indexes_)
    if (index) engine::flushIndexFile(*index);
}

}  // namespace catalog
