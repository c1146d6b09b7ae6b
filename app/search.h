// Searching the catalogue under the query (command 24 from the query screen): every
// movie in the order of a key, tested against the query's conditions, with a stop on
// each match.
//
// The pass reads the movies through the index (an entry, then its record) into the
// catalogue's record buffer and counts them; it ends past the last entry or at the
// first entry whose record cannot be read as a movie. On a one-row line over the bottom
// row it shows "Movies Read = r    Matches = m"; at a match the movie is shown on the
// entry form and the user answers N)ext, E)dit (the movie is edited and the pass goes on
// from the movie's place in the index, which an edit of its key moves) or Q)uit. The
// counts line is redrawn at most every 50 ms while the pass runs, and always at a stop
// and at the end. At the end the line waits for a key, the query is cleared, and the
// form shows the last match, or the movie shown before the search when nothing
// matched.
//
// SearchPass is the pass without the screen: the benchmarks and tests run it on their
// own files.
//
// Program-wide state: none of its own; the catalogue's (catalogue.h) and the query's
// (reports/queryscreen.h).
#pragma once

#include <cstdint>
#include <string>

#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"
#include "reports/query.h"

namespace app {

inline constexpr std::string_view kSearching = "***** Searching *****";
inline constexpr std::string_view kSearchChoices = "N)ext  E)dit  Q)uit";
inline constexpr std::string_view kSearchPressAnyKey = "      PRESS ANY KEY";

// "Movies Read = " + read + "    Matches = " + matches.
std::string searchCountsLine(int32_t read, int32_t matches);

// The pass over one index and its data file, from the index's first entry.
class SearchPass {
 public:
  enum class Step { Match, NoMatch, End };

  SearchPass(engine::IndexFile& index, engine::DataFile& data, const reports::QueryMatcher& matcher);

  // Reads the next movie of the index into record (its record number and key into the
  // arguments) and tests it. End past the last entry or when the entry's record is not
  // a movie (outside the file, deleted, a memo record); record is then left as it was.
  Step step(catalog::MovieRecord& record, int32_t& recordNumber, std::string& key);

  // Puts the index on the entry of record recordNumber under key (after an edit), so
  // that the pass goes on after it. False when the index has no such entry.
  bool resumeAfter(int32_t recordNumber, const std::string& key);

  int32_t read() const { return read_; }
  int32_t matches() const { return matches_; }

 private:
  engine::IndexFile& index_;
  engine::DataFile& data_;
  const reports::QueryMatcher& matcher_;
  int32_t read_ = 0;
  int32_t matches_ = 0;
};

// The search over key k (1..7; command 24 passes 1, the title index) under the query of
// the query screen. Precondition: the catalogue files are open and the entry form is on
// the screen.
void searchMovies(int k);

}  // namespace app
