/*
 * Tests for loading menu files and moving through the menus, run against a headless host whose
 * console cells and colour attributes can be read back. Each test loads a compiled fixture, or a
 * file it builds or damages in its own scratch directory, through LoadMenuFile. It then queues
 * scripted keys and calls drive(), which plays the part of the program's main loop. Finally it
 * checks the MenuSystem's current menu and item, its windows and what was drawn. Drawing tests
 * call RefreshScreen and open the bar with OpenMenu before driving keys, since a load alone draws
 * nothing.
 */
#include "screen/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "support/keyentry.h"
#include "support/launcher.h"
#include "tests/common/engine_check.h"

#ifndef MENU_FIXTURES
#error "MENU_FIXTURES must name the folder of the compiled fixtures"
#endif

namespace screen {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;

// Holds the host, the menu system under test and the targets of run items; the scratch fields are
// declared last because each depends on the one before it.
class MenuTest : public ::testing::Test {
 protected:
  // Video, keyboard and menus are initialised before the launcher, which gets the fixture folder
  // as afpath. Log-on level 1 is what ItemChoosable compares item levels against: at this level a
  // level-3 item cannot be chosen, as the tests below show.
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    InitKeyboard();
    InitMenus();
    support::LauncherStartup startup;
    startup.afpath = MENU_FIXTURES;
    initLauncher(startup);
    support::launcherBlock().setLogOnLevel(1);
  }
  void TearDown() override {
    // Menus are freed while the host still exists, and only then do the exit procedures run.
    FreeMenus(ms_);
    platform::runExitProcedures();
  }

  // Sets the menu name and returns LoadMenuFile's code (kLoadOk on success). lowest and most limit
  // which menus are kept, for example (3, 2) keeps only menus 3 and 4. With onDemand the file
  // stays open and help is read when shown; without it help windows are built at load and the file
  // is closed.
  int load(const std::string& name, int lowest = 0, int most = 0, bool onDemand = true) {
    ms_.name = name;
    return LoadMenuFile(ms_, lowest, most, onDemand);
  }

  // Counts every window the video layer holds, including the title and status windows.
  static size_t openWindows() { return video().windows.size(); }
  // Reads count cells of the console starting at a 1-based column and row.
  std::string text(int column, int row, int count) { return host_.console().cellsText(column, row, count); }
  uint8_t attr(int column, int row) { return host_.console().attrAt(column, row); }
  const std::string& current() const { return ms_.currentItem->text; }
  // Gives 0 when no menu is current, so a failed load compares cleanly.
  int currentMenu() const { return ms_.currentMenu ? ms_.currentMenu->number() : 0; }
  platform::ScriptedInput& keys() { return host_.keys(); }

  // A small stand-in for the program's main loop: highlight, read a key, act on it.
  // Items of type P that are run are noted in `run`.
  void drive() {
    // Stops only when the scripted queue is empty, so then-callbacks queued between keys run while
    // the menu is in the state those keys left it in. The extended flag separates arrow and
    // function keys from ordinary characters that share a code. Esc and Enter count only when not
    // extended, and any other key is tried as a hot letter, whose item runs only when
    // SelectByLetter reports a single match.
    while (!keys().empty()) {
      HighlightItem(ms_);
      uint8_t key = UpperChar(support::readKey());
      const bool ext = ExtendedKey();
      if (ext && key == keys::kUp) MoveInColumn(ms_, false);
      else if (ext && key == keys::kDown) MoveInColumn(ms_, true);
      else if (ext && key == keys::kLeft) MoveInRow(ms_, false);
      else if (ext && key == keys::kRight) MoveInRow(ms_, true);
      else if (ext && key == keys::kHome) SelectFirstItem(ms_);
      else if (ext && key == keys::kEnd) SelectLastItem(ms_);
      else if (ext && key == keys::kF1) ShowItemHelp(ms_);
      else if (!ext && key == keys::kEsc) ReturnToParent(ms_);
      else if (!ext && key == keys::kEnter) execute(*ms_.currentItem);
      else if (SelectByLetter(ms_, key)) execute(*ms_.currentItem);
    }
    // Highlights once more so that the screen shows the result of the last key.
    HighlightItem(ms_);
  }
  // Acts like choosing an item in the program. Items the user may not choose do nothing, type P
  // items are only noted in run_, and type M items open their sub-menu.
  void execute(MenuItem& item) {
    if (!ItemChoosable(item)) return;
    if (item.type == 'P') run_.push_back(item.targetNumber());
    if (item.type != 'M') return;
    MenuDef* sub = ms_.menu(item.targetNumber());
    if (sub == nullptr) return;
    // A sub-menu that already has a window is open somewhere in the chain, so GoToMenu rearranges
    // the chain instead of opening it a second time.
    if (sub->window) {
      GoToMenu(ms_, sub->number());
      return;
    }
    // Setting the parent before switching is what lets ReturnToParent (Esc) walk back to the menu
    // that opened this one.
    sub->parent = static_cast<uint8_t>(ms_.currentMenu->number());
    ms_.currentMenu = sub;
    ms_.currentItem = sub->currentItem;
    OpenMenu(ms_, *sub);
    // Cleared once a sub-menu is open; the Right and Left test shows this count at 1 while a bar
    // command without a pull-down is selected.
    ms_.pullDownCount = 0;
  }

