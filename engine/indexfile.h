// Index files: B-tree indexes from keys to data references (record numbers).
//
// An index file is a data file whose slots are B-tree pages (index_page.h); slot 0 is
// the status record, with the root page in rootPage. Pages of all open index files are
// cached in the engine's page stack and written back when their slot is reused or the
// file is flushed or closed. Each IndexFile remembers a current position (the path from
// the root to the current entry) for stepNext and stepPrevious.
//
// Keys are 0 to keyLength bytes compared as unsigned bytes (a prefix is smaller); with
// duplicates allowed, equal keys are ordered by data reference as unsigned numbers.
// A key longer than keyLength is shortened wherever it is given to the engine, and the
// caller's variable with it. The operations allocate nothing: keys handed back are
// assigned into the caller's string, which keeps its capacity from call to call.
//
// The application owns each IndexFile and must not move it while it is open (the page
// stack refers to it). Destroying an open IndexFile drops its cached pages unwritten.
// Results: engineOk in engine::state(); I/O failures are fatal (engine.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/datafile.h"
#include "engine/index_page.h"

namespace engine {

struct PathEntry {
  int32_t pageNo = 0;
  int32_t itemIndex = 0;  // the current item on the last entry; else the child followed
};

struct IndexFile {
  IndexFile() = default;
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  DataFile file;
  bool allowDuplicates = false;
  uint8_t keyLength = 0;
  int32_t rootPage = 0;   // live root; copied to file.rootPage on write-back
  int32_t pathDepth = 0;  // 0: no current position
  PathEntry path[page_format::kPathLevels + 1];  // entries 1..pathDepth
  int32_t cachedPages = 0;  // page stack slots this file holds

  bool isOpen() const { return file.isOpen(); }
};

// Creates (or truncates) an index file; keyLength is clamped to 41. A refusal is fatal.
bool createIndexFile(IndexFile& index, const std::string& name, uint8_t keyLength,
                     bool allowDuplicates);
// Opens an existing index file. engineOk false with the DOS code in ioStatus when the
// system refused; a stored page size other than this key length's is fatal (1004)
// unless acceptOtherRecordSize is set.
bool openIndexFile(IndexFile& index, const std::string& name, uint8_t keyLength,
                   bool allowDuplicates);
// Write back the file's cached pages and its status record, then close the file; or
// write back the pages, write the status record when its free chain or root page
// changed, and commit the file. Nothing for a closed file.
void closeIndexFile(IndexFile& index);
void flushIndexFile(IndexFile& index);

// insertKey and removeKey keep the tree's rules: the root holds 1 to 36 items and
// every other page 18 to 36, all leaves lie at one depth, entries ascend within and
// across pages, and no two entries are equal (indexfile.cpp states them in full). A
// page that breaks them on disk ends the operation in the damaged-file error (1006)
// with the tree as it was.
//
// engineOk true when added; false when an equal entry exists. The position is cleared.
bool insertKey(IndexFile& index, int32_t dataRef, std::string& key);
// engineOk true when removed (dataRef then holds the removed entry's); false when there
// is no such entry. The position is cleared.
bool removeKey(IndexFile& index, int32_t& dataRef, std::string& key);
// engineOk true when an entry with this key exists: positioned on it (on the first of
// its duplicates) with dataRef set. With duplicates allowed and no match, key and
// dataRef hold the next entry, if any.
bool findExact(IndexFile& index, int32_t& dataRef, std::string& key);
// engineOk true when an entry at or after key exists: positioned on the first such
// entry, key and dataRef set to it.
bool findAtLeast(IndexFile& index, int32_t& dataRef, std::string& key);
// The next (previous) entry; false past the end, after which the next step starts
// again from the first (last) entry. Without a position: the first (last) entry.
bool stepNext(IndexFile& index, int32_t& dataRef, std::string& key);
bool stepPrevious(IndexFile& index, int32_t& dataRef, std::string& key);
void resetPosition(IndexFile& index);

}  // namespace engine
