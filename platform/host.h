// The host: the one place the rest of the system reaches the machine through.
//
// A Host bundles the console, key input, clock and speaker in force. Exactly one is
// installed at a time: the terminal host in the programs' main(), a headless host in
// tests. The installer owns the objects; host() only refers to them.
//
// The host also keeps the command line (each module's start-up scans it for its own
// switches) and the exit chain: procedures registered at start-up that run, last
// registered first, when the program ends through endProgram(). The final step of
// endProgram() is replaceable so that tests can observe a program's end instead of
// losing the test process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/input.h"
#include "platform/speaker.h"

namespace platform {

struct Host {
  Console* console = nullptr;
  KeyInput* input = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
};

// The installed host. Precondition: a host is installed.
Host& host();
bool hostInstalled();
void installHost(const Host& h);
void uninstallHost();

// The program's arguments, without the program name.
const std::vector<std::string>& commandLine();
void setCommandLine(std::vector<std::string> args);

// Registers an exit procedure. Procedures run last-registered first.
void atProgramEnd(std::function<void()> procedure);
// Runs and forgets the registered exit procedures (also used by tests between runs).
void runExitProcedures();

// Thrown by the test end step: a program ended with this exit code.
struct ProgramEnded {
  int exitCode = 0;
};

// The last step of endProgram(): by default the process exits with the code.
using EndStep = std::function<void(int exitCode)>;
void setEndStep(EndStep step);
// Installs the end step that throws ProgramEnded (for in-process program tests).
void throwOnProgramEnd();

// Ends the program: runs the exit procedures, then the end step. Does not return.
[[noreturn]] void endProgram(int exitCode);

// The shutdown hook: what the program must do before it is ended from outside (the
// terminal closed, a system shutdown), typically closing its open files cleanly.
// The terminal's key input calls shutdownProgram() from the main thread when such a
// request arrives; shutdownProgram() runs the hook once and then ends the program
// through endProgram(0). Setting a hook replaces the previous one.
void setShutdownHook(std::function<void()> hook);
[[noreturn]] void shutdownProgram();

}  // namespace platform
