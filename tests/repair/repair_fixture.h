// Shared set-up of the repair utility's tests: a headless host, a temporary directory,
// catalogues made there with the movie record, key and memo code and the engine (the
// way the catalogue program makes them), and AFFIX run headless on them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"
#include "platform/headless.h"
#include "repair/affix.h"
#include "tests/common/engine_check.h"

namespace repairtest {

// A movie with the given number and title and a few other fields made from them.
catalog::MovieRecord movie(int number, std::string_view title);

// A catalogue being made: the data file and the seven index files, open. Movies are
// added as the entry form adds them (memo records first, then the movie, then its seven
// keys), removed as the delete command removes them.
class TestCatalogue {
 public:
  TestCatalogue(const std::string& dir, const std::string& name = "MYVIDS");
  ~TestCatalogue();

  // Adds a movie with an optional memo; the new record number. A key the unique index
  // refuses is left out (as when two movies share a movie number after damage).
  int32_t add(catalog::MovieRecord m, std::string_view memo = {});
  // Deletes the movie in slot n with its memo and keys.
  void remove(int32_t n);
  // Gives the stored movie in slot n a memo, as the edit command stores one.
  void attachMemo(int32_t n, std::string_view memo);
  // Writes a record straight into the data file (for damage).
  void write(int32_t n, const catalog::MovieRecord& m);
  engine::DataFile& data() { return data_; }
  void close();

 private:
  engine::DataFile data_;
  std::array<engine::IndexFile, catalog::kKeyCount> index_;
  bool open_ = false;
};

// The memo text of a movie as stored (the memo buffer, trailing blanks removed).
std::string memoText(engine::DataFile& file, int32_t first);

// A memo text long enough for `records` memo records.
std::string memoOfRecords(int records, char fill);

class RepairTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return dir.file(name); }
  std::string bytes(const std::string& name) const { return testkit::readFileBytes(path(name)); }
  // The eight files of the catalogue, by name.
  std::map<std::string, std::string> fileSet(const std::string& name = "MYVIDS") const;
  // Files of the directory whose names start with "AFFIX".
  std::vector<std::string> temporaryFiles() const;

  // Runs AFFIX on the directory (the first command-line argument) with the keys already
  // scripted; the exit code. A program still waiting for a key fails the test.
  int run(const repair::RepairOptions& options = plainOptions());
  // Scripts the usual walk: Enter in the file dialog, the purge answer, and a key for
  // the completion notice once the program waits for it (atCompletion runs then).
  void scriptWalk(bool purge, std::function<void()> atCompletion = {});
  // A key that arrives only when the program waits for one (not seen by the checks for
  // an abort request made while the passes run).
  void keyWhenWaiting(uint8_t code, bool extended = false);

  static repair::RepairOptions plainOptions();
  static repair::RepairOptions fastOptions(int workers = 0);

  // Screen text of a row inside the File Recovery window (its row 1 is screen row 2,
  // its column 1 screen column 2).
  std::string windowRow(int row) { return host.console().cellsText(2, row + 1, 78); }
  uint8_t windowAttr(int column, int row) { return host.console().attrAt(column + 1, row + 1); }

  platform::HeadlessHost host;
  testkit::TempDir dir;
  std::string commandDirectory;        // the first argument; the test directory when empty
  std::vector<std::string> arguments;  // command line after the directory
};

}  // namespace repairtest
