/*
 * Implements RmkHarness and its helpers. The constructor makes a temporary directory and installs
 * the program-end step. run() wraps app::runRmk() in scoped changes to AFPATH, XDG_CONFIG_HOME and
 * the current directory, and turns the two exceptions a headless run can end with into RunOutcome
 * fields. After the try block, run() clears the shutdown hook and runs the exit procedures,
 * whether the program returned or threw one of those two. The free helpers read the menu source at
 * test time to find hot letters, so scripts follow the menu texts.
 */
#include "tests/common/rmk_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "app/catalogue.h"
#include "app/mainprogram.h"
#include "platform/host.h"
#include "platform/keycodes.h"

namespace rmktest {

namespace fs = std::filesystem;

namespace {

// An environment variable set for a scope and put back afterwards.
class ScopedEnv {
 public:
  // saved_ gets a value only when the variable was set. An empty optional means the destructor
  // unsets the variable, so one that was absent does not come back as an empty string.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; this holds for the string
  // literals that run() passes.
  const char* name_;
  std::optional<std::string> saved_;
};

class ScopedDirectory {
 public:
  // The old directory is taken in the initialiser list, before the change. If the change throws,
  // the object is never built and there is nothing to put back.
  explicit ScopedDirectory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedDirectory() {
    // The error_code form keeps the destructor from throwing when the old directory has gone; the
    // current directory then stays where it is.
    std::error_code ec;
    fs::current_path(saved_, ec);
  }
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;

 private:
  fs::path saved_;
};

std::string makeTempDirectory() {
  // mkdtemp replaces the six X's in place, so it needs the string's writable buffer, which the
  // non-const data() gives.
  std::string pattern = (fs::temp_directory_path() / "rmk-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  return pattern;
}

}  // namespace

std::string shippedDataDirectory() { return RMK_SHIPPED_DATA; }

RmkHarness::RmkHarness() : dir_(makeTempDirectory()), afpath_(shippedDataDirectory()) {
  // run() relies on this to catch platform::ProgramEnded instead of the process ending.
  platform::throwOnProgramEnd();
}

RmkHarness::~RmkHarness() {
  // The catalogue files are closed before the directory is removed, so no open handle points into
  // it.
  app::closeCatalogueFiles();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void RmkHarness::copyShippedData(const std::string& toDirectory) {
  fs::create_directories(toDirectory);
  for (const auto& entry : fs::directory_iterator(shippedDataDirectory())) {
    if (!entry.is_regular_file()) continue;
    // Extensions are compared case-sensitively, so a file with a lower-case extension is not
    // copied.
    const std::string ext = entry.path().extension().string();
    if (ext == ".MEN" || ext == ".DSW" || ext == ".DSH" || ext == ".AFW" || ext == ".AFH" || ext == ".CFG" ||
        ext == ".DEF") {
      fs::copy_file(entry.path(), fs::path(toDirectory) / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
}

RunOutcome RmkHarness::run(const std::vector<std::string>& args) {
  RunOutcome outcome;
  // Declaration order matters: the environment is set before the directory changes, and
  // destructors run in reverse order, so the directory comes back first and the variables after
  // it.
  ScopedEnv afpath("AFPATH", afpath_);
  ScopedEnv config("XDG_CONFIG_HOME", dir_ + "/config");
  ScopedDirectory cwd(dir_);
  platform::setCommandLine(args);
  try {
    outcome.exitCode = app::runRmk();
  } catch (const platform::ProgramEnded& e) {
    outcome.exitCode = e.exitCode;
    outcome.endedByProgramEnd = true;
  } catch (const platform::ScriptExhausted&) {
    outcome.scriptExhausted = true;
    // The files are closed here so that a test can still check them with the checker after the
    // script ran out.
    app::closeCatalogueFiles();
  }
  // The catch blocks fall through to here, so these two steps run after a normal return and after
  // either caught exception.
  platform::setShutdownHook(nullptr);
  platform::runExitProcedures();
  return outcome;
}

std::string RmkHarness::screen() const { return host_.console().screenText(); }

bool RmkHarness::screenHas(const std::string& text) const { return screen().find(text) != std::string::npos; }

std::string RmkHarness::settingsFile() const { return dir_ + "/config/reelmark/RMK.SET"; }

void RmkHarness::scriptStart() { keys().key(' ').key(platform::keys::kEsc); }

void RmkHarness::scriptQuit() {
  keys().ext(platform::keys::altLetter('X')).key(platform::keys::kEnter).key('q');
}

char hotLetter(char type, int target) {
  // When the source file cannot be opened, the text is empty, the search fails and 0 is returned.
  std::ifstream in(std::string(RMK_DATA_SOURCES) + "/AFPMENU.MEN.src");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  // For type 'P' and target 12, this matches a line "  item P 12 \"label\"" with exactly two
  // spaces of indent, and captures the label between the quotes.
  const std::regex item(std::string("\\n  item ") + type + " " + std::to_string(target) + " \"([^\"]*)\"");
  std::smatch m;
  if (!std::regex_search(source, m, item)) return 0;
  const std::string label = m[1].str();
  const size_t tilde = label.find('~');
  // The letter after '~' is the hot letter, e.g. "~Find" gives 'F'. A label without '~', or one
  // ending in '~', gives 0.
  if (tilde == std::string::npos || tilde + 1 >= label.size()) return 0;
  char c = label[tilde + 1];
  // Only a-z is upper-cased; digits and other characters come back unchanged.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

void chooseCommand(platform::ScriptedInput& keys, int menu, app::Command command) {
  // Menu 1 is reached from the start, so only the other menus need their letter first.
  if (menu != 1) keys.key(static_cast<uint8_t>(hotLetter('M', menu)));
  keys.key(static_cast<uint8_t>(hotLetter('P', static_cast<int>(command))));
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // The error_code form returns false instead of throwing when the path cannot be examined.
  return fs::exists(path, ec);
}

}  // namespace rmktest
