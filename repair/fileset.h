// The repair utility's files: the temporary files in the data directory, opening the
// catalogue's data file and creating the new files, putting the new files in place of
// the old ones, and throwing the new files away.
#pragma once

#include <string>

namespace repair {

// The full path of a file of the data directory.
std::string dataPath(const std::string& name);

// Opens the old data file and creates the temporary index files. False (with nothing
// left open or created) when the data file cannot be opened (missing, or held by
// another program) or a temporary index file cannot be created.
bool openFileSet();

// Creates the temporary data file for purging. False when it cannot be created.
bool createTemporaryDataFile();

// Ends the passes' files and puts the new files in place: the old data file is closed
// (only rewritten when it stays, i.e. without purging), every new file is closed through
// the engine and brought to the disk, then each is renamed over its old file and the
// directory is brought to the disk. A failure to bring a new file to the disk removes
// the temporary files, reports the failure and ends the program with the old file set
// untouched; a failed rename is reported and ends the program (files renamed before it
// stay replaced, the remaining new files stay under their temporary names).
void replaceFileSet();

// Throws the new files away: closes them without writing and erases them; releases the
// old data file without writing to it. Safe to call at any time.
void discardTemporaryFiles();

}  // namespace repair
