// Opening a catalogue as RMK opens one, at start-up and when the user changes the
// catalogue. What went wrong before is put right first:
// - an interrupted repair in the data directory (catalog/replacement.h): a committed
//   replacement is completed and the user told so in one line; temporary files left
//   without one are removed;
// - a catalogue that a program did not close (catalog/inusemark.h: its in-use mark was
//   left behind by a crash, a kill or a power cut): its seven indexes are rebuilt from
//   the data file (the fast rebuild, without purging) under a progress bar, and the
//   user told in one line what was done.
// Then the file set is looked at (catalog/fileset.h: every file there, no other program
// holding one, the permissions allowing them to be read and written), opened (or
// created) through openCatalogueFiles() and its in-use mark made;
// closeCatalogueFilesCleanly() removes it again. A catalogue that cannot be used is
// refused with the reason; nothing of it is changed.
//
// What was put right is told through the opening report in force: RMK's screen shows a
// notice in a message box and a rebuild under a progress box (the report as the program
// starts); RMK's command line (csvcommands.h) writes both to standard error instead.
//
// Program-wide state: the opening report in force. Otherwise it works on
// CatalogueState (catalogue.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/fileset.h"
#include "catalog/movierecord.h"

namespace app {

using catalog::CatalogueNames;

// The cause of a new catalogue that the data directory's permissions refuse.
inline constexpr std::string_view kCannotCreateHere = "cannot be created: no permission to write in the data directory";

// Why a catalogue could not be opened: the kind of problem, the file concerned and the
// cause in words for the user (empty when it opened).
struct OpenOutcome {
  bool opened = false;
  catalog::FileSetProblem::Kind kind = catalog::FileSetProblem::Kind::kNone;
  std::string file;   // the file concerned (a name of the data directory), or ""
  std::string cause;  // what is wrong with it
};

// How opening tells the user what it put right before the catalogue could be used.
struct OpeningReport {
  std::function<void(const std::string& line)> notice;  // one line
  // A rebuild of the indexes begins (under its title), goes on, and ends.
  std::function<void(const std::string& title)> rebuildBegins;
  std::function<void(int64_t done, int64_t total)> rebuildProgress;
  std::function<void()> rebuildEnds;
};
// The report in force (replace its members to tell it another way), and the screen's
// report put back.
OpeningReport& openingReport();
void resetOpeningReport();

// Looks at catalogue `names` in directory `dir` as openCatalogue() would, without
// opening it or changing the catalogue in use: an interrupted repair there is put right
// first; then the catalogue is refused when another program has it open, or when its
// files are not there, not free to open or not sound (catalog/fileset.h). A catalogue
// whose in-use mark was left behind needs only a sound data file (its indexes are
// rebuilt when it is opened), and one without a data file is new (made when opened).
OpenOutcome checkCatalogue(const std::string& dir, const CatalogueNames& names);

// Opens the catalogue named by the file-name block in dataPath; filesReady tells the
// same as the result.
OpenOutcome openCatalogue();


}  // namespace app
