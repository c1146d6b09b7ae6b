// The PC speaker. In a terminal a tone rings the bell (none when RMK_QUIET is set)
// and lasts its length; headless, tones are recorded for tests.
#pragma once

namespace platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds frequencyHz for ms milliseconds and returns after it.
  virtual void tone(int frequencyHz, int ms) = 0;
};

}  // namespace platform
