// Index files: the page operations over the page stack, and the B-tree.
#include "engine/indexfile.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/btree_page.h"
#include "engine/internal.h"
#include "engine/pagestack.h"
#include "engine/status_record.h"

namespace engine {

using namespace detail;
using page_format::kItemsPerPage;
using page_format::kMaxItemSize;
using page_format::kMaxKeyLength;
using page_format::kMinItems;
using page_format::kPathLevels;
using page_format::PageView;

namespace {

// ---------------------------------------------------------------------------------
// Page operations

// A page held in a slot of the page stack.
struct Page {
  int slot;
  PageView view;
  PageView* operator->() { return &view; }
};

PageStack& stack() { return *state().pages; }
ChangeJournal& journal() { return *state().journal; }
int32_t pageNoOf(const Page& pg) { return stack().slot(pg.slot).pageNo; }

// Writes a slot's page back to its owner's file when it is dirty.
void writeBack(int s) {
  PageStack::Slot& sl = stack().slot(s);
  if (sl.owner == nullptr || !sl.dirty) return;
  slotWrite(sl.owner->file, sl.pageNo, sl.image);
  sl.dirty = false;
}

// Takes the least recently used slot for a new page: its page is written back if dirty
// and it loses its owner.
int takeSlot() {
  const int s = stack().leastRecent();
  writeBack(s);
  stack().release(s);
  return s;
}

// A page just read from the file must be one the operations can work on safely.
bool pageSound(const IndexFile& ix, const uint8_t* image) {
  const PageView v(const_cast<uint8_t*>(image), ix.keyLength);
  const int n = v.count();
  if (n > kItemsPerPage) return false;
  for (int i = 1; i <= n; ++i) {
    if (page_format::itemKeyLength(v.item(i)) > ix.keyLength) return false;
  }
  return true;
}

Page readPage(IndexFile& ix, int32_t p) {
  if (p < 1 || p >= ix.file.slotCount) raise(ix.file, p, kDamagedFile);
  PageStack& ps = stack();
  // Stepping within a page asks for the page used last: it is already at the end of
  // the order list.
  const int last = ps.mostRecent();
  if (const PageStack::Slot& ls = ps.slot(last); ls.owner == &ix && ls.pageNo == p) {
    return Page{last, PageView(ls.image, ix.keyLength)};
  }
  int s = ps.find(&ix, p);
  if (s < 0) {
    s = takeSlot();
    uint8_t* image = ps.slot(s).image;
    slotRead(ix.file, p, image);
    if (!pageSound(ix, image)) raise(ix.file, p, kDamagedFile);
    ps.bind(s, &ix, p);
  }
  ps.touch(s);
  return Page{s, PageView(ps.slot(s).image, ix.keyLength)};
}

void markDirty(const Page& pg) { stack().slot(pg.slot).dirty = true; }

// Saves a page's image before the running change alters it (once per change).
void beforeChange(const Page& pg) {
  ChangeJournal& j = journal();
  if (j.file == nullptr) return;
  for (int i = 0; i < j.count; ++i) {
    if (j.entries[i].slot == pg.slot) return;
  }
  if (j.count == ChangeJournal::kCapacity) return;
  const PageStack::Slot& sl = stack().slot(pg.slot);
  j.entries[j.count] = ChangeJournal::Entry{pg.slot, sl.pageNo, sl.dirty, false};
  std::memcpy(j.images.get() + static_cast<size_t>(j.count) * page_format::kMaxPageSize, sl.image,
              page_format::kMaxPageSize);
  ++j.count;
}

Page newPage(IndexFile& ix) {
  PageStack& ps = stack();
  const int s = takeSlot();
  const int32_t p = allocateSlot(ix.file);
  // A free chain that leads into a page in use is damage.
  if (ps.find(&ix, p) >= 0) raise(ix.file, p, kDamagedFile);
  std::memset(ps.slot(s).image, 0, page_format::kMaxPageSize);
  ps.bind(s, &ix, p);
  ps.touch(s);
  ChangeJournal& j = journal();
  if (j.file != nullptr && j.count < ChangeJournal::kCapacity) {
    j.entries[j.count++] = ChangeJournal::Entry{s, p, false, true};
  }
  return Page{s, PageView(ps.slot(s).image, ix.keyLength)};
}

// Gives a page back to its file's free chain, writes the status record and frees the
// cache slot. Inside a change this happens when the change completes.
void returnPageNow(IndexFile& ix, int32_t p) {
  freeSlot(ix.file, p);
  ix.file.rootPage = ix.rootPage;
  statusWrite(ix.file);
  const int s = stack().find(&ix, p);
  if (s >= 0) stack().release(s);
}

void returnPage(IndexFile& ix, const Page& pg) {
  ChangeJournal& j = journal();
  const int32_t p = pageNoOf(pg);
  if (j.file == &ix && j.returnCount < ChangeJournal::kCapacity) {
    j.returns[j.returnCount++] = p;
    return;
  }
  returnPageNow(ix, p);
}

void writeBackPages(IndexFile& ix) {
  PageStack& ps = stack();
  if (ix.cachedPages > 0) {
    for (int s = 0; s < ps.size(); ++s) {
      if (ps.slot(s).owner != &ix) continue;
      writeBack(s);  // a page that cannot be written stays cached
      ps.release(s);
    }
  }
  ix.file.rootPage = ix.rootPage;
}

// Drops the file's pages without writing them.
void dropPages(IndexFile& ix) {
  if (ix.cachedPages <= 0 || !state().pages) return;
  PageStack& ps = stack();
  for (int s = 0; s < ps.size() && ix.cachedPages > 0; ++s) {
    if (ps.slot(s).owner == &ix) ps.release(s);
  }
}

// ---------------------------------------------------------------------------------
// Changes: journal, completion and undo

void beginChange(IndexFile& ix) {
  ChangeJournal& j = journal();
  j.file = &ix;
  j.count = 0;
  j.returnCount = 0;
  j.status = StatusSnapshot::of(ix.file);
  j.rootPage = ix.rootPage;
}

void completeChange(IndexFile& ix) {
  ChangeJournal& j = journal();
  // The pages given back go to the free chain now; if that fails, the whole change is
  // still undone (the journal stays in force until the end).
  for (int i = 0; i < j.returnCount; ++i) returnPageNow(ix, j.returns[i]);
  j.file = nullptr;
  j.count = 0;
  j.returnCount = 0;
}

// Puts every page the failed change touched back as it was before, so that what is in
// the cache is the tree before the change. Restored pages are left dirty: a page given
// back to the free chain has already been overwritten in the file.
void undoChange(IndexFile& ix) {
  ChangeJournal& j = journal();
  PageStack& ps = stack();
  for (int i = j.count - 1; i >= 0; --i) {
    const ChangeJournal::Entry& e = j.entries[i];
    PageStack::Slot& sl = ps.slot(e.slot);
    const bool held = sl.owner == &ix && sl.pageNo == e.pageNo;
    if (e.isNew) {
      if (held) ps.release(e.slot);
      continue;
    }
    if (!held) {
      // Released when it went back to the free chain: bind it again. (A slot taken
      // by another page cannot occur: a change touches far fewer pages than the stack
      // holds.)
      if (sl.owner != nullptr || ps.find(&ix, e.pageNo) >= 0) continue;
      ps.bind(e.slot, &ix, e.pageNo);
    }
    std::memcpy(sl.image, j.images.get() + static_cast<size_t>(i) * page_format::kMaxPageSize,
                page_format::kMaxPageSize);
    sl.dirty = true;
  }
  j.status.restore(ix.file);
  ix.rootPage = j.rootPage;
  j.file = nullptr;
  j.count = 0;
  j.returnCount = 0;
}

// Runs a change of the tree as one unit: completed, or undone when it fails.
template <class Steps>
void runChange(IndexFile& ix, Steps&& steps) {
  runOperation([&] {
    requireOpen(ix.file);
    beginChange(ix);
    try {
      steps();
      completeChange(ix);
    } catch (const Abort&) {
      undoChange(ix);
      ix.pathDepth = 0;
      throw;
    }
  });
}

// ---------------------------------------------------------------------------------
// Keys and entries

using Sought = btree::Entry;

void shorten(const IndexFile& ix, std::string& key) {
  if (key.size() > ix.keyLength) key.resize(ix.keyLength);
}

Sought soughtOf(const std::string& key, int32_t dataRef) {
  return Sought{reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()), dataRef};
}

// Binary search in a page (btree::searchPage) under the index's duplicates rule.
bool searchPage(const IndexFile& ix, const PageView& v, const Sought& e, int& r, int& k) {
  return btree::searchPage(v, ix.allowDuplicates, e, r, k);
}

void outputItem(const PageView& v, int i, int32_t& dataRef, std::string& key) {
  const uint8_t* it = v.item(i);
  dataRef = page_format::itemDataRef(it);
  key.assign(reinterpret_cast<const char*>(page_format::itemKey(it)),
             static_cast<size_t>(page_format::itemKeyLength(it)));
}

void pushPath(IndexFile& ix, int32_t p, int32_t itemIndex) {
  if (ix.pathDepth >= kPathLevels) raise(ix.file, p, kDamagedFile);
  ++ix.pathDepth;
  ix.path[ix.pathDepth] = PathEntry{p, itemIndex};
}

// ---------------------------------------------------------------------------------
// Searching and stepping

// Positions on the entry (key, 0), or after the largest entry below it.
bool locate(IndexFile& ix, int32_t& dataRef, std::string& key) {
  shorten(ix, key);
  state().engineOk = false;
  ix.pathDepth = 0;
  const Sought e = soughtOf(key, 0);
  bool found = false;
  int32_t p = ix.rootPage;
  while (p != 0 && !found) {
    pushPath(ix, p, 0);
    Page pg = readPage(ix, p);
    int r, k;
    if (searchPage(ix, pg.view, e, r, k)) {
      dataRef = pg->dataRef(k);
      r = k;
      found = true;
      state().engineOk = true;
    }
    p = pg->childAt(r);
    ix.path[ix.pathDepth].itemIndex = r;
  }
  if (!found && ix.pathDepth > 0) {
    while (ix.pathDepth > 1 && ix.path[ix.pathDepth].itemIndex == 0) --ix.pathDepth;
    if (ix.path[ix.pathDepth].itemIndex == 0) ix.pathDepth = 0;
  }
  return found;
}

void stepNextSteps(IndexFile& ix, int32_t& dataRef, std::string& key) {
  int32_t p;
  Page pg{-1, PageView(nullptr, 0)};
  if (ix.pathDepth == 0) {
    p = ix.rootPage;
  } else {
    pg = readPage(ix, ix.path[ix.pathDepth].pageNo);
    p = pg->childAt(ix.path[ix.pathDepth].itemIndex);
  }
  while (p != 0) {
    pushPath(ix, p, 0);
    pg = readPage(ix, p);
    p = pg->leftChild();
  }
  if (ix.pathDepth != 0) {
    while (ix.pathDepth > 1 && ix.path[ix.pathDepth].itemIndex == pg->count()) {
      --ix.pathDepth;
      pg = readPage(ix, ix.path[ix.pathDepth].pageNo);
    }
    PathEntry& last = ix.path[ix.pathDepth];
    if (last.itemIndex < pg->count()) {
      ++last.itemIndex;
      outputItem(pg.view, last.itemIndex, dataRef, key);
    } else {
      ix.pathDepth = 0;
    }
  }
  state().engineOk = ix.pathDepth != 0;
}

void stepPreviousSteps(IndexFile& ix, int32_t& dataRef, std::string& key) {
  int32_t p;
  Page pg{-1, PageView(nullptr, 0)};
  if (ix.pathDepth == 0) {
    p = ix.rootPage;
  } else {
    pg = readPage(ix, ix.path[ix.pathDepth].pageNo);
    PathEntry& last = ix.path[ix.pathDepth];
    --last.itemIndex;
    p = pg->childAt(last.itemIndex);
  }
  while (p != 0) {
    pg = readPage(ix, p);
    pushPath(ix, p, pg->count());
    p = pg->childAt(pg->count());
  }
  if (ix.pathDepth != 0) {
    while (ix.pathDepth > 1 && ix.path[ix.pathDepth].itemIndex == 0) {
      --ix.pathDepth;
      pg = readPage(ix, ix.path[ix.pathDepth].pageNo);
    }
    const PathEntry& last = ix.path[ix.pathDepth];
    if (last.itemIndex > 0) {
      outputItem(pg.view, last.itemIndex, dataRef, key);
    } else {
      ix.pathDepth = 0;
    }
  }
  state().engineOk = ix.pathDepth != 0;
}

// ---------------------------------------------------------------------------------
// The tree, and what insertion and removal keep true of it
//
// Between operations the tree of an index file satisfies:
//   1. Items per page: the root holds 1 to 36 items (kItemsPerPage), every other page
//      18 to 36 (kMinItems). An empty index has no root: rootPage 0.
//   2. Depth: all leaves lie at one depth. A leaf has leftChild 0 and every rightChild
//      0; an inner page has a child at each of its count + 1 positions.
//   3. Order: within a page the items ascend in entry order (btree::compareEntry);
//      every entry under leftChild is smaller than item 1, and every entry under item
//      i's rightChild lies between item i and item i + 1 (above item i, for the last).
//   4. Uniqueness: no two entries are equal: no equal keys in an index without
//      duplicates, no equal key and data reference in one with them.
//   5. Pages: each page of the tree is reached once from the root, and every other
//      slot of the file (but the status record) is on the free chain.
//
// Insertion (searchInsert, insertItem) puts the entry into the leaf where its search
// ends. A page with room takes it; a full page splits into two pages of 18 and passes
// its middle entry up to its parent, which takes it the same way; a root that splits
// gets a new root above it. The tree grows only at the top, so (2) holds, and both
// halves of a split hold 18, so (1) holds.
//
// Removal (deleteEntry, replaceByPredecessor, underflow) takes an entry out of a leaf;
// an entry of an inner page is first replaced by its predecessor, the largest entry of
// the subtree left of it, which lies in a leaf. A page other than the root left with 17
// items is mended from a sibling (underflow): it borrows entries when the sibling can
// spare some, or merges with the sibling and the parent item between them when the
// sibling holds exactly 18, so that every page again holds 18 to 36 (1). A merge takes
// an item from the parent, which may then have to be mended in turn, up to the root;
// a root left without items gives way to its only child, so the tree shrinks only at
// the top and (2) holds.
//
// The raise(kDamagedFile) checks below are about the file, not the code: a page read
// from disk may break these rules, and the operation then ends in the damaged-file
// error (its changes undone). The asserts state what the code itself guarantees.

// ---------------------------------------------------------------------------------
// Insertion

// The item passed up from a lower level: a buffer of one item.
struct Item {
  uint8_t bytes[kMaxItemSize];
};

// Puts item into page p after position r (r items of p are smaller than it). True when
// p was full and has been split (btree::splitPage): up then holds the middle entry,
// for p's parent. The page is read again here, because the recursion below it may have
// pushed it out of the page stack.
bool insertItem(IndexFile& ix, int32_t p, int r, const Item& item, Item& up) {
  Page pg = readPage(ix, p);
  // Only a page taken for a split below, from a free chain that runs into the tree, can
  // have changed since the search.
  if (r > pg->count()) raise(ix.file, p, kDamagedFile);
  if (pg->count() < kItemsPerPage) {
    beforeChange(pg);
    btree::insertItem(pg.view, r, item.bytes);
    markDirty(pg);
    return false;
  }
  Page right = newPage(ix);
  beforeChange(pg);
  btree::splitPage(pg.view, r, item.bytes, right.view, pageNoOf(right), up.bytes);
  markDirty(right);
  markDirty(pg);
  return true;
}

// Inserts the entry into the subtree at p (at depth `depth`, the root's being 1). True
// when an item is passed up to the caller's level: the new entry itself when p is 0
// (below a leaf, or an empty tree), else the middle entry of a split of p. An equal
// entry already in the tree sets engineOk false and changes nothing.
bool searchInsert(IndexFile& ix, int32_t p, int depth, const Sought& e, Item& up) {
  if (p == 0) {
    page_format::encodeItem(up.bytes, ix.keyLength, e.dataRef, 0, reinterpret_cast<const char*>(e.key),
                            e.len);
    return true;
  }
  if (depth > kPathLevels) raise(ix.file, p, kDamagedFile);
  int r, k;
  int32_t child;
  {
    Page pg = readPage(ix, p);
    if (searchPage(ix, pg.view, e, r, k)) {
      state().engineOk = false;
      return false;
    }
    child = pg->childAt(r);
  }
  Item sub;
  if (!searchInsert(ix, child, depth + 1, e, sub)) return false;
  return insertItem(ix, p, r, sub, up);
}

// ---------------------------------------------------------------------------------
// Removal

// Page childNo, the subtree at position childPos of page parentNo (0: the parent's
// leftChild, i: item i's rightChild), has one item too few: 17. It is mended from one
// sibling, through the parent item between the two, the separator:
//   - the right sibling, when the child is not the parent's last subtree (childPos <
//     the parent's count): separator = parent item childPos + 1, sibling = its
//     rightChild;
//   - otherwise the left sibling: separator = parent item childPos, sibling = the
//     subtree before it.
// A sibling of 19 or more items lends `moved` items, half its surplus over 17 rounded
// down: the separator comes down into the child, moved - 1 of the sibling's entries
// next to it follow, and the sibling's next entry goes up as the new separator
// (borrow; the parent keeps its count). A sibling of exactly 18 has nothing to spare
// (moved 0): child, separator and sibling become one page of 36 (merge), the emptied
// page goes to the free chain and the parent loses the separator. A right sibling is
// preferred; the left one is used only for the last subtree.
// True when the parent is then below 18 items, to be mended in turn by the caller
// (removeKey drops a root left without items).
bool underflow(IndexFile& ix, int32_t parentNo, int32_t childNo, int childPos) {
  Page parent = readPage(ix, parentNo);
  Page child = readPage(ix, childNo);
  if (parentNo == childNo || parent->count() < 1 || childPos > parent->count() ||
      child->count() != kMinItems - 1) {
    raise(ix.file, childNo, kDamagedFile);
  }
  assert(childPos >= 0);
  bool parentTooSmall = false;
  if (childPos < parent->count()) {
    // Right sibling.
    const int sep = childPos + 1;
    const int32_t siblingNo = parent->rightChild(sep);
    Page sibling = readPage(ix, siblingNo);
    if (siblingNo == parentNo || siblingNo == childNo || sibling->count() < kMinItems) {
      raise(ix.file, siblingNo, kDamagedFile);
    }
    const int moved = (sibling->count() - (kMinItems - 1)) / 2;
    beforeChange(parent);
    beforeChange(child);
    beforeChange(sibling);
    // The separator comes down as the child's item 18, over the sibling's leftChild.
    child->setItem(kMinItems, parent->item(sep));
    child->setRightChild(kMinItems, sibling->leftChild());
    if (moved > 0) {
      // Borrow: the sibling's items 1 .. moved - 1 follow it; item `moved` goes up as
      // the new separator, and its subtree becomes the sibling's leftChild.
      child->copyItemsFrom(kMinItems + 1, sibling.view, 1, moved - 1);
      parent->setItem(sep, sibling->item(moved));
      parent->setRightChild(sep, siblingNo);
      sibling->setLeftChild(sibling->rightChild(moved));
      const int rest = sibling->count() - moved;
      sibling->moveItems(1, moved + 1, rest);
      sibling->setCount(rest);
      child->setCount(kMinItems - 1 + moved);
      assert(rest >= kMinItems);
      markDirty(sibling);
    } else {
      // Merge: the sibling's 18 items follow the separator; the sibling's page is
      // given back.
      assert(sibling->count() == kMinItems);
      child->copyItemsFrom(kMinItems + 1, sibling.view, 1, kMinItems);
      parent->moveItems(sep, sep + 1, parent->count() - sep);
      child->setCount(kItemsPerPage);
      parent->setCount(parent->count() - 1);
      returnPage(ix, sibling);
      parentTooSmall = parent->count() < kMinItems;
    }
    markDirty(child);
  } else {
    // Left sibling: the child is the parent's last subtree.
    const int sep = childPos;
    assert(sep >= 1);
    const int32_t siblingNo = parent->childAt(sep - 1);
    Page sibling = readPage(ix, siblingNo);
    if (siblingNo == parentNo || siblingNo == childNo || sibling->count() < kMinItems) {
      raise(ix.file, siblingNo, kDamagedFile);
    }
    const int moved = (sibling->count() - (kMinItems - 1)) / 2;
    beforeChange(parent);
    beforeChange(child);
    beforeChange(sibling);
    if (moved > 0) {
      // Borrow: the child's 17 items move up by `moved`; the separator comes down as
      // item `moved`, over the child's old leftChild; the sibling's last moved - 1
      // items fill items 1 .. moved - 1; the sibling item before them (`lifted`) goes
      // up as the new separator, and its subtree becomes the child's leftChild.
      const int lifted = sibling->count() + 1 - moved;
      child->moveItems(1 + moved, 1, kMinItems - 1);
      child->setItem(moved, parent->item(sep));
      child->setRightChild(moved, child->leftChild());
      child->copyItemsFrom(1, sibling.view, lifted + 1, moved - 1);
      child->setLeftChild(sibling->rightChild(lifted));
      parent->setItem(sep, sibling->item(lifted));
      parent->setRightChild(sep, childNo);
      sibling->setCount(lifted - 1);
      child->setCount(kMinItems - 1 + moved);
      assert(lifted - 1 >= kMinItems);
      markDirty(child);
    } else {
      // Merge: the separator, over the child's leftChild, and the child's 17 items
      // follow the sibling's 18; the child's page is given back.
      assert(sibling->count() == kMinItems);
      const int end = sibling->count() + 1;
      sibling->setItem(end, parent->item(sep));
      sibling->setRightChild(end, child->leftChild());
      sibling->copyItemsFrom(end + 1, child.view, 1, kMinItems - 1);
      sibling->setCount(kItemsPerPage);
      parent->setCount(parent->count() - 1);
      returnPage(ix, child);
      parentTooSmall = parent->count() < kMinItems;
    }
    markDirty(sibling);
  }
  markDirty(parent);
  return parentTooSmall;
}

// Moves the largest entry of the subtree at q, which lies in the subtree's rightmost
// leaf, into item k of page p (the item being removed), keeping item k's rightChild.
// Precondition: q is the subtree left of item k (k >= 1). True when q is then too
// small: q itself when it is that leaf, or when mending the page below it took an
// item from q.
bool replaceByPredecessor(IndexFile& ix, int32_t q, int32_t p, int k, int depth) {
  assert(k >= 1);
  if (depth > kPathLevels) raise(ix.file, q, kDamagedFile);
  Page qp = readPage(ix, q);
  const int n = qp->count();
  if (n < 1) raise(ix.file, q, kDamagedFile);
  const int32_t c = qp->rightChild(n);
  if (c != 0) {
    if (replaceByPredecessor(ix, c, p, k, depth + 1)) return underflow(ix, q, c, n);
    return false;
  }
  Page pp = readPage(ix, p);
  if (p == q) raise(ix.file, q, kDamagedFile);
  beforeChange(pp);
  beforeChange(qp);
  qp->setRightChild(n, pp->rightChild(k));
  pp->setItem(k, qp->item(n));
  qp->setCount(n - 1);
  markDirty(pp);
  markDirty(qp);
  return n - 1 < kMinItems;
}

// Removes the entry from the subtree at p (at depth `depth`, the root's being 1); true
// when p is then too small (below 18 items). No such entry: engineOk false, nothing
// changed.
bool deleteEntry(IndexFile& ix, int32_t p, int depth, const Sought& e, int32_t& dataRef) {
  if (p == 0) {
    state().engineOk = false;
    return false;
  }
  if (depth > kPathLevels) raise(ix.file, p, kDamagedFile);
  Page pg = readPage(ix, p);
  int r, k;
  const bool found = searchPage(ix, pg.view, e, r, k);
  const int32_t c = pg->childAt(r);
  if (found) {
    dataRef = pg->dataRef(k);
    if (c == 0) {
      beforeChange(pg);
      const int n = pg->count();
      pg->moveItems(k, k + 1, n - k);
      pg->setCount(n - 1);
      markDirty(pg);
      return n - 1 < kMinItems;
    }
    if (replaceByPredecessor(ix, c, p, k, depth + 1)) return underflow(ix, p, c, r);
    return false;
  }
  if (deleteEntry(ix, c, depth + 1, e, dataRef)) return underflow(ix, p, c, r);
  return false;
}

// ---------------------------------------------------------------------------------
// Opening and closing

void bindIndex(IndexFile& ix, const std::string& name, uint8_t keyLength, bool allowDuplicates) {
  dropPages(ix);  // pages of an earlier file in this IndexFile are stale
  bindFile(ix.file, name, page_format::pageSize(keyLength));
  ix.allowDuplicates = allowDuplicates;
  ix.keyLength = keyLength;
  ix.rootPage = 0;
  ix.pathDepth = 0;
}

}  // namespace

