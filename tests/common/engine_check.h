// Test kit: an invariant checker for the engine's files, read straight from disk.
//
// checkIndexFile walks an index file's B-tree and free chain and lists every broken
// rule: page links inside the file, no page reached twice (no cycles), item counts
// (1..36 in the root, 18..36 elsewhere), key lengths, entries in ascending order within
// and across pages, all leaves at one depth, leaves without children, the free chain
// sound (links inside the file, no cycles, its length equal to freeCount) and disjoint
// from the tree, and every slot either in the tree or on the free chain. It also hands
// back the entries in order, for comparing with a model.
//
// checkDataFile checks a data file's status record and free chain the same way.
//
// Files are read with plain stdio: the checker shares nothing with the engine but the
// format headers. Check a file after it was flushed or closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct IndexEntry {
  std::string key;
  int32_t dataRef = 0;
  bool operator==(const IndexEntry&) const = default;
};

struct IndexCheck {
  std::vector<std::string> problems;
  std::vector<IndexEntry> entries;  // in tree order
  int depth = 0;                    // levels; 0 for an empty tree
  int32_t slots = 0;                // slots of the file, status record included
  int32_t treePages = 0;
  int32_t freePages = 0;
  int32_t rootPage = 0;
  bool ok() const { return problems.empty(); }
  // The problems, one per line (for test failure messages).
  std::string report() const;
};

IndexCheck checkIndexFile(const std::string& path, int keyLength, bool allowDuplicates);

struct DataCheck {
  std::vector<std::string> problems;
  int32_t slots = 0;
  int32_t firstFree = -1;
  int32_t freeCount = 0;
  int32_t recordSize = 0;
  std::vector<int32_t> freeChain;  // from the top of the chain
  bool ok() const { return problems.empty(); }
  std::string report() const;
};

DataCheck checkDataFile(const std::string& path, int recordSize);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// While it lives, the current directory is the one given; the one before comes back at
// the end.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_;
};

// The whole content of a file ("" when it cannot be read).
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
// The same with the bytes in a vector, as the format encoders give them.
std::vector<uint8_t> readFileData(const std::string& path);
void writeFileData(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testkit
