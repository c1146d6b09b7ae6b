// The page stack: the cache of index pages shared by all open index files.
//
// A fixed number of slots, each holding one page image (in its packed on-disk form,
// room for the largest page), its owner (an IndexFile, or none), its page number and a
// dirty flag; and an order list of all slots from least to most recently used. Lookup
// of (owner, page) goes through a hash table, and the order list is an intrusive
// doubly linked list, so a large stack costs no more per access than a small one.
//
// This class only keeps the slots, the table and the order; reading, writing back and
// allocating pages are done by the engine's page operations (pages.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct IndexFile;

class PageStack {
 public:
  struct Slot {
    IndexFile* owner = nullptr;
    int32_t pageNo = 0;
    bool dirty = false;
    int32_t prev = -1;  // order list neighbours (towards least / most recently used)
    int32_t next = -1;
    uint8_t* image = nullptr;
  };

  explicit PageStack(int slots);
  PageStack(const PageStack&) = delete;
  PageStack& operator=(const PageStack&) = delete;

  int size() const { return static_cast<int>(slots_.size()); }
  Slot& slot(int s) { return slots_[static_cast<size_t>(s)]; }
  const Slot& slot(int s) const { return slots_[static_cast<size_t>(s)]; }

  // The slot holding this page of this owner, or -1.
  int find(const IndexFile* owner, int32_t pageNo) const;
  // The least recently used slot (the first of the order list).
  int leastRecent() const { return head_; }
  // The most recently used slot (the last of the order list).
  int mostRecent() const { return tail_; }
  // Moves a slot to the end of the order list.
  void touch(int s);
  // Gives a slot an owner and page number (clean). Precondition: it has no owner.
  void bind(int s, IndexFile* owner, int32_t pageNo);
  // Takes a slot's owner away (clean); it keeps its place in the order list.
  void release(int s);
  // Slot numbers from least to most recently used (for tests).
  std::vector<int> order() const;

 private:
  size_t hashOf(const IndexFile* owner, int32_t pageNo) const;
  void tableErase(int s);

  std::vector<Slot> slots_;
  std::unique_ptr<uint8_t[]> images_;
  std::vector<int32_t> table_;  // open addressing, linear probing; -1 empty
  size_t mask_ = 0;
  int32_t head_ = -1;
  int32_t tail_ = -1;
};

}  // namespace engine
