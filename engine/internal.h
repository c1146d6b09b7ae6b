// Inside the engine: slot I/O, raising errors, the change journal of index operations.
// Not for use outside engine/.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/index_page.h"

namespace engine {

struct IndexFile;

namespace detail {

// Thrown once an error has been raised: the rest of the operation does nothing. Caught
// by the operation's wrapper, which then runs finishOperation().
struct Abort {};

// ioStatus := code; reportIoError(file, slot); the operation stops.
[[noreturn]] void raise(const DataFile& file, int32_t slot, uint16_t code);

// Runs the steps of a public operation, then finishOperation(). While an error is
// pending nothing is done.
template <class Steps>
void runOperation(Steps&& steps) {
  if (state().pendingError != 0) return;
  try {
    steps();
  } catch (const Abort&) {
  }
  finishOperation();
}

// Raises DOS 6 (invalid handle) for a closed file.
void requireOpen(const DataFile& file);

// Clears the file and binds it to a name with a slot length.
void bindFile(DataFile& file, const std::string& name, int32_t slotLength);
// Seeks to slot n, once more when the first seek fails; a failed seek raises its DOS
// code, a closed file DOS 6.
void seekSlot(DataFile& file, int32_t n);
// Writes count consecutive slots from bytes (count * slotLength bytes) from slot first
// on, in as few write calls as the system allows; a write that stops short raises 101
// at the slot it stopped in.
void writeSlots(DataFile& file, int32_t first, int32_t count, const uint8_t* bytes);
// One slot between the file and buf (slotLength bytes). A read that moves nothing
// raises 100 (a short read is completed with zeros); a write that moves less than the
// slot raises 101; a failed seek (after one retry) raises its DOS code.
void slotRead(DataFile& file, int32_t n, uint8_t* buf);
// A slot written over in place (kInPlace) that crosses a page boundary goes through the
// file's journal first, when it has one; a failure to keep it raises its DOS code with
// nothing written. A slot appended at the end of the file (kAppend) needs none.
enum class SlotPlace { kInPlace, kAppend };
void slotWrite(DataFile& file, int32_t n, const uint8_t* buf, SlotPlace place = SlotPlace::kInPlace);
void statusWrite(DataFile& file);
// statusWrite() when slot 0 on disk differs from the status in memory in a field that
// is read back at open (or a free slot's link must be written again); else nothing.
void statusWriteIfChanged(DataFile& file);
void statusRead(DataFile& file);
// Checks the stored slot length against the file's (code 1003 or 1004 when they
// differ and acceptOtherRecordSize is off) and that slot 0 fits in the file.
void checkOpenedStatus(DataFile& file, uint16_t sizeCode);
// A slot for a new record or page: the top of the free chain, else a new one at the end.
// The first call after open walks the chain (freeChainChecked); every call checks that
// the slot it takes holds a link. Damage raises 1006 with nothing changed.
int32_t allocateSlot(DataFile& file);
// Puts slot n on top of the free chain (writes the link and zeros over it). A free
// count below 0 or one that counts every record slot already raises 1006 first.
void freeSlot(DataFile& file, int32_t n);
void commitFile(DataFile& file);
void closeHandle(DataFile& file);

// The in-memory state of a file's status, saved before a change and put back when the
// change fails part-way.
struct StatusSnapshot {
  int32_t firstFree, freeCount, rootPage, slotCount;
  static StatusSnapshot of(const DataFile& f) {
    return {f.firstFree, f.freeCount, f.rootPage, f.slotCount};
  }
  void restore(DataFile& f) const {
    f.firstFree = firstFree;
    f.freeCount = freeCount;
    f.rootPage = rootPage;
    f.slotCount = slotCount;
  }
};

}  // namespace detail

// The pages an index operation changed, with their images from before the change, and
// the pages it gives back to the free chain (written when the operation completes). If
// the operation fails part-way, its pages are put back as they were, so that closing
// the file afterwards (as the fatal-error hook does) writes a whole tree.
struct ChangeJournal {
  static constexpr int kCapacity = 3 * page_format::kPathLevels + 16;
  struct Entry {
    int slot;
    int32_t pageNo;
    bool wasDirty;
    bool isNew;
  };
  ChangeJournal();

  IndexFile* file = nullptr;  // the file of the running change, or none
  int count = 0;
  int returnCount = 0;
  Entry entries[kCapacity];
  int32_t returns[kCapacity];
  std::unique_ptr<uint8_t[]> images;  // kCapacity page images
  detail::StatusSnapshot status{};
  int32_t rootPage = 0;
};

}  // namespace engine
