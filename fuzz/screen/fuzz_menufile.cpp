// Arbitrary bytes as a menu file, loaded with arguments and a log-on level taken from
// the input, then a short script of menu operations from the input: no crash, hang or
// sanitizer report, and FreeMenus leaves no window open.
#include <vector>

#include "fuzz/screen/fuzz_loader_common.h"
#include "screen/menus.h"

namespace {

constexpr size_t kPrefix = 12;  // load arguments, log-on level, 8 operations

void operate(screen::MenuSystem& ms, uint8_t op) {
  using namespace screen;
  const uint8_t arg = op >> 4;
  switch (op & 0x0F) {
    case 0: MoveInColumn(ms, arg & 1); break;
    case 1: MoveInRow(ms, arg & 1); break;
    case 2: SelectFirstItem(ms); break;
    case 3: SelectLastItem(ms); break;
    case 4: SelectByLetter(ms, static_cast<uint8_t>('A' + arg)); break;
    case 5: GoToMenu(ms, arg); break;
    case 6: ReturnToParent(ms); break;
    case 7: ShowItemHelp(ms); break;
    case 8: ms.pullDownCount = arg; break;
    case 9:
      if (ms.currentItem && ms.currentItem->type == 'M') {
        if (MenuDef* sub = ms.menu(ms.currentItem->targetNumber()); sub && sub != ms.currentMenu) {
          sub->parent = static_cast<uint8_t>(ms.currentMenu->number());
          ms.currentMenu = sub;
          ms.currentItem = sub->currentItem;
          OpenMenu(ms, *sub);
        }
      }
      break;
    default: if (ms.currentMenu) CloseMenu(ms, *ms.currentMenu); break;
  }
  HighlightItem(ms);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefix) return 0;
  screenfuzz::setUp();
  support::launcherBlock().setLogOnLevel(data[3]);
  screen::MenuSystem ms;
  ms.name = fuzzkit::writeInput("FUZZ.MEN", data + kPrefix, size - kPrefix);
  screen::LoadMenuFile(ms, data[0], data[1], data[2] & 1);
  if (ms.hasMenus()) {
    screen::OpenMenu(ms, *ms.currentMenu);
    for (size_t i = 4; i < kPrefix; ++i) operate(ms, data[i]);
  }
  screen::FreeMenus(ms);
  fuzzkit::check(screen::video().windows.empty());
  return 0;
}
