// Shared by the engine's fuzz targets: a headless host whose key reads return at once,
// a program end that throws, and a scratch directory for the files and the error log.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "support/keyentry.h"

namespace enginefuzz {

inline const std::string& scratchDir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& dir = *new std::string([] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/rmk-fuzz-XXXXXX";
    if (mkdtemp(t.data()) == nullptr) abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratchDir(), ec);
    });
    return t;
  }());
  return dir;
}

inline void setUp() {
  static platform::HeadlessHost* host = [] {
    auto* h = new platform::HeadlessHost;
    support::keyEntries().readKey = [] { return uint8_t{13}; };
    platform::throwOnProgramEnd();
    return h;
  }();
  (void)host;
  engine::engineStartup();
  engine::state().errorLogDirectory = scratchDir();
}

inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace enginefuzz
