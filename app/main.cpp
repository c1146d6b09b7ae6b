// RMK: the catalogue program on the terminal. The program itself is app::runRmk().
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/csvcommands.h"
#include "app/mainprogram.h"
#include "platform/host.h"
#include "platform/terminal.h"
#include "support/launcher.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A file grown past the file-size limit (ulimit -f) is a write that fails, as on a
  // full disk, never a signal that ends the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help, --version and a wrong command line are answered before the terminal is
  // touched: they work with or without one.
  if (auto code = support::answerCommandLine(app::rmkCommandLine(), args)) return *code;
  // --export and --import do their work without the terminal.
  if (auto code = app::runCsvCommandLine(args)) return *code;
  platform::setCommandLine(args);
  try {
    platform::TerminalHost terminal;
    int code = platform::exitcode::kNoMemory;
    try {
      code = app::runRmk();
    } catch (const std::bad_alloc&) {
      // Memory refused other than by a failed allocation (worker threads the system
      // could not start), said as one is.
      support::heapFailureHandler();
    }
    platform::endProgram(code);
  } catch (const std::runtime_error& e) {
    // The terminal cannot show the program: said once, on standard error.
    std::fprintf(stderr, "RMK: %s\n", e.what());
    return platform::exitcode::kTerminal;
  }
}
