// mkdemo: creates the demo catalogue in a directory.
//
//   mkdemo [--force] [--source FILE] DIRECTORY
//
// Without --source the movies come from the source compiled into the tool. An existing
// catalogue in DIRECTORY is kept unless --force is given. Problems are reported on
// standard error with exit code 1.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/engine.h"
#include "platform/host.h"
#include "tools/mkdemo/demo.h"

namespace {

int usage() {
  std::cerr << "usage: mkdemo [--force] [--source FILE] DIRECTORY\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::string source;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force") {
      force = true;
    } else if (arg == "--source" && i + 1 < argc) {
      source = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (directory.empty()) {
      directory = arg;
    } else {
      return usage();
    }
  }
  if (directory.empty()) return usage();

  std::string text;
  std::string sourceName = "movies.txt";
  if (source.empty()) {
    text = std::string(mkdemo::demoSourceText());
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      std::cerr << "mkdemo: cannot read " << source << "\n";
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    sourceName = source;
  }

  const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, sourceName);
  for (const std::string& e : parsed.errors) std::cerr << e << "\n";
  if (!parsed.ok()) return 1;

  // A failing disk ends the run through the engine's fatal path (its three lines on
  // standard error and AFIOERR.OR in the directory): that is a failure of the tool.
  platform::setEndStep([](int) { std::exit(1); });
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(directory, parsed.movies, force);
  if (!built.ok) {
    std::cerr << "mkdemo: " << built.error << "\n";
    return 1;
  }
  std::cout << "mkdemo: " << built.movies << " movies (" << built.memoRecords << " memo records) in "
            << directory << "\n";
  return 0;
}
