// Arbitrary bytes as an index file: open it, walk it both ways, find, insert and
// remove keys taken from the input, and close it.
#include <string>

#include "engine/indexfile.h"
#include "fuzz/engine/fuzz_engine_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  enginefuzz::setUp();
  const uint8_t keyLength = static_cast<uint8_t>(1 + data[0] % 41);
  const bool dups = (data[1] & 1) != 0;
  engine::state().acceptOtherRecordSize = (data[1] & 2) != 0;
  const std::string path = fuzzkit::writeInput("FUZZ.T1", data + 2, size - 2);
  // Keys to work with: slices of the input.
  auto keyAt = [&](size_t i) {
    size_t at = (i * 7919) % size;
    size_t len = std::min<size_t>(data[at] % 45, size - at);
    return std::string(reinterpret_cast<const char*>(data) + at, len);
  };
  try {
    engine::IndexFile ix;
    if (!engine::openIndexFile(ix, path, keyLength, dups)) return 0;
    int32_t ref = 0;
    std::string key;
    for (int i = 0; i < 2000 && engine::stepNext(ix, ref, key); ++i) {
    }
    for (int i = 0; i < 2000 && engine::stepPrevious(ix, ref, key); ++i) {
    }
    for (size_t i = 0; i < 24; ++i) {
      key = keyAt(i);
      switch (i % 4) {
        case 0: engine::findExact(ix, ref, key); break;
        case 1:
          engine::findAtLeast(ix, ref, key);
          engine::stepNext(ix, ref, key);
          engine::stepPrevious(ix, ref, key);
          break;
        case 2: engine::insertKey(ix, static_cast<int32_t>(i + 1), key); break;
        default:
          ref = static_cast<int32_t>(i - 1);
          engine::removeKey(ix, ref, key);
          break;
      }
    }
    engine::flushIndexFile(ix);
    engine::closeIndexFile(ix);
  } catch (const platform::ProgramEnded&) {
  }
  return 0;
}
