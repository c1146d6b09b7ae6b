// Block I/O on data files.
#include "engine/blockio.h"

#include "engine/internal.h"

namespace engine {

using namespace detail;

void readRecords(DataFile& file, int32_t first, int32_t count, void* buffer) {
  runOperation([&] {
    if (count <= 0) return;
    // The sum is taken in 64 bits so that first + count cannot overflow. The check comes before
    // requireOpen and raises at the first unreadable slot: first = 10, count = 5, slotCount = 12
    // raises at 12.
    if (first < 0 || static_cast<int64_t>(first) + count > file.slotCount) {
      // The first slot that cannot be read, as a slot-by-slot read would meet it.
      const int32_t bad = first < 0 ? first : file.slotCount;
      raise(file, bad, kDiskReadError);
    }
    requireOpen(file);
    seekSlot(file, first);
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t want = static_cast<size_t>(count) * static_cast<size_t>(file.slotLength);
    size_t done = 0;
    // A read may move fewer bytes than asked, so the loop repeats. A zero-byte read raises at the
    // slot reached: with 100-byte slots and done = 250, that is first + 2.
    while (done < want) {
      size_t moved = 0;
      const int r = file.handle->read(out + done, want - done, moved);
      if (r != 0 || moved == 0) {
        raise(file, first + static_cast<int32_t>(done / static_cast<size_t>(file.slotLength)),
              kDiskReadError);
      }
      done += moved;
    }
  });
}

void appendRecords(DataFile& file, int32_t count, const void* buffer, int32_t& first) {
  runOperation([&] {
    requireOpen(file);
    if (count <= 0) {
      // A count of zero or less writes nothing and reports the current end as first.
      first = file.slotCount;
      return;
    }
    const int32_t start = file.slotCount;
    writeSlots(file, start, count, static_cast<const uint8_t*>(buffer));
    // The count advances only after writeSlots returns, since a failed write raises first.
    file.slotCount = start + count;
    first = start;
    if (state().flushAfterChange) {
      statusWriteIfChanged(file);
      commitFile(file);
    }
  });
}

void releaseDataFile(DataFile& file) {
  if (!file.isOpen()) return;
  runOperation([&] { closeHandle(file); });
}

}  // namespace engine
