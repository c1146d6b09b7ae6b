// The progress box of RMK's long file operations (an index rebuild at opening, a CSV
// export or import): a line of text over a bar of 55 cells, white on blue, in the middle
// of the screen. It is drawn on the screen at once and whenever the bar grows by a
// cell; the box is closed when the object goes.
//
// Precondition: the window manager is started (a host with a console is installed).
#pragma once

#include <cstdint>
#include <string>

namespace screen {
struct TextWindow;
}

namespace app {

class ProgressBox {
 public:
  explicit ProgressBox(const std::string& text);
  ~ProgressBox();
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;

  // The text above the bar, and an empty bar again.
  void setText(const std::string& text);
  // done of total (a total of 0 or less shows a full bar).
  void show(int64_t done, int64_t total);

 private:
  void drawBar(int cells);

  screen::TextWindow* window_ = nullptr;
  int shown_ = -1;
};

}  // namespace app
