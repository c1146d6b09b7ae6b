/*
 * Builds catalogues for the repair tests by driving the engine directly and drives AFFIX under a
 * scripted keyboard. movie() fills a blank record from its number, and TestCatalogue creates the
 * data file and one index file per key, keeping them open from construction until close() or
 * destruction. add() and remove() keep every index in step with the data record and its memo
 * chain. RepairTest resets engine, keyboard and exit state around each test, queues the keys AFFIX
 * waits for, and turns the program's end into an exit code.
 */
#include "tests/repair/repair_fixture.h"

#include <cstdio>
#include <filesystem>

#include "catalog/memochain.h"
#include "engine/engine.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace repairtest {

namespace fs = std::filesystem;

// Every field but the title comes from the number; movie 23, for example, gets Star6 (23 % 17),
// Costar3, Director1 (23 % 11), Drama (odd) and tape number 23. The status stays 0 here, and add()
// sets it to in-use.
catalog::MovieRecord movie(int number, std::string_view title) {
  catalog::MovieRecord m;
  catalog::blankRecord(m);
  m.setStatus(0);
  m.set(catalog::MovieField::Title, title);
  m.set(catalog::MovieField::MovNo, support::intToText(number, 7));
  m.set(catalog::MovieField::StarL, "Star" + std::to_string(number % 17));
  m.set(catalog::MovieField::StarF, "Ann");
  m.set(catalog::MovieField::CoStarL, "Costar" + std::to_string(number % 5));
  m.set(catalog::MovieField::DirL, "Director" + std::to_string(number % 11));
  m.set(catalog::MovieField::Cat, number % 2 ? "Drama" : "Comedy");
  m.set(catalog::MovieField::TapeNo, support::intToText(number % 97, 6));
  m.set(catalog::MovieField::Note, "Note of movie " + std::to_string(number));
  return m;
}

TestCatalogue::TestCatalogue(const std::string& dir, const std::string& name) {
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(name);
  EXPECT_TRUE(engine::createDataFile(data_, dir + "/" + names.dataFile, catalog::kMovieRecordSize));
  const auto& keys = catalog::shippedKeyDefinitions();
  for (int k = 0; k < catalog::kKeyCount; ++k) {
    engine::createIndexFile(index_[static_cast<size_t>(k)], dir + "/" + names.indexFiles[static_cast<size_t>(k)],
                            static_cast<uint8_t>(keys[static_cast<size_t>(k)].keyLength),
                            keys[static_cast<size_t>(k)].duplicates);
  }
  open_ = true;
}

TestCatalogue::~TestCatalogue() { close(); }

// The memo is stored before the movie is added, so the record written by addRecord already holds
// its link to the chain. The memo text is laid over a blank memo buffer, and the slot returned by
// addRecord is the reference put into each index.
int32_t TestCatalogue::add(catalog::MovieRecord m, std::string_view memo) {
  m.setStatus(catalog::kStatusInUse);
  m.setMemo(0);
  if (!memo.empty()) {
    std::string buffer = catalog::blankMemoBuffer();
    buffer.replace(0, memo.size(), memo);
    catalog::storeMemo(buffer, m, data_, 0);
  }
  int32_t n = 0;
  engine::addRecord(data_, n, m.data());
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    std::string key = catalog::buildKey(m, k);
    engine::insertKey(index_[static_cast<size_t>(k - 1)], n, key);
  }
  return n;
}

// The key is built from the record as read, before deletion, so it matches what add() inserted.
void TestCatalogue::remove(int32_t n) {
  catalog::MovieRecord m;
  engine::readRecord(data_, n, m.data());
  catalog::deleteMemoChain(data_, m.memo(), catalog::catalogueMemoGeometry());
  engine::deleteRecord(data_, n);
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    engine::IndexFile& ix = index_[static_cast<size_t>(k - 1)];
    std::string key = catalog::buildKey(m, k);
    // An index without duplicates may hold another movie's entry under the same key, since a
    // second equal key would have been refused; the key is removed only when its exact entry
    // refers to slot n, so the first movie's entry survives.
    if (!ix.allowDuplicates) {
      std::string found = key;
      int32_t ref = 0;
      if (!engine::findExact(ix, ref, found) || ref != n) continue;
    }
    int32_t ref = n;
    engine::removeKey(ix, ref, key);
  }
}

