// A zip archive as arbitrary bytes: its tellico.xml read to the end through ZipMember,
// which gives at most the size the archive declares (and never beyond its limit) or
// says why it cannot; then the whole import's check as a Tellico file.
#include <cstdint>
#include <vector>

#include "catalog/zipentry.h"
#include "fuzz/catalog/import_check.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzkit::writeInput("IN.TC", data, size);
  catalog::ZipMember member;
  const int r = member.open(path, {"tellico.xml"}, ".xml");
  fuzzkit::check(r <= 0);
  if (r < 0) {
    fuzzkit::check(!member.problem().empty());
  } else {
    std::vector<char> block(4096);
    int64_t total = 0;
    for (;;) {
      const int64_t n = member.read(block.data(), block.size());
      if (n < 0) {
        fuzzkit::check(!member.problem().empty());
        break;
      }
      if (n == 0) break;
      total += n;
      fuzzkit::check(total <= member.size() && total <= catalog::ZipMember::kMostBytes);
    }
  }
  fuzzimport::checkFile(path, catalog::ImportFormat::kTellico, false);
  return 0;
}
