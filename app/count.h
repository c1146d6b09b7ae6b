// Counting the movies (command 42): every entry of the title index is read, so the
// count also shows whether the title index and the data file agree.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Reads every entry of the title index and the movie it names; stops at the first
// entry whose record cannot be read as a movie. The number read. Precondition: the
// catalogue files are open. The record buffer is not touched.
int32_t countTitleIndex();

// The count's message: "Records Used = " + the count in 6 places + "     PRESS ANY KEY TO EXIT".
std::string countMessage(int32_t count);

// The count with its "***** COUNTING *****" line and the "Movie Count" box, which waits
// for a key. recordShown is false afterwards (the caller shows the first movie).
void countMovies();

}  // namespace app
