// The read-key and key-pressed entries: the two replaceable hooks all key input of
// the programs goes through.
//
// The keyboard layer of the screen kit installs its own procedures here at start-up
// (they run the idle hook, keep the extended flag and the Ctrl/Alt state). Until then,
// and in programs or tests that do not install them, the entries go straight to the
// host's key input.
#pragma once

#include <cstdint>
#include <functional>

namespace support {

struct KeyEntries {
  std::function<uint8_t()> readKey;    // waits for a key and returns its code
  std::function<bool()> keyPressed;    // never waits
};

KeyEntries& keyEntries();
// Puts the direct-to-host defaults back.
void resetKeyEntries();

// Read a key / test for one through the installed entries.
uint8_t readKey();
bool keyPressed();

}  // namespace support