  platform::HeadlessHost host_;
  MenuSystem ms_;
  std::vector<int> run_;
  // Each test runs in an empty current directory of its own.
  testkit::TempDir scratch_;
  // Built after scratch_ because it needs its path; it changes into that directory for the life of
  // the test.
  testkit::InDirectory inScratch_{scratch_.path()};
  // Read after inScratch_ is built, so it names the scratch directory, not the directory the test
  // binary started in.
  const fs::path dir_ = fs::current_path();
};

// The menu fixture's colours.
constexpr uint8_t kItem = 0x70;       // black on lightgrey
constexpr uint8_t kHot = 0x74;        // red on lightgrey
constexpr uint8_t kDisabled = 0x78;   // darkgrey on lightgrey
constexpr uint8_t kHighlight = 0x0F;  // white on black
// The colour of an item's hot letter while that item is highlighted, as checked on the bar and in
// the pull-down.
constexpr uint8_t kHotHighlighted = 0x04;

// A key press marked as coming from the mouse; the tests show that moves made with it stop at the
// last item instead of wrapping.
platform::Key mouse(uint8_t code) { return platform::Key{code, true, false, false, true}; }

// Linear search by exact text; returns the first match, or nullptr, which callers check before use
// when the name might be missing.
MenuItem* itemNamed(MenuDef* menu, const std::string& text) {
  for (MenuItem& item : menu->items)
    if (item.text == text) return &item;
  return nullptr;
}

TEST_F(MenuTest, AVersionTwoFileLoadsItsWindowsPlacementsAndMenus) {
  // The name is given in lower case, but the loader finds the file in the fixture folder and
  // stores its upper-case path in ms_.name.
  ASSERT_EQ(load("menu2.men"), kLoadOk);
  EXPECT_EQ(ms_.name, fs::path(MENU_FIXTURES) / "MENU2.MEN");
  EXPECT_EQ(ms_.version, 2);
  EXPECT_EQ(ms_.lines, 25);
  EXPECT_EQ(video().desktopFillChar, 0xB0);
  for (int n = 1; n <= kMaxMenuNumber; ++n) EXPECT_EQ(ms_.menu(n) != nullptr, n <= 6) << n;
  EXPECT_EQ(currentMenu(), 1);
  EXPECT_EQ(current(), "Movies");
  EXPECT_TRUE(ms_.menu(1)->horizontal);
  EXPECT_FALSE(ms_.menu(2)->horizontal);
  EXPECT_EQ(ms_.menu(2)->header.titlePos, 1);  // no title
  EXPECT_EQ(ms_.menu(2)->window, nullptr);     // menus open only when asked

  // Placements that do not fit their window are dropped.
  StatusPlacements expected;
  expected.date = {60, 1, 1};
  expected.lockKeys = {60, 23, 0};
  // Only the date and lock-key placements fit their windows, so every other placement stays at its
  // default.
  EXPECT_EQ(statusPlacements(), expected);

  // The title and status windows from the file are marked visible and appear with the
  // next refresh of the screen.
  ASSERT_NE(ms_.titleWindow, nullptr);
  ASSERT_NE(ms_.statusWindow, nullptr);
  EXPECT_TRUE(ms_.titleWindow->visible);
  EXPECT_TRUE(ms_.statusWindow->visible);
  // The title window is visible but still blank here; its text appears only after the
  // RefreshScreen below.
  EXPECT_EQ(text(2, 2, 8), "        ");
  RefreshScreen();
  EXPECT_EQ(text(1, 2, 9), "│Reelmark");
  EXPECT_EQ(text(2, 23, 9), "F1 - Help");

  // Levels, and help noted by file offset.
  MenuDef* movies = ms_.menu(2);
  ASSERT_EQ(movies->items.size(), 6u);
  MenuItem* add = itemNamed(movies, "Add a movie");
  ASSERT_NE(add, nullptr);
  // Loaded on demand, an item keeps only the file offset of its help, and no help window is built
  // until F1.
  EXPECT_NE(add->helpOffset, 0u);
  EXPECT_EQ(add->helpWindow, nullptr);
  EXPECT_TRUE(ItemChoosable(*add));
  EXPECT_EQ(itemNamed(movies, "Edit a movie")->level, 3);
  EXPECT_FALSE(ItemChoosable(*itemNamed(movies, "Edit a movie")));
  // level2 is a second level check; Delete's 10 makes it unchoosable at log-on level 1 as well.
  EXPECT_EQ(itemNamed(movies, "Delete")->level2, 10);
  EXPECT_FALSE(ItemChoosable(*itemNamed(movies, "Delete")));
  EXPECT_FALSE(ItemChoosable(movies->items[2]));  // the information line
  EXPECT_EQ(itemNamed(movies, "Sort order")->targetNumber(), 5);
  EXPECT_EQ(add->next->text, "Edit a movie");
  // The items form a ring: the first item's prev is the last item, Export.
  EXPECT_EQ(add->prev->text, "Export");
  ASSERT_NE(ms_.file, nullptr);
  // On-demand help needs the file, so it stays open after the load.
  EXPECT_TRUE(ms_.file->isOpen());
}

