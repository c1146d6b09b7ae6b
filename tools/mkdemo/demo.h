// mkdemo: builds the demo catalogue (MYVIDS.TSC and MYVIDS.T1 .. T7) from its readable
// source, data/demo/movies.txt, whose format data/demo/README.md describes.
//
// parseDemoSource turns the source into finished movie records (every field at its
// stored width, as the entry form stores it) and memo texts; a source it cannot take
// is refused with "file:line: reason" messages. buildDemoCatalogue writes the records
// through the record engine, the key builder and the memo chain code, exactly as the
// catalogue program adds a movie. The built-in source (the text of movies.txt, compiled
// into the tool) is demoSourceText().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/movierecord.h"

namespace mkdemo {

struct DemoMovie {
  catalog::MovieRecord record;  // status 0, memo field 0
  std::string memo;         // a memo buffer (4096 characters), all spaces for none
  int line = 0;             // where its block starts in the source
};

struct ParseResult {
  std::vector<DemoMovie> movies;
  std::vector<std::string> errors;  // "name:line: reason"
  bool ok() const { return errors.empty(); }
};

ParseResult parseDemoSource(std::string_view text, const std::string& sourceName);

// The source compiled into the tool.
std::string_view demoSourceText();

struct BuildResult {
  bool ok = false;
  std::string error;  // why nothing was built
  int movies = 0;
  int memoRecords = 0;
};

// Creates NAME.TSC and NAME.T1 .. NAME.T7 in directory from the movies, in their order.
// Refuses when the directory does not exist, or when any of the eight files exists and
// overwrite is false. Starts the record engine afresh.
BuildResult buildDemoCatalogue(const std::string& directory, const std::vector<DemoMovie>& movies,
                               bool overwrite, std::string_view name = catalog::kDefaultCatalogueName);

}  // namespace mkdemo
