// Browsing the catalogue in the order of the current index, and finding a movie by key.
//
// The current index (CatalogueState::currentIndex) orders browsing; its position in the
// index file is kept on the movie on the form, and every operation here leaves it there.
// The movie on the form is CatalogueState::currentRecordNumber, read into the
// catalogue's record buffer; recordShown says whether there is one.
//
// "Enter Key" asks for a key (the prompt key, independent of the current index) and a
// value: one matching movie is shown at once, several open the movie list
// (movielist.h) at the first of them.
//
// Program-wide state: LookupState, reset by startLookup().
#pragma once

#include <cstdint>
#include <string>

#include "catalog/movierecord.h"

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

struct LookupState {
  int promptKey = 1;          // key last used at "Enter Key"
  std::string searchPrefix;   // the normalised text typed there, empty for "all"
};
LookupState& lookupState();
void startLookup();

// The data file and every index file are open.
bool catalogueFilesOpen();

// The catalogue holds no live record (or its files are not open).
bool catalogueEmpty();

// Reads record n into record when it is a stored movie (inside the file, in use).
bool readStoredMovie(int32_t n, MovieRecord& record);

// After an index step that found an entry: reads the movie of currentRecordNumber into
// the record buffer; a record that cannot be read as a movie (outside the file,
// deleted, a memo record) or an empty catalogue blanks the form. Returns (and leaves
// in recordShown) whether a movie is shown.
bool readMovie(int fileNumber = 1);

// The first movie of the current index (a blank form when there is none).
void firstMovie();
// Commands 1 and 2: the next or previous movie of the current index; the refusal tone at
// either end.
enum class BrowseDirection { Next, Previous };
void stepMovie(BrowseDirection direction);
// The last movie of the current index.
void lastMovie();

// Makes record n the current movie and brings the current index to it; a movie whose
// key is missing from the index gives "Index File mismatch, Press any Key" and the
// first movie. n <= 0 shows the first movie.
bool gotoRecord(int32_t n);

// Positions the current index on the entry of record n under key (the first entry at
// or after key, then on while the record differs and the key still begins with key).
// True when that entry was found.
bool resynchronise(int fileNumber, int32_t recordNumber, const std::string& key);

// After a record command: the current index brought to the movie on the form (its key
// into keyBuffer), or the first movie when it is not in the index.
void repositionCurrentMovie();

// Command 3: "Enter Key".
void lookupByKey();

}  // namespace app
