#include "catalog/fileset.h"

#include "engine/engine.h"
#include "platform/files.h"

namespace catalog {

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
  return Kind::kOther;
}

}  // namespace

FileSetProblem checkDataFile(const std::string& dir, const CatalogueNames& names) {
  FileSetProblem p;
  p.file = names.dataFile;
  p.kind = fileKind(joinPath(dir, names.dataFile));
  if (p.kind == Kind::kMissing) p.kind = Kind::kNew;
  if (p.kind == Kind::kNone) p.file.clear();
  return p;
}

FileSetProblem checkFileSet(const std::string& dir, const CatalogueNames& names) {
  FileSetProblem p = checkDataFile(dir, names);
  if (p.kind != Kind::kNone) return p;
  const RecordDefinition& def = recordDefinition();
  for (int k = 1; k <= kKeyCount; ++k) {
    if (def.keys[static_cast<size_t>(k - 1)].keyLength <= 0) continue;
    const std::string& name = names.indexFiles[static_cast<size_t>(k - 1)];
    const Kind kind = fileKind(joinPath(dir, name));
    if (kind != Kind::kNone) return FileSetProblem{kind, name};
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
    case Kind::kOther: return "cannot be opened";
  }
  return {};
}

bool FileSet::openOrCreate(const std::string& dir, const CatalogueNames& names, bool create) {
  const RecordDefinition& def = recordDefinition();
  data_ = std::make_unique<engine::DataFile>();
  const std::string dataPath = joinPath(dir, names.dataFile);
  const bool dataOk = create ? engine::createDataFile(*data_, dataPath, kMovieRecordSize)
                             : engine::openDataFile(*data_, dataPath, kMovieRecordSize);
  if (!dataOk) return false;
  for (int k = 1; k <= kKeyCount; ++k) {
    const KeyDefinition& key = def.keys[static_cast<size_t>(k - 1)];
    if (key.keyLength <= 0) continue;
    auto index = std::make_unique<engine::IndexFile>();
    const std::string path = joinPath(dir, names.indexFiles[static_cast<size_t>(k - 1)]);
    const auto length = static_cast<uint8_t>(key.keyLength);
    const bool ok = create ? engine::createIndexFile(*index, path, length, key.duplicates)
                           : engine::openIndexFile(*index, path, length, key.duplicates);
    indexes_[static_cast<size_t>(k - 1)] = std::move(index);
    if (!ok) return false;
  }
  return true;
}

bool FileSet::open(const std::string& dir, const CatalogueNames& names, OpenMode mode) {
  close();
  bool ok = openOrCreate(dir, names, false);
  if (!ok && mode == OpenMode::CreateIfMissing && data_ && !data_->isOpen() &&
      engine::state().ioStatus == platform::dos::kFileNotFound) {
    close();
    ok = openOrCreate(dir, names, true);
  }
  if (!ok) close();
  return ok;
}

void FileSet::close() {
  if (data_) {
    engine::closeDataFile(*data_);
    data_.reset();
  }
  for (auto& index : indexes_) {
    if (!index) continue;
    engine::closeIndexFile(*index);
    index.reset();
  }
}

void FileSet::flush() {
  if (data_) engine::flushDataFile(*data_);
  for (auto& index : indexes_)
    if (index) engine::flushIndexFile(*index);
}

}  // namespace catalog
