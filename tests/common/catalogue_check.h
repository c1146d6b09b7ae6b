// Test kit: a checker for a whole catalogue (the data file and its seven index files),
// read straight from disk.
//
// checkCatalogue lists every broken rule of a catalogue's file set:
// - the data file's status record and free chain are sound (checkDataFile), and every
//   deleted record lies on the free chain;
// - each index file is a sound B-tree (checkIndexFile) with the key length and the
//   duplicates rule of its key;
// - every live movie (record status 0) has exactly its seven keys, as buildKey builds
//   them from the stored record, in the seven indexes, and no index entry points to a
//   record that is not a live movie or carries a key other than that movie's;
// - memo chains are whole: every link inside the file, every record a memo record
//   (status -2), no cycles, at most N records; no memo record belongs to two movies and
//   none is left without an owner.
//
// Keys are built with the keyboard's case tables as they stand (catalog::keyUpperChar), as
// the programs build them. Check a catalogue after its files were flushed or closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct CatalogueCheck {
  std::vector<std::string> problems;
  int32_t slots = 0;         // slots of the data file, status record included
  int32_t movies = 0;        // live movie records
  int32_t memoRecords = 0;   // records with status -2
  int32_t freeRecords = 0;   // records on the free chain
  bool ok() const { return problems.empty(); }
  // The problems, one per line (for test failure messages).
  std::string report() const;
};

// Checks NAME.TSC and NAME.T1 .. NAME.T7 in directory (names found case-insensitively).
CatalogueCheck checkCatalogue(const std::string& directory, const std::string& name = "MYVIDS");

}  // namespace testkit
