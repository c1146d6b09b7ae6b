// rmdemo: the screen kit's demonstration on the terminal. The demo itself is
// demo::runDemo(); this takes the terminal and hands it the command line.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal.h"
#include "tools/demo/demo.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  demo::DemoOptions options;
  std::string error;
  if (!demo::parseDemoSwitches(args, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (options.usage) {
    std::fputs(demo::usageText().c_str(), stdout);
    return 0;
  }
  platform::setCommandLine(std::move(args));
  try {
    platform::TerminalHost terminal;
    demo::runDemo(options);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "rmdemo: %s\n", e.what());
    return 1;
  }
}
