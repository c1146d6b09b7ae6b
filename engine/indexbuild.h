// Building a fresh index file in memory: the B-tree that a series of insertKey calls
// would build, page for page and byte for byte, made without the page stack and
// written to the file in one go.
//
// An IndexBuilder takes an index file just created (empty, no pages) and inserts keys
// with insertKey's algorithm: the same comparisons and splits (both take them from
// btree_page.h) and the same page numbering, so the same bytes in every page image:
// the file it leaves equals the file that the same insertKey calls would leave. Its pages live in memory of its own until finish()
// writes them all (a few large writes) and hands the tree to the IndexFile, which from
// then on is an ordinary open index file again (its status record is written on close
// or flush, as always).
//
// Until finish() the IndexFile must not be used by any other operation. I/O failures
// in finish() are fatal like every engine failure (engine.h).
//
// add() touches nothing but the builder's own memory: builders of different index files
// may add on threads of their own. insert() and finish() use the engine's state and
// belong to the thread that runs the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/btree_page.h"
#include "engine/indexfile.h"
#include "platform/largeblock.h"

namespace engine {

class IndexBuilder {
 public:
  // Precondition: index is open and empty (created, nothing inserted).
  explicit IndexBuilder(IndexFile& index);
  IndexBuilder(const IndexBuilder&) = delete;
  IndexBuilder& operator=(const IndexBuilder&) = delete;

  // As insertKey: the key is shortened to the key length; engineOk and the result are
  // true when the entry was added, false when an equal entry exists (nothing added).
  bool insert(int32_t dataRef, std::string& key);
  // The same without the engine's state: key (at most the key length; a longer key is
  // shortened) with dataRef; false when an equal entry exists.
  bool add(int32_t dataRef, std::string_view key);

  // Writes every page to the file and gives the tree to the index file. Afterwards the
  // builder holds nothing and insert() must not be called again.
  void finish();

  int32_t pages() const { return pageCount_; }

 private:
  uint8_t* page(int32_t p) {
    const auto i = static_cast<uint32_t>(p - 1);
    return chunks_[i / chunkPages_].get() + static_cast<size_t>(i % chunkPages_) * static_cast<size_t>(pageSize_);
  }
  int32_t newPage();
  bool searchInsert(int32_t p, uint8_t* up);
  bool insertItem(int32_t p, int r, const uint8_t* item, uint8_t* up);

  IndexFile& index_;
  int keyLength_;
  int pageSize_;
  uint32_t chunkPages_;  // the pages of a chunk: as many as fill a large block
  bool duplicates_;
  int32_t root_ = 0;
  int32_t pageCount_ = 0;
  std::vector<platform::LargeBlock> chunks_;  // pages 1 .. chunkPages_, and so on
  bool finished_ = false;

  // The entry being inserted.
  btree::Entry entry_{nullptr, 0, 0};
  bool added_ = true;
};

}  // namespace engine
