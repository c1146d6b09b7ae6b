// Test kit: the whole catalogue program RMK run in-process on a headless host.
//
// RmkHarness makes a temporary directory (removed afterwards), installs a headless host
// and the test end step (platform::throwOnProgramEnd), and runs app::runRmk() with the
// current directory set to the temporary directory, so that the catalogue files,
// SETUP.DAT and AFIOERR.OR land there. The program finds the shipped screens and the
// menu file through AFPATH, which points at the build's bin directory (or at another
// directory a test chooses); the settings block file goes to a configuration directory
// inside the temporary directory (XDG_CONFIG_HOME). The environment and the current
// directory are put back after each run.
//
// Keys are scripted on keys() before run(); run() may be called several times on the
// same directory (a restart). A run whose script ran out while the program still waited
// for a key is reported (scriptExhausted) and its catalogue files are closed, so the
// files can still be checked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"

#include "platform/headless.h"

namespace rmktest {

// The build's bin directory with the compiled screens and the menu file.
std::string shippedDataDirectory();

struct RunOutcome {
  int exitCode = -1;
  bool endedByProgramEnd = false;  // through platform::endProgram (e.g. a fatal error)
  bool scriptExhausted = false;
  bool returned() const { return !scriptExhausted; }
};

class RmkHarness {
 public:
  RmkHarness();
  ~RmkHarness();
  RmkHarness(const RmkHarness&) = delete;
  RmkHarness& operator=(const RmkHarness&) = delete;

  platform::HeadlessHost& host() { return host_; }
  platform::ScriptedInput& keys() { return host_.keys(); }
  platform::HeadlessConsole& console() { return host_.console(); }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Where the program looks for its screens (AFPATH); the shipped data by default.
  void setDataDirectory(const std::string& directory) { afpath_ = directory; }
  // Copies the shipped screens and menu file into a directory (for tests that damage
  // or remove one of them).
  static void copyShippedData(const std::string& toDirectory);

  // Runs RMK with these command-line arguments.
  RunOutcome run(const std::vector<std::string>& args = {});

  // The whole screen as text, rows joined by '\n'.
  std::string screen() const;
  bool screenHas(const std::string& text) const;
  std::string row(int r) const { return host_.console().rowText(r); }

  // The settings block file of RMK under the harness's configuration directory.
  std::string settingsFile() const;

  // Typical scripts: the space bar at the opening window and Esc in the file list (the
  // catalogue MYVIDS); Alt-X and Enter (the quit prompt's default Y) and the key that
  // closes the final opening window.
  void scriptStart();
  void scriptQuit();

 private:
  mutable platform::HeadlessHost host_;
  std::string dir_;
  std::string afpath_;
};

// The hot letter (upper case) of the shipped menu file's item of this type and target
// ('M' and a menu number, 'P' and a command number), so that scripts follow the menu
// texts; 0 when there is none.
char hotLetter(char type, int target);
// Types the hot letters that lead from the main menu to a command: the submenu's letter
// (when menu is not 1) and the command's.
void chooseCommand(platform::ScriptedInput& keys, int menu, app::Command command);

// Writes bytes to a file (replacing it).
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace rmktest
