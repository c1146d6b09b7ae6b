#include "app/catalogue.h"

#include "engine/engine.h"
#include "platform/files.h"

namespace app {

namespace {

CatalogueState& state() {
  static CatalogueState s;
  return s;
}

// Opens (create false) or creates every file of the set; false at the first failure,
// with what was opened so far left in the state for the caller to close.
bool openOrCreateSet(bool create) {
  CatalogueState& s = state();
  const RecordDefinition& def = recordDefinition();
  s.dataFile = std::make_unique<engine::DataFile>();
  const std::string dataPath = catalogueFilePath(def.names.dataFile);
  const bool dataOk = create ? engine::createDataFile(*s.dataFile, dataPath, kMovieRecordSize)
                             : engine::openDataFile(*s.dataFile, dataPath, kMovieRecordSize);
  if (!dataOk) return false;
  for (int k = 1; k <= kKeyCount; ++k) {
    const KeyDefinition& key = def.keys[static_cast<size_t>(k - 1)];
    if (key.keyLength <= 0) continue;
    auto index = std::make_unique<engine::IndexFile>();
    const std::string path = catalogueFilePath(def.names.indexFiles[static_cast<size_t>(k - 1)]);
    const auto length = static_cast<uint8_t>(key.keyLength);
    const bool ok = create ? engine::createIndexFile(*index, path, length, key.duplicates)
                           : engine::openIndexFile(*index, path, length, key.duplicates);
    s.indexFiles[static_cast<size_t>(k - 1)] = std::move(index);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CatalogueState& catalogue() { return state(); }

void resetCatalogueState() {
  // Files left open by an earlier run are let go without a write: the engine's start-up
  // has dropped their cached pages, so their status records must not be rewritten.
  state() = CatalogueState{};
}

std::string catalogueFilePath(const std::string& fileName) {
  const std::string& dir = state().dataPath;
  if (dir.empty()) return fileName;
  if (dir.back() == '/') return dir + fileName;
  return dir + "/" + fileName;
}

void openCatalogueFiles() {
  CatalogueState& s = state();
  closeCatalogueFiles();
  buildFieldTable();
  s.filesReady = true;
  bool ok = openOrCreateSet(false);
  if (!ok && s.dataFile && !s.dataFile->isOpen() &&
      engine::state().ioStatus == platform::dos::kFileNotFound) {
    // Only a missing data file makes a new set: a data file that exists but could not
    // be opened (held by another program, no permission) is never truncated, and an
    // existing data file with a missing index is left for the repair utility.
    closeCatalogueFiles();
    ok = openOrCreateSet(true);
  }
  if (!ok) {
    closeCatalogueFiles();
    s.filesReady = false;
    return;
  }
  s.filesReady = true;
}

void closeCatalogueFiles() {
  CatalogueState& s = state();
  s.filesReady = false;
  if (s.dataFile) {
    engine::closeDataFile(*s.dataFile);
    s.dataFile.reset();
  }
  for (auto& index : s.indexFiles) {
    if (!index) continue;
    engine::closeIndexFile(*index);
    index.reset();
  }
}

void flushCatalogueFiles() {
  CatalogueState& s = state();
  if (s.dataFile) engine::flushDataFile(*s.dataFile);
  for (auto& index : s.indexFiles)
    if (index) engine::flushIndexFile(*index);
}

}  // namespace app