void TestCatalogue::attachMemo(int32_t n, std::string_view memo) {
  catalog::MovieRecord m;
  engine::readRecord(data_, n, m.data());
  std::string buffer = catalog::blankMemoBuffer();
  buffer.replace(0, memo.size(), memo);
  catalog::storeMemo(buffer, m, data_, n);
}

void TestCatalogue::write(int32_t n, const catalog::MovieRecord& m) { engine::writeRecord(data_, n, m.data()); }

// open_ keeps an explicit close() and the destructor's close from closing the files twice.
void TestCatalogue::close() {
  if (!open_) return;
  open_ = false;
  engine::closeDataFile(data_);
  for (auto& ix : index_) engine::closeIndexFile(ix);
}

std::string memoText(engine::DataFile& file, int32_t first) {
  std::string buffer;
  catalog::readMemo(file, first, catalog::catalogueMemoGeometry(), buffer);
  return support::trimRight(buffer);
}

// The length (records - 1) * chunk + 5 fills records - 1 chunks and spills five characters into
// one more record, so a memo of 3 records holds 2 * chunk + 5 characters. Every 40th character
// becomes a letter cycling from a to z, so chunks moved out of order read differently.
std::string memoOfRecords(int records, char fill) {
  const int chunk = catalog::catalogueMemoGeometry().chunk;
  std::string text(static_cast<size_t>((records - 1) * chunk + 5), fill);
  for (size_t i = 0; i < text.size(); i += 40) text[i] = static_cast<char>('a' + (i / 40) % 26);
  return text;
}

void RepairTest::SetUp() {
  platform::setCommandLine({});
  screen::InitKeyboard();
  engine::engineStartup();
  engine::state().errorLogDirectory = dir.path();
  catalog::startRecordDefinition();
}

void RepairTest::TearDown() {
  platform::setEndStep(nullptr);
  platform::setShutdownHook(nullptr);
  platform::runExitProcedures();
  support::resetKeyEntries();
}

std::map<std::string, std::string> RepairTest::fileSet(const std::string& name) const {
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(name);
  std::map<std::string, std::string> files;
  files[names.dataFile] = bytes(names.dataFile);
  for (const std::string& f : names.indexFiles) files[f] = bytes(f);
  return files;
}

std::vector<std::string> RepairTest::temporaryFiles() const {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string n = e.path().filename().string();
    if (n.rfind("AFFIX", 0) == 0) found.push_back(n);
  }
  return found;
}

// The catalogue directory comes first on the command line, then any extra arguments. Only a
// program end yields AFFIX's exit code; running out of scripted keys or returning normally records
// a failure and gives -1.
int RepairTest::run(const repair::RepairOptions& options) {
  std::vector<std::string> args{commandDirectory.empty() ? dir.path() : commandDirectory};
  args.insert(args.end(), arguments.begin(), arguments.end());
  platform::setCommandLine(args);
  platform::throwOnProgramEnd();
  try {
    repair::runAffix(options);
  } catch (const platform::ProgramEnded& e) {
    return e.exitCode;
  } catch (const platform::ScriptExhausted&) {
    ADD_FAILURE() << "AFFIX waits for a key:\n" << host.console().screenText();
    return -1;
  }
  ADD_FAILURE() << "AFFIX returned without ending the program";
  return -1;
}

// Enter, then Y or N to the purge question, a pause, an optional action, and a space once the run
// is done.
void RepairTest::scriptWalk(bool purge, std::function<void()> atCompletion) {
  host.keys().key(platform::keys::kEnter).type(purge ? "Y" : "N").pause(1);
  if (atCompletion) host.keys().then(std::move(atCompletion));
  host.keys().key(' ');
}

void RepairTest::keyWhenWaiting(uint8_t code, bool extended) { host.keys().pause(1).key(code, extended); }

repair::RepairOptions RepairTest::plainOptions() {
  repair::RepairOptions o;
  o.fastRebuild = false;
  o.refreshEvery = 1;
  return o;
}

// Small blocks and chunks put many block and chunk boundaries into even a small catalogue.
repair::RepairOptions RepairTest::fastOptions(int workers) {
  repair::RepairOptions o;
  o.fastRebuild = true;
  o.workerThreads = workers;
  o.blockRecords = 16;       // small blocks and chunks: many boundaries in small catalogues
  o.imageChunkRecords = 64;
  return o;
}

}  // namespace repairtest
