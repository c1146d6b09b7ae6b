// The movie list: its header and line builders, the list window's keys, search, brief
// mode, zoom, resize, move and panning, on a real catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/movielist.h"
#include "platform/cp437.h"
#include "tests/app/catalogue_fixture.h"

namespace apptest {
namespace {

using app::ListGeometry;

// The headers of the seven keys, as the list shows them.
const std::vector<std::string> kHeaders = {
    "                 TITLE                   │           STAR           │         CO-STAR          │                             CAST                             │         DIRECTOR         │ RATING│  CATEGORY  │ YEAR │ TAPENO │  START │  STOP  │SPEED│ TIME│ M",
    "           STAR          │                 TITLE                    │         CO-STAR          │                             CAST                             │         DIRECTOR         │ RATING│  CATEGORY  │ YEAR │ TAPENO │ START  │  STOP  │SPEED│ TIME│ M",
    "         CO-STAR         │                 TITLE                    │           STAR           │                             CAST                             │         DIRECTOR         │ RATING│  CATEGORY  │ YEAR │ TAPENO │ START  │  STOP  │SPEED│ TIME│ M",
    "        DIRECTOR         │                 TITLE                    │           STAR           │         CO-STAR          │                             CAST                             │ RATING│  CATEGORY  │ YEAR │ TAPENO │  START │  STOP  │SPEED│ TIME│ M",
    " CATEGORY  │                 TITLE                    │           STAR           │         CO-STAR          │                             CAST                             │ RATING│         DIRECTOR         │ YEAR │ TAPENO │ START  │  STOP  │SPEED│ TIME│ M",
    "TAPENO │                 TITLE                    │  START │  STOP  │SPEED│ TIME│           STAR           │         CO-STAR          │                             CAST                             │  CATEGORY  │         DIRECTOR         │ YEAR │ RATING│ M",
    "MOVIENO │ TAPENO │                 TITLE                    │  START │  STOP  │SPEED│ TIME│           STAR           │         CO-STAR          │                             CAST                             │  CATEGORY  │         DIRECTOR         │ YEAR │"
};

// The lines of the movie below for the seven keys.
const std::vector<std::string> kLines = {
"Casablanca                               │ Hollingswort, Bartholome │ Bergman, Ingrid          │ Paul Henreid, Claude Rains                                   │ Curtiz, Michael          │ PG    │ DRAMA      │ 1942 │ 000123 │ 001500 │ 014200 │ SP  │ 102 │",
    "Hollingswort, Bartholome │ Casablanca                               │ Bergman, Ingrid          │ Paul Henreid, Claude Rains                                   │ Curtiz, Michael          │ PG    │ DRAMA      │ 1942 │ 000123 │ 001500 │ 014200 │ SP  │ 102 │",
    "Bergman, Ingrid          │ Casablanca                               │ Hollingswort, Bartholome │ Paul Henreid, Claude Rains                                   │ Curtiz, Michael          │ PG    │ DRAMA      │ 1942 │ 000123 │ 001500 │ 014200 │ SP  │ 102 │",
    "Curtiz, Michael          │ Casablanca                               │ Hollingswort, Bartholome │ Bergman, Ingrid          │ Paul Henreid, Claude Rains                                   │ PG    │ DRAMA      │ 1942 │ 000123 │ 001500 │ 014200 │ SP  │ 102 │",
    "DRAMA      │ Casablanca                               │ Hollingswort, Bartholome │ Bergman, Ingrid          │ Paul Henreid, Claude Rains                                   │ PG    │ Curtiz, Michael          │ 1942 │ 000123 │ 001500 │ 014200 │ SP  │ 102 │",
    "000123 │ Casablanca                               │ 001500 │ 014200 │ SP  │ 102 │ Hollingswort, Bartholome │ Bergman, Ingrid          │ Paul Henreid, Claude Rains                                   │ DRAMA      │ Curtiz, Michael          │ 1942 │ PG    │",
    "     42 │ 000123 │ Casablanca                               │ 001500 │ 014200 │ SP  │ 102 │ Hollingswort, Bartholome │ Bergman, Ingrid          │ Paul Henreid, Claude Rains                                   │ DRAMA      │ Curtiz, Michael          │ 1942 │"
};

// Builds one movie with each field set below filled at its stored width. Hollingswort, comma and
// Bartholomew come to 25 characters, so kLines shows the name cut to the 24-character column.
catalog::MovieRecord casablanca() {
  catalog::MovieRecord r;
  // blankRecord fills the fields that are not set below, so the record is complete before any set.
  catalog::blankRecord(r);
  r.set(MovieField::Title, "Casablanca" + std::string(30, ' '));
  r.set(MovieField::StarF, "Bartholomew ");
  r.set(MovieField::StarL, "Hollingswort");
  r.set(MovieField::CoStarF, "Ingrid      ");
  r.set(MovieField::CoStarL, "Bergman     ");
  // padText pads the cast to its 60-character field.
  r.set(MovieField::Cast, support::padText("Paul Henreid, Claude Rains", 60, true));
  r.set(MovieField::DirF, "Michael     ");
  r.set(MovieField::DirL, "Curtiz      ");
  r.set(MovieField::Rating, "PG   ");
  r.set(MovieField::Cat, "DRAMA     ");
  r.set(MovieField::Year, "1942");
  r.set(MovieField::TapeNo, "000123");
  r.set(MovieField::Start, "001500");
  r.set(MovieField::Stop, "014200");
  r.set(MovieField::Speed, "SP ");
  r.set(MovieField::Time, "102");
  r.set(MovieField::MovNo, "     42");
  return r;
}

// For each key 1..7, the header is compared after converting the UTF-8 box characters of kHeaders
// to code page 437. Every header is 255 bytes, the full width the list pans across.
TEST(MovieListLines, HeadersAndLinesForEveryKey) {
  const catalog::MovieRecord r = casablanca();
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(app::movieListHeader(k), platform::utf8ToCp437(kHeaders[static_cast<size_t>(k - 1)]));
    EXPECT_EQ(app::movieListHeader(k).size(), 255u);
    EXPECT_EQ(app::movieListLine(k, r), platform::utf8ToCp437(kLines[static_cast<size_t>(k - 1)]));
  }
  // A key outside 1..7 has no header.
  EXPECT_EQ(app::movieListHeader(8), "");
}

TEST(MovieListLines, NameColumnsJoinLastAndFirstNames) {
  catalog::MovieRecord r = casablanca();
  r.set(MovieField::StarL, "Bogart      ");
  r.set(MovieField::StarF, "Humphrey    ");
  // Name columns show the last name, a comma and the first name with pads trimmed. Bogart,
  // Humphrey is 16 characters, padded with 9 spaces to 25, then the separator byte and a space.
  EXPECT_EQ(app::movieListLine(2, r).substr(0, 27), "Bogart, Humphrey" + std::string(9, ' ') + "\xB3 ");
}

// Runs the list on the fixture's catalogue and reads what it drew from the test console.
class MovieListTest : public CatalogueFixture {
 public:
  // The list window of the default geometry: its rows start at screen row 10, column
  // 20; the header is row 10, the list rows 11..21 (the cursor on 16), the hint 22.
  std::string listRow(int listRow, int count = 44) { return host.console().cellsText(20, 10 + listRow, count); }
  std::string cursorRow(int count = 44) { return listRow(6, count); }

