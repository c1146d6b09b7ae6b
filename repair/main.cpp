// AFFIX: the repair utility on the terminal. The program itself is repair::runAffix().
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal.h"
#include "repair/affix.h"
#include "repair/commandline.h"
#include "support/launcher.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A file grown past the file-size limit (ulimit -f) is a write that fails, as on a
  // full disk, never a signal that ends the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help, --version and a wrong command line are answered before the terminal is
  // touched: they work with or without one.
  if (auto code = support::answerCommandLine(repair::affixCommandLine(), args)) return *code;
  platform::setCommandLine(args);
  try {
    platform::TerminalHost terminal;
    try {
      return repair::runAffix();
    } catch (const std::bad_alloc&) {
      // Memory refused other than by a failed allocation (worker threads the system
      // could not start), said as one is.
      support::heapFailureHandler();
      return platform::exitcode::kNoMemory;
    }
  } catch (const std::runtime_error& e) {
    // The terminal cannot show the program: said once, on standard error.
    std::fprintf(stderr, "AFFIX: %s\n", e.what());
    return platform::exitcode::kTerminal;
  }
}
