#include "app/catalogue.h"

#include "engine/engine.h"
#include "platform/files.h"
#include "platform/suspend.h"

namespace app {

namespace {

CatalogueState& state() {
  static CatalogueState s;
  return s;
}

}  // namespace

CatalogueState& catalogue() { return state(); }

void resetCatalogueState() {
  // Files left open by an earlier run are let go without a write: the engine's start-up
  // has dropped their cached pages, so their status records must not be rewritten.
  state() = CatalogueState{};
}

std::string catalogueFilePath(const std::string& fileName) {
  return joinPath(state().dataPath, fileName);
}

void openCatalogueFiles() {
  CatalogueState& s = state();
  platform::FileOperation op;
  closeCatalogueFiles();
  buildFieldTable();
  s.filesReady = true;
  s.filesReady = s.files.open(s.dataPath, recordDefinition().names, FileSet::OpenMode::CreateIfMissing);
}

void closeCatalogueFiles() {
  CatalogueState& s = state();
  s.filesReady = false;
  s.files.close();
  s.inUse.release();
}

void closeCatalogueFilesCleanly() {
  CatalogueState& s = state();
  platform::FileOperation op;
  s.filesReady = false;
  if (s.files.isOpen()) s.files.flush();
  s.files.close();
  (void)s.inUse.clear();
}

void flushCatalogueFiles() {
  platform::FileOperation op;
  state().files.flush();
}

}  // namespace app
