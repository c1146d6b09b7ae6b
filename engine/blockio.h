// Block I/O on data files: many consecutive slots in one read or write, for a program
// that works through a whole file at once (the repair utility's rebuild), and closing a
// file that was only read without writing its status record.
//
// These operations move exactly the bytes that the record operations of datafile.h
// would move slot by slot, so a file written with appendRecords is the same file as one
// written with addRecord. Like every engine operation they end in finishOperation():
// an I/O failure is fatal (engine.h).
#pragma once

#include <cstdint>

#include "engine/datafile.h"

namespace engine {

// Reads slots first .. first + count - 1 into buffer (count * recordSize bytes) with one
// read. A slot at or beyond the live slot count raises 100 ("Disk read error"), as
// readRecord does; nothing is read then.
void readRecords(DataFile& file, int32_t first, int32_t count, void* buffer);

// Appends count records from buffer at the end of the file (slots slotCount onwards)
// with one write and returns the first slot used in first. The free chain is neither
// used nor changed: with an empty chain this is count calls of addRecord.
// flushAfterChange is honoured once, after the write.
void appendRecords(DataFile& file, int32_t count, const void* buffer, int32_t& first);

// Closes a file without writing its status record (for a file that was only read, so
// that closing leaves it byte for byte as it was). The handle is closed; a close error
// is fatal like closeDataFile's. Nothing for a closed file.
void releaseDataFile(DataFile& file);

}  // namespace engine
