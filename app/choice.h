// Choosing the catalogue: the file dialog listing the data files NAME.TSC of the data
// directory, F2 to name a new catalogue, at start-up and by command 44.
//
// A catalogue is the set NAME.TSC and NAME.T1 .. NAME.T7 in one directory. A choice
// that ends on a file or with F2 moves the data directory to the directory shown in
// the dialog (the file dialog's dataDirectory, copied into CatalogueState::dataPath);
// Esc leaves it where it was.
//
// Command 44 (chooseCatalogue) never leaves the program without an open file set when
// it can help it: an empty name, or the catalogue in use chosen again, keeps the open
// catalogue as it is; a chosen set is looked at before the open one is closed
// (opening.h, checkCatalogue), and one that cannot be used (a file missing, empty or not
// a catalogue, held by another program, refused by its permissions) is refused with the
// reason while the catalogue in use stays open; one that still fails to open or to be
// created reopens the catalogue that was open before and says so.
//
// No program-wide state of its own: the dialog flags are the file dialog's, the names
// the record definition's file-name block.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kCatalogueNamePrompt = "File Name (do not add an extension)";
inline constexpr std::string_view kCatalogueNamePicture = "7U";
inline constexpr std::string_view kInvalidFileName = "Invalid File Name -- Please Re-Enter -- PRESS ANY KEY";
inline constexpr std::string_view kOverwriteQuestion = "WARNING--File Already Exists--Overwrite Yes/No";

// The catalogue name of a dialog result (a full path): the name part of the file,
// without directory and extension, spaces removed; empty for a directory alone.
std::string catalogueNameOfPath(std::string_view path);

// The name prompt for a new catalogue, repeated while an existing name is not
// confirmed and the last prompt was not left with Esc. The name typed, spaces removed
// (empty after Esc at the name prompt; the typed name after Esc at the overwrite
// question), and whether the last prompt was left with Esc.
struct CatalogueNameAnswer {
  std::string name;
  bool leftWithEsc = false;
};
CatalogueNameAnswer askCatalogueName();

// Start-up: the dialog (and the name prompt after F2); always sets the file-name block,
// to MYVIDS when no name results.
void chooseStartCatalogue();

// Command 44: when the user chose a catalogue, closes the open file set and opens (or
// creates) the chosen one; Esc changes nothing. Returns false only when no file set is
// open afterwards (the chosen one failed and the previous one could not be reopened).
bool chooseCatalogue();

}  // namespace app
