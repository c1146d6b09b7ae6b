#include "platform/host.h"

#include <cstdlib>

namespace platform {
namespace {

struct HostState {
  Host host;
  bool installed = false;
  std::vector<std::string> args;
  std::vector<std::function<void()>> exitProcedures;
  EndStep endStep;
  std::function<void()> shutdownHook;
};

HostState& state() {
  static HostState s;
  return s;
}

}  // namespace

Host& host() { return state().host; }
bool hostInstalled() { return state().installed; }

void installHost(const Host& h) {
  state().host = h;
  state().installed = true;
}

void uninstallHost() {
  state().host = Host{};
  state().installed = false;
}

const std::vector<std::string>& commandLine() { return state().args; }
void setCommandLine(std::vector<std::string> args) { state().args = std::move(args); }

void atProgramEnd(std::function<void()> procedure) {
  state().exitProcedures.push_back(std::move(procedure));
}

void runExitProcedures() {
  auto& procs = state().exitProcedures;
  while (!procs.empty()) {
    auto p = std::move(procs.back());
    procs.pop_back();
    if (p) p();
  }
}

void setEndStep(EndStep step) { state().endStep = std::move(step); }

void throwOnProgramEnd() {
  setEndStep([](int code) { throw ProgramEnded{code}; });
}

void endProgram(int exitCode) {
  runExitProcedures();
  if (hostInstalled() && host().console) host().console->present();
  if (state().endStep) state().endStep(exitCode);
  std::exit(exitCode);
}

void setShutdownHook(std::function<void()> hook) { state().shutdownHook = std::move(hook); }

void shutdownProgram() {
  // Taken out before it runs: a hook that ends up here again does not run twice.
  auto hook = std::move(state().shutdownHook);
  state().shutdownHook = nullptr;
  if (hook) hook();
  endProgram(0);
}

}  // namespace platform
