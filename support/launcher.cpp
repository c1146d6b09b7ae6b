#include "support/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/progpath.h"
#include "platform/shm.h"

#ifndef RM_DATA_DIR
#define RM_DATA_DIR "/usr/local/share/reelmark"
#endif

namespace support {
namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

struct LauncherState {
  std::unique_ptr<uint8_t, FreeDeleter> ownBlock;    // a block we made (owned)
  std::optional<platform::SharedMemory> sharedBlock;  // the menu program's block
  uint8_t* block = nullptr;
  bool owned = false;
  bool launched = false;
  ProgramPath program;
  std::vector<std::string> searchDirs;
  std::new_handler previousNewHandler = nullptr;
};

LauncherState& state() {
  static LauncherState s;
  return s;
}

void appendParts(std::vector<std::string>& out, const std::string& list) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// path made absolute against the current directory and lexically normal. Only the
// path's text is worked on here; the current directory comes from the platform layer.
std::string absolutePath(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(platform::currentDirectory()) / p;
  return p.lexically_normal().string();
}

// The name as found (case-insensitively), when it is an existing file.
std::optional<std::string> existingFile(const std::string& candidate) {
  std::string real = platform::resolveExisting(candidate);
  const platform::PathInfo info = platform::examinePath(real);
  if (!info.exists || info.directory) return std::nullopt;
  return absolutePath(real);
}

// Writes a line where the program writes its own text: the console when there is
// one, otherwise standard output.
void writeLine(std::string_view text) {
  if (platform::hostInstalled() && platform::host().console) {
    platform::host().console->writeTeletype(text);
    platform::host().console->writeTeletype("\r\n");
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

// The program's main thread: the one that can say "not enough memory" on the screen.
std::thread::id& mainThread() {
  static std::thread::id id;
  return id;
}

// A failed allocation on another thread (a worker building an index) throws, and the
// main thread says it once the worker has given up.
void newHandler() {
  if (std::this_thread::get_id() != mainThread()) throw std::bad_alloc();
  heapFailureHandler();
}

}  // namespace

LauncherStartup launcherStartupFromProcess() {
  LauncherStartup s;
  s.args = platform::commandLine();
  s.programPath = platform::ownProgramPath();
  if (const char* v = std::getenv("AFPATH")) s.afpath = v;
  if (const char* v = std::getenv("PATH")) s.path = v;
  s.dataDirectory = RM_DATA_DIR;
  return s;
}

std::optional<std::string> launcherObjectName(std::string_view arg) {
  constexpr std::string_view kPrefix = "AFGV";
  if (arg.substr(0, kPrefix.size()) != kPrefix || arg.size() == kPrefix.size()) return std::nullopt;
  return "/" + std::string(kPrefix) + std::string(arg.substr(kPrefix.size(), 8));
}

ProgramPath splitProgramPath(const std::string& fullPath) {
  ProgramPath p;
  p.full = fullPath;
  size_t slash = fullPath.rfind('/');
  p.directory = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    p.name = file;
  } else {
    p.name = file.substr(0, dot);
    p.extension = file.substr(dot);
  }
  return p;
}

void initLauncher(const LauncherStartup& startup) {
  LauncherState& s = state();
  s = LauncherState{};
  // The heap-failure handler comes first: everything after may allocate.
  mainThread() = std::this_thread::get_id();
  std::new_handler previous = std::set_new_handler(&newHandler);
  s.previousNewHandler = previous == &newHandler ? nullptr : previous;

  // 1. The menu program's block: the first "AFGV" argument whose object holds a block
  //    with the signature.
  for (const std::string& arg : startup.args) {
    auto name = launcherObjectName(arg);
    if (!name) continue;
    auto mapping = platform::SharedMemory::open(*name, launcher_format::kBlockSize);
    if (!mapping || !LauncherBlock(mapping->data()).hasSignature()) continue;
    s.sharedBlock = std::move(mapping);
    s.block = s.sharedBlock->data();
    break;
  }

  // 2. Otherwise a block of our own.
  if (!s.block) {
    auto reserve = startup.reserve ? startup.reserve : [](size_t n) { return std::calloc(1, n); };
    s.ownBlock.reset(static_cast<uint8_t*>(reserve(launcher_format::kBlockSize)));
    if (!s.ownBlock) {
      writeLine(kNoBlockSpace);
      platform::setFailureLine("", "not enough memory");
      platform::endProgram(platform::exitcode::kNoMemory);
    }
    s.block = s.ownBlock.get();
    s.owned = true;
    LauncherBlock b(s.block);
    b.writeSignature();
    b.setBlockSize(static_cast<uint32_t>(launcher_format::kBlockSize));
  }

  // 3. The program's own path; when the system does not tell, a file in the current
  //    directory stands for it.
  std::string full = startup.programPath;
  if (full.empty()) {
    full = joinPath(platform::currentDirectory(), "UNKNOWN.EXE");
  } else {
    full = absolutePath(full);
  }
  s.program = splitProgramPath(full);

  // 4. Prepare the block.
  LauncherBlock b(s.block);
  if (s.owned) {
    b.writeStandAloneDefaults(s.program.name);
    s.launched = false;
  } else {
    s.launched = true;
    b.convertToLengthPrefixed();
  }

  // 5. At the end of the run: free a block of our own, let go of the menu program's.
  platform::atProgramEnd([] {
    LauncherState& st = state();
    st.block = nullptr;
    st.ownBlock.reset();
    st.sharedBlock.reset();
    std::set_new_handler(st.previousNewHandler);
  });

  // 6. The search path.
  appendParts(s.searchDirs, startup.afpath);
  appendParts(s.searchDirs, startup.path);
  if (!s.program.directory.empty()) s.searchDirs.push_back(s.program.directory);
  if (!startup.dataDirectory.empty()) s.searchDirs.push_back(startup.dataDirectory);
}

void initLauncher() { initLauncher(launcherStartupFromProcess()); }

LauncherBlock launcherBlock() { return LauncherBlock(state().block); }

uint8_t logOnLevel() { return state().block ? LauncherBlock(state().block).logOnLevel() : 0; }

bool launched() { return state().launched; }
bool blockOwned() { return state().owned; }

const ProgramPath& programPath() { return state().program; }

const std::vector<std::string>& searchPath() { return state().searchDirs; }

std::string findOnSearchPath(const std::string& name) {
  if (name.empty()) return {};
  if (name[0] == '/') return existingFile(name).value_or("");
  if (auto here = existingFile(name)) return *here;
  for (const std::string& dir : state().searchDirs)
    if (auto there = existingFile(joinPath(dir, name))) return *there;
  return {};
}

void heapFailureHandler() {
  // Nothing here may allocate: the heap may be exhausted. A failed allocation while
  // the box is up throws std::bad_alloc instead of coming back here.
  std::set_new_handler(nullptr);
  constexpr int kWidth = static_cast<int>(kNotEnoughMemory.size()) + 4;
  constexpr int kColumn = (80 - static_cast<int>(kNotEnoughMemory.size())) / 2;
  if (platform::hostInstalled() && platform::host().console) {
    platform::Console& con = *platform::host().console;
    con.clearScreen();
    con.setTextAttribute(0x70);
    auto put = [&](int offset, int row, char ch) {
      con.at(kColumn + offset, row) = platform::Cell{static_cast<uint8_t>(ch), con.textAttribute()};
    };
    for (int i = 0; i < kWidth; ++i) {
      bool first = i == 0, last = i == kWidth - 1;
      put(i, 10, first ? '\xDA' : last ? '\xBF' : '\xC4');
      put(i, 12, first ? '\xC0' : last ? '\xD9' : '\xC4');
      char mid = first || last ? '\xB3' : (i == 1 || i == kWidth - 2) ? ' ' : kNotEnoughMemory[i - 2];
      put(i, 11, mid);
    }
    con.setCursorPosition(kColumn + kWidth, 12);
    con.setTextAttribute(0x07);
    con.present();
    if (platform::host().input) platform::host().input->readKey();
    con.clearScreen();
  } else {
    std::fwrite(kNotEnoughMemory.data(), 1, kNotEnoughMemory.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  platform::setFailureLine("", "not enough memory");
  platform::endProgram(platform::exitcode::kNoMemory);
}

}  // namespace support
