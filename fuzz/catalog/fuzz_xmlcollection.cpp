// A Tellico or GCstar collection as arbitrary bytes (XML, or a zip archive for Tellico),
// through recognition and the import's check as both formats (import_check.h): no
// entity is ever expanded, nesting and sizes stay within their limits, and every way a
// file breaks is a problem said, never a crash.
#include <cstdint>

#include "catalog/importformat.h"
#include "fuzz/catalog/import_check.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzkit::writeInput("IN.XML", data, size);
  const catalog::Recognition r = catalog::recogniseFormat(path);
  fuzzkit::check(r.readError == 0);
  const bool fit = size > 0 && (data[size - 1] & 1) != 0;
  fuzzimport::checkFile(path, catalog::ImportFormat::kTellico, fit);
  fuzzimport::checkFile(path, catalog::ImportFormat::kGcstar, fit);
  return 0;
}
