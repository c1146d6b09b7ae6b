/*
 * Checks a whole catalogue on disk and collects every broken rule as a line of text.
 * checkCatalogue first runs checkDataFile on the data file and sorts each slot by its status word
 * into live movies, memo records or deleted records. Next, for each of the seven keys it builds
 * the expected (key, record) pairs from the live movies, runs checkIndexFile on that index, and
 * walks the two sorted lists side by side to find missing, dangling and stale entries. Finally, it
 * follows every movie's memo chain, claiming each memo record for one owner, and reports any memo
 * record left unclaimed. The counts in CatalogueCheck are filled in along the way.
 */
#include "tests/common/catalogue_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/coding.h"
#include "platform/files.h"
#include "tests/common/engine_check.h"

namespace testkit {

namespace {

// Wraps a key in double quotes so that trailing spaces show in the problem text.
std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// Reads the 4-byte integer at offset using the engine's own decoding; the caller must keep offset
// + 4 within bytes.
int32_t int32At(const std::string& bytes, size_t offset) {
  return engine::getInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

}  // namespace

std::string CatalogueCheck::report() const {
  std::string out;
  for (const auto& p : problems) out += p + "\n";
  return out;
}

CatalogueCheck checkCatalogue(const std::string& directory, const std::string& name) {
  CatalogueCheck out;
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(name);
  auto pathOf = [&](const std::string& file) {
    // An empty directory means the file name is used as it stands.
    return platform::resolveExisting(directory.empty() ? file : directory + "/" + file);
  };
  constexpr int kSize = catalog::kMovieRecordSize;

  // The data file: status record and free chain.
  const std::string dataPath = pathOf(names.dataFile);
  const DataCheck data = checkDataFile(dataPath, kSize);
  for (const auto& p : data.problems) out.problems.push_back("data file: " + p);
  const std::string bytes = readFileBytes(dataPath);
  // The integer division ignores a trailing partial record; slot 0 is the status record.
  out.slots = static_cast<int32_t>(bytes.size() / kSize);
  out.freeRecords = static_cast<int32_t>(data.freeChain.size());
  // Marks the free slots for the deleted-record check below. Links outside 1..slots-1 are skipped
  // here, because checkDataFile already reports a bad chain.
  std::vector<bool> onFreeChain(static_cast<size_t>(std::max(out.slots, 1)), false);
  for (int32_t n : data.freeChain)
    if (n > 0 && n < out.slots) onFreeChain[static_cast<size_t>(n)] = true;

  // The records by kind.
  std::vector<int32_t> status(static_cast<size_t>(std::max(out.slots, 1)), 1);
  std::vector<std::pair<int32_t, catalog::MovieRecord>> movies;  // in slot order
  std::vector<int32_t> movieAt(static_cast<size_t>(std::max(out.slots, 1)), -1);  // slot -> index in movies
  for (int32_t n = 1; n < out.slots; ++n) {
    const size_t at = static_cast<size_t>(n) * kSize;
    const int32_t st = int32At(bytes, at);
    status[static_cast<size_t>(n)] = st;
    if (st == catalog::kStatusInUse) {
      catalog::MovieRecord r;
      std::memcpy(r.data(), bytes.data() + at, kSize);
      movieAt[static_cast<size_t>(n)] = static_cast<int32_t>(movies.size());
      movies.emplace_back(n, r);
    } else if (st == catalog::kStatusMemo) {
      ++out.memoRecords;
    } else if (!onFreeChain[static_cast<size_t>(n)]) {
      out.problems.push_back("record " + std::to_string(n) + " is deleted (status " + std::to_string(st) +
                             ") but not on the free chain");
    }
  }
  out.movies = static_cast<int32_t>(movies.size());
  auto movieOf = [&](int32_t n) -> const catalog::MovieRecord* {
    if (n < 1 || n >= out.slots || movieAt[static_cast<size_t>(n)] < 0) return nullptr;
    return &movies[static_cast<size_t>(movieAt[static_cast<size_t>(n)])].second;
  };

  // The seven indexes against the keys of the live movies: both sides sorted (keys as
  // unsigned bytes, then the record number) and walked together.
  const auto& keys = catalog::shippedKeyDefinitions();
  using Entry = std::pair<std::string, int32_t>;
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    const catalog::KeyDefinition& def = keys[static_cast<size_t>(k - 1)];
    const std::string label = "index " + std::to_string(k) + ": ";
    const IndexCheck index =
        checkIndexFile(pathOf(names.indexFiles[static_cast<size_t>(k - 1)]), def.keyLength, def.duplicates);
    for (const auto& p : index.problems) out.problems.push_back(label + p);

    std::vector<Entry> expected;
    expected.reserve(movies.size());
    for (const auto& [n, r] : movies) {
      std::string key = catalog::buildKey(r, k);
      // An index stores at most keyLength bytes of a key, so the expected key is cut to the same
      // length before comparing.
      if (key.size() > static_cast<size_t>(def.keyLength)) key.resize(static_cast<size_t>(def.keyLength));
      expected.emplace_back(std::move(key), n);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<Entry> found;
    found.reserve(index.entries.size());
    for (const IndexEntry& e : index.entries) found.emplace_back(e.key, e.dataRef);
    std::sort(found.begin(), found.end());

    // x points at the first expected entry not yet matched. For example, with expected
    // [("A",3),("B",5)] and found [("B",5),("C",3)], the first found entry reports that movie 3
    // has no "A" and then matches ("B",5). The found ("C",3) is then left over, and because record
    // 3 is a live movie it is reported as stale with own key "A".
    size_t x = 0;
    for (const Entry& e : found) {
      while (x < expected.size() && expected[x] < e) {
        out.problems.push_back(label + "movie " + std::to_string(expected[x].second) + " has no entry " +
                               quoted(expected[x].first));
        ++x;
      }
      // A found entry that appears twice matches only once; the second copy falls through and is
      // reported as stale.
      if (x < expected.size() && expected[x] == e) {
        ++x;
        continue;
      }
      const catalog::MovieRecord* movie = movieOf(e.second);
      if (movie == nullptr) {
        out.problems.push_back(label + "entry " + quoted(e.first) + " points to record " + std::to_string(e.second) +
                               ", which is not a live movie");
        continue;
      }
      std::string own = catalog::buildKey(*movie, k);
      own.resize(std::min(own.size(), static_cast<size_t>(def.keyLength)));
      out.problems.push_back(label + "stale entry " + quoted(e.first) + " for movie " + std::to_string(e.second) +
                             ", whose key is " + quoted(own));
    }
    // Expected entries left after the last found entry have no entry in the index.
    for (; x < expected.size(); ++x) {
      out.problems.push_back(label + "movie " + std::to_string(expected[x].second) + " has no entry " +
                             quoted(expected[x].first));
    }
  }

  // Memo chains: whole, bounded, not shared; no memo record without its movie.
  const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
  // owner[n] is the movie that first reached memo record n, and 0 means no movie has reached it
  // yet.
  std::vector<int32_t> owner(static_cast<size_t>(std::max(out.slots, 1)), 0);
  for (const auto& [movie, r] : movies) {
    const std::string label = "movie " + std::to_string(movie) + ": ";
    std::vector<int32_t> chain;
    // A link of 0 ends the chain. Each check below stops this movie's walk at its first fault.
    for (int32_t n = r.memo(); n != 0;) {
      if (n < 1 || n >= out.slots) {
        out.problems.push_back(label + "memo link " + std::to_string(n) + " outside the file");
        break;
      }
      if (status[static_cast<size_t>(n)] != catalog::kStatusMemo) {
        out.problems.push_back(label + "memo link " + std::to_string(n) + " names a record that is not a memo record");
        break;
      }
      // The cycle test has to come before the ownership test, because a record seen earlier in
      // this chain already has owner == movie and would otherwise be reported as shared by the
      // movie with itself.
      if (std::find(chain.begin(), chain.end(), n) != chain.end()) {
        out.problems.push_back(label + "memo chain returns to record " + std::to_string(n));
        break;
      }
      if (owner[static_cast<size_t>(n)] != 0) {
        out.problems.push_back("memo record " + std::to_string(n) + " is shared by movies " +
                               std::to_string(owner[static_cast<size_t>(n)]) + " and " + std::to_string(movie));
        break;
      }
      // The length is tested before a record is added, so a chain of exactly g.records passes and
      // a further link is reported.
      if (static_cast<int>(chain.size()) == g.records) {
        out.problems.push_back(label + "memo chain longer than " + std::to_string(g.records) + " records");
        break;
      }
      chain.push_back(n);
      owner[static_cast<size_t>(n)] = movie;
      // The next link sits at the memo layout's next offset within the current memo slot.
      n = int32At(bytes, static_cast<size_t>(n) * kSize + catalog::memo_format::nextOffset(kSize));
    }
  }
  // A memo record is left without an owner when no chain reaches it, including one that lies
  // beyond the point where a faulty chain was stopped.
  for (int32_t n = 1; n < out.slots; ++n) {
    if (status[static_cast<size_t>(n)] == catalog::kStatusMemo && owner[static_cast<size_t>(n)] == 0)
      out.problems.push_back("memo record " + std::to_string(n) + " belongs to no movie");
  }
  return out;
}

}  // namespace testkit
