// Arbitrary bytes as a window definition file: the load must end with a result code,
// leave no window open when it fails, and hand over only windows that can be shown and
// closed.
#include "fuzz/screen/fuzz_loader_common.h"
#include "screen/windowfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  screenfuzz::setUp();
  screen::WindowDef def;
  def.name = fuzzkit::writeInput("FUZZ.DSW", data, size);
  const int result = screen::LoadWindowFile(def);
  fuzzkit::check(result == screen::kLoadOk || result == screen::kLoadWindowFailed ||
                    result == screen::kLoadTooFewLines || result == screen::kLoadReadError);
  if (result != screen::kLoadOk) {
    fuzzkit::check(screen::video().windows.empty());
    return 0;
  }
  screen::SetWindowVisible(true, def.background);
  for (int n = 1; n <= screen::kMaxWindowNumber; ++n) {
    if (screen::TextWindow* w = def.window(n)) {
      fuzzkit::check(w->id == n);
      screen::SetWindowVisible(true, w);
    }
  }
  screen::CloseDefinitionWindows(def);
  fuzzkit::check(screen::video().windows.empty());
  return 0;
}
