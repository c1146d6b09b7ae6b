// Data files: slot I/O, the status record, the free chain and the record operations.
#include "engine/datafile.h"

#include <algorithm>
#include <cstring>

#include "engine/internal.h"
#include "engine/status_record.h"

namespace engine {

namespace sf = status_format;

namespace detail {

void raise(const DataFile& file, int32_t slot, uint16_t code) {
  state().ioStatus = code;
  reportIoError(file, slot);
  throw Abort{};
}

void requireOpen(const DataFile& file) {
  if (!file.isOpen()) raise(file, 0, platform::dos::kInvalidHandle);
}

void bindFile(DataFile& file, const std::string& name, int32_t slotLength) {
  file.handle.reset();
  file.path = name;
  file.name = name.substr(0, kBoundNameLength);
  file.slotLength = slotLength;
  file.firstFree = 0;
  file.freeCount = 0;
  file.rootPage = 0;
  file.savedSlotCount = 0;
  file.recordSize = 0;
  file.slotCount = 0;
  file.relinkSlot = 0;
  file.relinkNext = 0;
  file.statusKnown = false;
  file.freeChainChecked = false;
  file.journal = nullptr;
}

void seekSlot(DataFile& file, int32_t n) {
  if (!file.isOpen()) raise(file, n, platform::dos::kInvalidHandle);
  const int64_t offset = static_cast<int64_t>(n) * file.slotLength;
  int r = file.handle->seek(offset);
  if (r != 0) r = file.handle->seek(offset);
  state().ioStatus = static_cast<uint16_t>(r);
  if (r != 0) raise(file, n, static_cast<uint16_t>(r));
}

void writeSlots(DataFile& file, int32_t first, int32_t count, const uint8_t* bytes) {
  seekSlot(file, first);
  const auto slot = static_cast<size_t>(file.slotLength);
  const size_t want = static_cast<size_t>(count) * slot;
  size_t done = 0;
  while (done < want) {
    size_t moved = 0;
    const int r = file.handle->write(bytes + done, want - done, moved);
    if (r != 0 || moved == 0) raise(file, first + static_cast<int32_t>(done / slot), kDiskWriteError);
    done += moved;
  }
}

void slotRead(DataFile& file, int32_t n, uint8_t* buf) {
  if (n < 0) raise(file, n, kDiskReadError);
  seekSlot(file, n);
  const auto len = static_cast<size_t>(file.slotLength);
  size_t moved = 0;
  int r = file.handle->read(buf, len, moved);
  if (r != 0 || moved == 0) raise(file, n, kDiskReadError);
  if (moved < len) std::memset(buf + moved, 0, len - moved);
}

void slotWrite(DataFile& file, int32_t n, const uint8_t* buf, SlotPlace place) {
  if (n < 0) raise(file, n, kDiskWriteError);
  const auto len = static_cast<size_t>(file.slotLength);
  if (place == SlotPlace::kInPlace && file.journal != nullptr && slotCrossesPage(n, file.slotLength)) {
    const int kept = file.journal->keep(n, buf, len);
    if (kept != 0) raise(file, n, static_cast<uint16_t>(kept));
  }
  seekSlot(file, n);
  size_t moved = 0;
  int r = file.handle->write(buf, len, moved);
  if (r != 0 || moved < len) raise(file, n, kDiskWriteError);
}

void statusWrite(DataFile& file) {
  uint8_t* buf = state().scratchBuffer.get();
  if (file.relinkSlot != 0) {
    std::memset(buf, 0, static_cast<size_t>(file.slotLength));
    putInt32(buf, file.relinkNext);
    slotWrite(file, file.relinkSlot, buf);
    file.relinkSlot = 0;
  }
  std::memset(buf, 0, static_cast<size_t>(file.slotLength));
  file.savedSlotCount = file.slotCount;
  file.recordSize = file.slotLength;
  sf::encode(sf::StatusRecord{file.firstFree, file.freeCount, file.rootPage, file.savedSlotCount,
                              file.recordSize},
             buf);
  file.statusKnown = false;  // a write that fails may leave anything there
  slotWrite(file, 0, buf);
  file.statusKnown = true;
  file.diskFirstFree = file.firstFree;
  file.diskFreeCount = file.freeCount;
  file.diskRootPage = file.rootPage;
  file.diskRecordSize = file.recordSize;
}

void statusWriteIfChanged(DataFile& file) {
  if (file.relinkSlot == 0 && file.statusKnown && file.diskFirstFree == file.firstFree &&
      file.diskFreeCount == file.freeCount && file.diskRootPage == file.rootPage &&
      file.diskRecordSize == file.slotLength) {
    return;
  }
  statusWrite(file);
}

void statusRead(DataFile& file) {
  uint8_t* buf = state().scratchBuffer.get();
  seekSlot(file, 0);
  const auto len = static_cast<size_t>(file.slotLength);
  size_t moved = 0;
  int r = file.handle->read(buf, len, moved);
  if (r != 0 || moved == 0) raise(file, 0, kDiskReadError);
  // The status fields must have been read whole.
  if (moved < static_cast<size_t>(sf::kEncodedSize)) raise(file, 0, kDamagedFile);
  const sf::StatusRecord s = sf::decode(buf);
  file.firstFree = s.firstFree;
  file.freeCount = s.freeCount;
  file.rootPage = s.rootPage;
  file.savedSlotCount = s.slotCount;
  file.recordSize = s.recordSize;
  file.statusKnown = true;
  file.diskFirstFree = s.firstFree;
  file.diskFreeCount = s.freeCount;
  file.diskRootPage = s.rootPage;
  file.diskRecordSize = s.recordSize;
  int64_t bytes = 0;
  int e = file.handle->size(bytes);
  state().ioStatus = static_cast<uint16_t>(e);
  if (e != 0) raise(file, 0, static_cast<uint16_t>(e));
  const int64_t slots = bytes / file.slotLength;
  file.slotCount = slots > INT32_MAX ? INT32_MAX : static_cast<int32_t>(slots);
}

void checkOpenedStatus(DataFile& file, uint16_t sizeCode) {
  if (file.recordSize != file.slotLength) {
    if (!state().acceptOtherRecordSize) raise(file, 0, sizeCode);
    file.recordSize = file.slotLength;
  }
  // A file shorter than one slot has no room for its status record; records added to
  // it would go over slot 0.
  if (file.slotCount < 1) raise(file, 0, kDamagedFile);
}

namespace {

// The link in free slot n, read into buf: -1 (the end of the chain) or another slot of
// the file. Anything else is damage: a link past the end of the file (raised at the
// slot it names), or a slot that is not free at all (raised at n): a record in use
// (status 0), a memo text record (-2), or another value that no link can have.
int32_t readFreeLink(DataFile& file, int32_t n, uint8_t* buf) {
  slotRead(file, n, buf);
  const int32_t next = getInt32(buf);
  if (next == sf::kEndOfChain) return next;
  if (next >= file.slotCount) raise(file, next, kDamagedFile);
  if (next < 1) raise(file, n, kDamagedFile);
  return next;
}

// Walks the free chain as the file holds it, once after open, before its first slot is
// reused: the free count lies between 0 and the number of record slots, and the chain
// runs through free slots inside the file to its end in no more steps than the count
// (so it never reaches a slot twice). A chain shorter than the count takes nothing
// that is in use and is accepted. Anything else is damage, raised before anything is
// written; a damaged file is left for the repair utility, which reads every record and
// does not use the chain.
void checkFreeChain(DataFile& file) {
  if (file.freeCount < 0 || file.freeCount > file.slotCount - 1) raise(file, 0, kDamagedFile);
  int32_t n = file.firstFree;
  if (n != sf::kEndOfChain && (n < 1 || n >= file.slotCount)) raise(file, n, kDamagedFile);
  uint8_t* buf = state().scratchBuffer.get();
  for (int32_t walked = 0; n != sf::kEndOfChain; ++walked) {
    if (walked == file.freeCount) raise(file, n, kDamagedFile);
    n = readFreeLink(file, n, buf);
  }
  file.freeChainChecked = true;
}

}  // namespace

int32_t allocateSlot(DataFile& file) {
  if (!file.freeChainChecked) checkFreeChain(file);
  if (file.firstFree == sf::kEndOfChain) return file.slotCount++;
  // From here on the engine keeps the chain sound itself: a slot taken leaves the top,
  // a slot freed goes on it. The slot taken is still checked to be free, which costs
  // only the read of its link that reusing it needs anyway.
  const int32_t n = file.firstFree;
  if (n < 1 || n >= file.slotCount || file.freeCount <= 0) raise(file, n, kDamagedFile);
  file.firstFree = readFreeLink(file, n, state().scratchBuffer.get());
  file.freeCount -= 1;
  return n;
}

void freeSlot(DataFile& file, int32_t n) {
  // A free count below 0, or one that already counts every record slot as free (and so
  // could not rise without overflowing at the largest), is damage.
  if (file.freeCount < 0 || file.freeCount >= file.slotCount - 1) raise(file, 0, kDamagedFile);
  uint8_t* buf = state().scratchBuffer.get();
  std::memset(buf, 0, static_cast<size_t>(file.slotLength));
  putInt32(buf, file.firstFree);
  slotWrite(file, n, buf);
  file.firstFree = n;
  file.freeCount += 1;
}

void commitFile(DataFile& file) {
  if (!file.isOpen()) raise(file, 0, platform::dos::kInvalidHandle);
  int r = file.handle->commit();
  state().ioStatus = static_cast<uint16_t>(r);
  if (r != 0) raise(file, 0, static_cast<uint16_t>(r));
}

void closeHandle(DataFile& file) {
  int r = file.handle->close();
  file.handle.reset();
  state().ioStatus = static_cast<uint16_t>(r);
  if (r != 0) raise(file, 0, static_cast<uint16_t>(r));
}

}  // namespace detail

using namespace detail;

namespace {

int32_t clampSize(uint16_t size) {
  return std::clamp<int32_t>(size, sf::kMinRecordSize, sf::kMaxRecordSize);
}

// What a flush must bring to the disk: the records written since the last commit and,
// when the free chain moved, the status record. The saved slot count alone is not worth
// a second write per change: opening a file counts its slots from its length.
void flushSteps(DataFile& file) {
  statusWriteIfChanged(file);
  commitFile(file);
}

}  // namespace

bool createDataFile(DataFile& file, const std::string& name, uint16_t size) {
  const int32_t slot = clampSize(size);
  runOperation([&] {
    EngineState& s = state();
    s.ioStatus = 0;
    bindFile(file, name, slot);
    if (platform::fileSystem().create(name, file.handle) != 0) {
      file.handle.reset();
      s.engineOk = false;
      return;
    }
    file.firstFree = sf::kEndOfChain;
    file.recordSize = slot;
    statusWrite(file);
    file.slotCount = 1;
    file.freeChainChecked = true;  // empty
    s.engineOk = true;
  });
  return state().engineOk;
}

bool openDataFile(DataFile& file, const std::string& name, uint16_t size) {
  const int32_t slot = clampSize(size);
  runOperation([&] {
    EngineState& s = state();
    bindFile(file, name, slot);
    const int r = platform::fileSystem().open(name, file.handle);
    s.ioStatus = static_cast<uint16_t>(r);
    s.engineOk = r == 0;
    if (r != 0) {
      file.handle.reset();
      return;
    }
    try {
      statusRead(file);
      checkOpenedStatus(file, kDataFileRecordSize);
    } catch (const Abort&) {
      // A file that fails to open is not left open: nothing may write over it later.
      file.handle.reset();
      throw;
    }
  });
  return state().engineOk;
}

void closeDataFile(DataFile& file) {
  if (!file.isOpen()) return;
  runOperation([&] {
    statusWrite(file);
    closeHandle(file);
  });
}

void flushDataFile(DataFile& file) {
  if (!file.isOpen()) return;
  runOperation([&] { flushSteps(file); });
}

void addRecord(DataFile& file, int32_t& n, const void* buffer) {
  runOperation([&] {
    requireOpen(file);
    const StatusSnapshot before = StatusSnapshot::of(file);
    int32_t slot = 0;
    try {
      slot = allocateSlot(file);
      // A slot taken from the free chain leaves the chain on disk before the record goes
      // into it: a program stopped between the two writes leaves at worst a slot outside
      // the chain, never a chain that runs through a stored record.
      const bool reused = slot < before.slotCount;
      if (state().flushAfterChange && reused) statusWriteIfChanged(file);
      slotWrite(file, slot, static_cast<const uint8_t*>(buffer), reused ? SlotPlace::kInPlace : SlotPlace::kAppend);
      n = slot;
    } catch (const Abort&) {
      // The slot taken stays on the free chain; when it was written part-way, its
      // link is written again with the status record.
      if (slot != 0 && slot < before.slotCount) {
        file.relinkSlot = slot;
        file.relinkNext = file.firstFree;
      }
      before.restore(file);
      throw;
    }
    if (state().flushAfterChange) flushSteps(file);
  });
}

void readRecord(DataFile& file, int32_t n, void* buffer) {
  runOperation([&] { slotRead(file, n, static_cast<uint8_t*>(buffer)); });
}

void writeRecord(DataFile& file, int32_t n, const void* buffer) {
  runOperation([&] {
    if (n == 0) raise(file, 0, kStatusRecordAltered);
    slotWrite(file, n, static_cast<const uint8_t*>(buffer));
    if (state().flushAfterChange) flushSteps(file);
  });
}

void deleteRecord(DataFile& file, int32_t n) {
  runOperation([&] {
    if (n == 0) raise(file, 0, kStatusRecordAltered);
    freeSlot(file, n);
    if (state().flushAfterChange) flushSteps(file);
  });
}

int32_t recordSlots(const DataFile& file) { return file.slotCount; }

int32_t liveRecords(const DataFile& file) {
  // A free count the file cannot hold (damage, raised by the next add or delete) gives
  // a count between none and every record slot, without overflowing.
  const int64_t live = int64_t{file.slotCount} - file.freeCount - 1;
  const int32_t most = std::max(0, file.slotCount - 1);
  return static_cast<int32_t>(std::clamp<int64_t>(live, std::min(0, file.slotCount - 1), most));
}

}  // namespace engine