TEST_F(MenuTest, AVersionOneFileHasNoSecondLevelsAndGetsTheDefaultWindows) {
  // Loaded with onDemand false, so the file is closed after loading and every help window is built
  // at load time.
  ASSERT_EQ(load("MENU1.MEN", 0, 0, /*onDemand=*/false), kLoadOk);
  EXPECT_EQ(ms_.version, 1);
  ASSERT_NE(ms_.menu(2), nullptr);
  for (const MenuItem& item : ms_.menu(2)->items) EXPECT_EQ(item.level2, 0);
  EXPECT_EQ(ms_.file, nullptr);
  // A version 1 file brings no title or status windows, so both are the hidden defaults with the
  // same frame and colours, differing only in row.
  for (TextWindow* w : {ms_.titleWindow, ms_.statusWindow}) {
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->visible);
    EXPECT_EQ(w->x, 2);
    EXPECT_EQ(w->width, 78);
    EXPECT_EQ(w->height, 3);
    EXPECT_EQ(w->fillAttr, 0x1F);
    EXPECT_EQ(w->frameAttr, 0x1F);
    EXPECT_EQ(w->frameChars, (FrameChars{0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xD5}));
  }
  EXPECT_EQ(ms_.titleWindow->y, 2);
  EXPECT_EQ(ms_.statusWindow->y, 22);

  // Help windows are kept loaded (hidden) and stay after being shown.
  MenuItem* previous = itemNamed(ms_.menu(2), "Previous");
  ASSERT_NE(previous->helpWindow, nullptr);
  EXPECT_FALSE(previous->helpWindow->visible);
  const size_t windows = openWindows();
  ms_.currentMenu = ms_.menu(2);
  ms_.currentItem = previous;
  // The then-callback runs when ShowItemHelp asks for a key, so the text is checked while the help
  // is on screen; Esc then closes it.
  keys().then([&] { EXPECT_EQ(text(30, 10, 20), "Goes back one movie."); }).key(keys::kEsc);
  ShowItemHelp(ms_);
  // Showing help reuses the window made at load, so the count does not change, and the window is
  // hidden again afterwards.
  EXPECT_EQ(openWindows(), windows);
  EXPECT_FALSE(previous->helpWindow->visible);
  EXPECT_EQ(text(30, 10, 20), std::string(20, ' '));
}