  void storeTitles(const std::vector<std::string>& titles) {
    int n = 1;
    // Movie numbers run 1, 2, ... in the order the titles are given.
    for (const std::string& t : titles) store(movie(t, n++));
  }
  // Opens the list for key k at the first entry of its index.
  int32_t openAtFirst(int k, const std::string& startKey = "") {
    engine::IndexFile& index = app::catalogue().index(k);
    // resetPosition puts the index at its start, so movieList opens at the first entry rather than
    // where an earlier list left it.
    engine::resetPosition(index);
    // The result checked below is the chosen ref on Enter, 0 on Esc and -1 when a hook is missing.
    return app::movieList(k, startKey, index);
  }
  // Geometry is kept per key, so key k reads slot k-1.
  ListGeometry geometry(int k) { return app::movieListState().geometry[static_cast<size_t>(k - 1)]; }
};

TEST_F(MovieListTest, OpensAtTheCurrentEntryWithTheCursorOnTheMiddleRow) {
  storeTitles({"Alien", "Brazil", "Casablanca"});
  std::string header, hint, above, cursor, below, blank;
  uint8_t cursorAttr = 0, otherAttr = 0;
  // Keys and checks are queued before movieList runs. Each then() callback runs when the list
  // reaches that point in the queue, while the window is still drawn.
  keys()
      .then([&] {
        header = host.console().cellsText(20, 10, 44);
        hint = host.console().cellsText(20, 22, 44);
        above = listRow(5, 6);
        cursor = cursorRow(6);
        below = listRow(7, 10);
        blank = listRow(4);
        cursorAttr = host.console().attrAt(20, 16);
        otherAttr = host.console().attrAt(20, 15);
      })
      .ext(keys::kDown)
      .key(keys::kEnter);
  engine::IndexFile& index = app::catalogue().index(1);
  int32_t ref = 0;
  std::string key = "B";
  // findAtLeast leaves the index on Brazil, the first title not before B, so the list opens there.
  engine::findAtLeast(index, ref, key);
  // Down moves to Casablanca and Enter picks it, so its ref 3 is returned.
  EXPECT_EQ(app::movieList(1, "", index), 3);
  EXPECT_EQ(header, platform::cp437ToUtf8(app::movieListHeader(1).substr(0, 44)));
  EXPECT_EQ(hint, "Alt: B>rief Z>oom R>esize M>ove ◄─┘ = Select");
  EXPECT_EQ(above, "Alien ");
  EXPECT_EQ(cursor, "Brazil");
  EXPECT_EQ(below, "Casablanca");
  // Row 4 lies above Alien, the first entry, so it is blank.
  EXPECT_EQ(blank, std::string(44, ' '));
  EXPECT_EQ(cursorAttr, screen::fieldSettings().displayAttr);
  EXPECT_EQ(otherAttr, 0x0F);
  // The index is left on the chosen entry, and the window is gone.
  EXPECT_TRUE(engine::stepPrevious(index, ref, key));
  // Stepping back from the chosen entry reaches Brazil, ref 2, so the index was left on
  // Casablanca.
  EXPECT_EQ(ref, 2);
  EXPECT_FALSE(onScreen("Movie List"));
}

TEST_F(MovieListTest, EscReturnsZeroAndMissingHooksMinusOne) {
  storeTitles({"Alien"});
  keys().key(keys::kEsc);
  EXPECT_EQ(openAtFirst(1), 0);
  // Without the line builder hook the list does not open and returns -1.
  app::movieListState().hooks.lineBuilder = nullptr;
  EXPECT_EQ(openAtFirst(1), -1);
}

TEST_F(MovieListTest, UpAndDownStopAtTheEndsAndPagesMoveByTen) {
  std::vector<std::string> titles;
  for (char c = 'A'; c <= 'Y'; ++c) titles.push_back(std::string(1, c) + " movie");
  storeTitles(titles);  // 25 movies, A .. Y
  std::vector<std::string> seen;
  auto look = [&] { seen.push_back(cursorRow(1)); };
  keys().ext(keys::kUp).then(look);
  keys().ext(keys::kPgDn).then(look).ext(keys::kDown).then(look);
  keys().ext(keys::kPgDn).ext(keys::kPgDn).then(look).ext(keys::kDown).then(look);
  keys().ext(keys::kPgUp).then(look).key(keys::kEsc);
  openAtFirst(1);
  // From A, PgDn moves ten to K and Down moves to L. The next PgDn reaches V, and the one after
  // finds only three entries left: it stops on Y and still counts as refused. PgUp from Y goes ten
  // back to O.
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "K", "L", "Y", "Y", "O"}));
  EXPECT_EQ(refusals(), 3);  // Up at A, the second PgDn, Down at Y
}

