// Shared by the engine's fuzz targets: a headless host whose key reads return at once,
// a program end that throws, and the error log in the scratch directory.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "fuzz/fuzz_common.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "support/keyentry.h"

namespace enginefuzz {

inline void setUp() {
  static platform::HeadlessHost* host = [] {
    auto* h = new platform::HeadlessHost;
    support::keyEntries().readKey = [] { return uint8_t{13}; };
    platform::throwOnProgramEnd();
    return h;
  }();
  (void)host;
  engine::engineStartup();
  engine::state().errorLogDirectory = fuzzkit::scratchDir();
}

}  // namespace enginefuzz
