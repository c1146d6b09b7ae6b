// Block I/O on data files.
#include "engine/blockio.h"

#include <cstring>

#include "engine/internal.h"

namespace engine {

using namespace detail;

namespace {

// Seeks to slot n, once more when the first seek fails (as the slot operations do).
void seekTo(DataFile& file, int32_t n) {
  requireOpen(file);
  const int64_t offset = static_cast<int64_t>(n) * file.slotLength;
  int r = file.handle->seek(offset);
  if (r != 0) r = file.handle->seek(offset);
  state().ioStatus = static_cast<uint16_t>(r);
  if (r != 0) raise(file, n, static_cast<uint16_t>(r));
}

}  // namespace

void readRecords(DataFile& file, int32_t first, int32_t count, void* buffer) {
  runOperation([&] {
    if (count <= 0) return;
    if (first < 0 || static_cast<int64_t>(first) + count > file.slotCount) {
      // The first slot that cannot be read, as a slot-by-slot read would meet it.
      const int32_t bad = first < 0 ? first : file.slotCount;
      raise(file, bad, kDiskReadError);
    }
    seekTo(file, first);
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t want = static_cast<size_t>(count) * static_cast<size_t>(file.slotLength);
    size_t done = 0;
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
      first = file.slotCount;
      return;
    }
    const int32_t start = file.slotCount;
    seekTo(file, start);
    const auto* in = static_cast<const uint8_t*>(buffer);
    const size_t want = static_cast<size_t>(count) * static_cast<size_t>(file.slotLength);
    size_t done = 0;
    while (done < want) {
      size_t moved = 0;
      const int r = file.handle->write(in + done, want - done, moved);
      if (r != 0 || moved == 0) {
        raise(file, start + static_cast<int32_t>(done / static_cast<size_t>(file.slotLength)),
              kDiskWriteError);
      }
      done += moved;
    }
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
