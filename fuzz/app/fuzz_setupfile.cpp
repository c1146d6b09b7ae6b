// SETUP.DAT as arbitrary bytes: reading it never fails badly, and whatever it holds
// round-trips through the record layout and derives its flags and lists.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/setuprecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_setupXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  app::SetupRecord record = app::defaultSetup();
  if (app::readSetupFile(path, record)) {
    uint8_t image[app::setup_format::kRecordSize];
    app::encodeSetup(record, image);
    app::SetupRecord again = app::decodeSetup(image);
    if (!(again == record)) __builtin_trap();
    (void)app::deriveSetupFlags(record);
    (void)app::categoryList(record);
  }
  return 0;
}