IndexFile::~IndexFile() {
  if (cachedPages > 0) dropPages(*this);
}

bool createIndexFile(IndexFile& index, const std::string& name, uint8_t keyLength,
                     bool allowDuplicates) {
  keyLength = std::min<uint8_t>(keyLength, kMaxKeyLength);
  runOperation([&] {
    EngineState& s = state();
    bindIndex(index, name, keyLength, allowDuplicates);
    const int r = platform::fileSystem().create(name, index.file.handle);
    s.ioStatus = static_cast<uint16_t>(r);
    if (r != 0) {
      index.file.handle.reset();
      raise(index.file, 0, static_cast<uint16_t>(r));
    }
    index.file.firstFree = status_format::kEndOfChain;
    index.file.recordSize = index.file.slotLength;
    statusWrite(index.file);
    index.file.slotCount = 1;
    index.file.freeChainChecked = true;  // empty
    s.engineOk = true;
  });
  return state().engineOk;
}

bool openIndexFile(IndexFile& index, const std::string& name, uint8_t keyLength,
                   bool allowDuplicates) {
  keyLength = std::min<uint8_t>(keyLength, kMaxKeyLength);
  runOperation([&] {
    EngineState& s = state();
    bindIndex(index, name, keyLength, allowDuplicates);
    const int r = platform::fileSystem().open(name, index.file.handle);
    s.ioStatus = static_cast<uint16_t>(r);
    s.engineOk = r == 0;
    if (r != 0) {
      index.file.handle.reset();
      return;
    }
    try {
      statusRead(index.file);
      checkOpenedStatus(index.file, kIndexFilePageSize);
    } catch (const Abort&) {
      index.file.handle.reset();
      throw;
    }
    index.rootPage = index.file.rootPage;
    index.pathDepth = 0;
  });
  return state().engineOk;
}

