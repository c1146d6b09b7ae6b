// Shared by the fuzz targets: a scratch directory for the files a target writes (made
// once per process and removed at its exit), writing an input into it, and a check
// that stops the run at a broken promise.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzkit {

// Stops the run where a target's promise does not hold.
inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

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

// Writes the input as the file `name` in the scratch directory; returns its path.
inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace fuzzkit
