// An IMDb or Letterboxd CSV export as arbitrary bytes, through recognition and the
// import's check as each of the two formats, with and without --fit (import_check.h).
#include <cstdint>

#include "catalog/importformat.h"
#include "fuzz/catalog/import_check.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzkit::writeInput("IN.CSV", data, size);
  const catalog::Recognition r = catalog::recogniseFormat(path);
  fuzzkit::check(r.readError == 0);
  const bool fit = size > 0 && (data[0] & 1) != 0;
  fuzzimport::checkFile(path, catalog::ImportFormat::kImdb, fit);
  fuzzimport::checkFile(path, catalog::ImportFormat::kLetterboxd, fit);
  return 0;
}
