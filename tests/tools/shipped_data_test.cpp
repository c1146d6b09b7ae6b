// The screens, help windows and menu file that ship beside RMK, checked as built into the
// program directory: they decode, every field the program writes has its room and no
// label in it, every help window the program asks for exists, and the menus keep the
// numbering the main loop relies on. A last test draws the main screen through the
// window-file and menu loaders and compares it with the picture kept here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "screen/keyboard.h"
#include "screen/menufile_format.h"
#include "screen/menus.h"
#include "screen/video.h"
#include "screen/windowfile.h"
#include "screen/windowfile_format.h"
#include "support/launcher.h"

#ifndef SHIPPED_DATA_DIR
#error "SHIPPED_DATA_DIR must name the program directory with the built data files"
#endif

namespace {

namespace fs = std::filesystem;
using screen::Bytes;
namespace wf = screen::windowfile;
namespace mf = screen::menufile;

Bytes readShipped(const std::string& name) {
  std::ifstream in(fs::path(SHIPPED_DATA_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

wf::File windowFile(const std::string& name) {
  const Bytes bytes = readShipped(name);
  wf::File f;
  const screen::DecodeResult r = wf::decodeFile(bytes, f);
  EXPECT_FALSE(bytes.empty()) << name << " is missing";
  EXPECT_TRUE(r.ok()) << name << ": " << r.reason << " at " << r.offset;
  return f;
}

mf::File menuFile() {
  const Bytes bytes = readShipped("AFPMENU.MEN");
  mf::File f;
  const screen::DecodeResult r = mf::decodeFile(bytes, f);
  EXPECT_FALSE(bytes.empty()) << "AFPMENU.MEN is missing";
  EXPECT_TRUE(r.ok()) << "AFPMENU.MEN: " << r.reason << " at " << r.offset;
  return f;
}

// The last record with a number (a later record takes the slot of an earlier one).
const wf::Record* findWindow(const wf::File& f, int number) {
  const wf::Record* found = nullptr;
  for (const wf::Record& r : f.windows) {
    if (r.header.number == number) found = &r;
  }
  return found;
}

std::set<int> windowNumbers(const wf::File& f) {
  std::set<int> numbers;
  for (const wf::Record& r : f.windows) numbers.insert(r.header.number);
  return numbers;
}

// A place the program writes into a window: column and row inside it, width and height.
struct Place {
  std::string name;
  int column;
  int row;
  int width;
  int height = 1;
};

// The characters a cell string puts into consecutive cells (0 keeps the cell's
// character): 0xFF 0x00/0x02 a switch the attribute, 0xFF 0x01 n c repeats c, 0xFF and
// any other byte is that byte; a code cut short ends the string.
std::vector<uint8_t> cellChars(const std::string& text) {
  std::vector<uint8_t> cells;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b != 0xFF) {
      cells.push_back(b);
      continue;
    }
    if (i + 2 >= text.size()) break;
    const auto code = static_cast<uint8_t>(text[i + 1]);
    if (code == 0x00 || code == 0x02) {
      i += 2;
    } else if (code == 0x01) {
      if (i + 3 >= text.size()) break;
      cells.insert(cells.end(), static_cast<uint8_t>(text[i + 2]), static_cast<uint8_t>(text[i + 3]));
      i += 3;
    } else {
      cells.push_back(code);
      ++i;
    }
  }
  return cells;
}

// The characters of a window once its items are written, row by row (a run past the
// right edge goes on in the next row, as the writer does).
std::vector<std::string> windowText(const wf::Record& w) {
  const int width = w.header.width, height = w.header.height;
  std::string cells(static_cast<size_t>(width * height), ' ');
  for (const wf::Item& item : w.items) {
    int at = (item.row - 1) * width + item.column - 1;
    for (uint8_t c : cellChars(item.text)) {
      if (at >= width * height) break;
      if (c != 0) cells[static_cast<size_t>(at)] = static_cast<char>(c);
      ++at;
    }
  }
  std::vector<std::string> rows;
  for (int r = 0; r < height; ++r) rows.push_back(cells.substr(static_cast<size_t>(r * width), width));
  return rows;
}

// Every place lies inside the window and holds only blanks once the window's items are
// written: no label, line or pattern shows where the program writes a field.
void expectPlacesFree(const wf::Record& w, const std::vector<Place>& places,
                      const std::string& what) {
  const std::vector<std::string> text = windowText(w);
  for (const Place& p : places) {
    const bool inside = p.column + p.width - 1 <= w.header.width &&
                        p.row + p.height - 1 <= w.header.height;
    EXPECT_TRUE(inside) << what << ": " << p.name << " lies outside the window";
    if (!inside) continue;
    for (int r = p.row; r < p.row + p.height; ++r) {
      const std::string cells = text[r - 1].substr(p.column - 1, p.width);
      EXPECT_EQ(cells, std::string(p.width, ' '))
          << what << ": " << p.name << " row " << r << " holds \""
          << platform::cp437ToUtf8(cells) << "\"";
    }
  }
}

// The entry form: field places and shown widths inside window 1 of RMK.AFW. START and
// STOP show 8 cells under the time picture "##:##:##". The memo's scroll bar stands in
// the column right of the memo.
const std::vector<Place>& formPlaces() {
  static const std::vector<Place> places = {
      {"TITLE", 9, 1, 40},     {"RATING", 58, 1, 5},     {"MOV_NO", 67, 1, 7},
      {"STAR_F", 9, 3, 12},    {"STAR_L", 23, 3, 12},    {"CO_STAR_F", 47, 3, 12},
      {"CO_STAR_L", 61, 3, 12}, {"CAST", 9, 5, 30},      {"DIR_F", 47, 5, 12},
      {"DIR_L", 61, 5, 12},    {"CAT", 9, 7, 10},        {"PUB", 26, 7, 12},
      {"YEAR", 44, 7, 4},      {"CRITICS", 59, 7, 4},    {"COLOR", 72, 7, 2},
      {"TAPE_NO", 11, 10, 6},  {"START", 26, 10, 8},     {"STOP", 43, 10, 8},
      {"SPEED", 59, 10, 3},    {"TIME", 69, 10, 3},      {"NOTE", 4, 13, 68},
      {"COMMENT", 4, 14, 68, 3}, {"memo scroll bar", 72, 14, 1, 3},
  };
  return places;
}

std::vector<Place> setupPlaces() {
  std::vector<Place> places = {
      {"capitalisation", 35, 1, 1}, {"tape positions", 61, 3, 1}, {"pick lists", 46, 5, 1},
      {"printer port", 17, 7, 4},   {"page length", 64, 7, 2},    {"label pause", 35, 9, 1},
  };
  const int columns[] = {3, 18, 33, 48, 63};
  const int rows[] = {12, 14, 16, 18};
  for (int i = 0; i < 20; ++i) {
    places.push_back({"category " + std::to_string(i + 1), columns[i % 5], rows[i / 5], 10});
  }
  return places;
}

// The report, query and layout screens name screen columns and rows; their window 1
// covers the screen from its top-left cell, so the two agree.
void expectWholeScreen(const wf::Record& w, const std::string& what) {
  EXPECT_EQ(w.header.x, 1) << what;
  EXPECT_EQ(w.header.y, 1) << what;
  EXPECT_EQ(w.header.width, 80) << what;
  EXPECT_EQ(w.header.height, 25) << what;
}

std::vector<Place> reportPlaces() {
  return {{"report", 12, 16, 1}, {"output", 30, 16, 1}, {"all movies", 43, 16, 1},
          {"order", 56, 16, 1},  {"spacing", 69, 16, 1}};
}

// The value shows 34 of its 45 characters, so that it ends before the link's column.
std::vector<Place> queryPlaces() {
  const int rows[] = {4, 5, 7, 8, 10, 11, 13, 14, 16, 17};
  std::vector<Place> places;
  for (int i = 0; i < 10; ++i) {
    const std::string n = " of condition " + std::to_string(i + 1);
    places.push_back({"field" + n, 10, rows[i], 7});
    places.push_back({"operator" + n, 23, rows[i], 2});
    places.push_back({"value" + n, 29, rows[i], 34});
    if (i < 9) places.push_back({"link" + n, 64, rows[i], 3});
  }
  return places;
}

std::vector<Place> layoutPlaces() {
  std::vector<Place> places;
  for (int i = 0; i < 12; ++i) {
    const std::string n = " of row " + std::to_string(i + 1);
    places.push_back({"field" + n, 4, 4 + i, 9});
    places.push_back({"standard width" + n, 17, 4 + i, 2});
    places.push_back({"width" + n, 28, 4 + i, 2});
    places.push_back({"wrap" + n, 38, 4 + i, 1});
  }
  places.push_back({"total width", 16, 17, 4});
  return places;
}

const char* const kWindowFiles[] = {"RMK.AFW",    "RMK.AFH",   "OPWIN.DSW", "SETUP.DSW",
                                    "SETUP.DSH",  "QUERY.DSW", "QUERY.DSH", "REPORT.DSW",
                                    "REPORT.DSH", "FORM1.DSW", "FORM1.DSH"};

TEST(ShippedData, EveryFileDecodesForTwentyFiveLines) {
  for (const char* name : kWindowFiles) {
    const wf::File f = windowFile(name);
    EXPECT_EQ(wf::effectiveLines(f.header.lines), 25) << name;
    EXPECT_FALSE(f.windows.empty()) << name;
    for (const wf::Record& r : f.windows) {
      // Whole window with its frame and shadow on an 80 x 25 screen.
      const int margin = r.header.frame[wf::kFrameTop] != 0 ? 1 : 0;
      const int shadow = r.header.shadowAttr != 0 ? 1 : 0;
      EXPECT_GE(r.header.x - margin, 1) << name << " window " << int(r.header.number);
      EXPECT_GE(r.header.y - margin, 1) << name << " window " << int(r.header.number);
      EXPECT_LE(r.header.x + r.header.width - 1 + margin + shadow, 80)
          << name << " window " << int(r.header.number);
      EXPECT_LE(r.header.y + r.header.height - 1 + margin + shadow, 25)
          << name << " window " << int(r.header.number);
    }
  }
  const mf::File m = menuFile();
  EXPECT_EQ(wf::effectiveLines(m.preamble.lines), 25);
}

TEST(ShippedData, EntryFormHasRoomForEveryField) {
  const wf::File f = windowFile("RMK.AFW");
  const wf::Record* form = findWindow(f, 1);
  ASSERT_NE(form, nullptr);
  expectPlacesFree(*form, formPlaces(), "RMK.AFW window 1");
  // The form leaves the status line (row 25) and the help line beside it free.
  const int frame = form->header.frame[wf::kFrameTop] != 0 ? 1 : 0;
  const int shadow = form->header.shadowAttr != 0 ? 1 : 0;
  EXPECT_LT(form->header.y + form->header.height - 1 + frame + shadow, 25);
  // The background covers the screen, and the program-wide places of the date and the
  // data path are cells of it.
  ASSERT_TRUE(f.header.background.has_value());
  const wf::Header& bg = f.header.background->header;
  EXPECT_EQ(bg.x, 1);
  EXPECT_EQ(bg.y, 1);
  EXPECT_EQ(bg.width, 80);
  EXPECT_EQ(bg.height, 25);
  ASSERT_TRUE(f.header.placements.has_value());
  EXPECT_NE(f.header.placements->date.column, 0);
  EXPECT_NE(f.header.placements->dataPath.column, 0);
}

TEST(ShippedData, HelpWindowsCoverEveryFieldThatAsks) {
  std::set<int> formHelp;
  for (int n = 1; n <= 21; ++n) formHelp.insert(n);
  EXPECT_EQ(windowNumbers(windowFile("RMK.AFH")), formHelp);
  EXPECT_EQ(windowNumbers(windowFile("SETUP.DSH")), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(windowNumbers(windowFile("REPORT.DSH")), (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(windowNumbers(windowFile("QUERY.DSH")), (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(windowNumbers(windowFile("FORM1.DSH")), (std::set<int>{1, 2, 3}));
}

TEST(ShippedData, OtherFormsHaveRoomForTheirFields) {
  const wf::File setup = windowFile("SETUP.DSW");
  ASSERT_NE(findWindow(setup, 1), nullptr);
  expectPlacesFree(*findWindow(setup, 1), setupPlaces(), "SETUP.DSW window 1");

  struct Screen {
    const char* file;
    std::vector<Place> places;
  };
  const Screen screens[] = {{"REPORT.DSW", reportPlaces()},
                            {"QUERY.DSW", queryPlaces()},
                            {"FORM1.DSW", layoutPlaces()}};
  for (const Screen& s : screens) {
    const wf::File f = windowFile(s.file);
    const wf::Record* w = findWindow(f, 1);
    ASSERT_NE(w, nullptr) << s.file;
    expectWholeScreen(*w, s.file);
    expectPlacesFree(*w, s.places, s.file);
    // Only the main screen sets the status places: another file's section would move
    // the date and the path when it is loaded after RMK.AFW.
    EXPECT_FALSE(f.header.placements.has_value()) << s.file;
  }
}

TEST(ShippedData, OpeningWindowHasRoomForTheExitTitle) {
  const wf::File f = windowFile("OPWIN.DSW");
  ASSERT_EQ(f.windows.size(), 1u);
  const wf::Header& h = f.windows.front().header;
  EXPECT_NE(h.frame[wf::kFrameTop], 0);  // the titles sit on the frame
  EXPECT_GE(h.titlePos, wf::kTitleBottomStart);
  EXPECT_LE(h.titlePos, wf::kTitleBottomEnd);
  EXPECT_EQ(h.title, " Press the SPACE BAR to continue ");
  EXPECT_GE(h.width, std::string(" PRESS ANY KEY TO EXIT ").size());
}

// ---- the menu file ----

// The command numbers of the program's command table.
std::set<int> commandTable() {
  std::set<int> numbers;
  for (int n = 1; n <= 14; ++n) numbers.insert(n);
  for (int n = 20; n <= 25; ++n) numbers.insert(n);
  numbers.insert(30);
  numbers.insert(31);
  for (int n = 33; n <= 57; ++n) numbers.insert(n);
  return numbers;
}

struct MenuFacts {
  std::map<int, const mf::Menu*> menus;           // by number (the last of a number)
  std::map<int, std::set<int>> commands;          // P targets of each menu
  std::map<int, int> parent;                      // sub-menu -> the menu whose M item opens it
  std::map<int, int> parentCount;                 // how many M items open it
};

MenuFacts facts(const mf::File& f) {
  MenuFacts x;
  for (const mf::Menu& m : f.menus) x.menus[m.window.number] = &m;
  for (const auto& [number, m] : x.menus) {
    for (const mf::Item& item : m->items) {
      const auto target = mf::targetNumber(item.target);
      if (item.type == mf::kTypeCommand && target) x.commands[number].insert(int(*target));
      if (item.type == mf::kTypeSubmenu && target) {
        x.parent[int(*target)] = number;
        ++x.parentCount[int(*target)];
      }
    }
  }
  return x;
}

TEST(ShippedData, MenusReachEveryCommandByTheirNumbers) {
  const mf::File f = menuFile();
  const MenuFacts x = facts(f);
  for (int n = 1; n <= 7; ++n) EXPECT_TRUE(x.menus.count(n)) << "menu " << n;

  std::set<int> reached;
  for (const auto& [menu, commands] : x.commands) reached.insert(commands.begin(), commands.end());
  EXPECT_EQ(reached, commandTable());

  for (const auto& [menu, m] : x.menus) {
    std::set<int> hot;
    for (const mf::Item& item : m->items) {
      const std::string where = "menu " + std::to_string(menu) + " item \"" +
                                platform::cp437ToUtf8(item.text) + "\"";
      EXPECT_TRUE(item.help.has_value()) << where;
      EXPECT_EQ(item.level, 0) << where;  // the program runs stand-alone at log-on level 0
      EXPECT_EQ(item.level2, 0) << where;
      if (item.type == mf::kTypeSubmenu || item.type == mf::kTypeCommand) {
        EXPECT_TRUE(mf::targetNumber(item.target).has_value()) << where;
      }
      if (item.type == mf::kTypeSubmenu) {
        EXPECT_TRUE(x.menus.count(int(*mf::targetNumber(item.target)))) << where;
      }
      ASSERT_GE(item.hotPosition, 1) << where;
      ASSERT_LE(item.hotPosition, item.text.size()) << where;
      const int letter = std::toupper(static_cast<unsigned char>(item.text[item.hotPosition - 1]));
      EXPECT_TRUE(hot.insert(letter).second) << where << ": hot letter used twice";
    }
  }
  const auto& main = x.menus.at(1)->items;
  EXPECT_TRUE(x.menus.at(1)->horizontal);
  EXPECT_TRUE(std::any_of(main.begin(), main.end(),
                          [](const mf::Item& i) { return i.type == mf::kTypeQuit; }));
}

TEST(ShippedData, MenuNumbersKeepTheirRoles) {
  const MenuFacts x = facts(menuFile());
  // Every sub-menu is left with Esc: only 2, 8, 9, 10 and 11 are.
  const std::set<int> escapable = {2, 8, 9, 10, 11};
  for (const auto& [sub, parent] : x.parent) {
    EXPECT_TRUE(escapable.count(sub)) << "menu " << sub << " is opened as a sub-menu";
    EXPECT_EQ(x.parentCount.at(sub), 1) << "menu " << sub;
  }
  auto menuOf = [&](int command) {
    for (const auto& [menu, commands] : x.commands) {
      if (commands.count(command)) return menu;
    }
    return 0;
  };
  auto parentOf = [&](int menu) { return x.parent.count(menu) ? x.parent.at(menu) : 0; };
  // The index choice goes back two levels: it sits two levels below menu 1.
  const int index = menuOf(45);
  for (int c = 46; c <= 51; ++c) EXPECT_EQ(menuOf(c), index) << c;
  EXPECT_EQ(parentOf(parentOf(index)), 1);
  // Commands 42-44 go back to the parent: a sub-menu of menu 1.
  for (int c = 42; c <= 44; ++c) EXPECT_EQ(parentOf(menuOf(c)), 1) << c;
  // The printer choices share a sub-menu.
  const int printer = menuOf(37);
  EXPECT_NE(printer, 1);
  for (int c : {20, 38, 39, 40, 41}) EXPECT_EQ(menuOf(c), printer) << c;
  // The screens' own menus.
  EXPECT_EQ(x.commands.at(3), (std::set<int>{21, 22, 23, 24, 25}));
  EXPECT_EQ(x.commands.at(4), (std::set<int>{21, 22, 23, 24, 25}));
  EXPECT_EQ(x.commands.at(5), (std::set<int>{12, 13, 14}));
  EXPECT_EQ(x.commands.at(6), (std::set<int>{30, 31, 33, 35, 36}));
  EXPECT_EQ(x.commands.at(7), (std::set<int>{31, 33, 34, 35, 36}));
  // From menu 1 and its sub-menus the movie screen reaches every command that is not a
  // command of the query, report or layout screen (10 and 11 lead to those screens).
  std::set<int> fromMain, open = {1}, seen;
  while (!open.empty()) {
    const int menu = *open.begin();
    open.erase(open.begin());
    if (!seen.insert(menu).second) continue;
    if (x.commands.count(menu)) fromMain.insert(x.commands.at(menu).begin(), x.commands.at(menu).end());
    for (const auto& [sub, parent] : x.parent) {
      if (parent == menu) open.insert(sub);
    }
  }
  std::set<int> expected = commandTable();
  for (int screenMenu = 3; screenMenu <= 7; ++screenMenu) {
    for (int c : x.commands.at(screenMenu)) expected.erase(c);
  }
  EXPECT_EQ(fromMain, expected);
  EXPECT_TRUE(fromMain.count(10) && fromMain.count(11));
}

// The highlighted item stands out from the others on a colour screen and under the
// monochrome map (/LCD, NO_COLOR), where every background but black turns to reverse
// video: a highlight on a coloured background with a dark letter would look like the
// rest of the menu.
TEST(ShippedData, MenuHighlightShowsInColourAndInMonochrome) {
  for (const mf::Menu& menu : menuFile().menus) {
    const std::string where = "menu " + std::to_string(menu.window.number);
    EXPECT_NE(menu.highlightAttr, menu.itemAttr) << where;
    EXPECT_NE(screen::MonochromeAttribute(menu.highlightAttr), screen::MonochromeAttribute(menu.itemAttr)) << where;
  }
}

// The loader's rule for keeping a status place: date and data path inside the size of
// the title and status windows, time and lock keys on their screen rectangles.
bool withinSize(const wf::Placement& p, const wf::Header& w) {
  return p.column >= 1 && p.column <= w.width && p.row >= 1 && p.row <= w.height;
}
bool onRectangle(const wf::Placement& p, const wf::Header& w) {
  return p.column >= w.x && p.column < w.x + w.width && p.row >= w.y && p.row < w.y + w.height;
}

TEST(ShippedData, StatusPlacesAreKeptAndAgreeWithTheMainScreen) {
  const mf::File m = menuFile();
  ASSERT_TRUE(m.preamble.titleWindow && m.preamble.statusWindow);
  const wf::Header& title = m.preamble.titleWindow->header;
  const wf::Header& status = m.preamble.statusWindow->header;
  const wf::StatusPlacements& p = m.preamble.placements;
  EXPECT_TRUE(withinSize(p.date, title));
  EXPECT_TRUE(onRectangle(p.time, title));
  EXPECT_TRUE(withinSize(p.dataPath, status));
  EXPECT_TRUE(onRectangle(p.lockKeys, status));
  EXPECT_EQ(windowFile("RMK.AFW").header.placements, p);
}

TEST(ShippedData, MenusOnTheMainScreenLeaveTheFormFieldsInView) {
  const wf::Header form = findWindow(windowFile("RMK.AFW"), 1)->header;
  const mf::File m = menuFile();
  std::vector<wf::Header> always = {m.preamble.titleWindow->header,
                                    m.preamble.statusWindow->header};
  for (const mf::Menu& menu : m.menus) {
    if (menu.horizontal) always.push_back(menu.window);  // the bars stay open
  }
  for (const wf::Header& w : always) {
    const int frame = w.frame[wf::kFrameTop] != 0 ? 1 : 0;
    for (const Place& p : formPlaces()) {
      const int left = form.x + p.column - 1, top = form.y + p.row - 1;
      const bool across = w.x - frame < left + p.width && w.x + w.width + frame > left;
      const bool down = w.y - frame < top + p.height && w.y + w.height + frame > top;
      EXPECT_FALSE(across && down) << "window " << int(w.number) << " covers " << p.name;
    }
  }
}

// ---- the main screen as the loaders draw it ----

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    screen::InitVideo();
    screen::InitKeyboard();
    screen::InitMenus();
    support::LauncherStartup startup;
    startup.afpath = SHIPPED_DATA_DIR;
    support::initLauncher(startup);
  }
  void TearDown() override {
    screen::FreeMenus(menus_);
    screen::CloseDefinitionWindows(main_);
    platform::runExitProcedures();
  }

  platform::HeadlessHost host_;
  screen::MenuSystem menus_;
  screen::WindowDef main_;
};

// What the program puts on the screen itself, in the places the files give it: a movie
// on the form (each field padded to its shown width in the fields' display colour), the
// date, the data path, the clock, the lock keys and the status line.
void writeProgramTexts(screen::TextWindow* background, screen::TextWindow* form) {
  const std::map<std::string, std::vector<std::string>> movie = {
      {"TITLE", {"Casablanca"}},         {"RATING", {"PG"}},
      {"MOV_NO", {"      1"}},           {"STAR_F", {"Humphrey"}},
      {"STAR_L", {"Bogart"}},            {"CO_STAR_F", {"Ingrid"}},
      {"CO_STAR_L", {"Bergman"}},        {"CAST", {"Paul Henreid, Claude Rains, Co"}},
      {"DIR_F", {"Michael"}},            {"DIR_L", {"Curtiz"}},
      {"CAT", {"DRAMA"}},                {"PUB", {"Warner"}},
      {"YEAR", {"1942"}},                {"CRITICS", {"****"}},
      {"COLOR", {"BW"}},                 {"TAPE_NO", {"000012"}},
      {"START", {"00:00:00"}},           {"STOP", {"01:42:00"}},
      {"SPEED", {"SP"}},                 {"TIME", {"102"}},
      {"NOTE", {"Academy Award for Best Picture of 1943."}},
      {"COMMENT", {"Rick's cafe in Casablanca, December 1941: letters of transit,",
                   "an old love and a hard choice at the airport.", ""}},
  };
  for (const Place& place : formPlaces()) {
    const auto value = movie.find(place.name);
    if (value == movie.end()) continue;
    for (size_t line = 0; line < value->second.size(); ++line) {
      std::string text = value->second[line];
      text.resize(static_cast<size_t>(place.width), ' ');
      screen::WriteText(text, 0x70, place.column, place.row + static_cast<int>(line), form);
    }
  }
  const screen::StatusPlacements& p = screen::statusPlacements();
  screen::WriteText("Sunday, January  1, 1995.     ", 0, p.date.column, p.date.row, background);
  screen::WriteText("/home/ann/videos/RMK", 0, p.dataPath.column, p.dataPath.row, background);
  screen::WriteText("10:00:00", 0, p.time.column, p.time.row, nullptr);
  screen::WriteText("CAPS NUM       ", 0, p.lockKeys.column, p.lockKeys.row, nullptr);
  // The status line of the movie screen.
  ASSERT_TRUE(screen::OpenWindow(0, 5, 25, 72, 1, 0x4F, 0x4F, 0, screen::kNoFrame, 0, ""));
  const std::string line = "F1 - Help   Index On - Title   Path - /home/ann/videos/MYVIDS.TSC";
  const int column = std::max(1, (72 - static_cast<int>(line.size())) / 2);
  screen::WriteText(line, 0, column, 1, screen::TopWindow());
  screen::SetWindowVisible(true, screen::TopWindow());
}

// The main screen with a movie on the form, as the program shows it.
const std::vector<std::string> kMainScreen = {
    " Sunday, January  1, 1995.       /home/ann/videos/RMK",
    "  REELMARK  ·  Home Movie Catalogue                                    10:00:00",
    " Browse↓ Movie↓ Find  Search  Reports  Options↓                           Quit",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "░╔══════════════════════════════════ Movie ═══════════════════════════════════╗░",
    "░║  Title Casablanca                                Rating PG    No.      1   ║░",
    "░║                                                                            ║░",
    "░║   Star Humphrey      Bogart          Co-Star Ingrid        Bergman         ║░",
    "░║        first name    last name               first name    last name       ║░",
    "░║   Cast Paul Henreid, Claude Rains, Co   Dir. Michael       Curtiz          ║░",
    "░║                                                                            ║░",
    "░║ Categ. DRAMA      Publ. Warner       Year 1942   Critics ****   Color BW   ║░",
    "░║                                                                            ║░",
    "░║─── Tape ───────────────────────────────────────────────────────────────────║░",
    "░║ Tape No. 000012   Start 00:00:00    Stop 01:42:00  Speed SP   Time 102 min ║░",
    "░║                                                                            ║░",
    "░║─── Note and memo ──────────────────────────────────────────────────────────║░",
    "░║   Academy Award for Best Picture of 1943.                                  ║░",
    "░║   Rick's cafe in Casablanca, December 1941: letters of transit,            ║░",
    "░║   an old love and a hard choice at the airport.                            ║░",
    "░║                                                                            ║░",
    "░╚════════════════════════════════════════════════════════════════════════════╝░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    " F1 Help  ↑↓ Movies  ←→ Menu  Alt+1-7 Order  Alt+X Quit         CAPS NUM",
    "      F1 - Help   Index On - Title   Path - /home/ann/videos/MYVIDS.TSC",
};

// The cells of one screen row: characters and attributes.
std::string rowCells(platform::HeadlessConsole& console, int row) {
  std::string cells;
  for (int column = 1; column <= 80; ++column) {
    cells += static_cast<char>(console.charAt(column, row));
    cells += static_cast<char>(console.attrAt(column, row));
  }
  return cells;
}

TEST_F(MainScreen, LoadsAndFitsTogether) {
  // As the program starts its main loop: the menu file, then the main screen.
  menus_.name = "AFPMENU.MEN";
  ASSERT_EQ(screen::LoadMenuFile(menus_, 0, 0, true), screen::kLoadOk);
  main_.name = "RMK.AFW";
  ASSERT_EQ(screen::LoadWindowFile(main_), screen::kLoadOk);
  ASSERT_NE(main_.background, nullptr);
  ASSERT_NE(main_.window(1), nullptr);
  main_.background->visible = true;
  screen::RefreshScreen();
  screen::SetWindowVisible(true, main_.window(1));
  ASSERT_TRUE(menus_.hasMenus());
  EXPECT_EQ(menus_.currentMenu->number(), 1);
  screen::OpenMenu(menus_, *menus_.currentMenu);
  screen::HighlightItem(menus_);

  // The background repeats the title and status windows of the menu file, so the
  // screen is the same whichever lies on top.
  platform::HeadlessConsole& console = host_.console();
  const std::string titleRow = rowCells(console, menus_.titleWindow->y);
  const std::string statusRow = rowCells(console, menus_.statusWindow->y);
  screen::BringToFront(menus_.titleWindow);
  screen::BringToFront(menus_.statusWindow);
  EXPECT_EQ(rowCells(console, menus_.titleWindow->y), titleRow);
  EXPECT_EQ(rowCells(console, menus_.statusWindow->y), statusRow);
  screen::BringToFront(menus_.currentMenu->window);

  writeProgramTexts(main_.background, main_.window(1));
  // The date, the data path, the clock and the lock keys are in view.
  const screen::StatusPlacements& p = screen::statusPlacements();
  EXPECT_EQ(console.cellsText(p.date.column, p.date.row, 8), "Sunday, ");
  EXPECT_EQ(console.cellsText(p.dataPath.column, p.dataPath.row, 9), "/home/ann");
  EXPECT_EQ(console.cellsText(p.time.column, p.time.row, 8), "10:00:00");
  EXPECT_EQ(console.cellsText(p.lockKeys.column, p.lockKeys.row, 8), "CAPS NUM");
  // Row by row, so that a difference names its row.
  const std::vector<std::string> expected = kMainScreen;
  for (int row = 1; row <= 25; ++row) {
    std::string shown = console.rowText(row);
    shown.erase(shown.find_last_not_of(' ') + 1);
    ASSERT_LE(static_cast<size_t>(row), expected.size());
    EXPECT_EQ(shown, expected[static_cast<size_t>(row - 1)]) << "row " << row;
  }
}

}  // namespace
