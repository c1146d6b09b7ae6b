// Shared set-up of the catalogue layer's tests: a headless host, a fresh engine whose error
// log goes to a temporary directory, the record definition and the setup options started
// afresh, and the temporary directory for the files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "tests/common/engine_check.h"

namespace catalogtest {

class CatalogTest : public ::testing::Test {
 public:
  void SetUp() override {
    platform::throwOnProgramEnd();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    catalog::startRecordDefinition();
    catalog::startSetupOptions();
  }
  void TearDown() override {
    platform::setEndStep(nullptr);
    platform::runExitProcedures();
  }

  std::string path(const std::string& name) const { return dir.file(name); }

  platform::HeadlessHost host;
  testkit::TempDir dir;
};

// A record with the text fields given, every other field blank.
inline catalog::MovieRecord movie(
    std::initializer_list<std::pair<catalog::MovieField, std::string>> fields) {
  catalog::MovieRecord r;
  catalog::blankRecord(r);
  for (const auto& [f, v] : fields) r.set(f, v);
  return r;
}

}  // namespace catalogtest
