// Menus: the menu file (AFPMENU.MEN) loaded into a tree of menu bars and vertical
// pull-down menus, each shown in its own window; drawing them, moving the selection,
// opening and closing the chain of menus, hot letters and item help.
//
// The main loop of the catalogue program reads the keys and calls these operations; it
// executes the item the selection lands on. Nothing here reads a key except the help
// display of ShowItemHelp.
//
// Ownership: a MenuSystem owns its menus and items. The windows (title, status, menu and
// help windows) belong to the window manager; FreeMenus closes them all. Load a
// MenuSystem once, free it with FreeMenus before it is loaded again or goes away.
// MenuDef and MenuItem are not copyable: items point at their neighbours and their menu.
//
// Access: an item can be chosen when the user's log-on level (support/launcher.h) is at
// least the item's level, its second level is at most the threshold (9), and it is not an
// information line ("I"). Other items are skipped by the selection and drawn in the
// menu's not-allowed attribute.
//
// Item texts are plain characters (the hot-letter position counts them); they are drawn
// cell for cell and cut at the menu window's right edge.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/menufile_format.h"
#include "screen/video.h"
#include "screen/windowfile.h"

namespace screen {

inline constexpr int kMaxMenuNumber = 255;

struct MenuDef;

struct MenuItem {
  MenuItem() = default;
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  MenuItem(MenuItem&&) = default;
  MenuItem& operator=(MenuItem&&) = default;

  uint8_t column = 2;  // of the item text; the text is drawn from column - 1 after a blank
  uint8_t row = 1;
  uint8_t level = 0;        // log-on level needed
  uint8_t hotPosition = 0;  // 1-based index of the hot letter in text; 0 = none
  uint8_t type = 'P';       // 'M' sub-menu, 'P' command, 'Q' quit, 'J', 'I' information
  uint8_t level2 = 0;       // second level; 0 in version 1 files
  std::string firstText;
  std::string target;       // 'M': the sub-menu number, 'P': the command number (decimal)
  uint8_t option = 0;
  std::string secondText;
  std::string text;         // as shown
  std::array<uint8_t, 3> shortcut{};

  TextWindow* helpWindow = nullptr;  // a help window kept loaded (hidden)
  uint64_t helpOffset = 0;           // with help on demand: the help record's file offset; 0 none

  MenuDef* owner = nullptr;
  MenuItem* next = nullptr;  // the items of a menu form a circle in file order
  MenuItem* prev = nullptr;

  // The number the target names (0 when it is no plain number).
  int targetNumber() const;
  // The hot letter, or 0 when the item has none.
  uint8_t hotLetter() const;
};

struct MenuDef {
  MenuDef() = default;
  MenuDef(const MenuDef&) = delete;
  MenuDef& operator=(const MenuDef&) = delete;

  // The 67-byte record: the window header (its number is the menu number) and the rest.
  windowfile::Header header;
  uint8_t itemAttr = 0x70;       // selectable items
  uint8_t disabledAttr = 0x78;   // items the user may not choose
  uint8_t hotAttr = 0x74;        // hot letters
  uint8_t reserved = 0;
  bool horizontal = false;       // a menu bar
  uint8_t highlightAttr = 0x0F;  // the highlighted item

  uint8_t parent = 0;  // the menu this one was entered from (0 = none)
  TextWindow* window = nullptr;       // while the menu is open
  MenuItem* currentItem = nullptr;    // remembered while another menu is current
  MenuItem* firstItem = nullptr;
  MenuItem* highlighted = nullptr;    // the item last drawn highlighted in the open window
  std::vector<MenuItem> items;        // in file order; never resized after loading

  int number() const { return header.number; }
  MenuItem* lastItem() const { return firstItem ? firstItem->prev : nullptr; }
};

struct MenuSystem {
  MenuSystem() = default;
  MenuSystem(const MenuSystem&) = delete;
  MenuSystem& operator=(const MenuSystem&) = delete;

