// mkdemo: creates the demo catalogue in a directory. Installed as rmk-demo.
//
//   mkdemo [--force] [--source FILE] DIRECTORY
//
// Without --source the movies come from the source compiled into the tool. An existing
// catalogue in DIRECTORY is kept unless --force is given. Problems are reported on
// standard error with exit code 1; a wrong command line gives the usage there and
// exit code 2; --help and --version answer on standard output.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/host.h"
#include "support/commandline.h"
#include "tools/mkdemo/demo.h"

namespace {

// The name the tool was started under (mkdemo in the build, rmk-demo installed).
std::string toolName(const char* argv0) {
  std::string name = argv0 != nullptr ? argv0 : "mkdemo";
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = toolName(argc > 0 ? argv[0] : nullptr);
  const std::string synopsis = "Usage: " + name + " [--force] [--source FILE] DIRECTORY\n";
  const support::ProgramCommandLine program{
      name,
      synopsis,
      "Makes the Reelmark demo catalogue MYVIDS (MYVIDS.TSC, MYVIDS.T1 .. MYVIDS.T7) in\n"
      "DIRECTORY, so that RMK can be tried at once: start RMK DIRECTORY and choose\n"
      "MYVIDS.TSC. An existing catalogue there is kept.\n"
      "\n"
      "  --force          make the catalogue anew even when one is there\n"
      "  --source FILE    take the movies from FILE instead of the built-in list\n"
      "  -h, --help       show this help and end\n"
      "  --version        show the version and end\n",
      {{"--force", "", 0, 0}, {"--source", "FILE", 1, 0}},
  };
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto code = support::answerCommandLine(program, args)) return *code;
  auto usage = [&] {
    std::cerr << support::misuseText(program, "one DIRECTORY is needed");
    return platform::exitcode::kUsage;
  };

  bool force = false;
  std::string source;
  std::string directory;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--force") {
      force = true;
    } else if (arg == "--source") {
      source = args[++i];  // there is one: answerCommandLine() refuses it missing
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
