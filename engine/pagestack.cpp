/*
 * Implements the page stack's bookkeeping. The constructor carves one buffer into a page image per
 * slot and links all slots into the order list. find, bind and release keep the hash table from
 * (owner, page) to slot in step with each slot's owner. bind and release also adjust the owner's
 * cachedPages. touch moves a slot to the most recently used end.
 */
#include "engine/pagestack.h"

#include <cstring>

#include "engine/index_page.h"
#include "engine/indexfile.h"

namespace engine {

PageStack::PageStack(int slots) : slots_(static_cast<size_t>(slots)) {
  const size_t n = slots_.size();
  images_ = std::make_unique<uint8_t[]>(n * page_format::kMaxPageSize);
  std::memset(images_.get(), 0, n * page_format::kMaxPageSize);
  for (size_t i = 0; i < n; ++i) {
    Slot& s = slots_[i];
    s.image = images_.get() + i * page_format::kMaxPageSize;
    s.prev = static_cast<int32_t>(i) - 1;
    s.next = i + 1 < n ? static_cast<int32_t>(i + 1) : -1;
  }
  head_ = n > 0 ? 0 : -1;
  tail_ = static_cast<int32_t>(n) - 1;
  // The table size is a power of two, at least 16 and at least twice the slot count (20 slots give
  // 64), so it is never more than half full and every probe meets an empty entry.
  size_t cap = 16;
  while (cap < 2 * n) cap <<= 1;
  table_.assign(cap, -1);
  mask_ = cap - 1;
}

size_t PageStack::hashOf(const IndexFile* owner, int32_t pageNo) const {
  uint64_t h = reinterpret_cast<uintptr_t>(owner) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint32_t>(pageNo) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<size_t>(h) & mask_;
}

int PageStack::find(const IndexFile* owner, int32_t pageNo) const {
  for (size_t i = hashOf(owner, pageNo);; i = (i + 1) & mask_) {
    int32_t s = table_[i];
    // An empty entry ends the probe: the page is not cached.
    if (s < 0) return -1;
    const Slot& sl = slots_[static_cast<size_t>(s)];
    if (sl.owner == owner && sl.pageNo == pageNo) return s;
  }
}

void PageStack::touch(int s) {
  // The tail needs no move, and its next is -1, so it could not be unlinked below.
  if (s == tail_) return;
  Slot& sl = slots_[static_cast<size_t>(s)];
  // unlink
  if (sl.prev >= 0) slots_[static_cast<size_t>(sl.prev)].next = sl.next; else head_ = sl.next;
  // Here s is not the tail, so sl.next is a real slot.
  slots_[static_cast<size_t>(sl.next)].prev = sl.prev;
  // append
  sl.prev = tail_;
  sl.next = -1;
  slots_[static_cast<size_t>(tail_)].next = s;
  tail_ = s;
}

void PageStack::bind(int s, IndexFile* owner, int32_t pageNo) {
  Slot& sl = slots_[static_cast<size_t>(s)];
  sl.owner = owner;
  sl.pageNo = pageNo;
  sl.dirty = false;
  size_t i = hashOf(owner, pageNo);
  while (table_[i] >= 0) i = (i + 1) & mask_;
  table_[i] = s;
  ++owner->cachedPages;
}

void PageStack::tableErase(int s) {
  const Slot& sl = slots_[static_cast<size_t>(s)];
  size_t i = hashOf(sl.owner, sl.pageNo);
  while (table_[i] != s) i = (i + 1) & mask_;
  // Backward-shift deletion keeps every probe sequence unbroken.
  size_t j = i;
  for (;;) {
    j = (j + 1) & mask_;
    int32_t t = table_[j];
    if (t < 0) break;
    const Slot& ts = slots_[static_cast<size_t>(t)];
    size_t home = hashOf(ts.owner, ts.pageNo);
    // t may move into the hole at i when its home is not in (i, j] cyclically.
    bool stays = (i <= j) ? (home > i && home <= j) : (home > i || home <= j);
    // Moving t into the hole leaves a new hole at j, which the scan goes on trying to fill.
    if (!stays) {
      table_[i] = t;
      i = j;
    }
  }
  table_[i] = -1;
}

void PageStack::release(int s) {
  Slot& sl = slots_[static_cast<size_t>(s)];
  // A slot without an owner has no table entry and counts toward no file.
  if (sl.owner != nullptr) {
    tableErase(s);
    --sl.owner->cachedPages;
  }
  sl.owner = nullptr;
  sl.pageNo = 0;
  sl.dirty = false;
}

std::vector<int> PageStack::order() const {
  std::vector<int> out;
  for (int32_t s = head_; s >= 0; s = slots_[static_cast<size_t>(s)].next) out.push_back(s);
  return out;
}

}  // namespace engine
