// Data files: fixed-length records addressed by record number.
//
// Slot 0 is the status record (status_record.h); slots 1 and up hold records. Deleted
// records form a free chain inside the file (a stack: the slot deleted last is reused
// first). The application owns each DataFile; the engine fills it in at create and
// open and clears it at close. While a file is open its in-memory status is
// authoritative; slot 0 is brought up to date by flushDataFile and closeDataFile.
//
// Each file is held with an exclusive lock while it is open, so a second program (or a
// second open in this one) cannot open it: that open fails with DOS 5.
//
// Results: engineOk and ioStatus in engine::state(). I/O failures are fatal (engine.h).
// Record buffers are byte areas of at least recordSize bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace engine {

inline constexpr int kBoundNameLength = 66;

// Keeps the image of a slot that is about to be written over in place. A write that
// crosses a 4,096-byte page boundary can stop at the boundary when the program is
// killed in it (the system copies a write into its cache a page at a time), leaving a
// record half new and half old, or a free slot that looks like a record with part of
// one. Such a write is kept here first, brought to the disk, and only then made; the
// next program to open the file after such a stop writes the kept image again
// (catalog/inusemark.h). Appends need none: a slot cut short at the end of the file is
// not counted as a slot.
class SlotJournal {
 public:
  virtual ~SlotJournal() = default;
  // Keeps the bytes about to go into slot n; 0, or a DOS error number, in which case
  // the slot is not written.
  virtual int keep(int32_t n, const uint8_t* bytes, size_t length) = 0;
};

// The page the system copies a write in at a time: a write inside one such page is
// made whole or not at all when the program is killed.
inline constexpr int64_t kWritePageBytes = 4096;

// Whether slot n of slotLength bytes crosses a page boundary.
constexpr bool slotCrossesPage(int32_t n, int32_t slotLength) {
  const int64_t first = int64_t{n} * slotLength;
  return first / kWritePageBytes != (first + slotLength - 1) / kWritePageBytes;
}

struct DataFile {
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // The platform file: the open file, its full path and slot length, and the name as
  // bound (the path cut to 66 characters), which the error log shows.
  std::unique_ptr<platform::OpenFile> handle;
  std::string path;
  std::string name;
  int32_t slotLength = 0;

  // The status record's fields.
  int32_t firstFree = -1;
  int32_t freeCount = 0;
  int32_t rootPage = 0;
  int32_t savedSlotCount = 0;
  int32_t recordSize = 0;

  // The live slot count: from the file length at open, 1 at create, +1 per append.
  int32_t slotCount = 0;

  // A free slot whose link was overwritten by an add that failed part-way: the link
  // is written again before the next status record.
  int32_t relinkSlot = 0;
  int32_t relinkNext = 0;

  // Slot 0 as last written or read, in the fields that opening the file reads back (the
  // saved slot count is not read back: the live count comes from the file length). A
  // flush writes slot 0 only when one of them has changed; close always writes it.
  bool statusKnown = false;
  int32_t diskFirstFree = 0;
  int32_t diskFreeCount = 0;
  int32_t diskRootPage = 0;
  int32_t diskRecordSize = 0;

  // The free chain has been walked and found sound (or the file was created empty):
  // slots are taken from it without walking it again. See allocateSlot.
  bool freeChainChecked = false;

  // Where writes over slots that cross a page boundary are kept first (none: they are
  // made directly). Set by the owner after opening; binding the file clears it.
  SlotJournal* journal = nullptr;

  bool isOpen() const { return handle != nullptr; }
};

// Creates (or truncates) the file with slots of size bytes (clamped to 20..4096).
// engineOk false when the system refused; ioStatus then stays 0.
bool createDataFile(DataFile& file, const std::string& name, uint16_t size);
// Opens an existing file. engineOk false with the DOS code in ioStatus (2 for a missing
// file) when the system refused. A stored slot length other than size is fatal (1003)
// unless acceptOtherRecordSize is set.
bool openDataFile(DataFile& file, const std::string& name, uint16_t size);
// Writes the status record and closes the file. Closing a closed file does nothing.
void closeDataFile(DataFile& file);
// Commits the file to disk, writing the status record first when its free chain (or
// root page) differs from the one on disk. Nothing for a closed file.
void flushDataFile(DataFile& file);
// Adds a record (reusing the last deleted slot first) and returns its slot in n.
// A damaged free chain never costs a record in use: the first add after open walks the
// chain, and every add checks the slot it reuses; a free count below 0 or above the
// record slots, a link outside the file or into a slot in use (a record, status 0, or
// a memo text record, -2), or a chain longer than its count (a cycle) ends the program
// with the damaged-file error (1006) before anything is written.
void addRecord(DataFile& file, int32_t& n, const void* buffer);
void readRecord(DataFile& file, int32_t n, void* buffer);
void writeRecord(DataFile& file, int32_t n, const void* buffer);
// A free count below 0, or one that already counts every record slot as free, is the
// damaged-file error (1006) before anything is written.
void deleteRecord(DataFile& file, int32_t n);
// Slots of every state plus the status record.
int32_t recordSlots(const DataFile& file);
// Records in use: slots less free slots less the status record.
int32_t liveRecords(const DataFile& file);

}  // namespace engine
