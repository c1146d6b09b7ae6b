// The catalogue program's shared state and its file set.
//
// CatalogueState holds the program-wide variables of RMK: the browsing position, the
// display and shutdown flags, the data directory, the desktop fill, the one movie record
// buffer every command works through, and the open catalogue files (one data file and
// the seven index files, owned here while they are open). resetCatalogueState() is its
// start-up. The report choices are the reports layer's (reports/options.h).
//
// The file set (catalog/fileset.h) is named by the record definition's file-name block
// (catalog/movierecord.h) and lies in dataPath.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "catalog/fileset.h"
#include "catalog/inusemark.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

inline constexpr int kFormFieldCount = 22;

struct CatalogueState {
  int currentIndex = 1;              // key ordering the browsing, 1..7 (1: title)
  int32_t currentRecordNumber = 0;   // movie on the form; 0 when none
  bool recordShown = false;          // the form holds a current movie
  bool displayEnabled = true;        // the form is redrawn after record changes
  bool filesReady = false;           // the whole file set is open
  bool quitRequested = false;        // the main loop ends after the current key
  bool exitMode = false;             // false at start-up, true at shutdown
  std::array<bool, kFormFieldCount> fieldJump{};  // form fields 1..22 at [0..21]
  std::string keyBuffer;             // the key last built to reposition the index
  std::string dataPath;              // the data directory ("" is the current one)
  uint8_t desktopChar = ' ';         // what is painted behind all windows
  uint8_t desktopAttr = 0x0F;

  MovieRecord record;                // the catalogue's one record buffer

  // The open file set: opened by openCatalogueFiles, closed by closeCatalogueFiles.
  FileSet files;
  // The mark of the open catalogue (catalog/inusemark.h), made when RMK opens it
  // (opening.h) and removed only by a clean close.
  InUseMark inUse;

  // Index file of key k (1..7); precondition: the files are open.
  engine::IndexFile& index(int k) { return files.index(k); }
  engine::DataFile& data() { return files.data(); }
};

CatalogueState& catalogue();
// The module's start-up (after the engine's): every field back to its start value.
// Files still open from an earlier run are released unwritten, their handles closed.
void resetCatalogueState();

// The path of a catalogue file in dataPath.
std::string catalogueFilePath(const std::string& fileName);

// Opening, the clean close and the flush are file operations: a suspension (Ctrl-Z)
// waits for their end (platform/suspend.h). The close of the fatal-error hook is not.
//
// Opens the data file and the seven index files named by the file-name block, in
// dataPath. When the data file is missing (and only then) the whole set is created
// instead. On any failure everything opened or created is closed again and filesReady
// stays false; a file held by another program is such a failure. The field table is
// rebuilt first.
void openCatalogueFiles();

// Closes and frees the data file and the index files that are open; filesReady
// becomes false. The in-use mark stays where it is (only released), so that the next
// opening rebuilds the indexes: this is the close of the fatal-error hook and of a
// program ended from outside in the middle of a command. Safe to call when nothing is
// open.
void closeCatalogueFiles();

// The clean close: every open file written back and brought to the disk, closed, and
// then the in-use mark removed.
void closeCatalogueFilesCleanly();

// Writes back and commits the data file and the seven index files (F3).
void flushCatalogueFiles();

}  // namespace app
