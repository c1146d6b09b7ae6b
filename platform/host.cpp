/*
 * Holds the process-wide host state in one lazily built static and offers it through free
 * functions. endProgram runs the exit procedures newest first, presents the console, calls the
 * replaceable end step, then writes the failure line and exits. shutdownProgram runs the shutdown
 * hook once, sets a signal failure line and takes the same way out. helpRows lays out the exit
 * status table for --help.
 */
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace platform {
namespace {

struct HostState {
  Host host;
  bool installed = false;
  std::vector<std::string> args;
  std::vector<std::function<void()>> exitProcedures;
  EndStep endStep;
  std::function<void()> shutdownHook;
  std::string programName = "RMK";
  std::string failureLine;
  bool screenHeld = false;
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

void setProgramName(std::string name) { state().programName = std::move(name); }
const std::string& programName() { return state().programName; }

void setFailureLine(const std::string& file, const std::string& cause) {
  std::string line = state().programName + ": ";
  if (!file.empty()) line += file + ": ";
  // Program RMK, file A.DAT and cause "bad" give "RMK: A.DAT: bad".
  line += cause;
  // One line: whatever the parts hold.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  state().failureLine = std::move(line);
}

const std::string& failureLine() { return state().failureLine; }
void clearFailureLine() { state().failureLine.clear(); }

void writeFailureLine() {
  HostState& s = state();
  // While the screen is held the line is kept for a later call. It is cleared before writing, so a
  // second call writes nothing until a new line is set.
  if (s.screenHeld || s.failureLine.empty()) return;
  const std::string line = s.failureLine + "\n";
  s.failureLine.clear();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void holdScreen(bool held) { state().screenHeld = held; }

void atProgramEnd(std::function<void()> procedure) {
  state().exitProcedures.push_back(std::move(procedure));
}

void runExitProcedures() {
  auto& procs = state().exitProcedures;
  while (!procs.empty()) {
    // Each procedure is taken out before it runs, so one that calls runExitProcedures again cannot
    // run twice. Procedures registered meanwhile run in the same loop.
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
  // A throwing end step (throwOnProgramEnd) leaves before the failure line is written or the
  // process exits, so the line stays for a test to read.
  if (state().endStep) state().endStep(exitCode);
  writeFailureLine();
  std::exit(exitCode);
}

void setShutdownHook(std::function<void()> hook) { state().shutdownHook = std::move(hook); }

void shutdownProgram(int signal) {
  // Taken out before it runs: a hook that ends up here again does not run twice.
  auto hook = std::move(state().shutdownHook);
  state().shutdownHook = nullptr;
  if (hook) hook();
  const char* name = ::strsignal(signal);
  // Signal 15 ends with code 143. The name in brackets is left out when strsignal gives none.
  setFailureLine("", "ended by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : ""));
  endProgram(exitcode::kSignalBase + signal);
}

std::string exitcode::helpRows(unsigned program) {
  constexpr size_t kIndent = 9;
  constexpr size_t kWidth = 80;
  std::string text;
  for (const Row& row : kTable) {
    if ((row.programs & program) == 0) continue;
    std::string line = "  " + (row.code == kSignalBase ? std::string("128+n") : std::to_string(row.code));
    // Codes are padded to column 9, where every meaning and each of its continuation lines start.
    line.resize(kIndent, ' ');
    // The meaning, its words wrapped under each other.
    std::string_view rest = row.meaning;
    while (!rest.empty()) {
      // With the indent of 9, room is 70, which keeps lines within 79 characters. The cut falls at
      // the last space within room, or hard at room for a word longer than that.
      size_t room = kWidth - 1 - line.size();
      size_t cut = rest.size() <= room ? rest.size() : rest.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = std::min(rest.size(), room);
      line += rest.substr(0, cut);
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      text += line + "\n";
      line.assign(kIndent, ' ');
    }
  }
  return text;
}

bool isTerminal(StandardStream stream) {
  return isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

}  // namespace platform
