// B-tree steps on one page image: comparing an entry with an item, the binary search
// in a page, putting an item into a page with room, splitting a full page, and making
// a new root over a split one.
//
// The index file (indexfile.cpp) runs these over the pages of its page stack, the
// index builder (indexbuild.cpp) over pages in memory of its own. Because both take
// every comparison, every item move and every split from here, a tree built either way
// is the same tree, byte for byte in every page image. Nothing here reads or writes a
// file or allocates a page: the caller hands a split the empty page that takes the
// upper half, and decides what a page number means.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/index_page.h"

namespace engine::btree {

using page_format::kItemsPerPage;
using page_format::kMinItems;
using page_format::PageView;

// A sought entry: a key of up to 41 bytes and a data reference.
struct Entry {
  const uint8_t* key;
  int len;
  int32_t dataRef;
};

// <0, 0, >0 as the entry is smaller than, equal to or greater than the item: keys as
// unsigned bytes (a prefix is smaller), then, where duplicates are allowed, the data
// references as unsigned numbers.
inline int compareEntry(bool duplicates, const Entry& e, const uint8_t* item) {
  const int ilen = page_format::itemKeyLength(item);
  const int n = std::min(e.len, ilen);
  const int c = n > 0 ? std::memcmp(e.key, page_format::itemKey(item), static_cast<size_t>(n)) : 0;
  if (c != 0) return c;
  if (e.len != ilen) return e.len < ilen ? -1 : 1;
  if (!duplicates) return 0;
  const auto a = static_cast<uint32_t>(e.dataRef);
  const auto b = static_cast<uint32_t>(page_format::itemDataRef(item));
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Binary search in a page: true when the entry is item k; r is the number of items
// smaller than the entry (k - 1 when found), so the search goes on in childAt(r).
// Precondition: the page holds at most 36 items.
inline bool searchPage(const PageView& v, bool duplicates, const Entry& e, int& r, int& k) {
  assert(v.count() <= kItemsPerPage);
  int l = 1;
  r = v.count();
  k = 0;
  while (l <= r) {
    k = (l + r) / 2;
    const int c = compareEntry(duplicates, e, v.item(k));
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  }
  return l - r > 1;
}

// Puts item into the page after position r: items r + 1 onward move up by one.
// Preconditions: the page has room (fewer than 36 items) and 0 <= r <= its count.
inline void insertItem(PageView& page, int r, const uint8_t* item) {
  const int n = page.count();
  assert(n < kItemsPerPage);
  assert(r >= 0 && r <= n);
  page.setCount(n + 1);
  page.moveItems(r + 2, r + 1, n - r);
  page.setItem(r + 1, item);
}

// Puts item after position r into a full page by splitting it. Of the 37 entries
// (the page's 36 and item, in order) the 18 smallest stay in page, the 18 largest go to
// right, and the one between them goes to middle, to be put into the parent: its
// rightChild becomes rightNo and right's leftChild takes the subtree that was to the
// right of it.
//
// Preconditions: page holds 36 items; 0 <= r <= 36 (r items of page are smaller than
// item); right is the image of page rightNo and holds no items; middle is a buffer of
// one item, apart from item and from both pages.
inline void splitPage(PageView& page, int r, const uint8_t* item, PageView& right, int32_t rightNo,
                      uint8_t* middle) {
  assert(page.count() == kItemsPerPage);
  assert(r >= 0 && r <= kItemsPerPage);
  assert(right.count() == 0);
  assert(middle != item);
  const auto isz = static_cast<size_t>(page.itemBytes());
  if (r <= kMinItems) {
    // The middle entry is item itself (r = 18) or page's item 18, and item goes into
    // the lower half.
    if (r == kMinItems) {
      std::memcpy(middle, item, isz);
    } else {
      std::memcpy(middle, page.item(kMinItems), isz);
      page.moveItems(r + 2, r + 1, kMinItems - 1 - r);
      page.setItem(r + 1, item);
    }
    right.copyItemsFrom(1, page, kMinItems + 1, kMinItems);
  } else {
    // The middle entry is page's item 19, and item goes into the upper half at
    // position r - 18 among page's items 20 to 36.
    const int at = r - kMinItems;
    std::memcpy(middle, page.item(kMinItems + 1), isz);
    right.copyItemsFrom(1, page, kMinItems + 2, at - 1);
    right.setItem(at, item);
    right.copyItemsFrom(at + 1, page, at + kMinItems + 1, kMinItems - at);
  }
  page.setCount(kMinItems);
  right.setCount(kMinItems);
  right.setLeftChild(page_format::itemRightChild(middle));
  page_format::setItemRightChild(middle, rightNo);
}

// A new root over the old one (0 when the tree was empty): one item, the item passed
// up, with the old root as its leftChild. Precondition: root holds no items.
inline void makeRoot(PageView& root, int32_t oldRoot, const uint8_t* up) {
  assert(root.count() == 0);
  root.setCount(1);
  root.setLeftChild(oldRoot);
  root.setItem(1, up);
}

}  // namespace engine::btree
