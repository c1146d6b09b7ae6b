// Building a fresh index file in memory, with insertKey's algorithm.
#include "engine/indexbuild.h"

#include <algorithm>
#include <cstring>

#include "engine/internal.h"

namespace engine {

using namespace detail;
using page_format::kItemsPerPage;
using page_format::kMaxItemSize;
using page_format::kMinItems;
using page_format::PageView;

IndexBuilder::IndexBuilder(IndexFile& index)
    : index_(index),
      keyLength_(index.keyLength),
      pageSize_(page_format::pageSize(index.keyLength)),
      duplicates_(index.allowDuplicates) {}

int32_t IndexBuilder::newPage() {
  // A fresh file has no free pages: every new page goes at the end, as in the file.
  const int32_t p = ++pageCount_;
  const auto i = static_cast<size_t>(p - 1);
  if (i / kChunkPages >= chunks_.size()) {
    chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkPages * static_cast<size_t>(pageSize_)));
  }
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
  key_ = reinterpret_cast<const uint8_t*>(key.data());
  keyLen_ = static_cast<int>(key.size());
  dataRef_ = dataRef;
  added_ = true;
  uint8_t up[kMaxItemSize];
  if (searchInsert(root_, up)) {
    const int32_t q = newPage();
    PageView root(page(q), keyLength_);
    root.setCount(1);
    root.setLeftChild(root_);
    root.setItem(1, up);
    root_ = q;
  }
  return added_;
}

bool IndexBuilder::searchInsert(int32_t p, uint8_t* up) {
  if (p == 0) {
    page_format::encodeItem(up, keyLength_, dataRef_, 0, reinterpret_cast<const char*>(key_), keyLen_);
    return true;
  }
  int32_t child;
  int r;
  {
    const PageView v(page(p), keyLength_);
    // Binary search: r ends as the number of items smaller than the entry.
    int l = 1;
    r = v.count();
    while (l <= r) {
      const int k = (l + r) / 2;
      const uint8_t* it = v.item(k);
      const int ilen = page_format::itemKeyLength(it);
      const int n = std::min(keyLen_, ilen);
      int c = n > 0 ? std::memcmp(key_, page_format::itemKey(it), static_cast<size_t>(n)) : 0;
      if (c == 0 && keyLen_ != ilen) c = keyLen_ < ilen ? -1 : 1;
      if (c == 0 && duplicates_) {
        const auto a = static_cast<uint32_t>(dataRef_);
        const auto b = static_cast<uint32_t>(page_format::itemDataRef(it));
        c = a < b ? -1 : (a > b ? 1 : 0);
      }
      if (c <= 0) r = k - 1;
      if (c >= 0) l = k + 1;
    }
    if (l - r > 1) {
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
  const int isz = page_format::itemSize(keyLength_);
  const int n = PageView(page(p), keyLength_).count();
  if (n < kItemsPerPage) {
    PageView pg(page(p), keyLength_);
    pg.setCount(n + 1);
    pg.moveItems(r + 2, r + 1, n - r);
    pg.setItem(r + 1, item);
    return false;
  }
  const int32_t qNo = newPage();
  PageView pg(page(p), keyLength_);
  PageView q(page(qNo), keyLength_);
  uint8_t middle[kMaxItemSize];
  if (r <= kMinItems) {
    if (r == kMinItems) {
      std::memcpy(middle, item, static_cast<size_t>(isz));
    } else {
      std::memcpy(middle, pg.item(kMinItems), static_cast<size_t>(isz));
      pg.moveItems(r + 2, r + 1, kMinItems - 1 - r);
      pg.setItem(r + 1, item);
    }
    q.copyItemsFrom(1, pg, kMinItems + 1, kMinItems);
  } else {
    const int rr = r - kMinItems;
    std::memcpy(middle, pg.item(kMinItems + 1), static_cast<size_t>(isz));
    q.copyItemsFrom(1, pg, kMinItems + 2, rr - 1);
    q.setItem(rr, item);
    q.copyItemsFrom(rr + 1, pg, rr + kMinItems + 1, kMinItems - rr);
  }
  pg.setCount(kMinItems);
  q.setCount(kMinItems);
  q.setLeftChild(page_format::itemRightChild(middle));
  page_format::setItemRightChild(middle, qNo);
  std::memcpy(up, middle, static_cast<size_t>(isz));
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
      const int32_t count = std::min<int32_t>(static_cast<int32_t>(kChunkPages), pageCount_ - written);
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
