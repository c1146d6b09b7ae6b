// Shared by the screen loaders' fuzz targets: one headless host with the window
// manager and the launcher started once, and key reads that return Esc at once.
#pragma once

#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/launcher.h"

namespace screenfuzz {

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

}  // namespace screenfuzz