void closeIndexFile(IndexFile& index) {
  if (!index.isOpen()) return;
  runOperation([&] {
    writeBackPages(index);
    statusWrite(index.file);
    closeHandle(index.file);
  });
}

void flushIndexFile(IndexFile& index) {
  if (!index.isOpen()) return;
  runOperation([&] {
    writeBackPages(index);
    statusWriteIfChanged(index.file);
    commitFile(index.file);
  });
}

// Insertion and removal run as one change each (runChange): they keep the tree's rules
// (see "The tree, and what insertion and removal keep true of it" above) or, when a
// step fails part-way, leave the tree as it was before.
bool insertKey(IndexFile& index, int32_t dataRef, std::string& key) {
  runChange(index, [&] {
    shorten(index, key);
    state().engineOk = true;
    Item up;
    if (searchInsert(index, index.rootPage, 1, soughtOf(key, dataRef), up)) {
      Page root = newPage(index);
      btree::makeRoot(root.view, index.rootPage, up.bytes);
      markDirty(root);
      index.rootPage = pageNoOf(root);
    }
    index.pathDepth = 0;
  });
  return state().engineOk;
}

bool removeKey(IndexFile& index, int32_t& dataRef, std::string& key) {
  runChange(index, [&] {
    shorten(index, key);
    state().engineOk = true;
    int32_t removed = dataRef;
    if (deleteEntry(index, index.rootPage, 1, soughtOf(key, dataRef), removed)) {
      // The root may hold fewer than 18 items; only a root left with none goes: its
      // only child (0 for a tree now empty) becomes the root.
      Page root = readPage(index, index.rootPage);
      if (root->count() == 0) {
        index.rootPage = root->leftChild();
        returnPage(index, root);
      }
    }
    if (state().engineOk) dataRef = removed;
    index.pathDepth = 0;
  });
  return state().engineOk;
}