TEST_F(MenuTest, AFileThatCannotBeUsedLeavesTheDefaultWindowsAndNoMenus) {
  // Three damaged copies of the fixture are built: its first 3 bytes, its first half, and a whole
  // copy whose first menu claims 200 items.
  const Bytes whole = testkit::readFileData(fs::path(MENU_FIXTURES) / "MENU2.MEN");
  testkit::writeFileData(dir_ / "SHORT.MEN", Bytes(whole.begin(), whole.begin() + 3));
  testkit::writeFileData(dir_ / "CUT.MEN", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
  Bytes wrongCount = whole;  // the bar claims more items than follow
  menufile::File decoded;
  ASSERT_TRUE(menufile::decodeFile(whole, decoded));
  Bytes preamble;
  menufile::encodePreamble(decoded.preamble, preamble);
  // The preamble is encoded again only to learn its size, which gives the offset where the first
  // menu's item count begins.
  wrongCount[preamble.size() + menufile::kItemCountOffset] = 200;
  testkit::writeFileData(dir_ / "COUNT.MEN", wrongCount);
  const struct {
    const char* name;
    int result;
  } cases[] = {{"NOWHERE.MEN", kLoadNotFound}, {"SHORT.MEN", kLoadReadError},
               {"CUT.MEN", kLoadReadError}, {"COUNT.MEN", kLoadReadError}};
  for (const auto& c : cases) {
    // A non-default placement is set before each load so the check below shows that a failed load
    // puts the placements back to their defaults.
    statusPlacements().date = {1, 1, 0};
    EXPECT_EQ(load(c.name), c.result) << c.name;
    EXPECT_FALSE(ms_.hasMenus()) << c.name;
    // Whatever the failure, only the title and status windows remain, in their default places.
    EXPECT_EQ(openWindows(), 2u) << c.name;
    ASSERT_NE(ms_.titleWindow, nullptr);
    EXPECT_FALSE(ms_.titleWindow->visible);
    EXPECT_EQ(ms_.statusWindow->y, 22);
    EXPECT_EQ(statusPlacements(), StatusPlacements{}) << c.name;
    EXPECT_EQ(ms_.file, nullptr);
  }
}

TEST_F(MenuTest, AScreenWithTooFewLinesGivesNoMenusAndNoWindows) {
  menufile::File f;
  // A file that needs 50 screen lines, holding one menu of width 10.
  f.preamble.lines = 50;
  f.menus.emplace_back();
  f.menus.back().window.number = 1;
  f.menus.back().window.width = 10;
  testkit::writeFileData(dir_ / "TALL.MEN", menufile::encodeFile(f));

  host_.console().setTallRows(25);
  // With only 25 rows the load fails before making any window, not even the default title and
  // status, and writes a message naming the lines it needs.
  EXPECT_EQ(load("TALL.MEN"), kLoadTooFewLines);
  EXPECT_FALSE(ms_.hasMenus());
  EXPECT_EQ(ms_.titleWindow, nullptr);
  EXPECT_EQ(openWindows(), 0u);
  EXPECT_NE(host_.console().screenText().find("Not Enough Lines Available.  Needs :50"), std::string::npos);

  host_.console().setTallRows(50);
  // Once the console can give 50 rows the same file loads, and the screen is switched to 50 rows.
  EXPECT_EQ(load("TALL.MEN"), kLoadOk);
  EXPECT_EQ(Rows(), 50);
  EXPECT_TRUE(ms_.hasMenus());
}

TEST_F(MenuTest, LowestNumberMostMenusAndANumberUsedTwice) {
  // From lowest number 3, at most 2 menus are kept, so only 3 and 4 load; the first one kept
  // becomes current.
  ASSERT_EQ(load("MENU2.MEN", 3, 2), kLoadOk);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(ms_.menu(n) != nullptr, n == 3 || n == 4) << n;
  EXPECT_EQ(currentMenu(), 3);
  EXPECT_EQ(current(), "Catalogue");

  menufile::File f;
  // Two menus that both use number 2, each with one item that has a help record.
  for (const char* text : {"first", "second"}) {
    menufile::Menu m;
    m.window.number = 2;
    m.window.width = 10;
    menufile::Item item;
    item.text = text;
    item.help.emplace();
    item.help->record.header.width = 5;
    m.items.push_back(item);
    f.menus.push_back(m);
  }
  testkit::writeFileData(dir_ / "TWICE.MEN", menufile::encodeFile(f));
  ASSERT_EQ(load("TWICE.MEN", 0, 0, /*onDemand=*/false), kLoadOk);
  ASSERT_NE(ms_.menu(2), nullptr);
  // The later menu takes the number, and only its help window survives: the title, the status
  // window and one help window.
  EXPECT_EQ(ms_.menu(2)->items[0].text, "second");
  EXPECT_EQ(openWindows(), 2u + 1u);  // title, status and the later menu's help window
}

TEST_F(MenuTest, BarAndPullDownAreDrawnWithMarkersHotLettersAndLevels) {
  ASSERT_EQ(load("MENU2.MEN"), kLoadOk);
  RefreshScreen();
  OpenMenu(ms_, *ms_.menu(1));
  // Enter opens the Movies pull-down; Down then Up brings the highlight back to its first item
  // before the screen is read.
  keys().key(keys::kEnter).ext(keys::kDown).ext(keys::kUp);
  drive();

  // The arrow after a bar item marks that it opens a pull-down; Count and Quit are commands and
  // have none.
  EXPECT_EQ(text(2, 4, 38), " Movies↓ Reports↓ Count  Setup↓ Quit  ");
  EXPECT_EQ(attr(2, 4), kHighlight);  // the bar item whose pull-down is open
  // Column 3 is the M of Movies and column 11 the R of Reports: each hot letter gets its own
  // colour, and the rest of the item keeps the item colour.
  EXPECT_EQ(attr(3, 4), kHotHighlighted);
  EXPECT_EQ(attr(11, 4), kHot);
  EXPECT_EQ(attr(12, 4), kItem);

  EXPECT_EQ(text(2, 5, 18), "┌────────────────┐");
  EXPECT_EQ(text(3, 6, 16), " Add a movie    ");
  EXPECT_EQ(text(3, 7, 16), " Edit a movie   ");
  EXPECT_EQ(text(3, 8, 16), " ────────────── ");
  // The triangle at the right edge marks an item that opens a further sub-menu.
  EXPECT_EQ(text(3, 9, 16), " Sort order    ►");
  EXPECT_EQ(text(3, 10, 16), " Delete         ");
  EXPECT_EQ(text(3, 11, 16), " Export         ");
  EXPECT_EQ(attr(3, 6), kHighlight);
  EXPECT_EQ(attr(4, 6), kHotHighlighted);
  // Unchoosable items, the separator line included, are drawn in the disabled colour across their
  // full width, hot letters too.
  for (int row : {7, 8, 10})
    for (int col = 3; col <= 18; ++col) EXPECT_EQ(attr(col, row), kDisabled) << col << "," << row;
  EXPECT_EQ(attr(4, 9), kHot);
  EXPECT_EQ(attr(18, 9), kItem);
  EXPECT_EQ(attr(4, 11), kItem);  // "E~xport": the hot letter is the x
  EXPECT_EQ(attr(5, 11), kHot);
}

TEST_F(MenuTest, UpAndDownPassOverItemsTheUserMayNotChoose) {
  ASSERT_EQ(load("MENU2.MEN"), kLoadOk);
  RefreshScreen();
  OpenMenu(ms_, *ms_.menu(1));
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(current()); };
  keys().key(keys::kEnter).then(note);
  // The expected list traces these keys. Enter lands on Add a movie; Down passes over Edit (level
  // 3) and the separator to Sort order, then over Delete to Export. Down then wraps to Add a
  // movie, and Up wraps back to Export.
  for (uint8_t k : {keys::kDown, keys::kDown, keys::kDown, keys::kUp}) keys().ext(k).then(note);
  keys().key(mouse(keys::kDown)).then(note);  // the mouse does not wrap at the last item
  // After the mouse Down fails to move from Export, the keyboard Down wraps to Add a movie, End
  // goes to Export and Home back to Add a movie.
  keys().ext(keys::kDown).then(note).ext(keys::kEnd).then(note).ext(keys::kHome);
  drive();
  EXPECT_EQ(seen, (std::vector<std::string>{"Add a movie", "Sort order", "Export", "Add a movie",
                                            "Export", "Export", "Add a movie", "Export"}));
  EXPECT_EQ(current(), "Add a movie");

  // At log-on level 3 the level-3 item becomes choosable, so Down now stops on it.
  support::launcherBlock().setLogOnLevel(3);
  keys().ext(keys::kDown);
  drive();
  EXPECT_EQ(current(), "Edit a movie");
  EXPECT_EQ(attr(3, 7), kHighlight);
}

