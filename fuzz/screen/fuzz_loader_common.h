// Shared by the screen loaders' fuzz targets: one headless host with the window
// manager and the launcher started once, key reads that return Esc at once, and a
// scratch directory for the input file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless.h"
#include "platform/host.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/launcher.h"

namespace screenfuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

inline const std::string& scratchDir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& dir = *new std::string([] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/rmk-screenfuzz-XXXXXX";
    if (mkdtemp(t.data()) == nullptr) abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratchDir(), ec);
    });
    return t;
  }());
  return dir;
}

// Once per process: the host, the window manager, the launcher block. Before every
// input: a 25-line screen with no window open.
inline void setUp() {
  static platform::HeadlessHost* host = [] {
    auto* h = new platform::HeadlessHost;
    platform::setCommandLine({});
    support::keyEntries().readKey = [] { return uint8_t{27}; };
    support::keyEntries().keyPressed = [] { return true; };
    platform::throwOnProgramEnd();
    support::LauncherStartup startup;
    support::initLauncher(startup);
    screen::InitVideo();
    return h;
  }();
  (void)host;
  screen::CloseAllWindows();
  if (screen::Rows() != 25) screen::ToggleLineMode();
}

inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace screenfuzz
