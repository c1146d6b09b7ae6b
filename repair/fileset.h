// The repair utility's files: the temporary files in the data directory, opening the
// catalogue's data file and creating the new files, putting the new files in place of
// the old ones, and throwing the new files away.
#pragma once

#include <string>

namespace repair {

// The full path of a file of the data directory.
std::string dataPath(const std::string& name);

// Opens the old data file and creates the temporary index files. False (with nothing
// left open or created, and `refused` naming the file) when the data file cannot be
// opened (missing, or held by another program) or a temporary index file cannot be
// created.
bool openFileSet(std::string& refused);

// Creates the temporary data file for purging. False when it cannot be created.
bool createTemporaryDataFile();

// Ends the passes' files and puts the new files in place as a whole
// (catalog/replacement.h): the old data file is closed (only rewritten when it stays,
// i.e. without purging), every new file is closed through the engine and brought to the
// disk, the replacement is committed, each new file renamed over its old file and the
// commit marker removed. A failure before the commit (a new file that cannot be brought
// to the disk, an old file that a rename cannot replace, a marker that cannot be
// written) removes the temporary files, reports the failure and ends the program with
// the old file set untouched; a rename that fails after it is reported and ends the
// program, and the next start of RMK or AFFIX completes the renames. Once the new files
// are in place the catalogue's in-use mark (catalog/inusemark.h) is removed.
void replaceFileSet();

// Throws the new files away: closes them without writing and erases them; releases the
// old data file without writing to it. Safe to call at any time.
void discardTemporaryFiles();

}  // namespace repair
