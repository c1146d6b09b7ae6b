// SETUP.DAT as arbitrary bytes: reading it never fails badly, and whatever it holds
// round-trips through the record layout and derives its flags and lists.
#include <cstdint>
#include <string>

#include "app/setuprecord.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzkit::writeInput("SETUP.DAT", data, size);
  app::SetupRecord record = app::defaultSetup();
  if (app::readSetupFile(path, record)) {
    uint8_t image[app::setup_format::kRecordSize];
    app::encodeSetup(record, image);
    app::SetupRecord again = app::decodeSetup(image);
    fuzzkit::check(again == record);
    (void)app::deriveSetupFlags(record);
    (void)app::categoryList(record);
  }
  return 0;
}
