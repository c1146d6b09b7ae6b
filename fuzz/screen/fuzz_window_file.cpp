// Window definition files from arbitrary bytes: decoding never reads out of bounds; what
// decodes encodes and decodes to the same value; its printed source, when it compiles,
// compiles to exactly those bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "screen/windowfile_format.h"
#include "tools/datac/datac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace wf = screen::windowfile;
  std::span<const uint8_t> bytes(data, size);
  wf::File file;
  if (!wf::decodeFile(bytes, file).ok()) return 0;
  if (!wf::checkFile(file).empty()) std::abort();
  screen::Bytes encoded = wf::encodeFile(file);
  wf::File again;
  if (!wf::decodeFile(encoded, again).ok() || !(again == file)) std::abort();
  std::string source;
  if (!datac::dump(encoded, datac::Kind::windowFile, source).empty()) std::abort();
  datac::Compiled compiled;
  if (datac::compile(source, "fuzz", compiled).empty() && compiled.bytes != encoded) std::abort();
  return 0;
}
