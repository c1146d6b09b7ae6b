// The movie list: a scrolling window with one line per index entry, from which the user
// picks a movie.
//
// The list shows the header of its key on its first row, the entries around the cursor
// (the cursor stays on the middle row; rows beyond the first or last entry stay blank)
// and a hint on its last row. Typed characters search incrementally; Alt-B switches to
// brief lines (the keys only), Alt-Z zooms, Alt-R resizes, Alt-M moves the window, the
// arrows, Tab and Shift-Tab pan across the 255-character lines. The window's place and
// size are kept per key for the rest of the run.
//
// The list reaches the catalogue only through three hooks, which the main program
// installs at start-up (installCatalogueListHooks): the key builder (normaliseKey), the
// after-read step (reads the movie of an entry into the record buffer) and the line
// builder (the header or the line of the movie in the record buffer).
//
// Rows are drawn in the list window's fill (0x0F), the cursor row in the field display
// attribute "AV" of the parameter file (the highlight bar of choose lists), the header
// and the hint in the frame colour (0x1F).
//
// Program-wide state: MovieListState, reset by startMovieList().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/movierecord.h"

namespace engine {
struct IndexFile;
}

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

// The visible part of the list window: column and row of its first cell (the frame lies
// one cell outside), width, and the number of list rows (the header and hint rows come
// on top of them).
struct ListGeometry {
  int column = 20;
  int row = 10;
  int width = 40;
  int height = 11;
  bool operator==(const ListGeometry&) const = default;
};

inline constexpr int kListSlots = 45;
inline constexpr int kListMinWidth = 44;      // the hint's length
inline constexpr int kListFullWidth = 78;
inline constexpr int kListLineLength = 255;
inline constexpr int kListTextLength = 41;

struct MovieListHooks {
  // Normalises a text for key k of file 1 (the index's form of a key).
  std::function<std::string(int file, int key, std::string_view text)> keyBuilder;
  // Reads the movie of an index entry; false when it cannot be shown.
  std::function<bool(int32_t recordNumber)> afterRead;
  // The header of key k (header true), or the line of the movie just read.
  std::function<std::string(int key, bool header)> lineBuilder;
};

struct ListSlot {
  int32_t recordNumber = 0;   // 0: an empty row
  std::string key;
  std::string line;
};

struct MovieListState {
  std::array<ListGeometry, kKeyCount> geometry{};
  // The geometry a key had before Alt-Z enlarged its list (what the next Alt-Z restores).
  std::array<std::optional<ListGeometry>, kKeyCount> beforeZoom{};
  MovieListHooks hooks;
  bool brief = false;
  // While a list is open:
  std::array<ListSlot, kListSlots> slots{};
  std::string listText;
  int offset = 1;             // first character of the lines shown (1-based)
};
MovieListState& movieListState();
void startMovieList();

// The catalogue's hooks: normaliseKey, readMovie of the entry's record (without
// redrawing the form) and movieListHeader/movieListLine on the record buffer.
void installCatalogueListHooks();

// The header of key k: its cells joined by "│" (255 characters).
std::string movieListHeader(int key);
// The line of a movie for key k: its columns joined by " │ " (at most 255 characters).
std::string movieListLine(int key, const MovieRecord& record);

// The largest height the list can take on this screen (odd).
int listMaximumHeight();
// The geometry made to fit the screen (the rules the list applies when it opens).
ListGeometry clampListGeometry(ListGeometry g);

// Opens the list of key k at the current entry of index (the first entry when it has no
// position). startKey is searched when the typed text is emptied again. Returns the
// chosen record number (Enter, F10), 0 on Esc, -1 when a hook is missing or the window
// cannot be opened. The index is left on the cursor row's entry.
int32_t movieList(int key, const std::string& startKey, engine::IndexFile& index);

}  // namespace app