bool findExact(IndexFile& index, int32_t& dataRef, std::string& key) {
  runOperation([&] {
    requireOpen(index.file);
    if (locate(index, dataRef, key) || !index.allowDuplicates) return;
    char wanted[kMaxKeyLength];
    const size_t len = key.size();
    std::memcpy(wanted, key.data(), len);
    stepNextSteps(index, dataRef, key);
    state().engineOk =
        state().engineOk && key.size() == len && std::memcmp(key.data(), wanted, len) == 0;
  });
  return state().engineOk;
}

bool findAtLeast(IndexFile& index, int32_t& dataRef, std::string& key) {
  runOperation([&] {
    requireOpen(index.file);
    if (!locate(index, dataRef, key)) stepNextSteps(index, dataRef, key);
  });
  return state().engineOk;
}

bool stepNext(IndexFile& index, int32_t& dataRef, std::string& key) {
  runOperation([&] {
    requireOpen(index.file);
    stepNextSteps(index, dataRef, key);
  });
  return state().engineOk;
}

bool stepPrevious(IndexFile& index, int32_t& dataRef, std::string& key) {
  runOperation([&] {
    requireOpen(index.file);
    stepPreviousSteps(index, dataRef, key);
  });
  return state().engineOk;
}

void resetPosition(IndexFile& index) { index.pathDepth = 0; }

}  // namespace engine