TEST_F(MovieListTest, TypingSearchesAndBackspaceReturnsToTheStartKey) {
  storeTitles({"Alien", "Brazil", "Gandhi", "Goodfellas", "Jaws", "Psycho"});
  std::vector<std::string> seen;
  auto look = [&] { seen.push_back(cursorRow(10)); };
  std::string typed;
  keys()
      .type("g")
      .then(look)
      .type("o")
      .then([&] {
        look();
        typed = host.console().cellsText(20, 23, 3);
      })
      .key(keys::kBackspace)
      .then(look)
      .key(keys::kBackspace)
      .then(look)
      .type("z")
      .then(look)
      .key(keys::kEsc);
  // The search starts from key B, so Brazil is under the cursor first.
  openAtFirst(1, "B");
  // g finds Gandhi and go finds Goodfellas. Each Backspace drops a letter, and an empty search
  // returns to the start key B. z is past every title, so the cursor lands on the last, Psycho.
  EXPECT_EQ(seen, (std::vector<std::string>{"Gandhi    ", "Goodfellas", "Gandhi    ", "Brazil    ", "Psycho    "}));
  // The typed letters show on row 23, after a line character.
  EXPECT_EQ(typed, "─go");
}

TEST_F(MovieListTest, TheMovieNumberListIsInNumericOrder) {
  store(movie("Hundred", 100));
  store(movie("Nine", 9));
  store(movie("Ten", 10));
  std::vector<std::string> rows;
  keys()
      .then([&] {
        // List rows 5..9 surround the cursor on row 6.
        for (int r = 5; r <= 9; ++r) rows.push_back(listRow(r, 18));
      })
      .key(keys::kEsc);
  openAtFirst(7);
  // Movie numbers are right-aligned in seven characters, so their text order is numeric: 9, 10,
  // 100. Rows beyond the three entries are blank.
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(18, ' '), "      9 │        │", "     10 │        │",
                                            "    100 │        │", std::string(18, ' ')}));
}