TEST_F(MenuTest, RightAndLeftMoveBetweenPullDowns) {
  ASSERT_EQ(load("MENU2.MEN"), kLoadOk);
  RefreshScreen();
  OpenMenu(ms_, *ms_.menu(1));
  // Right from inside the Movies pull-down moves the bar to Reports and opens its pull-down in
  // place of Movies'.
  keys().key(keys::kEnter).ext(keys::kRight);
  drive();
  EXPECT_EQ(currentMenu(), 3);
  EXPECT_EQ(current(), "Catalogue");
  EXPECT_EQ(ms_.menu(2)->window, nullptr);
  EXPECT_EQ(ms_.menu(3)->parent, 1);
  EXPECT_EQ(ms_.menu(1)->currentItem->text, "Reports");
  // Where menu 2 was drawn, the desktop fill shows again.
  EXPECT_EQ(text(2, 9, 10), "░░░░░░░░░░");  // menu 2 is gone
  EXPECT_EQ(text(13, 6, 16), " Catalogue      ");
  EXPECT_EQ(attr(10, 4), kHighlight);
  EXPECT_EQ(attr(11, 4), kHotHighlighted);

  // Onto a command of the bar: no pull-down, but the next sub-menu along opens again.
  keys().ext(keys::kRight);
  drive();
  EXPECT_EQ(currentMenu(), 1);
  EXPECT_EQ(current(), "Count");
  EXPECT_EQ(ms_.menu(3)->window, nullptr);
  EXPECT_EQ(ms_.pullDownCount, 1);
  keys().ext(keys::kRight);
  drive();
  EXPECT_EQ(currentMenu(), 4);
  EXPECT_EQ(ms_.pullDownCount, 0);
  // Two Lefts pass back over Count to Reports, closing menu 4 and reopening menu 3.
  keys().ext(keys::kLeft).ext(keys::kLeft);
  drive();
  EXPECT_EQ(currentMenu(), 3);
  EXPECT_EQ(ms_.menu(4)->window, nullptr);
  EXPECT_NE(ms_.menu(3)->window, nullptr);

  // With the mouse the bar does not wrap from its last item; the keyboard does.
  keys().key(keys::kEsc).ext(keys::kEnd);
  drive();
  EXPECT_EQ(currentMenu(), 1);
  EXPECT_EQ(current(), "Quit");
  keys().key(mouse(keys::kRight));
  drive();
  EXPECT_EQ(current(), "Quit");
  keys().ext(keys::kRight);
  drive();
  EXPECT_EQ(current(), "Movies");
  EXPECT_EQ(currentMenu(), 1);  // the pull-down count is 0 after Esc
}

