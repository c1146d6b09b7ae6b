// SETUP.DAT as arbitrary bytes: reading it never fails badly, and whatever it holds
// round-trips through the record layout and derives its flags and lists. The same bytes
// as TAPELEN.DAT, the setting beside it: always a tape length in range, and a typed
// length is one in range or none.
#include <cstdint>
#include <string>

#include "catalog/collection.h"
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
  (void)fuzzkit::writeInput("TAPELEN.DAT", data, size);
  const int length = catalog::readTapeLength(fuzzkit::scratchDir());
  fuzzkit::check(length >= catalog::kShortestTape && length <= catalog::kLongestTape);
  const int typed = catalog::parseTapeLength(std::string(reinterpret_cast<const char*>(data), size));
  fuzzkit::check(typed == 0 || (typed >= catalog::kShortestTape && typed <= catalog::kLongestTape));
  return 0;
}
