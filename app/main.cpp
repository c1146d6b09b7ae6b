// RMK: the catalogue program on the terminal. The program itself is app::runRmk().
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/csvcommands.h"
#include "app/mainprogram.h"
#include "platform/host.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // --export and --import do their work without the terminal.
  if (auto code = app::runCsvCommandLine(args)) return *code;
  platform::setCommandLine(std::move(args));
  try {
    platform::TerminalHost terminal;
    const int code = app::runRmk();
    platform::endProgram(code);
  } catch (const std::runtime_error& e) {
    // The terminal cannot show the program: said once, on standard error.
    std::fprintf(stderr, "RMK: %s\n", e.what());
    return platform::exitcode::kTerminal;
  }
}
