#include "screen/menus.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "support/launcher.h"

namespace screen {

namespace {

struct MenuState {
  MenuSettings settings;
};

MenuState& state() {
  static MenuState s;
  return s;
}

// The windows a system without a usable menu file gets.
constexpr FrameChars kDefaultFrame{0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xD5};
constexpr int kDefaultWidth = 78;
constexpr int kDefaultHeight = 3;
constexpr int kDefaultColumn = 2;
constexpr int kDefaultTitleRow = 2;
constexpr int kDefaultStatusRow = 22;

constexpr uint8_t kMarkerBar = 0x19;       // ↓
constexpr uint8_t kMarkerVertical = 0x10;  // ►

TextWindow* openDefaultWindow(int row) {
  // Fill and frame in the choose-box fill colour of the parameter file (0x1F as shipped).
  const uint8_t attr = dialogColours().chooseFill;
  if (!OpenWindow(0, kDefaultColumn, row, kDefaultWidth, kDefaultHeight, attr, attr, 0,
                  kDefaultFrame, 0, "")) {
    return nullptr;
  }
  return TopWindow();
}

void openDefaultWindows(MenuSystem& ms) {
  ms.titleWindow = openDefaultWindow(kDefaultTitleRow);
  ms.statusWindow = openDefaultWindow(kDefaultStatusRow);
}

// Window-relative place: inside the window's width and height.
bool fitsInWindow(const StatusPlacement& p, const TextWindow* w) {
  return w != nullptr && p.column <= w->width && p.row <= w->height;
}

// Screen place: inside the window's rectangle on the screen.
bool fitsOnWindow(const StatusPlacement& p, const TextWindow* w) {
  return w != nullptr && p.column >= w->x && p.column <= w->x + w->width - 1 && p.row >= w->y &&
         p.row <= w->y + w->height - 1;
}

// The date and the data path are written inside the title and status windows, the time
// and the lock keys at screen places over them; a display that does not fit is dropped.
void dropUnfittingPlacements(const MenuSystem& ms) {
  StatusPlacements& p = statusPlacements();
  if (p.date.column != 0 && !fitsInWindow(p.date, ms.titleWindow)) p.date = {};
  if (p.time.column != 0 && !fitsOnWindow(p.time, ms.titleWindow)) p.time = {};
  if (p.dataPath.column != 0 && !fitsInWindow(p.dataPath, ms.statusWindow)) p.dataPath = {};
  if (p.lockKeys.column != 0 && !fitsOnWindow(p.lockKeys, ms.statusWindow)) p.lockKeys = {};
}

void freeMenu(MenuDef& menu) {
  CloseWindow(menu.window);
  for (MenuItem& item : menu.items) CloseWindow(item.helpWindow);
  menu.highlighted = nullptr;
}

std::unique_ptr<MenuDef> makeMenu(menufile::Menu& src, bool helpOnDemand) {
  auto def = std::make_unique<MenuDef>();
  def->header = std::move(src.window);
  if (def->header.title.empty()) def->header.titlePos = windowfile::kTitleTopCentre;
  def->itemAttr = src.itemAttr;
  def->disabledAttr = src.disabledAttr;
  def->hotAttr = src.hotAttr;
  def->reserved = src.reserved;
  def->horizontal = src.horizontal;
  def->highlightAttr = src.highlightAttr;
  def->items.reserve(src.items.size());
  for (menufile::Item& s : src.items) {
    MenuItem item;
    item.column = s.column;
    item.row = s.row;
    item.level = s.level;
    item.hotPosition = s.hotPosition;
    item.type = s.type;
    item.level2 = s.level2;
    item.firstText = std::move(s.firstText);
    item.target = std::move(s.target);
    item.option = s.option;
    item.secondText = std::move(s.secondText);
    item.text = std::move(s.text);
    item.shortcut = s.shortcut;
    if (s.help) {
      if (helpOnDemand) {
        item.helpOffset = s.help->offset;
      } else {
        OpenRecordWindow(s.help->record, item.helpWindow);
      }
    }
    def->items.push_back(std::move(item));
  }
  const size_t n = def->items.size();
  for (size_t i = 0; i < n; ++i) {
    MenuItem& item = def->items[i];
    item.owner = def.get();
    item.next = &def->items[(i + 1) % n];
    item.prev = &def->items[(i + n - 1) % n];
  }
  def->firstItem = n > 0 ? &def->items[0] : nullptr;
  def->currentItem = def->firstItem;
  return def;
}

// Everything before the menus: the version mark, the screen lines, the desktop, the
// placements, the title and status windows. A kLoad... code.
int loadPreamble(MenuSystem& ms, DefinitionFile& file) {
  menufile::Preamble pre;
  if (!menufile::readPreamble(file, pre)) return kLoadReadError;
  ms.version = pre.version;
  ms.lines = windowfile::effectiveLines(pre.lines);
  if (!CheckScreenLines(pre.lines)) return kLoadTooFewLines;
  SetDesktopFill(pre.fillChar, pre.fillAttr);
  statusPlacements() = pre.placements;
  // A window from the file is marked visible and appears with the next screen refresh;
  // a default one stays hidden.
  if (pre.titleWindow) {
    if (OpenRecordWindow(*pre.titleWindow, ms.titleWindow)) ms.titleWindow->visible = true;
  } else {
    ms.titleWindow = openDefaultWindow(kDefaultTitleRow);
  }
  if (pre.statusWindow) {
    if (OpenRecordWindow(*pre.statusWindow, ms.statusWindow)) ms.statusWindow->visible = true;
  } else {
    ms.statusWindow = openDefaultWindow(kDefaultStatusRow);
  }
  dropUnfittingPlacements(ms);
  return kLoadOk;
}

int loadMenus(MenuSystem& ms, DefinitionFile& file, int lowest, int most) {
  int stored = 0;
  while (stored < most && !BufferedEof(file)) {
    menufile::Menu menu;
    if (!menufile::readMenu(file, ms.version, menu)) return kLoadReadError;
    if (menu.window.number < lowest) continue;
    auto def = makeMenu(menu, ms.helpOnDemand);
    auto& slot = ms.menus[def->header.number];
    if (slot) freeMenu(*slot);  // a later menu with the same number takes the slot
    slot = std::move(def);
    ++stored;
  }
  return kLoadOk;
}

void setCurrentItem(MenuSystem& ms, MenuItem* item) {
  ms.currentItem = item;
  if (ms.currentMenu) ms.currentMenu->currentItem = item;
}

void makeCurrent(MenuSystem& ms, MenuDef& menu) {
  ms.currentMenu = &menu;
  ms.currentItem = menu.currentItem;
}

// The cells of an item as drawn from column - 1: a blank and the text, a blank after it
// in a bar, padded to the right edge in a vertical menu, cut at the right edge, the
// sub-menu marker last.
std::string itemCells(const MenuDef& menu, const MenuItem& item) {
  std::string cells = " " + item.text;
  if (menu.horizontal) cells += ' ';
  const int room = menu.header.width - (item.column - 1) + 1;  // cells up to the right edge
  if (!menu.horizontal && room > static_cast<int>(cells.size()))
    cells.append(static_cast<size_t>(room) - cells.size(), ' ');
  if (room > 0 && static_cast<int>(cells.size()) > room) cells.resize(static_cast<size_t>(room));
  if ((item.type == menufile::kTypeSubmenu || item.type == menufile::kTypeJump) && !cells.empty())
    cells.back() = static_cast<char>(menu.horizontal ? kMarkerBar : kMarkerVertical);
  return cells;
}

// Writes cells in one attribute at a window column, cell for cell; what lies left of
// the window or beyond its right edge is left out.
void putRun(TextWindow* w, int column, int row, std::string cells, uint8_t attr) {
  if (column < 1) {
    size_t drop = static_cast<size_t>(1 - column);
    if (drop >= cells.size()) return;
    cells.erase(0, drop);
    column = 1;
  }
  const int n = static_cast<int>(cells.size());
  PutCells(column, row, n, cells, std::string(cells.size(), static_cast<char>(attr)), w);
}

void drawItem(const MenuDef& menu, const MenuItem& item, bool highlighted) {
  TextWindow* w = menu.window;
  if (w == nullptr) return;
  const std::string cells = itemCells(menu, item);
  const int start = item.column - 1;
  const size_t hot = item.hotPosition;
  const bool hasHot = hot >= 1 && hot <= item.text.size() && hot < cells.size();
  auto drawHot = [&](uint8_t attr) {
    if (hasHot) putRun(w, start + static_cast<int>(hot), item.row, cells.substr(hot, 1), attr);
  };
  if (highlighted) {
    putRun(w, start, item.row, cells, menu.highlightAttr);
    if (item.type != menufile::kTypeInfo)
      drawHot(static_cast<uint8_t>((menu.hotAttr & 0x0F) | (menu.highlightAttr & 0xF0)));
  } else if (ItemChoosable(item)) {
    putRun(w, start, item.row, cells, menu.itemAttr);
    drawHot(menu.hotAttr);
  } else {
    putRun(w, start, item.row, cells, menu.disabledAttr);
  }
}

// From `from`, the next (forward) or previous choosable item of its menu. Back at
// `from` after a whole round when no other item can be chosen. With noWrap, null when
// the step would pass from the last item to the first (or, backward, from the first to
// the last).
MenuItem* stepChoosable(const MenuDef& menu, MenuItem* from, bool forward, bool noWrap) {
  MenuItem* it = from;
  for (;;) {
    if (noWrap && it == (forward ? menu.lastItem() : menu.firstItem)) return nullptr;
    it = forward ? it->next : it->prev;
    if (it == from || ItemChoosable(*it)) return it;
  }
}

bool targets(const MenuItem& item, int menuNumber) {
  return item.type == menufile::kTypeSubmenu && item.targetNumber() == menuNumber;
}

}  // namespace

MenuSettings& menuSettings() { return state().settings; }

void InitMenus() {
  state() = MenuState{};
  ResetStatusPlacements();
}

int MenuItem::targetNumber() const {
  std::string digits;
  for (char c : target)
    if (c != ' ') digits += c;
  auto n = menufile::targetNumber(digits);
  return n ? static_cast<int>(*n) : 0;
}

uint8_t MenuItem::hotLetter() const {
  return hotPosition >= 1 && hotPosition <= text.size() ? static_cast<uint8_t>(text[hotPosition - 1])
                                                        : 0;
}

bool ItemChoosable(const MenuItem& item) {
  return support::logOnLevel() >= item.level &&
         item.level2 <= menuSettings().secondLevelThreshold && item.type != menufile::kTypeInfo;
}

// ---- loading ----

int LoadMenuFile(MenuSystem& ms, int lowest, int most, bool helpOnDemand) {
  FreeMenus(ms);
  ResetStatusPlacements();
  ms.version = 1;
  ms.lines = 25;
  ms.helpOnDemand = false;
  if (lowest <= 0) lowest = 1;
  if (most <= 0) most = kMaxMenuNumber;

  std::string found = support::findOnSearchPath(ms.name);
  auto file = std::make_unique<DefinitionFile>();
  int result = kLoadOk;
  if (found.empty()) {
    result = kLoadNotFound;
  } else {
    ms.fileAttr = DosFileAttributes(found);
    if (int err = file->open(found); err != 0) {
      result = err == platform::dos::kTooManyOpenFiles ? kLoadTooManyFiles : kLoadCannotOpen;
    } else if (file->size() < 4) {
      result = kLoadReadError;
    }
  }
  if (result != kLoadOk) {
    openDefaultWindows(ms);
    return result;
  }

  ms.name = found;
  ms.helpOnDemand = helpOnDemand;
  file->setBuffering(true);
  file->clearResult();
  result = loadPreamble(ms, *file);
  if (result == kLoadOk) result = loadMenus(ms, *file, lowest, most);
  if (file->failed()) result = kLoadReadError;
  file->setBuffering(false);

  if (result != kLoadOk) {
    // A cut-short or corrupt file is not used at all; too few lines leave no windows.
    FreeMenus(ms);
    ResetStatusPlacements();
    ms.helpOnDemand = false;
    if (result != kLoadTooFewLines) openDefaultWindows(ms);
    return result;
  }
  if (helpOnDemand) ms.file = std::move(file);

  for (int n = 1; n <= kMaxMenuNumber; ++n) {
    if (MenuDef* m = ms.menu(n)) {
      makeCurrent(ms, *m);
      break;
    }
  }
  return kLoadOk;
}

void FreeMenus(MenuSystem& ms) {
  CloseWindow(ms.titleWindow);
  CloseWindow(ms.statusWindow);
  for (auto& menu : ms.menus) {
    if (menu) freeMenu(*menu);
    menu.reset();
  }
  ms.currentMenu = nullptr;
  ms.currentItem = nullptr;
  ms.pullDownCount = 0;
  ms.file.reset();
}

// ---- drawing ----

void OpenMenu(MenuSystem& /*ms*/, MenuDef& menu) {
  if (menu.window != nullptr) {
    BringToFront(menu.window);
    return;
  }
  windowfile::Record frame{menu.header, {}};
  if (!OpenRecordWindow(frame, menu.window)) return;
  menu.highlighted = nullptr;
  for (const MenuItem& item : menu.items) drawItem(menu, item, false);
  SetWindowVisible(true, menu.window);
}

void CloseMenu(MenuSystem& /*ms*/, MenuDef& menu) {
  CloseWindow(menu.window);
  menu.highlighted = nullptr;
}

void HighlightItem(MenuSystem& ms) {
  MenuDef* menu = ms.currentMenu;
  if (menu == nullptr) return;
  MenuItem* item = ms.currentItem && ms.currentItem->owner == menu ? ms.currentItem : nullptr;
  menu->currentItem = item;
  if (menu->window == nullptr || menu->highlighted == item) return;
  if (menu->highlighted) drawItem(*menu, *menu->highlighted, false);
  if (item) drawItem(*menu, *item, true);
  menu->highlighted = item;
}

// ---- selection ----

void SelectFirstItem(MenuSystem& ms) {
  if (ms.currentMenu) setCurrentItem(ms, ms.currentMenu->firstItem);
}

void SelectLastItem(MenuSystem& ms) {
  MenuDef* menu = ms.currentMenu;
  if (menu == nullptr || menu->firstItem == nullptr) return;
  MenuItem* last = menu->lastItem();
  MenuItem* it = last;
  while (!ItemChoosable(*it)) {
    it = it->prev;
    if (it == last) break;  // nothing can be chosen: the last item
  }
  setCurrentItem(ms, it);
}

void MoveInColumn(MenuSystem& ms, bool down) {
  MenuDef* menu = ms.currentMenu;
  if (menu == nullptr || menu->horizontal || ms.currentItem == nullptr) return;
  if (MenuItem* next = stepChoosable(*menu, ms.currentItem, down, KeyFromMouse()))
    setCurrentItem(ms, next);
}

void MoveInRow(MenuSystem& ms, bool right) {
  MenuDef* menu = ms.currentMenu;
  if (menu == nullptr || ms.currentItem == nullptr) return;
  if (menu->horizontal) {
    MenuItem* next = stepChoosable(*menu, ms.currentItem, right, KeyFromMouse());
    if (next == nullptr) return;
    setCurrentItem(ms, next);
    if (ms.pullDownCount <= 0 || next->type != menufile::kTypeSubmenu) return;
    MenuDef* sub = ms.menu(next->targetNumber());
    if (sub == nullptr || sub->horizontal) return;
    if (sub->window != nullptr) {
      GoToMenu(ms, sub->number());
      return;
    }
    HighlightItem(ms);
    sub->parent = static_cast<uint8_t>(menu->number());
    makeCurrent(ms, *sub);
    OpenMenu(ms, *sub);
    --ms.pullDownCount;
    return;
  }
  MenuDef* bar = ms.menu(menu->parent);
  if (bar == nullptr || !bar->horizontal || bar == menu) return;
  if (KeyFromMouse() && bar->currentItem == (right ? bar->lastItem() : bar->firstItem)) return;
  menu->currentItem = ms.currentItem;
  CloseMenu(ms, *menu);
  makeCurrent(ms, *bar);
  ++ms.pullDownCount;
  MoveInRow(ms, right);
}

bool SelectByLetter(MenuSystem& ms, uint8_t key) {
  MenuDef* menu = ms.currentMenu;
  if (menu == nullptr || menu->firstItem == nullptr || ExtendedKey() || key == 0) return false;
  const uint8_t wanted = UpperChar(key);
  MenuItem* start = ms.currentItem && ms.currentItem->owner == menu ? ms.currentItem : menu->lastItem();
  MenuItem* first = nullptr;
  int matches = 0;
  MenuItem* it = start;
  do {
    it = it->next;
    uint8_t hot = it->hotLetter();
    if (hot != 0 && ItemChoosable(*it) && UpperChar(hot) == wanted) {
      if (first == nullptr) first = it;
      ++matches;
    }
  } while (it != start);
  if (first == nullptr) return false;
  setCurrentItem(ms, first);
  HighlightItem(ms);
  return matches == 1;
}

void GoToMenu(MenuSystem& ms, int number) {
  MenuDef* target = ms.menu(number);
  if (target == nullptr) return;

  // The chain from the target up to a top menu.
  std::vector<MenuDef*> chain{target};
  auto inChain = [&](const MenuDef* m) { return std::find(chain.begin(), chain.end(), m) != chain.end(); };
  for (MenuDef* m = target;;) {
    MenuDef* parent = nullptr;
    if (m->window != nullptr || m->parent != 0) {
      parent = ms.menu(m->parent);
    } else {
      for (int k = 1; k <= kMaxMenuNumber && parent == nullptr; ++k) {
        MenuDef* holder = ms.menu(k);
        if (holder == nullptr || inChain(holder)) continue;
        for (MenuItem& item : holder->items) {
          if (!targets(item, m->number())) continue;
          holder->currentItem = &item;
          m->parent = static_cast<uint8_t>(k);
          parent = holder;
          break;
        }
      }
    }
    if (parent == nullptr || inChain(parent)) break;
    chain.push_back(parent);
    m = parent;
  }

  for (auto& menu : ms.menus)
    if (menu && menu->window != nullptr) CloseMenu(ms, *menu);

  for (size_t i = chain.size(); i-- > 0;) {
    MenuDef& menu = *chain[i];
    if (i > 0 && menu.firstItem != nullptr) {
      const int below = chain[i - 1]->number();
      MenuItem* from = menu.currentItem ? menu.currentItem : menu.firstItem;
      MenuItem* it = from;
      while (!targets(*it, below)) {
        it = it->next;
        if (it == from) break;
      }
      if (targets(*it, below)) menu.currentItem = it;
    }
    makeCurrent(ms, menu);
    OpenMenu(ms, menu);
    HighlightItem(ms);
  }
}

bool ReturnToParent(MenuSystem& ms) {
  MenuDef* menu = ms.currentMenu;
  if (menu == nullptr) return false;
  MenuDef* parent = ms.menu(menu->parent);
  if (parent == nullptr || parent == menu) return false;
  menu->currentItem = ms.currentItem;
  CloseMenu(ms, *menu);
  makeCurrent(ms, *parent);
  if (parent->window == nullptr) OpenMenu(ms, *parent);
  ms.pullDownCount = 0;
  return true;
}

void ShowItemHelp(MenuSystem& ms) {
  MenuItem* item = ms.currentItem;
  if (item != nullptr && ms.helpOnDemand && item->helpOffset != 0) {
    // Read from the kept file each time; a record that cannot be read (the file changed
    // since loading) shows the no-help box.
    TextWindow* help = nullptr;
    if (ms.file && ms.file->isOpen()) {
      ms.file->setBuffering(false);
      ms.file->clearResult();
      if (ms.file->seek(item->helpOffset) == 0) (void)LoadWindowRecord(*ms.file, help);
    }
    ShowHelp(help);
    CloseWindow(help);
    return;
  }
  ShowHelp(item ? item->helpWindow : nullptr);
}

}  // namespace screen
