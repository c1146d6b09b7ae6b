// Memo text: the chain of memo records that holds the free text of a memo field.
//
// A memo is edited in a buffer of 4096 characters whose first U positions are N_L lines
// of W characters (no line ends; unused positions are spaces). It is stored outside the
// main record, as a chain of records of the same data file; the memo field of the main
// record (4 bytes, little-endian) holds the number of the chain's first record, 0 for
// no memo. A memo record:
//
//   offset  width  field
//   0       4      record status, -2 for a memo record
//   4       C      one chunk of the memo buffer (C = record size - 8); spaces past its end
//   4 + C   4      next: record number of the following chunk's record, 0 in the last
//
// The chain holds chunks 1 .. m in order, m being the last chunk that is not all spaces;
// a memo of spaces only has no chain. A chain never holds more than N records.
//
// Damaged chains are read safely: a walk stops at a link outside the file, at a record
// that is not a memo record, at a record the chain has already passed (a cycle) and
// after N records; what lies beyond is treated as absent. Nothing here ever reads past
// the file, loops for ever, or writes over or deletes a record that is not a memo
// record.
//
// The module keeps no program-wide state: every operation takes the data file it works
// on; I/O failures are the engine's (fatal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/movierecord.h"
#include "engine/datafile.h"

namespace catalog {

inline constexpr int kMemoBufferSize = 4096;
inline constexpr int32_t kStatusMemo = -2;

namespace memo_format {
inline constexpr int kStatusOffset = 0;
inline constexpr int kTextOffset = 4;
inline constexpr int kLinkSize = 4;
// The next link lies in the last 4 bytes of the record.
inline constexpr int nextOffset(int recordSize) { return recordSize - kLinkSize; }
}  // namespace memo_format

// The geometry of a memo field, from its picture ("68*3") and the record size.
struct MemoGeometry {
  int width = 0;       // W: characters per line
  int linesShown = 0;  // L: lines shown on the form
  int usable = 0;      // U: 4096 - (4096 mod W)
  int lines = 0;       // N_L: U / W
  int chunk = 0;       // C: record size - 8
  int records = 0;     // N: U / C rounded up
  int recordSize = 0;

  bool valid() const { return width > 0 && chunk > 0 && records > 0; }
  // Characters of the last chunk of a full memo: U - (N - 1) * C.
  int lastChunkLength() const { return usable - (records - 1) * chunk; }
};

MemoGeometry memoGeometry(std::string_view picture, int recordSize);
// The catalogue's memo field COMMENT: "68*3" in 337-byte records (W 68, L 3, U 4080,
// N_L 60, C 329, N 13).
const MemoGeometry& catalogueMemoGeometry();

// A memo buffer of 4096 spaces.
std::string blankMemoBuffer();

// The record numbers of the chain that starts at `first`, as far as it is sound (see
// above); empty for 0.
std::vector<int32_t> memoChainRecords(engine::DataFile& file, int32_t first, const MemoGeometry& g);

// Fills buffer (made 4096 characters long) with spaces and reads the chain into it:
// chunk after chunk, up to position U.
void readMemo(engine::DataFile& file, int32_t first, const MemoGeometry& g, std::string& buffer);
// The same, stopping as soon as the chunks read cover the L shown lines (for a display
// of the memo's first lines: one record in the catalogue).
void readMemoForDisplay(engine::DataFile& file, int32_t first, const MemoGeometry& g,
                        std::string& buffer);

// Deletes the records of the chain that starts at `first`; returns how many.
int deleteMemoChain(engine::DataFile& file, int32_t first, const MemoGeometry& g);

// Writes the buffer as the memo chain of the memo field at `memoField` (4 bytes inside
// a record buffer), reusing the records of the field's old chain in chain order (its
// first record receives the last chunk stored), adding records when they run out and
// deleting those left over. The field is set to the new chain's first record, or 0 for
// a memo of spaces only.
//
// When storedRecordNumber (not 0) names a movie record in the file, that stored record's
// memo field (at the same offset) is brought up to date too, whenever the old or the new
// field is not 0; the rest of the stored record is left as it is. Pass 0 when the buffer
// being stored is not the copy of a stored movie (a new movie). Returns the new first
// record number.
int32_t storeMemo(std::string_view buffer, uint8_t* memoField, int fieldOffset,
                  engine::DataFile& file, const MemoGeometry& g, int32_t storedRecordNumber);
// The catalogue's form: the COMMENT field of a movie record.
int32_t storeMemo(std::string_view buffer, MovieRecord& record, engine::DataFile& file,
                  int32_t storedRecordNumber);

}  // namespace catalog
