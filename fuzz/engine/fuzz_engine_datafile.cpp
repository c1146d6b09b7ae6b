// Arbitrary bytes as a data file: open it, read every slot, add, rewrite and delete.
#include <vector>

#include "engine/datafile.h"
#include "fuzz/engine/fuzz_engine_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  enginefuzz::setUp();
  // The first two bytes give the slot length, low byte first (0x14 0x00 gives 20); the third
  // byte's bits 0 and 1 set the two engine switches; the rest becomes the file.
  const uint16_t recordSize = static_cast<uint16_t>(data[0] | (data[1] << 8));
  engine::state().acceptOtherRecordSize = (data[2] & 1) != 0;
  engine::state().flushAfterChange = (data[2] & 2) != 0;
  const std::string path = fuzzkit::writeInput("FUZZ.TSC", data + 3, size - 3);
  // setUp makes a program end throw ProgramEnded, so an input the engine refuses fatally ends here
  // instead of the process.
  try {
    engine::DataFile f;
    if (!engine::openDataFile(f, path, recordSize)) return 0;
    // 4096 bytes holds any slot, kMaxRecordSize being 4096.
    std::vector<uint8_t> rec(4096, 0);
    const int32_t slots = engine::recordSlots(f);
    // Slot 0 is the status record, so reading starts at 1; at most 63 slots bound each run.
    for (int32_t n = 1; n < slots && n < 64; ++n) engine::readRecord(f, n, rec.data());
    int32_t n = 0;
    for (int i = 0; i < 4; ++i) {
      // Status 0 at the record's start marks it in use.
      rec[0] = rec[1] = rec[2] = rec[3] = 0;
      engine::addRecord(f, n, rec.data());
    }
    engine::writeRecord(f, n, rec.data());
    engine::deleteRecord(f, n);
    engine::addRecord(f, n, rec.data());
    engine::closeDataFile(f);
  } catch (const platform::ProgramEnded&) {
  }
  return 0;
}
