/*
 * Counts the movies by walking the title index (key 1) from its first entry and reading each
 * record it names, stopping at the first that cannot be read. countMovies wraps this in a one-row
 * "COUNTING" window, then shows the total in a message box and waits for a key.
 */
#include "app/count.h"

#include "app/catalogue.h"
#include "app/lookup.h"
#include "engine/indexfile.h"
#include "screen/dialogs.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace app {

namespace {

constexpr int kLineColumn = 5;
constexpr int kLineRow = 25;
constexpr int kLineWidth = 72;
constexpr uint8_t kLineAttr = 0x4F;
constexpr uint8_t kCountingAttr = 0xCF;
constexpr std::string_view kCounting = "***** COUNTING *****";

}  // namespace

int32_t countTitleIndex() {
  CatalogueState& c = catalogue();
  engine::IndexFile& index = c.index(1);
  // Rewinds first so the walk starts at the first entry, wherever browsing left the index.
  engine::resetPosition(index);
  MovieRecord record;
  int32_t count = 0;
  int32_t ref = 0;
  std::string key;
  while (engine::stepNext(index, ref, key) && readStoredMovie(ref, record)) ++count;
  return count;
}

std::string countMessage(int32_t count) {
  return "Records Used = " + support::intToText(count, 6) + "     PRESS ANY KEY TO EXIT";
}

void countMovies() {
  CatalogueState& c = catalogue();
  screen::TextWindow* line = nullptr;
  // If the window cannot open, `line` stays null and the count goes ahead without it.
  if (screen::OpenWindow(0, kLineColumn, kLineRow, kLineWidth, 1, kLineAttr, kLineAttr, 0, screen::kNoFrame, 0,
                         "")) {
    line = screen::TopWindow();
    // Centres the text: (72 - 20) / 2 = column 26.
    const int column = std::max(1, (kLineWidth - static_cast<int>(kCounting.size())) / 2);
    screen::WriteText(kCounting, kCountingAttr, column, 1, line);
    screen::SetWindowVisible(true, line);
  }
  // With the catalogue files closed, the count is 0 and no index is walked.
  const int32_t count = catalogueFilesOpen() ? countTitleIndex() : 0;
  // The walk moved the title index away from the movie on screen.
  c.recordShown = false;
  screen::CloseWindow(line);
  screen::MessageBox("Movie Count", countMessage(count), 0);
  (void)support::readKey();
}

}  // namespace app
