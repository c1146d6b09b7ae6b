// SETUP.DAT as arbitrary bytes: reading it never fails badly, and whatever it holds
// round-trips through the record layout and derives its flags and lists.
#include <cstdint>
#include <string>

#include "catalog/setuprecord.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzkit::writeInput("SETUP.DAT", data, size);
  catalog::SetupRecord record = catalog::defaultSetup();
  if (catalog::readSetupFile(path, record)) {
    uint8_t image[catalog::setup_format::kRecordSize];
    catalog::encodeSetup(record, image);
    catalog::SetupRecord again = catalog::decodeSetup(image);
    fuzzkit::check(again == record);
    (void)catalog::deriveSetupFlags(record);
    (void)catalog::categoryList(record);
  }
  return 0;
}
