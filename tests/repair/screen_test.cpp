// The repair utility's screens: the File Recovery screen as first shown, the progress
// line during the passes, and the small pieces they are made of.
#include "platform/keycodes.h"
#include "repair/duplicate_dialog.h"
#include "repair/recovery_screen.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/text.h"
#include "tests/repair/repair_fixture.h"

namespace repairtest {
namespace {

namespace keys = platform::keys;

TEST_F(RepairTest, TheFileRecoveryScreenAsFirstShown) {
  screen::InitVideo();
  screen::InitDialogModule();
  screen::TextWindow* w = repair::openRecoveryWindow();
  ASSERT_NE(w, nullptr);
  platform::HeadlessConsole& con = host.console();

  // Rows 1 .. 23 of the window (screen rows 2 .. 24, columns 2 .. 79).
  const std::vector<std::string> expected = {
      "   This module will enable you to purge all deleted records, and/or rebuild   ",
      "   any  damaged  index  files.   You  may  restrict the recovery process to   ",
      "   specific files if desired.                                                 ",
      std::string(78, ' '),
      "    NOTE :- Be sure to have at least  one  backup of your data BEFORE you     ",
      "            continue with this process.  You may have to restore the data     ",
      "            files  if  this process fails.  If you do not have any recent     ",
      "            backups of your data files, press ESC and make some now.          ",
      std::string(78, ' '),
      std::string(78, ' '),
      "   Selected Files    ┌────────────┬────────────┬────────────┬────────────┐    ",
      "                     │            │            │            │            │    ",
      " Use ↑↓→← to move    ├────────────┼────────────┼────────────┼────────────┤    ",
      " between Files.      │            │            │            │            │    ",
      " Press S to Select & ├────────────┼────────────┼────────────┼────────────┤    ",
      " Unselect Files.     │            │            │            │            │    ",
      "                     ├────────────┼────────────┼────────────┼────────────┤    ",
      " Selected/UnSelected │            │            │            │            │    ",
      "                     └────────────┴────────────┴────────────┴────────────┘    ",
      std::string(78, ' '),
      "        Press \"Y\" or \"N\" to select:--  Purge Deleted Records (Y/N)            ",
      std::string(78, ' '),
      "                    Press Esc to Abort or F10 to Continue.                    ",
  };
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(windowRow(r), expected[static_cast<size_t>(r - 1)]) << "row " << r;

  // The frame with its title, and the window's own attributes.
  EXPECT_NE(con.rowText(1).find("─ File Recovery ─"), std::string::npos) << con.rowText(1);
  EXPECT_EQ(con.attrAt(1, 1), 62);
  EXPECT_EQ(windowAttr(1, 1), 63);

  // The highlights: (column, row) inside the window and the attribute there.
  struct Cell {
    int column, row;
    uint8_t attr;
  };
  const Cell cells[] = {
      {5, 5, 75},   {73, 8, 75},  {4, 5, 63},   {74, 6, 63},                      // NOTE block
      {22, 11, 31}, {74, 17, 31}, {22, 18, 31}, {74, 19, 31}, {21, 12, 63}, {75, 19, 63},  // box
      {2, 18, 112}, {9, 18, 112}, {10, 18, 63}, {11, 18, 31}, {20, 18, 31}, {1, 18, 63},   // legend
      {26, 23, 63}, {27, 23, 75}, {29, 23, 75}, {30, 23, 63}, {43, 23, 75}, {45, 23, 75}, {46, 23, 63},
  };
  for (const Cell& c : cells) EXPECT_EQ(windowAttr(c.column, c.row), c.attr) << c.column << "," << c.row;

  repair::setWindowTitle(w, repair::kRepairTitle);
  EXPECT_NE(con.rowText(1).find("Fix Module for RMK"), std::string::npos);
  EXPECT_EQ(con.rowText(1).find("File Recovery"), std::string::npos);
}

TEST(RepairPieces, TheBarRoundsHalvesAwayFromZero) {
  const struct {
    int64_t r, n;
    int cells;
  } cases[] = {{0, 110, 0},  {1, 110, 1},   {2, 110, 1},   {3, 110, 2},     {100, 110, 50},
               {110, 110, 55}, {1, 2, 28},  {1, 1, 55},    {5, 0, 0},       {999999, 1000000, 55},
               {10, 1100, 1}, {9, 1100, 0}, {2147483647, 2147483647, 55}};
  for (const auto& c : cases) EXPECT_EQ(repair::barCells(c.r, c.n), c.cells) << c.r << " of " << c.n;
}

TEST(RepairPieces, TheStatusTextPadsEachPart) {
  EXPECT_EQ(repair::statusText(27, 3, 0), "Copied 27,     Purged 3,     Deleted 0 duplicates.     ");
  EXPECT_EQ(repair::statusText(1234567, 0, 12), "Copied 1234567,Purged 0,     Deleted 12 duplicates.    ");
  EXPECT_EQ(repair::statusText(27, 3, 0).size(), 55u);
}

TEST(RepairPieces, TemporaryNames) {
  EXPECT_EQ(repair::temporaryName(0), "AFFIX.A-_");
  EXPECT_EQ(repair::temporaryName(1), "AFFIX.A-A");
  EXPECT_EQ(repair::temporaryName(7), "AFFIX.A-G");
}

TEST_F(RepairTest, TheDuplicateLineShowsTheFieldsFromThePanPosition) {
  catalog::MovieRecord m = movie(12, "A \xFF title");
  m.set(catalog::MovieField::Cast, "Cast");
  const std::string line = repair::duplicateRecordLine(m, 0);
  EXPECT_EQ(line.size(), 75u);
  EXPECT_EQ(line.substr(0, 20), " \xB3 Cast \xB3 Comedy \xB3  ");
  // The last field shown alone, padded.
  const int last = repair::duplicateFieldCount() - 1;
  EXPECT_EQ(repair::duplicateFieldCount(), 21);  // every field but the memo
  EXPECT_EQ(repair::duplicateRecordLine(m, last), support::padText(" \xB3 " + m.get(catalog::MovieField::Year), 75, true));
  EXPECT_EQ(repair::duplicateRecordLine(m, last - 1).substr(0, 12), " \xB3 A \xFF title");
}

// Looks at the screen every time the program asks whether a key is waiting.
class ObservingInput : public platform::KeyInput {
 public:
  ObservingInput(platform::KeyInput& base, std::function<void()> observe) : base_(base), observe_(std::move(observe)) {}
  bool keyWaiting() override {
    observe_();
    return base_.keyWaiting();
  }
  bool waitForKey(int timeoutMs) override { return base_.waitForKey(timeoutMs); }
  platform::Key readKey() override { return base_.readKey(); }
  void flush() override { base_.flush(); }