TEST_F(MovieListTest, BriefModeShowsTheKeysAndAnEmptyLineSwitchesItOn) {
  storeTitles({"Alien", "Brazil"});
  std::string brief;
  // Alt-B switches to brief mode, where each row shows the index key itself, here the uppercased
  // title.
  keys().ext(keys::altLetter('B')).then([&] { brief = cursorRow(30); }).key(keys::kEsc);
  openAtFirst(1);
  EXPECT_EQ(brief, "ALIEN" + std::string(25, ' '));
  // The brief flag stays in the shared list state after the list closes.
  EXPECT_TRUE(app::movieListState().brief);

  app::movieListState().brief = false;
  // A line builder that returns empty data lines forces brief mode on when the list opens, though
  // the flag was cleared.
  app::movieListState().hooks.lineBuilder = [](int key, bool header) {
    return header ? app::movieListHeader(key) : std::string();
  };
  keys().then([&] { brief = cursorRow(30); }).key(keys::kEsc);
  openAtFirst(1);
  EXPECT_EQ(brief, "ALIEN" + std::string(25, ' '));
  EXPECT_TRUE(app::movieListState().brief);
}

TEST_F(MovieListTest, PanningStopsAtItsLimits) {
  storeTitles({"Alien"});
  std::vector<int> offsets;
  auto look = [&] { offsets.push_back(app::movieListState().offset); };
  std::string header;
  // Offsets count from 1, the first column of the 255-byte line.
  keys().ext(keys::kLeft).then(look);  // refused at 1
  for (int i = 0; i < 20; ++i) keys().key(keys::kTab);
  keys().then([&] {
    look();
    header = host.console().cellsText(20, 10, 44);
  });
  // 211 is the right limit, so another Tab or Right is refused there.
  keys().key(keys::kTab).ext(keys::kRight).then(look);  // both refused at 211
  // Shift-Tab and Ctrl-Left each move back ten columns, Left one.
  keys().ext(keys::kShiftTab).then(look).ext(keys::kCtrlLeft).then(look).ext(keys::kLeft).then(look);
  // Ctrl-Right moves ten forward, Right one.
  keys().ext(keys::kCtrlRight).then(look).ext(keys::kRight).then(look);
  // Alt-B resets the offset to 1, and Right and Tab are refused while brief mode is on.
  keys().ext(keys::altLetter('B')).then(look).ext(keys::kRight).key(keys::kTab).key(keys::kEsc);  // refused in brief mode
  openAtFirst(1);
  EXPECT_EQ(offsets, (std::vector<int>{1, 211, 211, 201, 191, 190, 200, 201, 1}));
  // At offset 211 the header shows from its 211th byte.
  EXPECT_EQ(header, platform::cp437ToUtf8(app::movieListHeader(1).substr(210, 44)));
  // The refusals are Left at 1, Tab and Right at 211, and Right and Tab in brief mode.
  EXPECT_EQ(refusals(), 5);
}