TEST_F(MenuTest, HotLettersWithTwoMatchesSelectWithoutRunning) {
  ASSERT_EQ(load("MENU2.MEN"), kLoadOk);
  RefreshScreen();
  OpenMenu(ms_, *ms_.menu(1));
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(current()); };
  // 'r' matches only Reports, so it runs and opens menu 3, whose current item is Catalogue.
  keys().key('r').then(note);  // one match: Reports runs and opens its pull-down
  // 'e' and 'E' match two items, so each press moves the selection between them without running
  // anything; 'Z' matches nothing and leaves the selection where it is.
  for (char c : {'e', 'E', 'E', 'Z'}) keys().key(static_cast<uint8_t>(c)).then(note);
  // 'L' matches only Labels, a type P item, so it runs and its target 22 is noted.
  keys().key('L');
  drive();
  EXPECT_EQ(seen, (std::vector<std::string>{"Catalogue", "Extended list", "Everything",
                                            "Extended list", "Extended list"}));
  EXPECT_EQ(current(), "Labels");
  EXPECT_EQ(run_, std::vector<int>{22});
  // Hot letters of items the user may not choose do not count.
  keys().key(keys::kEsc).key('M').key('D');
  drive();
  EXPECT_EQ(currentMenu(), 2);
  EXPECT_EQ(current(), "Add a movie");
}

