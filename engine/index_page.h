// The B-tree page: one slot of an index file.
//
//   offset               width          field
//   0                    uint8          itemCount   items in use, 0 to 36
//   1                    int32          leftChild   page of the entries below item 1; 0 in a leaf
//   5 + (i-1) * itemSize itemSize       item i, i = 1 to 36
//
// with itemSize = keyLength + 9, and each item:
//
//   0  int32            dataRef     record number of the data record
//   4  int32            rightChild  page of the entries between this item and the next; 0 in a leaf
//   8  1 + keyLength    key         length byte, then the characters; bytes after the
//                                   key's length are not defined
//
// Page numbers are slot numbers of the index file (1 and up); 0 is no page. The page
// stack keeps pages in this same packed form, so a page image is read and written as
// it is; PageView reads and writes its fields.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/coding.h"

namespace engine::page_format {

inline constexpr int kMaxKeyLength = 41;
inline constexpr int kItemsPerPage = 36;
inline constexpr int kMinItems = 18;        // in every page but the root
inline constexpr int kPathLevels = 16;      // the deepest tree the position path follows
inline constexpr int kHeaderSize = 5;
inline constexpr int kItemOverhead = 9;     // dataRef, rightChild, length byte

inline constexpr int kCountOffset = 0;
inline constexpr int kLeftChildOffset = 1;
inline constexpr int kDataRefOffset = 0;    // in an item
inline constexpr int kRightChildOffset = 4; // in an item
inline constexpr int kKeyOffset = 8;        // in an item: the length byte

constexpr int itemSize(int keyLength) { return keyLength + kItemOverhead; }
constexpr int pageSize(int keyLength) { return kHeaderSize + kItemsPerPage * itemSize(keyLength); }
inline constexpr int kMaxItemSize = itemSize(kMaxKeyLength);  // 50
inline constexpr int kMaxPageSize = pageSize(kMaxKeyLength);  // 1805

// Item fields, for an item image anywhere (in a page or in a buffer of its own).
inline int32_t itemDataRef(const uint8_t* item) { return getInt32(item + kDataRefOffset); }
inline int32_t itemRightChild(const uint8_t* item) { return getInt32(item + kRightChildOffset); }
inline int itemKeyLength(const uint8_t* item) { return item[kKeyOffset]; }
inline const uint8_t* itemKey(const uint8_t* item) { return item + kKeyOffset + 1; }
inline void setItemDataRef(uint8_t* item, int32_t v) { putInt32(item + kDataRefOffset, v); }
inline void setItemRightChild(uint8_t* item, int32_t v) { putInt32(item + kRightChildOffset, v); }

// Fills an item image of itemSize(keyLength) bytes; the key bytes after len are zeroed.
inline void encodeItem(uint8_t* item, int keyLength, int32_t dataRef, int32_t rightChild,
                       const char* key, int len) {
  setItemDataRef(item, dataRef);
  setItemRightChild(item, rightChild);
  item[kKeyOffset] = static_cast<uint8_t>(len);
  if (len > 0) std::memcpy(item + kKeyOffset + 1, key, static_cast<size_t>(len));
  if (keyLength > len) std::memset(item + kKeyOffset + 1 + len, 0, static_cast<size_t>(keyLength - len));
}

// A view on one page image in its packed form. Item numbers are 1-based.
class PageView {
 public:
  PageView(uint8_t* image, int keyLength) : b_(image), isz_(itemSize(keyLength)) {}

  uint8_t* image() const { return b_; }
  int itemBytes() const { return isz_; }

  int count() const { return b_[kCountOffset]; }
  void setCount(int n) { b_[kCountOffset] = static_cast<uint8_t>(n); }
  int32_t leftChild() const { return getInt32(b_ + kLeftChildOffset); }
  void setLeftChild(int32_t p) { putInt32(b_ + kLeftChildOffset, p); }

  uint8_t* item(int i) const { return b_ + kHeaderSize + (i - 1) * isz_; }
  int32_t dataRef(int i) const { return itemDataRef(item(i)); }
  int32_t rightChild(int i) const { return itemRightChild(item(i)); }
  void setRightChild(int i, int32_t p) { setItemRightChild(item(i), p); }
  // The subtree at position r: leftChild for r = 0, else item r's rightChild.
  int32_t childAt(int r) const { return r == 0 ? leftChild() : rightChild(r); }

  // Item i := the item image at src (which may lie in this page). Precondition:
  // 1 <= i <= 36.
  void setItem(int i, const uint8_t* src) {
    assert(inPage(i, 1));
    std::memmove(item(i), src, static_cast<size_t>(isz_));
  }
  // Items first..first+n-1 move to dest..dest+n-1 (ranges may overlap). Precondition:
  // n <= 0, or both ranges lie within items 1 to 36.
  void moveItems(int dest, int first, int n) {
    if (n <= 0) return;
    assert(inPage(dest, n) && inPage(first, n));
    std::memmove(item(dest), item(first), static_cast<size_t>(n * isz_));
  }
  // Items first..first+n-1 of this page := items from..from+n-1 of another page of the
  // same key length. Precondition as moveItems.
  void copyItemsFrom(int first, const PageView& other, int from, int n) {
    if (n <= 0) return;
    assert(other.isz_ == isz_ && inPage(first, n) && other.inPage(from, n));
    std::memmove(item(first), other.item(from), static_cast<size_t>(n * isz_));
  }

 private:
  // Items first..first+n-1 lie within the page's 36.
  static bool inPage(int first, int n) { return first >= 1 && n >= 1 && first + n - 1 <= kItemsPerPage; }

  uint8_t* b_;
  int isz_;
};

}  // namespace engine::page_format