TEST_F(MovieListTest, ZoomTwiceReturnsToThePreviousPlaceAndSize) {
  storeTitles({"Alien", "Brazil"});
  // The default geometry is column 20, row 10, 44 wide and 11 list rows.
  const ListGeometry start{20, 10, 44, 11};
  ListGeometry zoomed, back;
  std::string corner, hint;
  keys()
      .ext(keys::altLetter('Z'))
      .then([&] {
        zoomed = geometry(1);
        corner = host.console().cellsText(1, 1, 1);
        hint = host.console().cellsText(2, 24, 78);
      })
      .ext(keys::altLetter('Z'))
      .then([&] { back = geometry(1); })
      .key(keys::kEsc);
  openAtFirst(1);
  // Zoom fills the screen inside a frame whose corner is at column 1, row 1, and the hint moves to
  // row 24.
  EXPECT_EQ(zoomed, (ListGeometry{2, 2, 78, 21}));
  EXPECT_EQ(corner, "┌");
  EXPECT_NE(hint.find("Alt: B>rief"), std::string::npos);
  // A second zoom restores the geometry saved by the first.
  EXPECT_EQ(back, start);
}

TEST_F(MovieListTest, ResizeAndMoveStayWithTheKeyForTheRun) {
  storeTitles({"Alien", "Brazil", "Casablanca"});
  bool boxShown = false;
  // In resize, three Ups take the height from 11 to 9, 7 and 5, two rows each. Right, Right, Left
  // make the width 45, and Down brings the height back to 7. In move, Left, Left, Up shift the
  // window to column 18, row 9.
  keys()
      .ext(keys::altLetter('R'))
      .then([&] { boxShown = onScreen(" Resize ") && onScreen("Use ←→↑↓") && onScreen("◄─┘ when finished."); })
      .ext(keys::kUp)
      .ext(keys::kUp)
      .ext(keys::kUp)  // at 5 rows: no smaller
      .ext(keys::kRight)
      .ext(keys::kRight)
      .ext(keys::kLeft)
      .ext(keys::kDown)
      .key(keys::kEnter)
      .ext(keys::altLetter('M'))
      .ext(keys::kLeft)
      .ext(keys::kLeft)
      .ext(keys::kUp)
      .key(keys::kEnter)
      .key(keys::kEsc);
  openAtFirst(1);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(geometry(1), (ListGeometry{18, 9, 45, 7}));
  // Key 2's stored geometry is untouched and keeps width 40, below the 44 that clamping gives it
  // when it opens.
  EXPECT_EQ(geometry(2), (ListGeometry{20, 10, 40, 11}));

  // The next list of the key opens there: its cursor row is the 4th list row.
  std::string cursor;
  // With 7 list rows the cursor is on the 4th, screen row 13.
  keys().then([&] { cursor = host.console().cellsText(18, 9 + 4, 5); }).key(keys::kEsc);
  openAtFirst(1);
  EXPECT_EQ(cursor, "Alien");

  // Moving stops at the screen's edges.
  keys().ext(keys::altLetter('M'));
  for (int i = 0; i < 30; ++i) keys().ext(keys::kLeft).ext(keys::kUp);
  keys().key(keys::kEnter).key(keys::kEsc);
  openAtFirst(1);
  // Thirty steps left and up stop at column 2, row 2, and the size is unchanged.
  EXPECT_EQ(geometry(1), (ListGeometry{2, 2, 45, 7}));
}

// How a stored geometry is made to fit the screen when the list opens (80 x 25).
TEST_F(MovieListTest, GeometryIsClampedToTheScreen) {
  const struct {
    ListGeometry in, out;
  } cases[] = {
      {{20, 10, 40, 11}, {20, 10, 44, 11}},  // at least 44 wide
      {{20, 10, 50, 12}, {20, 10, 50, 11}},  // odd heights
      {{20, 10, 50, 2}, {20, 10, 50, 5}},    // at least 5 rows
      {{20, 2, 50, 40}, {20, 2, 50, 21}},    // too tall
      {{1, 1, 90, 11}, {2, 2, 78, 11}},      // too wide, too far left and up
      {{60, 10, 44, 11}, {2, 10, 44, 11}},   // past the right edge
      {{20, 15, 44, 11}, {20, 2, 44, 11}},   // past the bottom
  };
  // Each case goes through clampListGeometry alone, with no list opened.
  for (const auto& c : cases) EXPECT_EQ(app::clampListGeometry(c.in), c.out);
  // 21 rows is the tallest list the 25-row screen allows, the same height as the zoomed geometry.
  EXPECT_EQ(app::listMaximumHeight(), 21);
}

}  // namespace
}  // namespace apptest