TEST_F(MenuTest, GoToMenuOpensTheChainAndEscWalksBack) {
  ASSERT_EQ(load("MENU2.MEN"), kLoadOk);
  RefreshScreen();
  OpenMenu(ms_, *ms_.menu(1));
  keys().key('R');  // menu 3 open under the bar
  drive();
  ASSERT_EQ(currentMenu(), 3);

  // Reaching menu 6 from inside menu 3 closes menu 3 and opens the chain 1, 2, 5, 6. Each menu's
  // parent and current item are set to the item that leads to the next menu.
  GoToMenu(ms_, 6);
  EXPECT_EQ(currentMenu(), 6);
  EXPECT_EQ(current(), "Title");
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(ms_.menu(n)->window != nullptr, n != 3 && n != 4) << n;
  EXPECT_EQ(ms_.menu(6)->parent, 5);
  EXPECT_EQ(ms_.menu(5)->parent, 2);
  EXPECT_EQ(ms_.menu(2)->parent, 1);
  EXPECT_EQ(ms_.menu(1)->currentItem->text, "Movies");
  EXPECT_EQ(ms_.menu(2)->currentItem->text, "Sort order");
  EXPECT_EQ(ms_.menu(5)->currentItem->text, "Keys");
  EXPECT_EQ(attr(2, 4), kHighlight);   // Movies
  EXPECT_EQ(attr(3, 9), kHighlight);   // Sort order
  EXPECT_EQ(attr(20, 11), kHighlight);  // Keys
  EXPECT_EQ(attr(34, 12), kHighlight);  // Title in menu 6
  EXPECT_EQ(text(20, 11, 12), " Keys      ►");

  std::vector<int> menus;
  // Each Esc closes the innermost menu; the numbers noted after the first three Escs are 5, 2 and
  // 1.
  keys().key(keys::kEsc).then([&] { menus.push_back(currentMenu()); });
  keys().key(keys::kEsc).then([&] { menus.push_back(currentMenu()); });
  keys().key(keys::kEsc).then([&] { menus.push_back(currentMenu()); });
  keys().key(keys::kEsc);
  drive();
  EXPECT_EQ(menus, (std::vector<int>{5, 2, 1}));
  EXPECT_EQ(currentMenu(), 1);  // the top menu has no parent
  EXPECT_EQ(current(), "Movies");
  // Only the bar's window is left open, beside the title and status windows.
  EXPECT_EQ(openWindows(), 3u);  // title, status and the bar
}

TEST_F(MenuTest, HelpOnDemandIsReadFromTheFileEachTime) {
  // A copy in the current directory, so that the test can change it under the loader.
  const fs::path copy = dir_ / "MENU2.MEN";
  Bytes bytes = testkit::readFileData(fs::path(MENU_FIXTURES) / "MENU2.MEN");
  testkit::writeFileData(copy, bytes);
  ASSERT_EQ(load("MENU2.MEN"), kLoadOk);
  ASSERT_EQ(ms_.name, copy);
  OpenMenu(ms_, *ms_.menu(1));
  const std::string help = " Adds a new movie to the catalogue. ";
  // One more window than now, for the pull-down that Enter opens; look then expects one more again
  // for the help window.
  const size_t windows = openWindows() + 1;  // with the pull-down
  std::vector<std::string> shown;
  auto look = [&] {
    shown.push_back(text(20, 10, 36));
    EXPECT_EQ(openWindows(), windows + 1);
  };
  // Overwrites "Adds" with "ADDS" in the file on disk while the menu stays loaded, so the second
  // F1 only shows the change if help is read again.
  auto change = [&] {
    const std::string from = "Adds a new";
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at - bytes.begin());
    f.write("ADDS", 4);
  };
  keys().key(keys::kEnter).ext(keys::kF1).then(look).key(keys::kEsc);
  keys().then(change).ext(keys::kF1).then(look).key(keys::kEsc);
  // Down lands on Sort order, which has no help, so a built-in notice is shown in its own frame
  // and colours.
  keys().ext(keys::kDown).ext(keys::kF1).then([&] {
    EXPECT_EQ(text(9, 11, 63), "╒═════════════════════════════════════════════════════════════╕");
    EXPECT_EQ(text(10, 12, 61), " No \"Context Sensitive Help\" has been defined for this item. ");
    EXPECT_EQ(attr(11, 12), 0x2F);
  }).key(keys::kEsc);
  keys().key(keys::kEsc);
  drive();
  EXPECT_EQ(shown, (std::vector<std::string>{help, " ADDS a new movie to the catalogue. "}));
  // The last Esc closes the pull-down, leaving the count from before Enter.
  EXPECT_EQ(openWindows(), windows - 1);  // every help window closed, the pull-down too
  EXPECT_EQ(text(11, 12, 10), "░░░░░░░░░░");
}

}  // namespace
}  // namespace screen