 private:
  platform::KeyInput& base_;
  std::function<void()> observe_;
};

TEST_F(RepairTest, TheProgressLineOfA110RecordCatalogue) {
  // Movies in slots 1 .. 100, memo records in 101 .. 110.
  {
    TestCatalogue cat(dir.path());
    for (int i = 1; i <= 100; ++i) cat.add(movie(i, "Movie " + std::to_string(i)));
    for (int32_t n = 91; n <= 100; ++n) cat.attachMemo(n, "A memo of one record");
  }
  // At the abort check after movie r the bar shows r of 110; the counter still shows
  // the slot before (it is written after the check).
  struct Seen {
    int bar;
    std::string counter;
  };
  std::vector<Seen> seen;
  platform::HeadlessConsole& con = host.console();
  ObservingInput observing(host.keys(), [&] {
    const uint8_t at = con.charAt(25, 3);
    if (at != repair::kBarEmpty && at != repair::kBarFull) return;
    int bar = 0;
    while (bar < 55 && con.charAt(25 + bar, 3) == repair::kBarFull) ++bar;
    seen.push_back(Seen{bar, con.cellsText(15, 3, 6)});
  });
  platform::Host h = platform::host();
  h.input = &observing;
  platform::installHost(h);

  std::string fileRow;
  scriptWalk(false, [&] { fileRow = windowRow(2); });
  ASSERT_EQ(run(plainOptions()), 0);
  ASSERT_GE(seen.size(), 700u);  // 100 checks in each of the seven passes
  EXPECT_EQ(seen[1].bar, 1);      // after 2 of 110
  EXPECT_EQ(seen[1].counter, "     1");
  EXPECT_EQ(seen[2].bar, 2);      // after 3 of 110: 1.5 rounds up
  EXPECT_EQ(seen[99].bar, 50);    // after 100 of 110
  EXPECT_EQ(seen[99].counter, "    99");
  // Every pass starts afresh, after the one before ended at 110 - 10 processed.
  for (size_t pass = 1; pass < 7; ++pass) {
    EXPECT_EQ(seen[100 * pass].bar, 1) << pass;
    EXPECT_EQ(seen[100 * pass].counter, "   100") << pass;
  }
  std::string fullBar;
  for (int i = 0; i < 55; ++i) fullBar += "\xE2\x96\x88";
  EXPECT_EQ(fileRow.substr(13), "   100    " + fullBar);  // after the last: 55
}

}  // namespace
}  // namespace repairtest
