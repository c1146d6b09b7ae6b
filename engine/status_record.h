// The status record: slot 0 of every data file and index file.
//
//   offset  width  field
//   0       int32  firstFree    first slot of the free chain, -1 when it is empty
//   4       int32  freeCount    slots on the free chain
//   8       int32  rootPage     index files: B-tree root page, 0 when empty; data files: 0
//   12      int32  slotCount    slot count when the record was last written (never read)
//   16      int32  recordSize   slot length in bytes
//   20      -      zero bytes to the end of the slot
//
// A record in use starts with the record status 0; a deleted record starts with the
// number of the next free slot (-1 at the end of the chain).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/coding.h"

namespace engine::status_format {

inline constexpr int kFirstFreeOffset = 0;
inline constexpr int kFreeCountOffset = 4;
inline constexpr int kRootPageOffset = 8;
inline constexpr int kSlotCountOffset = 12;
inline constexpr int kRecordSizeOffset = 16;
inline constexpr int kEncodedSize = 20;

inline constexpr int32_t kEndOfChain = -1;
inline constexpr int32_t kRecordInUse = 0;

// Slot lengths a file may have: the status record must fit, and any slot must fit the
// engine's 4096-byte scratch buffer.
inline constexpr int kMinRecordSize = 20;
inline constexpr int kMaxRecordSize = 4096;

struct StatusRecord {
  int32_t firstFree = kEndOfChain;
  int32_t freeCount = 0;
  int32_t rootPage = 0;
  int32_t slotCount = 0;
  int32_t recordSize = 0;
  bool operator==(const StatusRecord&) const = default;
};

// Writes the five fields into the first kEncodedSize bytes of out.
inline void encode(const StatusRecord& s, uint8_t* out) {
  putInt32(out + kFirstFreeOffset, s.firstFree);
  putInt32(out + kFreeCountOffset, s.freeCount);
  putInt32(out + kRootPageOffset, s.rootPage);
  putInt32(out + kSlotCountOffset, s.slotCount);
  putInt32(out + kRecordSizeOffset, s.recordSize);
}

inline StatusRecord decode(const uint8_t* in) {
  StatusRecord s;
  s.firstFree = getInt32(in + kFirstFreeOffset);
  s.freeCount = getInt32(in + kFreeCountOffset);
  s.rootPage = getInt32(in + kRootPageOffset);
  s.slotCount = getInt32(in + kSlotCountOffset);
  s.recordSize = getInt32(in + kRecordSizeOffset);
  return s;
}

}  // namespace engine::status_format
