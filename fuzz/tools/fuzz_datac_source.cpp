// The data compiler on arbitrary source text: no crash; an accepted source gives bytes
// that decode, and their printed source compiles to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reports/printer_format.h"
#include "screen/menufile_format.h"
#include "screen/windowfile_format.h"
#include "tools/datac/datac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  datac::Compiled compiled;
  // A source the compiler rejects is no failure; only accepted sources are checked further.
  if (!datac::compile(text, "fuzz", compiled).empty()) return 0;
  bool decodes = false;
  // The compiled kind picks the decoder for its format. A kind not listed leaves decodes false,
  // which aborts.
  switch (compiled.kind) {
    case datac::Kind::windowFile: {
      screen::windowfile::File f;
      decodes = screen::windowfile::decodeFile(compiled.bytes, f).ok();
      break;
    }
    case datac::Kind::menuFile: {
      screen::menufile::File f;
      decodes = screen::menufile::decodeFile(compiled.bytes, f).ok();
      break;
    }
    case datac::Kind::printerConfig: {
      std::vector<reports::printerfile::Record> records;
      decodes = reports::printerfile::decodeFile(compiled.bytes, records).ok();
      break;
    }
  }
  if (!decodes) std::abort();
  std::string source;
  // Printing the compiled bytes back to source must succeed for every kind.
  if (!datac::dump(compiled.bytes, compiled.kind, source).empty()) std::abort();
  datac::Compiled again;
  // The printed source, compiled again under another name, must give byte-identical output.
  if (!datac::compile(source, "printed", again).empty() || again.bytes != compiled.bytes) {
    std::abort();
  }
  return 0;
}
