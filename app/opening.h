// Opening a catalogue as RMK opens one, at start-up and when the user changes the
// catalogue: what an interrupted repair left in the data directory is put right first
// (catalog/replacement.h: a committed replacement is completed and the user told so in
// one line; temporary files without one are removed), then the file set is opened (or
// created) through openCatalogueFiles().
//
// No program-wide state of its own: it works on CatalogueState (catalogue.h).
#pragma once

#include <string>

namespace app {

// Why a catalogue could not be opened: the file concerned and the cause, in words
// for the user ("" when it opened).
struct OpenOutcome {
  bool opened = false;
  std::string file;   // the file concerned (a name of the data directory), or ""
  std::string cause;  // what is wrong with it
};

// Opens the catalogue named by the file-name block in dataPath; filesReady tells the
// same as the result.
OpenOutcome openCatalogue();

}  // namespace app
