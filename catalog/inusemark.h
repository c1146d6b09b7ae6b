// The mark of a catalogue open for writing: the small file NAME.USE beside the
// catalogue's eight files (whose formats it leaves alone).
//
// RMK writes the data file through to the disk after every change but keeps index pages
// in its page cache until a flush or the close. A program that ends without closing the
// catalogue (a crash, a kill, a power cut, a fatal error) can therefore leave index files
// that do not know every movie of the data file. RMK makes the mark (written and brought
// to the disk with its directory) when it opens a catalogue, keeps it open and locked
// while it has the catalogue open, and removes it only when it closes the catalogue
// cleanly. A mark that is there but held by no program was left behind: the next opening
// rebuilds the indexes from the data file first. AFFIX, whose repair leaves indexes that
// match the data file, removes the mark too.
//
// The mark also keeps the last write over a data-file slot that crosses a page boundary
// (engine/datafile.h, SlotJournal), brought to the disk before the slot is written: a
// program stopped inside such a write leaves a record half old and half new, and the
// next opening writes the kept image again (completeKeptWrite) before anything reads
// the data file. The mark file is "RMK\n", then the kept write: the tag "SLOT", the
// slot number and the slot length (little-endian 32-bit), the slot's bytes, and a
// 64-bit FNV-1a checksum of the tag to the bytes. A kept write that does not check is
// one the program was stopped in, before it touched the data file, and is ignored.
//
// Operations return 0 or a DOS error number (platform/files.h).
#pragma once

#include <memory>
#include <string>

#include "catalog/movierecord.h"
#include "engine/datafile.h"

namespace platform {
class OpenFile;
}

namespace catalog {

// "NAME.USE" for catalogue NAME.
std::string inUseMarkName(const CatalogueNames& names);

enum class InUseMarkState {
  kNone,        // no mark: the catalogue was closed cleanly
  kLeftBehind,  // a mark nobody holds: the program that made it did not close it
  kHeld,        // a program has the catalogue open right now
};
InUseMarkState inUseMarkState(const std::string& dir, const CatalogueNames& names);

// Removes a mark nobody holds (AFFIX after a repair); 0 when there is none.
int removeInUseMark(const std::string& dir, const CatalogueNames& names);

// Makes again the write a mark nobody holds has kept, over the data file, and brings it
// to the disk; the mark then keeps none. Nothing (0) when there is no mark, another
// program holds it, or it keeps no whole write for a slot the data file has.
int completeKeptWrite(const std::string& dir, const CatalogueNames& names);

// The mark of the catalogue a program has open: made by set(), removed by clear(),
// released (the file left in place) by release() or when the object goes.
class InUseMark : public engine::SlotJournal {
 public:
  InUseMark();
  ~InUseMark() override;
  InUseMark(InUseMark&&) noexcept;
  InUseMark& operator=(InUseMark&&) noexcept;

  // Makes the mark for catalogue `names` in `dir`, brought to the disk with the
  // directory, and holds it.
  int set(const std::string& dir, const CatalogueNames& names);
  // The catalogue was closed cleanly: the mark is removed (and the directory brought
  // to the disk). Nothing when no mark is held.
  int clear();
  // The program stops holding the mark but leaves it in place (the next opening then
  // rebuilds the indexes). Nothing when no mark is held.
  void release();
  bool held() const { return file_ != nullptr; }

  // Keeps the bytes about to go into data-file slot n in the mark, on the disk. Nothing
  // when no mark is held.
  int keep(int32_t n, const uint8_t* bytes, size_t length) override;

 private:
  std::unique_ptr<platform::OpenFile> file_;
  std::string dir_;
  std::string path_;
};

}  // namespace catalog
