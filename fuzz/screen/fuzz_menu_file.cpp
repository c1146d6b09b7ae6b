// The menu file from arbitrary bytes: decoding never reads out of bounds; what decodes
// encodes and decodes to the same value; its printed source, when it compiles, compiles
// to exactly those bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "screen/menufile_format.h"
#include "tools/datac/datac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace mf = screen::menufile;
  std::span<const uint8_t> bytes(data, size);
  mf::File file;
  if (!mf::decodeFile(bytes, file).ok()) return 0;
  if (!mf::checkFile(file).empty()) std::abort();
  screen::Bytes encoded = mf::encodeFile(file);
  mf::File again;
  if (!mf::decodeFile(encoded, again).ok() || !(again == file)) std::abort();
  std::string source;
  if (!datac::dump(encoded, datac::Kind::menuFile, source).empty()) std::abort();
  datac::Compiled compiled;
  if (datac::compile(source, "fuzz", compiled).empty() && compiled.bytes != encoded) std::abort();
  return 0;
}
