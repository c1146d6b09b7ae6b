// Arbitrary terminal input, timeouts and key tables into the key decoder: it must
// not crash, hang or break its own promises (nothing pending after a timeout,
// extended keys in the upper half, mouse keys only those the mouse makes).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/keycodes.h"
#include "platform/keydecoder.h"

using fuzzkit::check;
using platform::Key;
using platform::KeyDecoder;
using platform::KeySequence;
using platform::TermKey;

namespace {

void drain(KeyDecoder& d) {
  while (d.hasKey()) {
    Key k = d.takeKey();
    if (k.extended) check(k.code >= 0x80);
    if (k.fromMouse) {
      namespace keys = platform::keys;
      check(k.code == keys::kEnter || k.code == keys::kEsc || k.code == keys::kF1 ||
            k.code == keys::kUp || k.code == keys::kDown);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  KeyDecoder::Options options;
  options.utf8 = in.ConsumeBool();
  options.shiftedFunctionKeys = in.ConsumeBool();
  options.escapeDelayMs = in.ConsumeIntegralInRange<int>(-5, 1000);
  // The terminal's own table comes from outside too.
  std::vector<KeySequence> table;
  int entries = in.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < entries; ++i) {
    KeySequence s;
    s.bytes = "\x1b" + in.ConsumeRandomLengthString(12);
    s.key = static_cast<TermKey>(
        in.ConsumeIntegralInRange<int>(0, static_cast<int>(TermKey::kKeypadEnter)));
    s.modifiers = in.ConsumeIntegralInRange<int>(0, 15);
    table.push_back(s);
  }
  KeyDecoder decoder(options, table);
  while (in.remaining_bytes() > 0) {
    uint8_t op = in.ConsumeIntegral<uint8_t>();
    if (op < 16) {
      decoder.timeout();
      check(decoder.pendingTimeoutMs() == -1);
    } else if (op == 16) {
      decoder.reset();
      check(!decoder.hasKey());
    } else {
      decoder.add(in.ConsumeIntegral<uint8_t>());
    }
    check(decoder.pendingTimeoutMs() >= -1);
    if (op & 1) drain(decoder);
  }
  decoder.timeout();
  drain(decoder);
  return 0;
}
