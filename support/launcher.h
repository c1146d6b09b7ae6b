// The launcher block, the log-on level, the program's own path, the search path for
// the programs' files, and the heap-failure handler.
//
// Start-up (initLauncher) runs before every other module except the console: it
// installs the heap-failure handler, finds the block the menu program handed over
// (the argument "AFGV" followed by eight characters names the POSIX shared memory
// object "/AFGV" + those characters) or makes one of its own, notes the program's
// path and builds the search path. A block from the menu program stays mapped for the
// run and is left converted for the menu program; a block of our own is freed by the
// exit procedure registered at start-up. All of it lives in one module state that
// start-up resets, so a program can start several times in one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/launcherblock.h"

namespace support {

// What start-up works from; launcherStartupFromProcess() fills it from the process.
struct LauncherStartup {
  std::vector<std::string> args;  // the command line without the program name
  std::string programPath;        // the program's own file; empty when unknown
  std::string afpath;             // value of AFPATH ("" when unset)
  std::string path;               // value of PATH ("" when unset)
  std::string dataDirectory;      // the installed data directory
  // Reserves the memory of a block of our own (released with std::free); nullptr when
  // there is none.
  std::function<void*(size_t)> reserve;
};

LauncherStartup launcherStartupFromProcess();

// Module start-up. When no block can be reserved, writes "Unable To Locate/Allocate
// The Requested Global Variable Space" and ends the program with exitcode::kNoMemory.
void initLauncher(const LauncherStartup& startup);
void initLauncher();

// The shared memory object an "AFGV" argument names; empty for any other argument.
std::optional<std::string> launcherObjectName(std::string_view arg);

// The block in use. Precondition: start-up has run.
LauncherBlock launcherBlock();
// The user's log-on level (0 before start-up).
uint8_t logOnLevel();
// True when the block came from the menu program.
bool launched();
// True when the program made the block itself.
bool blockOwned();

// The program's own file: full path, directory (with its trailing "/"), name, and
// extension (with its ".", empty when there is none).
struct ProgramPath {
  std::string full;
  std::string directory;
  std::string name;
  std::string extension;
};
const ProgramPath& programPath();
ProgramPath splitProgramPath(const std::string& fullPath);

// The search path: the directories of AFPATH, then of PATH (both split on ":"), then
// the program's directory, then the installed data directory; empty parts left out.
const std::vector<std::string>& searchPath();

// Looks a file up in the current directory, then in each directory of the search
// path in order (names matched case-insensitively). The full path of the first file
// found, or "" when there is none. An absolute name is only looked up as it is.
std::string findOnSearchPath(const std::string& name);

// The heap-failure handler: clears the screen, shows the box
// "NOT ENOUGH MEMORY Press Any Key to Continue" in black on white at rows 10-12,
// waits for a key, clears the screen and ends the program with exitcode::kNoMemory.
void heapFailureHandler();
inline constexpr std::string_view kNotEnoughMemory = "NOT ENOUGH MEMORY Press Any Key to Continue";
inline constexpr std::string_view kNoBlockSpace =
    "Unable To Locate/Allocate The Requested Global Variable Space";

}  // namespace support
