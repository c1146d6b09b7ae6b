// Arbitrary bytes as the parameter setup file: reading must not crash or hang, every
// bad line is reported (at most twice a line, each report waiting for one key), the
// reports stay on the top eight rows, and no attribute ever becomes 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_common.h"
#include "platform/headless.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/video.h"
#include "support/keyentry.h"

namespace {

using fuzzkit::check;

int keysRead = 0;

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static platform::HeadlessHost* host = new platform::HeadlessHost();  // lives for the run
  (void)host;
  screen::InitVideo();
  support::keyEntries().readKey = [] {
    ++keysRead;
    return static_cast<uint8_t>(13);
  };
  support::keyEntries().keyPressed = [] { return true; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  screen::ResetFieldSettings();
  screen::ResetDialogState();
  platform::Console& con = *platform::host().console;
  for (int r = 9; r <= con.rows(); ++r)
    for (int c = 1; c <= con.columns(); ++c) con.at(c, r) = platform::Cell{'#', 0x5A};
  keysRead = 0;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  screen::LoadParameterText(text, "AFATTR.SET");

  size_t lines = 1;
  for (char ch : text) lines += ch == '\n';
  check(static_cast<size_t>(keysRead) <= 2 * lines);
  check(screen::fieldSettings().displayAttr != 0);
  check(screen::fieldSettings().editAttr != 0);
  check(screen::dialogColours().promptFill != 0);
  for (int r = 9; r <= con.rows(); ++r)
    for (int c = 1; c <= con.columns(); ++c) check(con.at(c, r) == (platform::Cell{'#', 0x5A}));
  return 0;
}
