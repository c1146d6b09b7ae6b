// Keyboard and mouse input, already decoded into key codes.
//
// A key is one byte: an ordinary key is its code page 437 character; an extended key
// (function keys, arrows, Alt+letter, ...) is its PC scan code with bit 7 set, and
// `extended` is true. The mouse acts as keys (left click Enter, right click Esc,
// middle click F1, wheel Up/Down) and marks them with `fromMouse`. A typed character
// outside code page 437 comes as a key marked `refused`.
//
// The terminal side decodes escape sequences with the pure decoder of keydecoder.h;
// the headless side plays a script. Neither side runs any idle processing: that is
// the keyboard layer's job above this interface.
#pragma once

#include <cstdint>

namespace platform {

struct Key {
  uint8_t code = 0;
  bool extended = false;
  bool ctrl = false;       // Ctrl was held (as far as the terminal can tell)
  bool alt = false;        // Alt was held
  bool fromMouse = false;  // produced by the mouse
  // A typed character the code page cannot hold (Hungarian \u0151, Japanese, ...): no
  // key the programs can take (code 0). The keyboard layer answers it with the refusal
  // tone instead of passing it on.
  bool refused = false;
};

// Caps, Num and Scroll Lock as the keyboard shows them; known is false where the
// terminal cannot tell.
struct LockState {
  bool known = false;
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

class KeyInput {
 public:
  virtual ~KeyInput() = default;

  // True when a key can be read without waiting. Never blocks.
  virtual bool keyWaiting() = 0;

  // Presents the console, then blocks until a key is waiting or timeoutMs has passed
  // (a negative timeout waits without limit). True when a key is waiting. Does not
  // spin: the terminal side sleeps in poll().
  virtual bool waitForKey(int timeoutMs) = 0;

  // Reads the next key, waiting for one when none is waiting.
  virtual Key readKey() = 0;

  // The key readKey() would give now, when one is waiting; false when none is waiting
  // (or this input cannot tell without reading it). Never blocks, reads nothing.
  virtual bool peekKey(Key& key) {
    (void)key;
    return false;
  }

  // Throws away every key typed so far.
  virtual void flush() = 0;

  virtual LockState locks() { return {}; }
};

}  // namespace platform
