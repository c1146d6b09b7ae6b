// Building a fresh index file in memory, with insertKey's algorithm.
#include "engine/indexbuild.h"

#include <algorithm>
#include <cstring>

#include "engine/btree_page.h"
#include "engine/internal.h"

namespace engine {

using namespace detail;
using page_format::kItemsPerPage;
using page_format::kMaxItemSize;
using page_format::PageView;

IndexBuilder::IndexBuilder(IndexFile& index)
    : index_(index),
      keyLength_(index.keyLength),
      pageSize_(page_format::pageSize(index.keyLength)),
      chunkPages_(static_cast<uint32_t>(platform::kLargeBlockBytes / static_cast<size_t>(pageSize_))),
      duplicates_(index.allowDuplicates) {}

int32_t IndexBuilder::newPage() {
  // A fresh file has no free pages: every new page goes at the end, as in the file.
  const int32_t p = ++pageCount_;
  const auto i = static_cast<size_t>(p - 1);
  // The pages live in large blocks (huge pages where the system has them): a large
  // index touches hundreds of megabytes of fresh memory, and its page faults would
  // otherwise cost as much as a good part of the inserts.
  if (i / chunkPages_ >= chunks_.size()) chunks_.push_back(platform::allocateLargeBlock());
  std::memset(page(p), 0, static_cast<size_t>(pageSize_));
  return p;
}

bool IndexBuilder::insert(int32_t dataRef, std::string& key) {
  if (key.size() > static_cast<size_t>(keyLength_)) key.resize(static_cast<size_t>(keyLength_));
  state().engineOk = add(dataRef, key);
  return state().engineOk;
}

bool IndexBuilder::add(int32_t dataRef, std::string_view key) {
  if (key.size() > static_cast<size_t>(keyLength_)) key = key.substr(0, static_cast<size_t>(keyLength_));
  entry_ = btree::Entry{reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()), dataRef};
  added_ = true;
  uint8_t up[kMaxItemSize];
  if (searchInsert(root_, up)) {
    const int32_t q = newPage();
    PageView root(page(q), keyLength_);
    btree::makeRoot(root, root_, up);
    root_ = q;
  }
  return added_;
}

bool IndexBuilder::searchInsert(int32_t p, uint8_t* up) {
  if (p == 0) {
    page_format::encodeItem(up, keyLength_, entry_.dataRef, 0, reinterpret_cast<const char*>(entry_.key),
                            entry_.len);
    return true;
  }
  int32_t child;
  int r, k;
  {
    const PageView v(page(p), keyLength_);
    if (btree::searchPage(v, duplicates_, entry_, r, k)) {
      added_ = false;
      return false;
    }
    child = v.childAt(r);
  }
  uint8_t sub[kMaxItemSize];
  if (!searchInsert(child, sub)) return false;
  return insertItem(p, r, sub, up);
}

bool IndexBuilder::insertItem(int32_t p, int r, const uint8_t* item, uint8_t* up) {
  if (PageView(page(p), keyLength_).count() < kItemsPerPage) {
    PageView pg(page(p), keyLength_);
    btree::insertItem(pg, r, item);
    return false;
  }
  // The new page is numbered before the split, as insertKey numbers it.
  const int32_t rightNo = newPage();
  PageView pg(page(p), keyLength_);
  PageView right(page(rightNo), keyLength_);
  btree::splitPage(pg, r, item, right, rightNo, up);
  return true;
}

void IndexBuilder::finish() {
  if (finished_) return;
  finished_ = true;
  IndexFile& ix = index_;
  DataFile& file = ix.file;
  runOperation([&] {
    requireOpen(file);
    // The pages go to slots 1 .. pageCount, one chunk per write.
    int32_t written = 0;
    for (size_t c = 0; c < chunks_.size() && written < pageCount_; ++c) {
      const int32_t count = std::min<int32_t>(static_cast<int32_t>(chunkPages_), pageCount_ - written);
      const int32_t first = written + 1;
      writeSlots(file, first, count, chunks_[c].get());
      written += count;
      file.slotCount = std::max(file.slotCount, first + count);
    }
    ix.rootPage = root_;
    file.rootPage = root_;
    ix.pathDepth = 0;
  });
  chunks_.clear();
  chunks_.shrink_to_fit();
}

}  // namespace engine
