// Shared set-up of the catalogue core tests: a headless host, the keyboard's case
// tables, a fresh engine, the record definition, memo and setup modules and the
// catalogue state started afresh, and a temporary directory for the files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/catalogue.h"
#include "app/memochain.h"
#include "app/movierecord.h"
#include "app/setuprecord.h"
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
    app::startRecordDefinition();
    app::startMemoText();
    app::startSetupOptions();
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
inline app::MovieRecord movie(std::initializer_list<std::pair<app::MovieField, std::string>> fields) {
  app::MovieRecord r;
  app::blankRecord(r);
  for (const auto& [f, v] : fields) r.set(f, v);
  return r;
}

}  // namespace apptest
