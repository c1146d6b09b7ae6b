// Shared set-up of the engine tests: a headless host, a fresh engine, a temporary
// directory for the files and the error log, and a program end that throws.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/keycodes.h"
#include "platform/host.h"
#include "tests/common/engine_check.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    platform::throwOnProgramEnd();
  }
  void TearDown() override {
    platform::setEndStep(nullptr);
    platform::setFileSystem(nullptr);
    platform::runExitProcedures();
  }

  std::string path(const std::string& name) const { return dir.file(name); }

  // What the fatal path left behind.
  struct Fatal {
    bool ended = false;
    int exitCode = -1;
    std::string line1, line2, line3;
  };

  // Runs steps that must end the program through the engine's fatal path.
  Fatal expectFatal(const std::function<void()>& steps) {
    Fatal f;
    host.keys().key(platform::keys::kEnter);
    try {
      steps();
    } catch (const platform::ProgramEnded& e) {
      f.ended = true;
      f.exitCode = e.exitCode;
    }
    f.line1 = trimmed(host.console().rowText(1));
    f.line2 = trimmed(host.console().rowText(2));
    f.line3 = trimmed(host.console().rowText(3));
    return f;
  }

  std::string errorLog() const { return testkit::readFileBytes(path("AFIOERR.OR")); }

  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  testkit::TempDir dir;
  platform::HeadlessHost host;
};

}  // namespace enginetest
