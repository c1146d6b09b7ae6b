// Index files: the page operations over the page stack, and the B-tree.
#include "engine/indexfile.h"

#include <algorithm>
#include <cstring>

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
  const int32_t p = stack().slot(pg.slot).pageNo;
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

// A sought entry: a key of up to 41 bytes and a data reference.
struct Sought {
  const uint8_t* key;
  int len;
  int32_t dataRef;
};

void shorten(const IndexFile& ix, std::string& key) {
  if (key.size() > ix.keyLength) key.resize(ix.keyLength);
}

Sought soughtOf(const std::string& key, int32_t dataRef) {
  return Sought{reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()), dataRef};
}

// <0, 0, >0 as the sought entry is smaller than, equal to or greater than the item.
int compareEntry(const IndexFile& ix, const Sought& e, const uint8_t* item) {
  const int ilen = page_format::itemKeyLength(item);
  const int n = std::min(e.len, ilen);
  int c = n > 0 ? std::memcmp(e.key, page_format::itemKey(item), static_cast<size_t>(n)) : 0;
  if (c != 0) return c;
  if (e.len != ilen) return e.len < ilen ? -1 : 1;
  if (!ix.allowDuplicates) return 0;
  const auto a = static_cast<uint32_t>(e.dataRef);
  const auto b = static_cast<uint32_t>(page_format::itemDataRef(item));
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Binary search in a page: true when the entry is item k; r is the number of items
// smaller than the entry (k - 1 when found).
bool searchPage(const IndexFile& ix, const PageView& v, const Sought& e, int& r, int& k) {
  int l = 1;
  r = v.count();
  k = 0;
  while (l <= r) {
    k = (l + r) / 2;
    const int c = compareEntry(ix, e, v.item(k));
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  }
  return l - r > 1;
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
// Insertion

// The item passed up from a lower level: a buffer of one item.
struct Item {
  uint8_t bytes[kMaxItemSize];
};

// Puts an item into page p after position r; true (with the middle item in up) when
// the page was split.
bool insertItem(IndexFile& ix, int32_t p, int r, const Item& item, Item& up) {
  Page pg = readPage(ix, p);
  const int isz = pg->itemBytes();
  const int n = pg->count();
  if (n < kItemsPerPage) {
    beforeChange(pg);
    pg->setCount(n + 1);
    pg->moveItems(r + 2, r + 1, n - r);
    pg->setItem(r + 1, item.bytes);
    markDirty(pg);
    return false;
  }
  Page q = newPage(ix);
  beforeChange(pg);
  Item middle;
  if (r <= kMinItems) {
    if (r == kMinItems) {
      std::memcpy(middle.bytes, item.bytes, static_cast<size_t>(isz));
    } else {
      std::memcpy(middle.bytes, pg->item(kMinItems), static_cast<size_t>(isz));
      pg->moveItems(r + 2, r + 1, kMinItems - 1 - r);
      pg->setItem(r + 1, item.bytes);
    }
    q->copyItemsFrom(1, pg.view, kMinItems + 1, kMinItems);
  } else {
    const int rr = r - kMinItems;
    std::memcpy(middle.bytes, pg->item(kMinItems + 1), static_cast<size_t>(isz));
    q->copyItemsFrom(1, pg.view, kMinItems + 2, rr - 1);
    q->setItem(rr, item.bytes);
    q->copyItemsFrom(rr + 1, pg.view, rr + kMinItems + 1, kMinItems - rr);
  }
  pg->setCount(kMinItems);
  q->setCount(kMinItems);
  q->setLeftChild(page_format::itemRightChild(middle.bytes));
  page_format::setItemRightChild(middle.bytes, stack().slot(q.slot).pageNo);
  markDirty(q);
  std::memcpy(up.bytes, middle.bytes, static_cast<size_t>(isz));
  markDirty(pg);
  return true;
}

// Inserts into the subtree at p; true when an item is passed up to the caller's level.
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

// Page c, child of p at position r, has one item too few: borrow from a sibling or
// merge with it. True when p is then too small.
bool underflow(IndexFile& ix, int32_t p, int32_t c, int r) {
  Page pp = readPage(ix, p);
  Page cp = readPage(ix, c);
  if (p == c || pp->count() < 1 || r > pp->count() || cp->count() != kMinItems - 1) {
    raise(ix.file, c, kDamagedFile);
  }
  bool tooSmall = false;
  if (r < pp->count()) {
    r += 1;
    const int32_t s = pp->rightChild(r);
    Page sp = readPage(ix, s);
    if (s == p || s == c || sp->count() < kMinItems) raise(ix.file, s, kDamagedFile);
    const int k = (sp->count() - (kMinItems - 1)) / 2;
    beforeChange(pp);
    beforeChange(cp);
    beforeChange(sp);
    cp->setItem(kMinItems, pp->item(r));
    cp->setRightChild(kMinItems, sp->leftChild());
    if (k > 0) {
      cp->copyItemsFrom(kMinItems + 1, sp.view, 1, k - 1);
      pp->setItem(r, sp->item(k));
      pp->setRightChild(r, s);
      sp->setLeftChild(sp->rightChild(k));
      const int rest = sp->count() - k;
      sp->moveItems(1, k + 1, rest);
      sp->setCount(rest);
      cp->setCount(kMinItems - 1 + k);
      markDirty(sp);
    } else {
      cp->copyItemsFrom(kMinItems + 1, sp.view, 1, kMinItems);
      pp->moveItems(r, r + 1, pp->count() - r);
      cp->setCount(kItemsPerPage);
      pp->setCount(pp->count() - 1);
      returnPage(ix, sp);
      tooSmall = pp->count() < kMinItems;
    }
    markDirty(cp);
  } else {
    const int32_t s = r == 1 ? pp->leftChild() : pp->rightChild(r - 1);
    Page sp = readPage(ix, s);
    if (s == p || s == c || sp->count() < kMinItems) raise(ix.file, s, kDamagedFile);
    int m = sp->count() + 1;
    const int k = (m - kMinItems) / 2;
    beforeChange(pp);
    beforeChange(cp);
    beforeChange(sp);
    if (k > 0) {
      cp->moveItems(1 + k, 1, kMinItems - 1);
      cp->setItem(k, pp->item(r));
      cp->setRightChild(k, cp->leftChild());
      m -= k;
      cp->copyItemsFrom(1, sp.view, m + 1, k - 1);
      cp->setLeftChild(sp->rightChild(m));
      pp->setItem(r, sp->item(m));
      pp->setRightChild(r, c);
      sp->setCount(m - 1);
      cp->setCount(kMinItems - 1 + k);
      markDirty(cp);
    } else {
      sp->setItem(m, pp->item(r));
      sp->setRightChild(m, cp->leftChild());
      sp->copyItemsFrom(m + 1, cp.view, 1, kMinItems - 1);
      sp->setCount(kItemsPerPage);
      pp->setCount(pp->count() - 1);
      returnPage(ix, cp);
      tooSmall = pp->count() < kMinItems;
    }
    markDirty(sp);
  }
  markDirty(pp);
  return tooSmall;
}

// Moves the largest entry of the subtree at q into item k of page p. True when the
// page it was taken from (q, or its own child) is then too small.
bool replaceByPredecessor(IndexFile& ix, int32_t q, int32_t p, int k, int depth) {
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

// Removes the entry from the subtree at p; true when p is then too small.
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

bool insertKey(IndexFile& index, int32_t dataRef, std::string& key) {
  runChange(index, [&] {
    shorten(index, key);
    state().engineOk = true;
    Item up;
    if (searchInsert(index, index.rootPage, 1, soughtOf(key, dataRef), up)) {
      Page root = newPage(index);
      root->setCount(1);
      root->setLeftChild(index.rootPage);
      root->setItem(1, up.bytes);
      markDirty(root);
      index.rootPage = stack().slot(root.slot).pageNo;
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
