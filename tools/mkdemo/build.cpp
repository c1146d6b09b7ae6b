/*
 * Writes a new demo catalogue of the given movies into an existing directory. It refuses to
 * replace catalogue files already there unless overwrite is set, starts the engine, and creates
 * the data file and one index per key. Each movie is then stored with its memo and its keys are
 * added, stopping at the first failure. All opened files are closed on every path that gets past
 * creating the data file, and ok is true only when no error was recorded.
 */
#include <array>
#include <filesystem>
#include <memory>

#include "catalog/memochain.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "platform/files.h"
#include "support/text.h"
#include "tools/mkdemo/demo.h"

namespace mkdemo {

BuildResult buildDemoCatalogue(const std::string& directory, const std::vector<DemoMovie>& movies,
                               bool overwrite, std::string_view name) {
  BuildResult result;
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    result.error = "no such directory: " + directory;
    return result;
  }
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(name);
  auto pathOf = [&](const std::string& file) { return directory + "/" + file; };
  std::vector<std::string> files{names.dataFile};
  files.insert(files.end(), names.indexFiles.begin(), names.indexFiles.end());
  if (!overwrite) {
    for (const std::string& f : files) {
      if (std::filesystem::exists(platform::resolveExisting(pathOf(f)), ec)) {
        result.error = "a catalogue is already there (" + f + "); give --force to replace it";
        return result;
      }
    }
  }

  engine::engineStartup();
  engine::state().errorLogDirectory = directory;
  const auto& keys = catalog::shippedKeyDefinitions();

  engine::DataFile data;
  if (!engine::createDataFile(data, platform::resolveExisting(pathOf(names.dataFile)), catalog::kMovieRecordSize)) {
    result.error = "cannot create " + pathOf(names.dataFile);
    return result;
  }
  std::array<std::unique_ptr<engine::IndexFile>, catalog::kKeyCount> indexes;
  for (int k = 0; k < catalog::kKeyCount; ++k) {
    indexes[static_cast<size_t>(k)] = std::make_unique<engine::IndexFile>();
    const std::string path = platform::resolveExisting(pathOf(names.indexFiles[static_cast<size_t>(k)]));
    const catalog::KeyDefinition& key = keys[static_cast<size_t>(k)];
    if (!engine::createIndexFile(*indexes[static_cast<size_t>(k)], path, static_cast<uint8_t>(key.keyLength),
                                 key.duplicates)) {
      result.error = "cannot create " + path;
      // Indexes after the failed one stay null, which is why the closing loop checks each pointer.
      break;
    }
  }

  if (result.error.empty()) {
    const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
    for (const DemoMovie& m : movies) {
      catalog::MovieRecord record = m.record;
      // Each record is marked in use and its memo link is cleared before storeMemo, so no memo
      // value from the input carries over.
      record.setStatus(catalog::kStatusInUse);
      record.setMemo(0);
      if (!support::isBlank(m.memo)) {
        catalog::storeMemo(m.memo, record, data, 0);
        // memoRecords adds up the length of each movie's memo chain.
        result.memoRecords += static_cast<int>(catalog::memoChainRecords(data, record.memo(), g).size());
      }
      int32_t n = 0;
      engine::addRecord(data, n, record.data());
      // Keys are numbered from 1 for buildKey, while the indexes array counts from 0.
      for (int k = 1; k <= catalog::kKeyCount; ++k) {
        std::string key = catalog::buildKey(record, k);
        // A false return is reported as the key already being taken. The whole build stops there
        // and this movie is not counted.
        if (!engine::insertKey(*indexes[static_cast<size_t>(k - 1)], n, key)) {
          result.error = "movie at line " + std::to_string(m.line) + ": its " +
                         std::string(keys[static_cast<size_t>(k - 1)].name) + " is already taken";
          break;
        }
      }
      if (!result.error.empty()) break;
      ++result.movies;
    }
  }

  engine::closeDataFile(data);
  for (auto& index : indexes)
    if (index) engine::closeIndexFile(*index);
  result.ok = result.error.empty();
  return result;
}

}  // namespace mkdemo
