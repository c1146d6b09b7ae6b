// AFFIX: the repair utility on the terminal. The program itself is repair::runAffix().
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal.h"
#include "repair/affix.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  platform::setCommandLine(std::move(args));
  try {
    platform::TerminalHost terminal;
    return repair::runAffix();
  } catch (const std::runtime_error& e) {
    // The terminal cannot show the program: said once, on standard error.
    std::fprintf(stderr, "AFFIX: %s\n", e.what());
    return platform::exitcode::kTerminal;
  }
}
