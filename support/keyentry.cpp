/*
 * Keeps one process-wide pair of replaceable key hooks, built on first use from defaults that call
 * the host's key input directly; resetKeyEntries puts those defaults back.
 */
#include "support/keyentry.h"

#include "platform/host.h"

namespace support {
namespace {

KeyEntries defaults() {
  KeyEntries e;
  e.readKey = [] { return platform::host().input->readKey().code; };
  e.keyPressed = [] { return platform::host().input->keyWaiting(); };
  return e;
}

}  // namespace

KeyEntries& keyEntries() {
  static KeyEntries entries = defaults();
  return entries;
}

void resetKeyEntries() { keyEntries() = defaults(); }

uint8_t readKey() {
  auto& e = keyEntries();
  // A hook left empty by an installer is bypassed, and the host is asked directly.
  return e.readKey ? e.readKey() : platform::host().input->readKey().code;
}

bool keyPressed() {
  auto& e = keyEntries();
  return e.keyPressed ? e.keyPressed() : platform::host().input->keyWaiting();
}

}  // namespace support
