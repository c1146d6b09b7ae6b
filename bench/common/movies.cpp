/*
 * Makes the synthetic movie records and writes a whole catalogue of them to disk. syntheticMovie
 * fills one record from a std::mt19937 it is handed, drawing values in a fixed order, so the same
 * seed always gives the same rows. writeSyntheticCatalogue creates the data file and one index
 * file with its IndexBuilder per shipped key definition. It then appends movies 1 to `movies` to
 * the data file, gives each record's keys to the builders, and finishes the builders before
 * closing anything.
 */
#include "bench/common/movies.h"

#include <memory>
#include <vector>

#include "engine/datafile.h"
#include "engine/indexbuild.h"
#include "engine/indexfile.h"

namespace benchkit {

using catalog::MovieField;

// Truncates and then pads with blanks, so the result is always exactly width characters:
// fit("Night", 3) is "Nig" and fit("Lost", 6) is "Lost  ".
std::string fit(const std::string& s, int width) {
  std::string out = s.substr(0, static_cast<size_t>(width));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// rightAligned(42, 6) gives "    42"; a number too wide keeps its leading digits, so
// rightAligned(1234567, 4) gives "1234".
std::string rightAligned(long v, int width) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) >= width) return digits.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// Each field draws from rng in the order written, so reordering or adding a draw changes this
// movie and every one after it. Tape and start come from i alone: movies 1 to 3 share tape 100000
// (starts 1200, 2400, 3600), then movie 4 starts tape 100001 at 0.
catalog::MovieRecord syntheticMovie(int i, std::mt19937& rng) {
  catalog::MovieRecord r;
  catalog::blankRecord(r);
  r.setStatus(0);
  // Draws three values from rng: two words and a number below 100000.
  r.set(MovieField::Title, fit(pick(kWords, rng) + " " + pick(kWords, rng) + " " + std::to_string(rng() % 100000), 40));
  r.set(MovieField::StarF, fit(pick(kFirst, rng), 12));
  r.set(MovieField::StarL, fit(pick(kNames, rng), 12));
  r.set(MovieField::CoStarF, fit(pick(kFirst, rng), 12));
  r.set(MovieField::CoStarL, fit(pick(kNames, rng), 12));
  r.set(MovieField::DirF, fit(pick(kFirst, rng), 12));
  r.set(MovieField::DirL, fit(pick(kNames, rng), 12));
  r.set(MovieField::Cat, fit(pick(kCategories, rng), 10));
  r.set(MovieField::TapeNo, rightAligned(100000 + (i / 4), 6));
  r.set(MovieField::Start, rightAligned((i % 4) * 1200, 6));
  r.set(MovieField::MovNo, rightAligned(i, 7));
  r.set(MovieField::Year, rightAligned(1930 + static_cast<long>(rng() % 90), 4));
  return r;
}

bool writeSyntheticCatalogue(const std::string& dir, int movies,
                             const std::function<void(int32_t, const catalog::MovieRecord&)>& onMovie) {
  const catalog::CatalogueNames names = catalog::catalogueNamesFor("MYVIDS");
  engine::DataFile data;
  if (!engine::createDataFile(data, dir + "/" + names.dataFile, catalog::kMovieRecordSize)) return false;
  const auto& defs = catalog::shippedKeyDefinitions();
  std::vector<std::unique_ptr<engine::IndexFile>> indexes;
  std::vector<std::unique_ptr<engine::IndexBuilder>> builders;
  // Each IndexFile sits behind a unique_ptr, so its address stays fixed while the vectors grow;
  // the builder made from it keeps referring to that object.
  for (size_t k = 0; k < static_cast<size_t>(catalog::kKeyCount); ++k) {
    auto index = std::make_unique<engine::IndexFile>();
    if (!engine::createIndexFile(*index, dir + "/" + names.indexFiles[k], static_cast<uint8_t>(defs[k].keyLength),
                                 defs[k].duplicates)) {
      return false;
    }
    builders.push_back(std::make_unique<engine::IndexBuilder>(*index));
    indexes.push_back(std::move(index));
  }
  // A fixed seed, so every call writes the same rows.
  std::mt19937 rng(1995);
  for (int i = 1; i <= movies; ++i) {
    const catalog::MovieRecord r = syntheticMovie(i, rng);
    // addRecord stores the record number it assigns in n, and that number is what the index
    // entries and onMovie receive.
    int32_t n = 0;
    engine::addRecord(data, n, r.data());
    // Keys are numbered from 1, builders from 0.
    for (int k = 1; k <= catalog::kKeyCount; ++k) {
      if (!builders[static_cast<size_t>(k - 1)]->add(n, catalog::buildKey(r, k))) return false;
    }
    if (onMovie) onMovie(n, r);
  }
  // Every builder is finished before the index files it writes to are closed.
  for (auto& b : builders) b->finish();
  for (auto& index : indexes) engine::closeIndexFile(*index);
  engine::closeDataFile(data);
  return true;
}

}  // namespace benchkit
