/*
 * Provides byte-level file helpers, scoped temporary and working directories, and structural
 * checkers for the engine's paged files. checkIndexFile decodes the status record in slot 0 and
 * then walks the B-tree from its root with Walker. Walker marks every page it reaches with 1 and
 * collects the entries in key order. walkChain then follows the free chain and marks those slots
 * with 2, and any slot still unmarked is reported. checkDataFile checks only the status record and
 * the free chain.
 */
#include "tests/common/engine_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/index_page.h"
#include "engine/status_record.h"

namespace testkit {

namespace pf = engine::page_format;
namespace sf = engine::status_format;

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace

std::string IndexCheck::report() const { return joinLines(problems); }
std::string DataCheck::report() const { return joinLines(problems); }

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncates or creates the file; a failed open or write is not reported.
void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFileData(const std::string& path) {
  const std::string bytes = readFileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void writeFileData(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

namespace {

// Follows a free chain; marks its slots in `owner` with 2.
std::vector<int32_t> walkChain(const std::string& bytes, int32_t slotLength, int32_t slots,
                               int32_t firstFree, int32_t freeCount, std::vector<uint8_t>& owner,
                               std::vector<std::string>& problems) {
  std::vector<int32_t> chain;
  int32_t n = firstFree;
  // Each free slot holds its next link in its first four bytes, and the chain ends at kEndOfChain.
  while (n != sf::kEndOfChain) {
    if (n < 1 || n >= slots) {
      problems.push_back("free chain link " + std::to_string(n) + " outside the file");
      break;
    }
    // A slot already marked 2 means the chain loops, so the walk stops there.
    if (owner[static_cast<size_t>(n)] == 2) {
      problems.push_back("free chain reaches slot " + std::to_string(n) + " twice");
      break;
    }
    // A slot that is also a tree page is reported, but the walk goes on through it.
    if (owner[static_cast<size_t>(n)] == 1) {
      problems.push_back("free slot " + std::to_string(n) + " is a page of the tree");
    }
    owner[static_cast<size_t>(n)] = 2;
    chain.push_back(n);
    n = engine::getInt32(reinterpret_cast<const uint8_t*>(bytes.data()) +
                         static_cast<size_t>(n) * static_cast<size_t>(slotLength));
  }
  // The count is compared even after an early stop, so a broken chain also shows up as a count
  // mismatch.
  if (static_cast<int32_t>(chain.size()) != freeCount) {
    problems.push_back("free chain holds " + std::to_string(chain.size()) + " slots, freeCount says " +
                       std::to_string(freeCount));
  }
  return chain;
}

// A limit on keys inherited from a parent page; present == false means there is no limit on that
// side.
struct Bound {
  bool present = false;
  std::string key;
  uint32_t ref = 0;
};

// a < b in entry order
int compareEntries(const std::string& ak, uint32_t ar, const std::string& bk, uint32_t br, bool dups) {
  // Keys are compared as bytes over their common length, then the shorter key sorts first (for
  // example "AB" before "ABC"). The data reference breaks ties only when duplicates are allowed;
  // without duplicates, equal keys compare equal, so the ordering checks reject them.
  int c = std::memcmp(ak.data(), bk.data(), std::min(ak.size(), bk.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  if (ak.size() != bk.size()) return ak.size() < bk.size() ? -1 : 1;
  if (!dups) return 0;
  return ar < br ? -1 : (ar > br ? 1 : 0);
}

struct Walker {
  const std::string& bytes;
  int keyLength;
  bool dups;
  int32_t slots;
  int32_t pageSize;
  std::vector<uint8_t>& owner;
  IndexCheck& out;
  // Stays -1 until the first leaf is reached, and every later leaf must be at the same depth.
  int leafDepth = -1;

  void page(int32_t p, int depth, bool root, const Bound& lo, const Bound& hi) {
    // The depth limit keeps a looping or corrupt tree from recursing without end.
    if (depth > pf::kPathLevels) {
      out.problems.push_back("tree deeper than " + std::to_string(pf::kPathLevels) + " levels at page " +
                             std::to_string(p));
      return;
    }
    if (p < 1 || p >= slots) {
      out.problems.push_back("page link " + std::to_string(p) + " outside the file");
      return;
    }
    // A page already marked was reached through two links or through a cycle; it is reported and
    // not walked again.
    if (owner[static_cast<size_t>(p)] != 0) {
      out.problems.push_back("page " + std::to_string(p) + " reached twice");
      return;
    }
    owner[static_cast<size_t>(p)] = 1;
    ++out.treePages;
    std::vector<uint8_t> img(bytes.begin() + static_cast<std::ptrdiff_t>(p) * pageSize,
                             bytes.begin() + static_cast<std::ptrdiff_t>(p + 1) * pageSize);
    pf::PageView v(img.data(), keyLength);
    const int n = v.count();
    const std::string at = " in page " + std::to_string(p);
    // A count above the page capacity would read items past the page, so the page is abandoned.
    if (n > pf::kItemsPerPage) {
      out.problems.push_back("item count " + std::to_string(n) + at);
      return;
    }
    // The root needs at least one item; every other page needs at least kMinItems. Pages with too
    // few items are reported but still walked.
    if ((root && n < 1) || (!root && n < pf::kMinItems)) {
      out.problems.push_back("item count " + std::to_string(n) + at);
    }
    const bool leaf = v.leftChild() == 0;
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) {
        out.problems.push_back("leaf at depth " + std::to_string(depth) + " and at " +
                               std::to_string(leafDepth) + at);
      }
    }
    Bound left = lo;
    // Child i lies between item i and item i+1 (items are numbered from 1). The last child is
    // bounded by the parent's hi, and the first by lo.
    for (int i = 0; i <= n; ++i) {
      int32_t child = v.childAt(i);
      Bound right = hi;
      if (i < n) {
        const uint8_t* it = v.item(i + 1);
        int len = pf::itemKeyLength(it);
        // A key longer than the index allows cannot be trusted, so the rest of this page is
        // skipped.
        if (len > keyLength) {
          out.problems.push_back("key length " + std::to_string(len) + at);
          return;
        }
        right.present = true;
        right.key.assign(reinterpret_cast<const char*>(pf::itemKey(it)), static_cast<size_t>(len));
        right.ref = static_cast<uint32_t>(pf::itemDataRef(it));
        // Each item must sort after the previous item, or after the lower bound for the first one,
        // and must sort below the upper bound.
        if (left.present && compareEntries(left.key, left.ref, right.key, right.ref, dups) >= 0) {
          out.problems.push_back("entry " + std::to_string(i + 1) + " out of order" + at);
        }
        if (hi.present && compareEntries(right.key, right.ref, hi.key, hi.ref, dups) >= 0) {
          out.problems.push_back("entry " + std::to_string(i + 1) + " not below its parent's bound" + at);
        }
      }
      if (leaf) {
        if (child != 0) out.problems.push_back("leaf with a child link" + at);
      } else if (child == 0) {
        out.problems.push_back("inner page without a child link" + at);
      } else {
        page(child, depth + 1, false, left, right);
      }
      // The item is collected only after the child to its left has been walked, so entries come
      // out in sorted order.
      if (i < n) {
        out.entries.push_back(IndexEntry{right.key, static_cast<int32_t>(right.ref)});
        left = right;
      }
    }
  }
};

}  // namespace

IndexCheck checkIndexFile(const std::string& path, int keyLength, bool allowDuplicates) {
  IndexCheck out;
  const std::string bytes = readFileBytes(path);
  // Every slot, the status record included, is one page long, and the page length depends on
  // keyLength.
  const int32_t pageSize = pf::pageSize(keyLength);
  if (bytes.size() < static_cast<size_t>(sf::kEncodedSize)) {
    out.problems.push_back("no status record");
    return out;
  }
  const sf::StatusRecord s = sf::decode(reinterpret_cast<const uint8_t*>(bytes.data()));
  out.slots = static_cast<int32_t>(bytes.size() / static_cast<size_t>(pageSize));
  out.rootPage = s.rootPage;
  if (s.recordSize != pageSize) out.problems.push_back("recordSize " + std::to_string(s.recordSize));
  // The saved slot count is written, never read back: a file flushed after appends may
  // lag behind until it is closed, but it can never claim more slots than the file has.
  if (s.slotCount > out.slots) {
    out.problems.push_back("saved slotCount " + std::to_string(s.slotCount) + ", file has " +
                           std::to_string(out.slots));
  }
  // The bytes of slot 0 after the encoded status fields must be zero, as far as the file reaches.
  for (int i = sf::kEncodedSize; i < pageSize && static_cast<size_t>(i) < bytes.size(); ++i) {
    if (bytes[static_cast<size_t>(i)] != 0) {
      out.problems.push_back("status record not zero after its fields");
      break;
    }
  }
  std::vector<uint8_t> owner(static_cast<size_t>(std::max(out.slots, 1)), 0);
  // A root of 0 means the tree is empty, and depth then keeps its default.
  if (s.rootPage != 0) {
    Walker w{bytes, keyLength, allowDuplicates, out.slots, pageSize, owner, out};
    w.page(s.rootPage, 1, true, Bound{}, Bound{});
    out.depth = w.leafDepth;
  }
  // The free chain is walked after the tree so that free slots already marked as pages can be
  // detected.
  auto chain = walkChain(bytes, pageSize, out.slots, s.firstFree, s.freeCount, owner, out.problems);
  out.freePages = static_cast<int32_t>(chain.size());
  for (int32_t n = 1; n < out.slots; ++n) {
    if (owner[static_cast<size_t>(n)] == 0) {
      out.problems.push_back("page " + std::to_string(n) + " neither in the tree nor free");
    }
  }
  return out;
}

DataCheck checkDataFile(const std::string& path, int recordSize) {
  DataCheck out;
  const std::string bytes = readFileBytes(path);
  if (bytes.size() < static_cast<size_t>(sf::kEncodedSize)) {
    out.problems.push_back("no status record");
    return out;
  }
  const sf::StatusRecord s = sf::decode(reinterpret_cast<const uint8_t*>(bytes.data()));
  out.slots = static_cast<int32_t>(bytes.size() / static_cast<size_t>(recordSize));
  out.firstFree = s.firstFree;
  out.freeCount = s.freeCount;
  out.recordSize = s.recordSize;
  if (s.recordSize != recordSize) out.problems.push_back("recordSize " + std::to_string(s.recordSize));
  if (s.rootPage != 0) out.problems.push_back("rootPage " + std::to_string(s.rootPage) + " in a data file");
  // The saved slot count is written, never read back: a file flushed after appends may
  // lag behind until it is closed, but it can never claim more slots than the file has.
  if (s.slotCount > out.slots) {
    out.problems.push_back("saved slotCount " + std::to_string(s.slotCount) + ", file has " +
                           std::to_string(out.slots));
  }
  // Every slot starts unmarked, so walkChain here finds only range errors and loops.
  std::vector<uint8_t> owner(static_cast<size_t>(std::max(out.slots, 1)), 0);
  out.freeChain = walkChain(bytes, recordSize, out.slots, s.firstFree, s.freeCount, owner, out.problems);
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // The trailing XXXXXX is the pattern that mkdtemp replaces to make the name unique; a failure
  // aborts the test run.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rmk-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

// The previous working directory is saved before the change, and the destructor restores it while
// ignoring errors. The constructor's current_path overload throws if path cannot be entered.
InDirectory::InDirectory(const std::string& path) : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

InDirectory::~InDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace testkit
