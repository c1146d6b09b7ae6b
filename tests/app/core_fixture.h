// Shared set-up of the catalogue core tests: a headless host, the keyboard's case
// tables, a fresh engine, the record definition, memo and setup modules and the
// catalogue state started afresh, and a temporary directory for the files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/catalogue.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "screen/keyboard.h"
#include "tests/common/engine_check.h"

namespace apptest {

class CoreTest : public ::testing::Test {
 public:
  void SetUp() override {
    platform::throwOnProgramEnd();
    screen::InitKeyboard();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    catalog::startRecordDefinition();
    catalog::startSetupOptions();
    app::resetCatalogueState();
  }
  void TearDown() override {
    app::closeCatalogueFiles();
    app::resetCatalogueState();
    platform::setEndStep(nullptr);
    platform::runExitProcedures();
  }

  std::string path(const std::string& name) const { return dir.file(name); }

  platform::HeadlessHost host;
  testkit::TempDir dir;
};

// A record with the text fields given, every other field blank.
inline catalog::MovieRecord movie(std::initializer_list<std::pair<catalog::MovieField, std::string>> fields) {
  catalog::MovieRecord r;
  catalog::blankRecord(r);
  for (const auto& [f, v] : fields) r.set(f, v);
  return r;
}

}  // namespace apptest
