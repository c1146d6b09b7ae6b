// Shared set-up of the report tests: a headless host with the screen kit started, a
// fresh engine, the report modules started, a temporary directory that is the current
// directory (reports are written there), and the fixture catalogue REPORTS built from
// tests/reports/fixtures/movies.txt and opened.
//
// Golden files live in tests/reports/golden/ and are compared byte for byte. Running a
// test with RM_UPDATE_GOLDEN=1 in the environment writes them afresh instead (look at
// the difference before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "catalog/fileset.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "platform/printer.h"
#include "reports/labels.h"
#include "reports/layouts.h"
#include "reports/options.h"
#include "reports/printer.h"
#include "reports/reportrow.h"
#include "reports/reportrun.h"
#include "reports/standard.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "tests/common/engine_check.h"
#include "tools/mkdemo/demo.h"

namespace reporttest {

inline constexpr const char* kCatalogueName = "REPORTS";

// The fixture movies, parsed (in file order): movies.txt, or another fixture file.
inline std::vector<mkdemo::DemoMovie> fixtureMovies(const std::string& name = "movies.txt") {
  const std::string text = testkit::readFileBytes(std::string(REPORTS_FIXTURES) + "/" + name);
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, name);
  EXPECT_TRUE(parsed.ok()) << (parsed.errors.empty() ? "" : parsed.errors.front());
  return parsed.movies;
}

// The first line where two texts differ, for a readable failure message.
inline std::string firstDifference(const std::string& expected, const std::string& actual) {
  size_t line = 1, start = 0;
  for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (expected[i] != actual[i]) {
      const size_t endE = expected.find('\n', start), endA = actual.find('\n', start);
      return "line " + std::to_string(line) + ":\n  expected: " + expected.substr(start, endE - start) +
             "\n  actual:   " + actual.substr(start, endA - start);
    }
    if (expected[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) + " (line " +
         std::to_string(line) + ")";
}

// Compares bytes with a golden file, or writes it under RM_UPDATE_GOLDEN.
inline void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(REPORTS_GOLDEN) + "/" + name;
  const char* update = std::getenv("RM_UPDATE_GOLDEN");
  if (update != nullptr && *update != '\0') {
    testkit::writeFileBytes(path, actual);
    return;
  }
  const std::string expected = testkit::readFileBytes(path);
  ASSERT_FALSE(expected.empty()) << "no golden file " << path << " (RM_UPDATE_GOLDEN=1 writes it)";
  EXPECT_TRUE(expected == actual) << name << " differs at " << firstDifference(expected, actual);
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    platform::throwOnProgramEnd();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    catalog::startRecordDefinition();
    catalog::startSetupOptions();
    screen::InitVideo();
    screen::InitKeyboard();
    screen::InitDialogModule();
    reports::startPrinterOutput();
    reports::startReportRows();
    reports::startReportRun();
    reports::startStandardReports();
    reports::startLabels();
    reports::startCustomReport();
    reports::reportOptions() = reports::ReportOptions{};
    platform::setPrinterPorts(&ports);
  }

  void TearDown() override {
    if (files.isOpen()) files.close();
    platform::setPrinterPorts(nullptr);
    ::unsetenv("RMK_LPT1");
    reports::startPrinterOutput();
    platform::setEndStep(nullptr);
    platform::runExitProcedures();
    support::resetKeyEntries();
  }

  // Builds the fixture catalogue (or the movies given) and opens it.
  void openCatalogue(const std::vector<mkdemo::DemoMovie>& movies = fixtureMovies()) {
    const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir.path(), movies, true, kCatalogueName);
    ASSERT_TRUE(built.ok) << built.error;
    catalog::startRecordDefinition();
    ASSERT_TRUE(files.open(dir.path(), catalog::catalogueNamesFor(kCatalogueName), catalog::FileSet::OpenMode::OpenOnly));
  }

  // Copies the shipped printer configurations into the current directory.
  void copyPrinterConfigs() {
    for (const char* name : {"EPSON.CFG", "IBMPRO.CFG", "HPII.CFG", "GENERIC.CFG", "AFPRINT.DEF"}) {
      testkit::writeFileBytes(dir.file(name), testkit::readFileBytes(std::string(RM_BIN_DIR) + "/" + name));
    }
  }

  void choose(char kind, char device, char order = 'A', char spacing = 'A', char queryChoice = 'A') {
    reports::ReportOptions& o = reports::reportOptions();
    o.reportKind = kind;
    o.device = device;
    o.sortOrder = order;
    o.spacing = spacing;
    o.reportQueryChoice = queryChoice;
  }

  // A key the user types once the program waits for one (not while the run writes:
  // a key waiting then asks whether to stop).
  platform::ScriptedInput& answer(uint8_t key, bool extended = false) {
    return host.keys().pause(1).key(key, extended);
  }

  // Runs the chosen report; the End of Data prompt is answered with the space bar.
  void run(const reports::MovieSelection& selection = nullptr) {
    answer(' ');
    reports::runChosenReport(files, selection);
  }

  // A report to disk (OUT.TXT); its bytes.
  std::string disk(char kind, char order = 'A', char spacing = 'A', const reports::MovieSelection& selection = nullptr,
                   char queryChoice = 'A') {
    choose(kind, reports::device::kDisk, order, spacing, queryChoice);
    reports::reportOptions().reportFileName = "OUT.TXT";
    run(selection);
    return testkit::readFileBytes(dir.file("OUT.TXT"));
  }

  platform::HeadlessHost host;
  testkit::TempDir dir;
  testkit::InDirectory inDir{dir.path()};
  catalog::FileSet files;
  platform::FakePrinterPorts ports;
};

}  // namespace reporttest
