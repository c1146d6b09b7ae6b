/*
 * Exercises the screen module's text windows through a headless host, reading the console's
 * characters and attributes back by 1-based column and row. Each test starts from a fresh video
 * state: the fixture clears the command line and calls InitVideo before it, and runs the exit
 * procedures after it. Windows open hidden and reach the screen only once SetWindowVisible shows
 * them. The later tests reuse the fixture to cover inline colour codes in text, shadows, the
 * monochrome and reverse attribute maps, titles and notices, stepping and moving windows, buffer
 * reads, writes and scrolling, line mode, cursor shapes, and a highlight that lasts until a key
 * arrives.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/host.h"

namespace screen {
namespace {

// Plain ASCII frame characters, so frame cells can be compared against ordinary string literals.
constexpr FrameChars kAscii{'-', '+', '|', '+', '-', '+', '|', '+'};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitVideo reads the command line (the LCD test relies on this), so clearing it keeps
    // switches set by an earlier test from carrying over.
    platform::setCommandLine({});
    InitVideo();
  }
  // The exit procedures put back the line mode and cursor found at start-up, as the line-mode and
  // cursor tests check.
  void TearDown() override { platform::runExitProcedures(); }

  // Every window opened here gets frame attribute 0x0E. The newest window goes on top, so
  // TopWindow returns the one just opened.
  TextWindow* open(int x, int y, int width, int height, uint8_t fill = 0x07, const FrameChars& frame = kNoFrame,
                   uint8_t shadow = 0, uint8_t titlePos = 0, const std::string& title = "") {
    EXPECT_TRUE(OpenWindow(1, x, y, width, height, fill, 0x0E, shadow, frame, titlePos, title));
    return TopWindow();
  }
  // Sets only the characters in the buffer and leaves the attributes alone. Nothing reaches the
  // screen until the window is shown or redrawn.
  static void fill(TextWindow* w, char ch) {
    for (auto& c : w->buffer) c.ch = static_cast<uint8_t>(ch);
  }
  // A dotted desktop, so that uncovered cells are easy to see.
  void dottedDesktop() {
    SetDesktopFill('.', 0x07);
    RefreshScreen();
  }
  std::string text(int column, int row, int count) { return host.console().cellsText(column, row, count); }
  uint8_t attr(int column, int row) { return host.console().attrAt(column, row); }

  platform::HeadlessHost host;
};

TEST_F(VideoTest, WindowPartlyOffTheLeftEdgeShowsOnlyItsVisibleColumns) {
  dottedDesktop();
  // With x = -5, buffer column 1 falls on screen column -5 and buffer column 10 on column 4. The
  // right frame sits at column 5, and only buffer columns 7 to 10 are on screen.
  TextWindow* w = open(-5, 5, 10, 1, 0x1F, kAscii);
  WriteText("0123456789", 0, 1, 1, w);
  SetWindowVisible(true, w);
  EXPECT_EQ(w->x, -5);
  EXPECT_EQ(text(1, 4, 6), "----+.");
  EXPECT_EQ(text(1, 5, 6), "6789|.");
  EXPECT_EQ(text(1, 6, 6), "----+.");
  EXPECT_EQ(attr(1, 5), 0x1F);
  // Column 5 is the right frame, drawn in the frame attribute that the open helper passes.
  EXPECT_EQ(attr(5, 5), 0x0E);
  // Text written while it shows lands only inside the visible part.
  WriteText("ABCDEFGHIJ", 0, 1, 1, w);
  EXPECT_EQ(text(1, 5, 6), "GHIJ|.");
  // Clipped text does not wrap around to the far edge of the screen.
  EXPECT_EQ(text(75, 4, 6), "......");
}

TEST_F(VideoTest, WindowWhollyOffTheScreenIsPlacedAtTheEdge) {
  TextWindow* w = open(-20, 30, 10, 2);
  // x = -20 and y = 30 both leave the screen, so each is moved to 1. In the second window, y = 24
  // stays because rows 24 and 25 still fit.
  EXPECT_EQ(w->x, 1);
  EXPECT_EQ(w->y, 1);
  EXPECT_EQ(w->viewX, 1);
  TextWindow* v = open(81, 24, 10, 2);
  EXPECT_EQ(v->x, 1);
  EXPECT_EQ(v->y, 24);
  // A width of 0, a width of 81 and a height of 26 are each refused, and a failed open leaves the
  // top window unchanged.
  EXPECT_FALSE(OpenWindow(1, 1, 1, 0, 1, 7, 7, 0, kNoFrame, 0, ""));
  EXPECT_FALSE(OpenWindow(1, 1, 1, 81, 1, 7, 7, 0, kNoFrame, 0, ""));
  EXPECT_FALSE(OpenWindow(1, 1, 1, 1, 26, 7, 7, 0, kNoFrame, 0, ""));
  EXPECT_EQ(TopWindow(), v);
}

TEST_F(VideoTest, ClosingTheTopWindowRebuildsTheCompositionAndMovesTheCursor) {
  dottedDesktop();
  TextWindow* a = open(5, 3, 20, 5, 0x1F);
  fill(a, 'a');
  // As the checks after closing show, the first field is the start line, the third is the row and
  // the fourth is the column.
  a->cursor = CursorState{6, 7, 4, 8};
  SetWindowVisible(true, a);
  TextWindow* b = open(15, 5, 20, 5, 0x2F);
  fill(b, 'b');
  b->cursor = CursorState{0, 7, 6, 16};
  SetWindowVisible(true, b);
  // Window a covers columns 5 to 24 and b covers 15 to 34, so b hides 10 of a's cells and column
  // 35 is desktop.
  EXPECT_EQ(text(5, 5, 31), "aaaaaaaaaabbbbbbbbbbbbbbbbbbbb.");
  EXPECT_EQ(host.console().cursor().column, 16);
  EXPECT_EQ(host.console().cursor().startLine, 0);

  CloseWindow(b);
  // CloseWindow nulls the pointer variable it is given.
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(TopWindow(), a);
  EXPECT_EQ(BottomWindow(), a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(text(5, 5, 31), "aaaaaaaaaaaaaaaaaaaa...........");
  // Row 9 belonged only to b (rows 5 to 9), so it goes back to the desktop.
  EXPECT_EQ(text(5, 9, 31), std::string(31, '.'));
  EXPECT_EQ(attr(30, 6), 0x07);
  // With b gone, the console cursor takes a's saved cursor.
  EXPECT_EQ(host.console().cursor().column, 8);
  EXPECT_EQ(host.console().cursor().row, 4);
  EXPECT_EQ(host.console().cursor().startLine, 6);

  // The composition no longer holds the closed window: hiding the last one leaves
  // only the desktop.
  SetWindowVisible(false, a);
  for (int row = 3; row <= 9; ++row) EXPECT_EQ(text(1, row, 40), std::string(40, '.')) << row;

  CloseWindow(b);  // already null: nothing happens
  TextWindow* stale = a;
  CloseWindow(a);
  CloseWindow(stale);  // a copy of a closed window's pointer is only nulled
  EXPECT_EQ(stale, nullptr);
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(VideoTest, CellStringsWithInlineCodes) {
  struct Case {
    std::string bytes;
    std::string shown;
    int length;  // -1: not checked
  };
  // Each case writes at column 1 of a 20-wide window. The extra blank cell expected after the
  // shown text proves nothing more was written. The length is what VisibleLength reports for the
  // raw bytes.
  const Case cases[] = {
      {"AB\xFF\x01\x03-C", "AB---C", 6},
      {std::string("\xFF\x02\x4FWord"), "Word", 4},
      {std::string("A\xFF\x01\x00-B", 6), "AB", 2},  // a repeat count of 0 writes nothing
      {std::string("A\xFF\x00\x4F" "B", 5), "AB", 5},  // counted as three ordinary characters
      {"A\xFFxyz", "Axyz", -1},  // 0xFF before any other byte writes that byte
      {"AB\xFF\x01\x03", "AB", -1},  // an incomplete code ends the text
  };
  for (const Case& c : cases) {
    TextWindow* w = open(1, 1, 20, 1, 0x07);
    SetWindowVisible(true, w);
    WriteText(c.bytes, 0x1F, 1, 1, w);
    EXPECT_EQ(text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.shown;
    if (c.length >= 0) {
      EXPECT_EQ(VisibleLength(c.bytes), c.length) << c.shown;
    }
    CloseWindow(w);
  }
  // A null window writes straight to the screen. The plain characters take the given attribute,
  // and those after the code take 0x4F.
  WriteText("Hi\xFF\x02\x4FWord", 0x1F, 1, 1, nullptr);
  EXPECT_EQ(text(1, 1, 6), "HiWord");
  EXPECT_EQ(attr(2, 1), 0x1F);
  EXPECT_EQ(attr(3, 1), 0x4F);
  EXPECT_EQ(attr(6, 1), 0x4F);
}

TEST_F(VideoTest, WritingRunsOnIntoTheNextRowAndStopsAtTheBufferEnd) {
  TextWindow* w = open(10, 10, 5, 2, 0x07);
  SetWindowVisible(true, w);
  // Starting at column 4, "AB" fills row 1, "CDEFG" runs on into row 2, and "HIJKL" is dropped at
  // the end of the buffer.
  WriteText("ABCDEFGHIJKL", 0x1F, 4, 1, w);
  EXPECT_EQ(text(10, 10, 5), "   AB");
  // The sixth cell lies outside the window and stays blank.
  EXPECT_EQ(text(10, 11, 6), "CDEFG ");
  WriteText("Z", 0x1F, 6, 1, w);  // beyond the width: ignored
  WriteText("Z", 0x1F, 1, 3, w);  // beyond the height: ignored
  EXPECT_EQ(text(15, 10, 1), " ");
  EXPECT_EQ(text(10, 12, 1), " ");
  // Character 0 and attribute 0 keep what the cell has: recolouring keeps the text.
  ColourCells(4, 1, 3, 0x4E, w);
  EXPECT_EQ(text(10, 10, 5), "   AB");
  EXPECT_EQ(attr(13, 10), 0x4E);
  EXPECT_EQ(attr(10, 11), 0x4E);
  EXPECT_EQ(attr(11, 11), 0x1F);
  // An attribute of 0 keeps the 0x4E set by ColourCells.
  WriteText("xy", 0, 1, 2, w);
  EXPECT_EQ(text(10, 11, 2), "xy");
  EXPECT_EQ(attr(10, 11), 0x4E);
}

TEST_F(VideoTest, ShadowUpperLeftDarkensTheColumnLeftAndTheRowAbove) {
  dottedDesktop();
  SetShadowDirection(ShadowSide::UpperLeft);
  TextWindow* w = open(10, 10, 5, 2, 0x1F, kAscii, 0x08);
  SetWindowVisible(true, w);
  // The frame spans columns 9..15 and rows 9..12.
  for (int row = 8; row <= 11; ++row) EXPECT_EQ(attr(8, row), 0x08) << row;
  for (int col = 8; col <= 14; ++col) EXPECT_EQ(attr(col, 8), 0x08) << col;
  EXPECT_EQ(text(8, 8, 7), ".......");  // the characters stay readable
  // These cells lie just past each end of the shadow and keep the desktop attribute.
  EXPECT_EQ(attr(15, 8), 0x07);
  EXPECT_EQ(attr(8, 12), 0x07);
  EXPECT_EQ(attr(16, 10), 0x07);
  EXPECT_EQ(attr(9, 13), 0x07);
  // Hiding the window takes its shadow away as well.
  SetWindowVisible(false, w);
  EXPECT_EQ(attr(8, 9), 0x07);
  EXPECT_EQ(attr(10, 8), 0x07);
  EXPECT_EQ(text(8, 9, 9), ".........");
}

TEST_F(VideoTest, ShadowSidesFollowTheDirection) {
  struct Case {
    ShadowSide side;
    int column, row;          // a cell in the shadow column
    int rowColumn, shadowRow; // a cell in the shadow row
  };
  // Frame of a 5 x 2 window at (10, 10): columns 9..15, rows 9..12.
  const Case cases[] = {{ShadowSide::LowerRight, 16, 12, 15, 13},
                        {ShadowSide::LowerLeft, 8, 12, 9, 13},
                        {ShadowSide::UpperLeft, 8, 9, 9, 8},
                        {ShadowSide::UpperRight, 16, 9, 15, 8}};
  for (const Case& c : cases) {
    SetShadowDirection(c.side);
    TextWindow* w = open(10, 10, 5, 2, 0x1F, kAscii, 0x08);
    SetWindowVisible(true, w);
    EXPECT_EQ(attr(c.column, c.row), 0x08) << static_cast<int>(c.side);
    EXPECT_EQ(attr(c.rowColumn, c.shadowRow), 0x08) << static_cast<int>(c.side);
    CloseWindow(w);
    // After closing, the cell holds 0x0F, not the shadow's 0x08.
    EXPECT_EQ(attr(c.column, c.row), 0x0F) << static_cast<int>(c.side);
  }
}

TEST_F(VideoTest, MonochromeMapFollowsItsRules) {
  const std::pair<uint8_t, uint8_t> samples[] = {
      {0x00, 0x00}, {0x07, 0x07}, {0x01, 0x07}, {0x0F, 0x0F}, {0x08, 0x0F}, {0x1E, 0x0F},
      {0x10, 0x70}, {0x11, 0x08}, {0x66, 0x08}, {0x17, 0x07}, {0x12, 0x07}, {0x70, 0x70},
      {0x77, 0x77}, {0x7F, 0x70}, {0x80, 0x88}, {0x8F, 0x8F}, {0xF0, 0xF0}, {0xF7, 0xF7},
      {0x9E, 0x8F}, {0x90, 0xF0}, {0x91, 0x88},
  };
  for (auto [in, out] : samples) EXPECT_EQ(MonochromeAttribute(in), out) << int(in);

  // The whole table, category by category.
  for (int a = 0; a < 256; ++a) {
    // fg is the low nibble, bg is bits 4 to 6, and blink is bit 7.
    const int fg = a & 15, bg = (a >> 4) & 7;
    const bool blink = a & 0x80;
    int want;
    // Worked example: 0x1E has fg 14 and bg 1, so fg >= 8 gives 0x0F. 0x66 has fg equal to bg,
    // both non-zero, so it gives 0x08.
    if (bg == 7) want = fg == 7 ? 0x77 : 0x70;
    else if (fg == 0) want = bg == 0 ? 0x00 : 0x70;
    else if (fg >= 8) want = 0x0F;
    else if (bg != 0 && fg == bg) want = 0x08;
    else want = 0x07;
    // With blink, 0x91 maps to 0x08 | 0x80 = 0x88. 0x80 would map to 0x00 without blink, and is
    // given 0x88 as a special case.
    if (blink) want = a == 0x80 ? 0x88 : want | 0x80;
    EXPECT_EQ(MonochromeAttribute(static_cast<uint8_t>(a)), want) << a;
  }
}

TEST_F(VideoTest, LcdSwitchMapsEveryCellWrittenToTheScreen) {
  // The switch is accepted with either prefix and in either case.
  for (const char* sw : {"/LCD", "-lcd"}) {
    platform::setCommandLine({"DATA", sw});
    InitVideo();
    EXPECT_TRUE(video().monochrome) << sw;
    TextWindow* w = open(1, 1, 4, 1, 0x1E);
    SetWindowVisible(true, w);
    // The screen shows the mapped attribute: 0x1E has fg 14, so it becomes 0x0F.
    EXPECT_EQ(attr(1, 1), 0x0F);
    EXPECT_EQ(w->buffer[0].attr, 0x1E);  // the buffer keeps the logical attribute
    WriteText("x", 0x70, 2, 1, w);
    // 0x70 has background 7 and foreground 0, so it maps to itself.
    EXPECT_EQ(attr(2, 1), 0x70);
    WriteText("y", 0x1E, 10, 10, nullptr);
    EXPECT_EQ(attr(10, 10), 0x0F);
  }
  platform::setCommandLine({"/CS"});
  InitVideo();
  EXPECT_FALSE(video().monochrome);
  EXPECT_TRUE(video().snow);
  // Even without a switch, a console that prefers monochrome turns the map on when InitVideo runs.
  host.console().setPrefersMonochrome(true);
  platform::setCommandLine({});
  InitVideo();
  EXPECT_TRUE(video().monochrome);
  EXPECT_EQ(MapAttribute(0x1E), 0x0F);
}

TEST_F(VideoTest, ReverseAttributeSwapsColoursAndInvertsIntensity) {
  // The rule is to swap the three-bit colours, invert bit 3 and keep bit 7. For example, 0x9E has
  // fg 6 with bit 3 set, bg 1 and bit 7 set, so it becomes 0xE1.
  const std::pair<uint8_t, uint8_t> cases[] = {{0x1F, 0x71}, {0x70, 0x0F}, {0x07, 0x78}, {0x9E, 0xE1}, {0x4F, 0x74}};
  for (auto [in, out] : cases) EXPECT_EQ(ReverseAttribute(in), out) << int(in);
}

TEST_F(VideoTest, TitlesAreCutToTheSideLessTwo) {
  TextWindow* w = open(3, 3, 10, 2, 0x07, kAscii, 0, kTitleTopLeft, "ABCDEFGHIJKLMNOP");
  SetWindowVisible(true, w);
  // The top frame line spans 12 cells (columns 2 to 13), so the title is cut to 10 characters.
  EXPECT_EQ(text(2, 2, 12), "+ABCDEFGHIJ+");
  CloseWindow(w);
  w = open(3, 3, 10, 2, 0x07, kAscii, 0, kTitleLeftTop, "ABCDEFGHIJKLMNOP");
  SetWindowVisible(true, w);
  std::string left;
  for (int row = 2; row <= 5; ++row) left += text(2, row, 1);
  // The left side spans 4 cells (rows 2 to 5), so only two title characters fit.
  EXPECT_EQ(left, "+AB+");
}

TEST_F(VideoTest, TheTwelveTitlePositions) {
  // A 6 x 4 view: top and bottom strings of 8 cells, sides of 6.
  // Top line of 8 cells: near the start (2), centred (round(7 / 2) = 4), near the end (8 - 2).
  const std::pair<uint8_t, std::string> across[] = {
      {0, "+XY----+"}, {1, "+--XY--+"}, {2, "+----XY+"}, {3, "+XY----+"}, {4, "+--XY--+"}, {5, "+----XY+"}};
  // Sides of 6 cells: 2, round(5 / 2) = 3, 4.
  const std::pair<uint8_t, std::string> down[] = {
      {6, "+XY||+"}, {7, "+|XY|+"}, {8, "+||XY+"}, {9, "+XY||+"}, {10, "+|XY|+"}, {11, "+||XY+"}};
  for (auto& [pos, line] : across) {
    TextWindow* w = open(11, 11, 6, 4, 0x07, kAscii, 0, pos, "XY");
    SetWindowVisible(true, w);
    // Positions 0 to 2 are on the top frame row (10), and 3 to 5 are on the bottom (15).
    EXPECT_EQ(text(10, pos < 3 ? 10 : 15, 8), line) << int(pos);
    CloseWindow(w);
  }
  for (auto& [pos, line] : down) {
    TextWindow* w = open(11, 11, 6, 4, 0x07, kAscii, 0, pos, "XY");
    SetWindowVisible(true, w);
    std::string got;
    // Positions 6 to 8 are on the left frame column (10), and 9 to 11 are on the right (17).
    for (int row = 10; row <= 15; ++row) got += text(pos < 9 ? 10 : 17, row, 1);
    EXPECT_EQ(got, line) << int(pos);
    CloseWindow(w);
  }
}

TEST_F(VideoTest, NoticePlacementAndFallBacks) {
  // "Hello": the box is 9 cells wide, right-aligned at column 72.
  struct Case {
    const char* name;
    int x, y, width, height;  // the window to avoid; width 0: none
    // column and row give where the box is expected; 0 means no notice is expected.
    int column, row;          // 0: not shown
  };
  const Case cases[] = {
      {"no window", 0, 0, 0, 0, 72, 1},
      {"window lower down", 1, 2, 80, 10, 72, 1},
      {"window in row 1 on the right", 60, 1, 21, 3, 1, 1},
      {"window across row 1", 1, 1, 80, 5, 1, 25},
      {"window down the right side, starting past the box", 10, 1, 71, 25, 1, 1},
      {"window down the whole left side", 5, 1, 76, 25, 0, 0},
      {"window over everything", 1, 1, 80, 25, 0, 0},
  };
  for (const Case& c : cases) {
    TextWindow* avoid = nullptr;
    if (c.width) avoid = open(c.x, c.y, c.width, c.height);
    ShowNotice(avoid, "Hello");
    TextWindow* box = NoticeWindow();
    if (c.column == 0) {
      EXPECT_EQ(box, nullptr) << c.name;
    } else {
      ASSERT_NE(box, nullptr) << c.name;
      EXPECT_EQ(box->x, c.column) << c.name;
      EXPECT_EQ(box->y, c.row) << c.name;
      // In the expected box, the two cells before the text and the cell after it take 0xCF, and
      // the text itself takes 0x4F, as the attribute checks below show.
      EXPECT_EQ(text(c.column, c.row, 9), "\u25BA Hello \u25C4") << c.name;
      EXPECT_EQ(attr(c.column, c.row), 0xCF);
      EXPECT_EQ(attr(c.column + 1, c.row), 0xCF);
      EXPECT_EQ(attr(c.column + 2, c.row), 0x4F);
      EXPECT_EQ(attr(c.column + 7, c.row), 0xCF);
    }
    ShowNotice(nullptr, "");  // only removes the notice
    EXPECT_EQ(NoticeWindow(), nullptr);
    // Showing and removing a notice leaves the caller's window on top.
    EXPECT_EQ(TopWindow(), avoid);
    CloseWindow(avoid);
  }
  // 100 characters cannot fit, so the box is cut to the screen's 80 columns, starting at column 1.
  ShowNotice(nullptr, std::string(100, 'x'));
  ASSERT_NE(NoticeWindow(), nullptr);
  EXPECT_EQ(NoticeWindow()->width, 80);
  EXPECT_EQ(NoticeWindow()->x, 1);
  // The old notice occupies row 1, so the new one goes to row 25, and the old one is removed from
  // row 1.
  ShowNotice(NoticeWindow(), "Again");  // avoiding the notice it replaces
  ASSERT_NE(NoticeWindow(), nullptr);
  EXPECT_EQ(NoticeWindow()->y, 25);
  EXPECT_EQ(text(1, 25, 9), "\u25BA Again \u25C4");
  EXPECT_EQ(text(1, 1, 3), "   ");
}

TEST_F(VideoTest, SteppingAndMovingUncoverWhatLiesBelow) {
  dottedDesktop();
  TextWindow* low = open(5, 3, 30, 10, 0x1F);
  fill(low, 'a');
  SetWindowVisible(true, low);
  TextWindow* w = open(10, 5, 3, 2, 0x2F, kAscii);
  fill(w, 'b');
  SetWindowVisible(true, w);
  // The framed window covers columns 9 to 13. Column 8 and column 14 show the lower window.
  EXPECT_EQ(text(8, 5, 7), "a|bbb|a");

  StepWindow(WindowStep::Right, w);  // right: the left frame column is uncovered
  EXPECT_EQ(w->x, 11);
  EXPECT_EQ(text(8, 5, 8), "aa|bbb|a");
  EXPECT_EQ(text(8, 4, 8), "aa+---+a");
  StepWindow(WindowStep::Down, w);  // down: the top frame row is uncovered
  EXPECT_EQ(text(8, 4, 8), "aaaaaaaa");
  EXPECT_EQ(text(8, 6, 8), "aa|bbb|a");

  // MoveWindow places the view (viewX, viewY), not the frame.
  MoveWindow(40, 20, w);
  EXPECT_EQ(w->viewX, 40);
  EXPECT_EQ(w->viewY, 20);
  EXPECT_EQ(text(9, 5, 7), "aaaaaaa");
  EXPECT_EQ(text(39, 20, 5), "|bbb|");
  MoveWindow(81, 1, w);  // out of range: stays
  EXPECT_EQ(w->viewX, 40);
  EXPECT_EQ(text(39, 20, 5), "|bbb|");

  // Without restoring from the composition, uncovered cells are blanked.
  SetRestoreFromComposition(false);
  StepWindow(WindowStep::Left, w);
  EXPECT_EQ(text(38, 20, 5), "|bbb|");
  // Stepping left moves the frame from columns 39 to 43 onto 38 to 42, so column 43 is the
  // uncovered cell.
  EXPECT_EQ(text(43, 20, 1), " ");
  EXPECT_EQ(attr(43, 20), 0x0F);
  SetRestoreFromComposition(true);

  // A lower window steps under the top one: hide, move, show.
  StepWindow(WindowStep::Left, low);
  EXPECT_EQ(low->x, 4);
  // Column 34 was the lower window's last column. After the step it is desktop.
  EXPECT_EQ(text(33, 5, 2), "a.");
  EXPECT_EQ(text(38, 20, 5), "|bbb|");

  // Stepping stops while one row or column still shows.
  TextWindow* edge = open(80, 1, 1, 1);
  SetWindowVisible(true, edge);
  StepWindow(WindowStep::Right, edge);
  EXPECT_EQ(edge->x, 80);
  StepWindow(WindowStep::Up, edge);
  EXPECT_EQ(edge->y, 1);
}

TEST_F(VideoTest, TextForALowerWindowDoesNotPaintOverTheTopWindow) {
  dottedDesktop();
  TextWindow* low = open(1, 1, 40, 5, 0x1F);
  SetWindowVisible(true, low);
  TextWindow* top = open(10, 1, 10, 3, 0x2F);
  fill(top, 't');
  SetWindowVisible(true, top);
  top->cursor = CursorState{6, 7, 2, 12};
  ApplyCursorPosition(top->cursor);
  // The top window covers columns 10 to 19 of rows 1 to 3, so those cells keep showing 't'.
  WriteText("0123456789012345678901234", 0, 1, 2, low);
  EXPECT_EQ(text(1, 2, 25), "012345678tttttttttt901234");
  // Writing to a lower window does not move the cursor.
  EXPECT_EQ(host.console().cursor().column, 12);
  WriteText("LOW", 0, 1, 5, low);  // clear of the top window
  EXPECT_EQ(text(1, 5, 3), "LOW");
  CloseWindow(top);
  // The lower window's buffer received the whole text, so closing the top window reveals it.
  EXPECT_EQ(text(1, 2, 25), "0123456789012345678901234");
}

TEST_F(VideoTest, BringToFrontDrawsTheWindowOverTheOthers) {
  TextWindow* a = open(1, 1, 10, 2);
  fill(a, 'a');
  SetWindowVisible(true, a);
  TextWindow* b = open(5, 1, 10, 2);
  fill(b, 'b');
  SetWindowVisible(true, b);
  EXPECT_EQ(text(1, 1, 15), "aaaabbbbbbbbbb ");
  BringToFront(a);
  EXPECT_EQ(TopWindow(), a);
  EXPECT_EQ(BottomWindow(), b);
  // With a now on top, its 10 columns win, and b shows only at columns 11 to 14.
  EXPECT_EQ(text(1, 1, 15), "aaaaaaaaaabbbb ");
  CloseWindow(a);
  // Columns 1 to 4 now have nothing over them and show the blank desktop.
  EXPECT_EQ(text(1, 1, 15), "    bbbbbbbbbb ");
}

TEST_F(VideoTest, BufferOperations) {
  TextWindow* w = open(1, 1, 4, 3, 0x07);
  SetWindowVisible(true, w);
  WriteText("abcdefghijkl", 0, 1, 1, w);
  // Row 2 holds "efgh". Starting at column 3, only two cells remain in the row, and each result
  // string holds one byte per cell.
  auto [chars, attrs] = ReadCells(3, 2, 10, w);  // cut at the end of the row
  EXPECT_EQ(chars, "gh");
  EXPECT_EQ(attrs, "\x07\x07");
  // Row 4 lies beyond the height of 3.
  EXPECT_TRUE(ReadCells(1, 4, 2, w).first.empty());
  PutCells(1, 3, 2, "XY", "\x4F\x4F", w);
  EXPECT_EQ(text(1, 3, 4), "XYkl");
  EXPECT_EQ(attr(2, 3), 0x4F);

  // true scrolls up: each row takes the one below it, and the last row is blanked.
  ScrollWindow(true, w);
  EXPECT_EQ(text(1, 1, 4), "efgh");
  EXPECT_EQ(text(1, 2, 4), "XYkl");
  EXPECT_EQ(text(1, 3, 4), "    ");
  EXPECT_EQ(attr(1, 3), 0x4F);  // the blanked row keeps its attributes
  ScrollWindow(false, w);
  EXPECT_EQ(text(1, 1, 4), "    ");
  EXPECT_EQ(text(1, 2, 4), "efgh");

  // Only cells in the old fill attribute 0x07 take the new one.
  SetWindowAttribute(0x1E, w);
  EXPECT_EQ(attr(1, 2), 0x1E);
  EXPECT_EQ(attr(1, 3), 0x4F);  // cells in other colours keep theirs
  ClearWindow(w);
  EXPECT_EQ(text(1, 2, 4), "    ");
  // ClearWindow resets every cell to the fill attribute, including the 0x4F cells.
  EXPECT_EQ(attr(1, 3), 0x1E);
}

TEST_F(VideoTest, WindowViewShrinksAndGrowsWithinTheBuffer) {
  dottedDesktop();
  TextWindow* w = open(10, 10, 6, 4, 0x07, kAscii);
  WriteText("abcdefghijklmnopqrstuvwx", 0, 1, 1, w);
  SetWindowVisible(true, w);
  // Each argument moves one side outward, so -1 everywhere shrinks the 6x4 view to 4x2 at buffer
  // column 2. Row 2, "ghijkl", then shows "hijk", and the cursor goes to the view's first cell.
  SetWindowView(-1, -1, -1, -1, w);
  EXPECT_EQ(w->viewX, 11);
  EXPECT_EQ(w->viewWidth, 4);
  EXPECT_EQ(w->cursor.column, 11);
  EXPECT_EQ(w->cursor.row, 11);
  EXPECT_EQ(text(9, 10, 8), ".+----+.");
  EXPECT_EQ(text(9, 11, 8), ".|hijk|.");
  // Growing the left side by 2 from buffer column 2 would reach column 0, so the call is refused.
  SetWindowView(2, 0, 0, 0, w);  // would leave the buffer: refused
  EXPECT_EQ(w->viewX, 11);
  SetWindowView(1, 1, 1, 1, w);
  EXPECT_EQ(text(9, 10, 8), "|abcdef|");
}

TEST_F(VideoTest, LineModeTogglesWhenTheDisplayIsTallEnough) {
  TextWindow* w = open(1, 1, 5, 1);
  fill(w, 'w');
  SetWindowVisible(true, w);
  ToggleLineMode();
  EXPECT_EQ(Rows(), 50);
  EXPECT_EQ(host.console().textAttribute(), 0x07);
  EXPECT_EQ(text(1, 1, 5), "wwwww");
  // A height of 40 would be refused on 25 rows, but fits once 50 rows show.
  EXPECT_TRUE(OpenWindow(1, 1, 1, 10, 40, 7, 7, 0, kNoFrame, 0, ""));
  ToggleLineMode();
  EXPECT_EQ(Rows(), 25);
  host.console().setTallRows(25);  // a terminal too short for more lines
  ToggleLineMode();
  EXPECT_EQ(Rows(), 25);
  host.console().setTallRows(50);
  ToggleLineMode();
  EXPECT_EQ(Rows(), 50);
  platform::runExitProcedures();  // the line mode found at start-up comes back
  EXPECT_EQ(host.console().rows(), 25);
}

TEST_F(VideoTest, CursorShapes) {
  // Found at start-up: lines 6..7.
  TextWindow* w = open(5, 6, 10, 2);
  // The row and column are the window's top-left view cell.
  EXPECT_EQ(w->cursor.startLine, 0x26);  // opened with the hidden shape at its first cell
  EXPECT_EQ(w->cursor.row, 6);
  EXPECT_EQ(w->cursor.column, 5);
  CursorState c{6, 7, 3, 3};
  ToggleInsertCursor(c);
  EXPECT_EQ(c.startLine, 0);
  EXPECT_EQ(host.console().cursor().startLine, 0);
  ToggleInsertCursor(c);
  EXPECT_EQ(c.startLine, 6);
  EXPECT_EQ(host.console().cursor().startLine, 6);

  w->cursor = CursorState{6, 7, 7, 9};
  SetWindowVisible(true, w);
  EXPECT_EQ(host.console().cursor().column, 9);
  SetWindowVisible(false, w);
  // With no window shown, the console cursor is hidden.
  EXPECT_TRUE(host.console().cursor().hidden());

  host.console().setCursorShape(6, 7);
  host.console().setCursorPosition(33, 12);
  SetWindowVisible(true, w);
  host.console().setCursorPosition(33, 12);
  // Closing every window leaves the cursor where the console already had it.
  CloseAllWindows();
  EXPECT_EQ(TopWindow(), nullptr);
  EXPECT_EQ(host.console().cursor().column, 33);
  EXPECT_EQ(host.console().cursor().row, 12);

  host.console().setCursorShape(1, 2);
  host.console().setCursorPosition(4, 4);
  platform::runExitProcedures();  // the cursor found at start-up comes back
  EXPECT_EQ(host.console().cursor().startLine, 6);
  EXPECT_EQ(host.console().cursor().column, 1);
}

TEST_F(VideoTest, FlashUntilKeyHighlightsUntilAKeyIsPendingAndLeavesItUnread) {
  TextWindow* w = open(10, 5, 10, 2, 0x07);
  WriteText("abcdef", 0, 1, 2, w);
  SetWindowVisible(true, w);
  bool seen = false;
  // The callback runs during the flash, before the key arrives, and sees the cells marked and the
  // cursor on the first of them.
  host.keys().pause(500).then([&] {
    seen = true;
    EXPECT_EQ(text(11, 6, 4), "###e");
    EXPECT_EQ(attr(11, 6), 0x70);
    EXPECT_EQ(host.console().cursor().column, 11);
    EXPECT_EQ(host.console().cursor().row, 6);
  });
  host.keys().key('k');
  // Column 2, row 2 of a window at (10, 5) is screen cell (11, 6).
  FlashUntilKey(2, 2, 3, 0x70, '#', w);  // three cells, so the fourth stays
  EXPECT_TRUE(seen);
  EXPECT_EQ(text(10, 6, 6), "abcdef");
  EXPECT_EQ(attr(11, 6), 0x07);
  // FlashUntilKey only waits for the key: it stays pending for the next reader.
  EXPECT_EQ(host.keys().pending(), 1u);
}

}  // namespace
}  // namespace screen
