/*
 * Shows a line of text over a bar of cells in a framed three-row window. The constructor draws the
 * text and an empty bar, show() redraws only when the rounded cell count changes, and the
 * destructor closes the window. If the window cannot be opened, window_ stays null and setText and
 * show draw nothing.
 */
#include "app/progressbox.h"

#include <algorithm>

#include "platform/host.h"
#include "screen/video.h"
#include "support/text.h"

namespace app {

namespace {

constexpr int kBoxColumn = 11;
constexpr int kBoxRow = 10;
constexpr int kBoxWidth = 59;
constexpr uint8_t kBoxAttr = 0x1F;
constexpr int kBarCells = 55;
constexpr uint8_t kBarEmpty = 176;
constexpr uint8_t kBarFull = 219;

}  // namespace

ProgressBox::ProgressBox(const std::string& text) {
  if (!screen::OpenWindow(0, kBoxColumn, kBoxRow, kBoxWidth, 3, kBoxAttr, kBoxAttr, 0, screen::kSingleFrame, 0, "")) {
    return;
  }
  window_ = screen::TopWindow();
  screen::SetWindowVisible(true, window_);
  setText(text);
}

ProgressBox::~ProgressBox() { screen::CloseWindow(window_); }

void ProgressBox::setText(const std::string& text) {
  if (window_ == nullptr) return;
  screen::WriteText(support::centerText(text.substr(0, kBoxWidth), kBoxWidth), kBoxAttr, 1, 1, window_);
  drawBar(0);
  platform::host().console->present();
}

void ProgressBox::show(int64_t done, int64_t total) {
  // The count is rounded to the nearest cell, and done is clamped to the range 0 to total, so the
  // bar never exceeds 55 cells: done 1 of total 3 gives (55 + 1) / 3 = 18 cells.
  const int cells =
      total <= 0 ? kBarCells : static_cast<int>((std::clamp<int64_t>(done, 0, total) * kBarCells + total / 2) / total);
  if (cells == shown_ || window_ == nullptr) return;
  drawBar(cells);
  platform::host().console->present();
}

void ProgressBox::drawBar(int cells) {
  // Because shown_ starts at -1, the first show() always draws.
  shown_ = cells;
  std::string bar(static_cast<size_t>(cells), static_cast<char>(kBarFull));
  bar.append(static_cast<size_t>(kBarCells - cells), static_cast<char>(kBarEmpty));
  // The bar starts at column (59 - 55) / 2 + 1 = 3, which centres it on row 3 below the text on
  // row 1.
  screen::WriteText(bar, kBoxAttr, (kBoxWidth - kBarCells) / 2 + 1, 3, window_);
}

}  // namespace app