  std::string name;  // in: the menu file name; out: the full path found
  TextWindow* titleWindow = nullptr;
  TextWindow* statusWindow = nullptr;
  std::array<std::unique_ptr<MenuDef>, kMaxMenuNumber + 1> menus;  // by number 1..255
  MenuDef* currentMenu = nullptr;
  MenuItem* currentItem = nullptr;
  int pullDownCount = 0;  // pull-downs MoveInRow opens while moving along a bar
  int lines = 25;         // the screen lines the file needs
  uint8_t version = 1;
  bool helpOnDemand = false;
  std::unique_ptr<DefinitionFile> file;  // kept open for help on demand
  uint8_t fileAttr = 0;

  // The menu of a number, or null.
  MenuDef* menu(int number) const {
    return number >= 1 && number <= kMaxMenuNumber ? menus[static_cast<size_t>(number)].get()
                                                   : nullptr;
  }
  bool hasMenus() const { return currentMenu != nullptr; }
};

// Settings kept by the menus; reset by InitMenus.
struct MenuSettings {
  uint8_t secondLevelThreshold = 9;  // items with a higher second level cannot be chosen
};
MenuSettings& menuSettings();

// Start-up: default settings and no status displays.
void InitMenus();

// Loads the menu file named by ms.name. Only menus numbered at least `lowest` (0 = 1)
// are kept, at most `most` of them (0 = 255). With helpOnDemand the items' help windows
// are read from the file (kept open) each time they are asked for; otherwise they are
// opened now and kept hidden. A loaded system is freed first.
// Without a usable file (missing, unopenable, shorter than 4 bytes, cut short or
// corrupt) the system gets the two default windows (title at (2, 2), status at (2, 22),
// both hidden) and no menus; a screen with too few lines gives no menus and no windows.
// Returns a kLoad... code of screen/windowfile.h (100 also for a file that is too short).
// Afterwards the current menu is the kept menu with the lowest number, at its first item.
int LoadMenuFile(MenuSystem& ms, int lowest = 0, int most = 0, bool helpOnDemand = false);

// Closes the title, status, menu and help windows, frees the menus, clears the current
// menu and item and closes the kept file.
void FreeMenus(MenuSystem& ms);

// Whether the user may choose the item.
bool ItemChoosable(const MenuItem& item);

// Shows the menu: brings its window to the front when it is open, otherwise opens it,
// draws every item and makes it visible.
void OpenMenu(MenuSystem& ms, MenuDef& menu);
// Closes the menu's window.
void CloseMenu(MenuSystem& ms, MenuDef& menu);

// Moves the highlight of the current menu to the current item.
void HighlightItem(MenuSystem& ms);
// The current item becomes the current menu's first item.
void SelectFirstItem(MenuSystem& ms);
// The current item becomes the last item of the current menu that the user may choose
// (the End key).
void SelectLastItem(MenuSystem& ms);
// Next (down) or previous choosable item of a vertical menu; nothing in a menu bar. A
// key from the mouse does not wrap around the ends.
void MoveInColumn(MenuSystem& ms, bool down);
// Next or previous choosable item of a menu bar (opening the pull-down under it while
// the pull-down count is above 0); in a pull-down under a bar, moves to the neighbouring
// pull-down; nothing in other vertical menus.
void MoveInRow(MenuSystem& ms, bool right);
// Hot-letter selection in the current menu, starting after the current item: the first
// choosable item whose hot letter matches becomes current and is highlighted. True when
// exactly one item matched (the caller then executes it).
bool SelectByLetter(MenuSystem& ms, uint8_t key);
// Opens the chain of menus that leads from a top menu to menu `number` and makes it the
// current menu. Nothing when there is no such menu.
void GoToMenu(MenuSystem& ms, int number);
// Esc in a sub-menu: closes the current menu, makes its parent current (at the parent's
// current item, opening the parent when it is not open) and resets the pull-down count.
// False, and nothing done, when the current menu has no parent.
bool ReturnToParent(MenuSystem& ms);
// F1: shows the current item's help window (read from the kept file each time when help
// is on demand) or the no-help box through the help display of screen/dialogs.h, and
// returns when the user dismisses it.
void ShowItemHelp(MenuSystem& ms);

}  // namespace screen
