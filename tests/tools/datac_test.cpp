// The data compiler: sources compiled to the layouts (expected bytes written out by hand),
// refusals with their line numbers, printing back and compiling again, and the program
// and build rule around it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "reports/printer_format.h"
#include "screen/menufile_format.h"
#include "screen/windowfile_format.h"
#include "tools/datac/datac.h"
#include "tools/datac/text.h"

namespace {

using screen::Bytes;
namespace wf = screen::windowfile;
namespace mf = screen::menufile;
namespace pf = reports::printerfile;

// Narrows each int to a byte, so expected layouts can be written as short lists mixing numbers and
// characters; values outside 0..255 wrap.
void append(Bytes& b, std::initializer_list<int> values) {
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
}
void appendText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
void appendZeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// Compiles under the name test.src and records a non-empty error as a test failure, but still
// returns whatever bytes the Compiled holds; kind, when given, receives the format the source
// named, so a caller can dump the bytes again.
Bytes compileOk(std::string_view source, datac::Kind* kind = nullptr) {
  datac::Compiled c;
  std::string error = datac::compile(source, "test.src", c);
  EXPECT_EQ(error, "");
  if (kind) *kind = c.kind;
  return c.bytes;
}

// Returns the compiler's message as it is; an empty string means the source was accepted.
std::string compileError(std::string_view source) {
  datac::Compiled c;
  return datac::compile(source, "test.src", c);
}

// dump, then compile what was printed: the bytes must come back.
void expectRoundTrip(const Bytes& bytes, datac::Kind kind, const std::string& label) {
  // The ASSERTs here end only this helper on failure, so a test that calls it in a loop still goes
  // on to its other cases.
  std::string source;
  ASSERT_EQ(datac::dump(bytes, kind, source), "") << label;
  datac::Compiled again;
  std::string error = datac::compile(source, "printed.src", again);
  ASSERT_EQ(error, "") << label << "\n" << source;
  EXPECT_EQ(again.bytes, bytes) << label << "\n" << source;
}

TEST(DatacCompile, WindowSourceGivesTheLayoutByteForByte) {
  Bytes got = compileOk(R"(format window-file
lines 25
desktop "░" white on blue
attr hl = yellow on blue

window 2
  at 5 -3
  fill white on blue
  frame single
  title "Hi" top-left
  |Name:  {hl|Bo}|
  |{3*─} a b  c |
  item 2 2 hl |x{red|y}z|
end
)");
  Bytes want;
  append(want, {25, 0xB0, 0x1F, 0});  // lines, desktop fill char and attribute, no sections
  // Window header: number, x (int16), y (int16), width, height, fill, frame attr, shadow.
  append(want, {2, 5, 0, 0xFD, 0xFF, 11, 2, 0x1F, 0x1F, 0});
  append(want, {0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xDA});  // single frame
  append(want, {0, 2, 'H', 'i'});                                 // top-left, title
  // The title has a length byte and a 40-byte field; "Hi" uses 2 bytes, so 38 zeros follow.
  appendZeros(want, 38);                                          // rest of the title field
  // Row 1: "Name:" in the ink (keep), "Bo" as a run of its own.
  append(want, {1, 0x00, 1, 1, 5});
  appendText(want, "Name:");
  append(want, {1, 0x1E, 8, 1, 2, 'B', 'o'});
  // Row 2: a repeat code and single blanks stay in one item; two blanks split.
  append(want, {1, 0x00, 1, 2, 8, 0xFF, 0x01, 3, 0xC4, ' ', 'a', ' ', 'b'});
  append(want, {1, 0x00, 10, 2, 1, 'c'});
  // The explicit item: a run switches to red and back to the item's attribute.
  append(want, {1, 0x1E, 2, 2, 9, 'x', 0xFF, 0x02, 0x04, 'y', 0xFF, 0x02, 0x1E, 'z'});
  append(want, {0});
  EXPECT_EQ(got, want);
}

TEST(DatacCompile, BackgroundStatusAndCentredWindow) {
  Bytes got = compileOk(R"(format window-file
lines 1
background 9
  size 80 25
end
status time 70 1 option 2
status date 2 1
window 1
  size 10 5
end
)");
  Bytes want;
  // The last byte is 1 here, where the first test wrote 0 for no sections, because a background
  // window record follows.
  append(want, {1, ' ', 0x07, 1});
  append(want, {9, 1, 0, 1, 0, 80, 25, 0x07, 0x07, 0});  // centred: (80-80)/2+1, (25-25)/2+1
  appendZeros(want, 8);
  // Without a frame the eight frame bytes are zero; without a title the position byte is 1 and the
  // length 0.
  append(want, {1, 0});
  appendZeros(want, 40);
  append(want, {0});                                      // no items
  append(want, {1, 2, 1, 0, 70, 1, 2, 0, 0, 0, 0, 0, 0});  // date, time, lock keys, data path
  append(want, {0});
  append(want, {1, 36, 0, 11, 0, 10, 5, 0x07, 0x07, 0});  // x (80-10)/2+1, y (25-5)/2+1
  appendZeros(want, 8);
  append(want, {1, 0});
  appendZeros(want, 40);
  append(want, {0});
  EXPECT_EQ(got, want);
}

TEST(DatacCompile, MenuSourceGivesTheLayoutByteForByte) {
  Bytes got = compileOk(R"(format menu-file
version 2
lines 25
desktop " " lightgrey on black
status date 60 1 option 2

menu 4
  at 3 4
  fill black on lightgrey
  hot-colour red on lightgrey
  item P 7 "~Add" level 2
    help
      at 1 1
      |Adds.|
    end
  item M 5 "E~dit" level2 9
end
)");
  Bytes want;
  // "version 2" writes a length byte and the 5-byte mark; a source without a version statement
  // writes no mark, as the bar test checks.
  append(want, {5, 'V', 'E', 'R', '0', '2'});
  append(want, {25, ' ', 0x07});
  append(want, {0, 0, 0, 60, 1, 2, 0, 0, 0, 0, 0, 0});  // data path, date, time, lock keys
  append(want, {0, 0});                                 // no title or status window
  // Menu header: the window header, sized from its items (widest column + length: 6;
  // lowest row: 2), then item, not-allowed, hot attributes, reserved, count, bar flag,
  // highlight (the fill reversed).
  append(want, {4, 3, 0, 4, 0, 6, 2, 0x70, 0x70, 0});
  appendZeros(want, 8);
  append(want, {1, 0});
  appendZeros(want, 40);
  append(want, {0x70, 0x70, 0x74, 0, 2, 0, 0x0F});
  // Item 1: column, row, level, hot position, type, level 2; texts; option; shortcut.
  append(want, {2, 1, 2, 1, 'P', 0, 0, 1, '7', 0, 0, 3, 'A', 'd', 'd', 0, 0, 0});
  append(want, {1});  // help window record follows
  append(want, {0, 1, 0, 1, 0, 5, 1, 0x07, 0x07, 0});
  appendZeros(want, 8);
  append(want, {1, 0});
  appendZeros(want, 40);
  // The help window has number 0 and takes its 5 by 1 size from its single drawn row; its item
  // list ends with a 0.
  append(want, {1, 0, 1, 1, 5, 'A', 'd', 'd', 's', '.', 0});
  // Item 2 on the next row.
  append(want, {2, 2, 0, 2, 'M', 9, 0, 1, '5', 0, 0, 4, 'E', 'd', 'i', 't', 0, 0, 0, 0});
  EXPECT_EQ(got, want);
}

TEST(DatacCompile, BarItemsFollowEachOther) {
  // In a bar, an item without 'at' follows the previous one by its text length plus two: File at 2
  // puts Reports at 2 + 4 + 2 = 8, and after Quit is placed at 40, Help lands at 40 + 4 + 2 = 46.
  Bytes bytes = compileOk(R"(format menu-file
menu 1
  bar
  item M 2 "~File"
  item M 3 "~Reports"
  item Q "~Quit" at 40 1
  item P 9 "~Help"
end
)");
  mf::File f;
  ASSERT_TRUE(mf::decodeFile(bytes, f).ok());
  ASSERT_FALSE(f.preamble.hasVersionMark);
  const auto& items = f.menus.at(0).items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].column, 2);
  EXPECT_EQ(items[1].column, 8);  // 2 + "File" + 2
  EXPECT_EQ(items[2].column, 40);
  EXPECT_EQ(items[3].column, 46);
  // The width is the largest column plus its text length: 46 + 4 for Help gives 50.
  EXPECT_EQ(f.menus[0].window.width, 50);
  EXPECT_EQ(f.menus[0].window.height, 1);
  EXPECT_TRUE(f.menus[0].horizontal);
}

TEST(DatacCompile, PrinterSourceGivesOneHundredAndFourBytesPerCode) {
  Bytes got = compileOk(R"(format printer-config
code B on ESC "E" off ESC "F"   # emphasis
code N off on 27 0x40 "x""y"
)");
  // Each code takes 104 bytes: a 1, the letter, then the off and the on sequence, each a length
  // byte and 50 data bytes. The source may give on before off, but off is stored first.
  Bytes want(208, 0);
  want[0] = 1;
  want[1] = 'B';
  want[2] = 2;  // off
  want[3] = 27;
  want[4] = 'F';
  want[53] = 2;  // on
  want[54] = 27;
  want[55] = 'E';
  want[104] = 1;
  want[105] = 'N';
  // Code N has an empty off sequence; its on sequence mixes a decimal, a hex number and a quoted
  // text in which a doubled quote stands for one quote, 5 bytes in all.
  want[157] = 5;
  want[158] = 27;
  want[159] = 0x40;
  want[160] = 'x';
  want[161] = '"';
  want[162] = 'y';
  EXPECT_EQ(got, want);
}

TEST(DatacCompile, TextsBecomeCodePage437) {
  // {{ gives a literal '{' and {x00} a zero byte, which is why the expected string is built with
  // an explicit length of 12.
  Bytes got = compileOk(
      "format window-file\nwindow 1\n  |┌─┐░▒▓█☺►é{{{x00}|\nend\n");
  wf::File f;
  ASSERT_TRUE(wf::decodeFile(got, f).ok());
  ASSERT_EQ(f.windows[0].items.size(), 1u);
  EXPECT_EQ(f.windows[0].items[0].text,
            std::string("\xDA\xC4\xBF\xB0\xB1\xB2\xDB\x01\x10\x82{\x00", 12));
}

TEST(DatacCompile, RowsSplitIntoItemsAtDoubleBlanks) {
  struct Case {
    const char* row;
    std::vector<std::pair<int, std::string>> items;  // column, text (ink keep)
  };
  // Single blanks stay inside an item and two or more end it; leading and trailing blanks are
  // dropped, and an all-blank row gives no item. A repeat code counts as cells, not as blanks, so
  // {4* } keeps x and y in one item.
  const Case cases[] = {
      {"Movie title:", {{1, "Movie title:"}}},
      {"  A B  C", {{3, "A B"}, {8, "C"}}},
      {"A   B ", {{1, "A"}, {5, "B"}}},
      {"      ", {}},
      {"x{4* }y", {{1, std::string("x\xFF\x01\x04 y", 6)}}},
  };
  for (const Case& c : cases) {
    // Each row goes into a 20 by 1 window, wide enough for every case.
    std::string source = std::string("format window-file\nwindow 1\n  size 20 1\n  |") + c.row +
                         "|\nend\n";
    Bytes bytes = compileOk(source);
    wf::File f;
    ASSERT_TRUE(wf::decodeFile(bytes, f).ok());
    const auto& items = f.windows[0].items;
    ASSERT_EQ(items.size(), c.items.size()) << c.row;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].column, c.items[i].first) << c.row;
      EXPECT_EQ(items[i].text, c.items[i].second) << c.row;
      EXPECT_EQ(items[i].attr, 0) << c.row;
    }
  }
}

TEST(DatacCompile, RefusesBadSourcesWithFileAndLine) {
  struct Case {
    const char* source;
    const char* message;  // the whole "file:line: reason" must start with this
  };
  // Messages give the line where the problem is found: an unclosed window is reported on the last
  // line read and names the line it began on, a duplicate names the earlier definition, and the
  // drawn-row count is reported on the window line.
  const Case cases[] = {
      {"", "test.src:1: the source is empty"},
      {"format pictures\n", "test.src:1: unknown format 'pictures'"},
      {"# c\nwindow 1\n", "test.src:2: a source starts with its format"},
      {"format window-file\nwindow 1\n  |ab|\n", "test.src:3: a window that starts on line 2 is not closed"},
      {"format window-file\nwindow 1\n  size 3 1\n  |abcd|\nend\n", "test.src:4: the row is 4 cells wide; the window is 3"},
      {"format window-file\nwindow 1\n  size 3 1\n  |a|\n  |b|\nend\n", "test.src:2: 2 drawn rows; the window is 1 rows high"},
      {"format window-file\nwindow 1\n  fill pink on blue\n  |a|\nend\n", "test.src:3: unknown attribute 'pink'"},
      {"format window-file\nwindow 1\n  fill white on yellow\n  |a|\nend\n", "test.src:3: background 'yellow' is not one of the eight dark colours"},
      {"format window-file\nwindow 1\n\n  |{zz|x}|\nend\n", "test.src:4: unknown attribute 'zz'"},
      {"format window-file\nwindow 1\n  |{300*-}|\nend\n", "test.src:3: repeat count 300 is more than 255"},
      {"format window-file\nwindow 1\n  |{red|abc|\nend\n", "test.src:3: a run {ATTR|TEXT} is not closed"},
      {"format window-file\nwindow 1\n  |abc\nend\n", "test.src:3: a text between bars needs its closing |"},
      {"format window-file\nwindow 1\n  |€|\nend\n", "test.src:3: character U+20AC has no code page 437 form"},
      {"format window-file\nwindow 1\n  |a\tb|\nend\n", "test.src:3: a tab in a text"},
      {"format window-file\nwindow 1\n  |a\xC2\xA0|\nend\n", "test.src:3: a no-break space stands for byte 0xFF"},
      {"format window-file\nwindow 1\n  |{xFF}{x02}{x1F}|\nend\n", "test.src:3: byte 0xFF starts a cell code"},
      {"format window-file\nwindow 1\n  |{foo}|\nend\n", "test.src:3: unknown code '{foo}'"},
      {"format window-file\nwindow 1\n  title \"12345678901234567890123456789012345678901\"\n  |a|\nend\n", "test.src:3: the title is 41 characters long; at most 40 fit"},
      {"format window-file\nwindow 0\n", "test.src:2: window number 0 is not in 1..255"},
      {"format window-file\nwindow 1\n  |a|\nend\nwindow 1\n  |b|\nend\n", "test.src:5: window 1 is already defined on line 2"},
      {"format window-file\nstatus date 1 1\nwindow 1\n  |a|\nend\n", "test.src:2: status displays need a background window"},
      {"format window-file\nwindow 1\n  size 3 1\n  item 5 1 |x|\nend\n", "test.src:4: the item lies outside the window"},
      {"format window-file\nwindow 1\n  size 3 1\n  item 2 1 |x{3*-}|\nend\n", "test.src:4: the item runs past the right edge"},
      {"format window-file\nwindow 1\n  at 1 1\n  at 2 2\n", "test.src:4: 'at' is given twice"},
      {"format window-file\nlines 25\nwindow 1\n  size 10 30\nend\n", "test.src:4: the window is 30 rows high; the file asks for 25 screen lines"},
      {"format window-file\nwindow 1\n  size 81 1\nend\n", "test.src:3: width 81 is not in 1..80"},
      {"format window-file\nwindow 1\n  frame wavy\n", "test.src:3: unknown frame style 'wavy'"},
      {"format window-file\nwindow 1\n  frame \"─┐│┘─└│\"\n", "test.src:3: frame characters are 8"},
      {"format window-file\nwindow 1\n  title \"x\" middle\n", "test.src:3: unknown title position 'middle'"},
      {"format window-file\nattr red = white\n", "test.src:2: 'red' is a colour word"},
      {"format window-file\nwindow 1\n  colour red\n", "test.src:3: unknown statement 'colour' in a window"},
      {"format menu-file\nmenu 1\n  item P \"~Add\"\nend\n", "test.src:3: a P item needs its command number"},
      {"format menu-file\nmenu 1\n  item M 300 \"~Sub\"\nend\n", "test.src:3: sub-menu number 300 is not in 1..255"},
      {"format menu-file\nmenu 1\n  item P 7 \"~Add\" level2 3\nend\n", "test.src:3: level2 needs a file of version 2"},
      {"format menu-file\nmenu 1\n  item p 7 \"~Add\"\nend\n", "test.src:3: item type letters are upper case"},
      {"format menu-file\nmenu 1\n  item P 7 \"~A~dd\"\nend\n", "test.src:3: more than one ~ hot-letter mark"},
      {"format menu-file\nmenu 1\n  item P 7 \"Add\" hot 4\nend\n", "test.src:3: hot letter position 4 is past the end"},
      {"format menu-file\nmenu 1\n  item P 7 \"Add\" at 1 1\nend\n", "test.src:3: item column 1 is not in 2..255"},
      {"format menu-file\nmenu 1\n  help\n", "test.src:3: help belongs to the item before it"},
      {"format menu-file\nmenu 1\n  item Q \"Quit\"\nend\nmenu 1\n", "test.src:5: menu 1 is already defined on line 2"},
      {"format menu-file\nmenu 1\n  |row|\n", "test.src:3: a menu has no drawn rows"},
      {"format menu-file\nmenu 1\nend\n", "test.src:2: a menu without items needs its size"},
      {"format menu-file\nmenu 1\n  size 4 1\n  item P 1 \"Movies\"\nend\n", "test.src:4: the item text runs past the right edge"},
      {"format printer-config\ncode B on ESC \"E \"\n", "test.src:2: on sequence ends with a blank"},
      {"format printer-config\ncode B on \"123456789012345678901234567890123456789012345678901\"\n", "test.src:2: on sequence is 51 bytes long"},
      {"format printer-config\ncode B on ESC\ncode B off ESC\n", "test.src:3: code letter 'B' is defined twice"},
      {"format printer-config\ncode B on ESCAPE\n", "test.src:2: 'ESCAPE' is no byte"},
      {"format printer-config\ncode BB on ESC\n", "test.src:2: the code letter is one character"},
      {"format printer-config\ncode B on 256\n", "test.src:2: byte 256 is not in 0..255"},
      {"format printer-config\ncode B on ESC on SI\n", "test.src:2: 'on' is given twice"},
  };
  for (const Case& c : cases) {
    std::string error = compileError(c.source);
    // rfind from position 0 only tests whether the error starts with the expected text, so the
    // compiler may add more after it.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "source:\n" << c.source << "\ngot: " << error;
  }
}

// Sources covering the statements; each must come back from its printed form.
const char* const kRoundTripSources[] = {
    R"(format window-file
lines 43
desktop "▒" 0x17
attr hl = blink yellow on red
background 4
  at -3 0
  size 80 43
  fill white on blue
  ink hl
  |{hl|   }   ╔══╗  x y  z|
end
status date 1 1 option 9
status lock-keys 0 0
extra-sections 2
window 7
  at 1 2
  size 20 4
  frame "ab{x00}defgh"
  frame-colour 0xFF
  shadow keep
  title "a""b{{" right-bottom
  |{{}|x  {red|}{x7D}}|
  item 1 1 |{3*x7D}{2*x}{0*{}|
  item 1 1 0x70 |{xFF}{x00}{x07}ab|
  |  {hl|  }|
end
window 8
  size 1 1
end
)",
    R"(format menu-file
version 0
lines 1
desktop "{x00}" black on black
status time 1 2 option 3
status-window 3
  size 5 1
  |{2*─}|
end
menu 9
  size 30 10
  title "" left-centre
  reserved 7
  item X "a~~b" target "what" first "{{1" second "2""" option 200 shortcut "{x00}y"
  item P 007 "~~" hot 1 at 3 5 level 255
  item J "" at 10 10
    help 2
      size 3 1
      item 1 1 |abc|
    end
end
)",
    R"(format printer-config
code "|" on "" off SP SP "x" DEL 200
code é on 0 1 2 3 "{{" ESC
)",
};

// Compile each source, print it back and compile the printout: the bytes must match. The sources
// reach odd corners such as negative positions, a repeat count of 0, {x00} inside a frame and
// doubled quotes.
TEST(DatacDump, PrintedSourcesCompileToTheSameBytes) {
  for (const char* src : kRoundTripSources) {
    datac::Kind kind;
    Bytes bytes = compileOk(src, &kind);
    expectRoundTrip(bytes, kind, src);
  }
}

TEST(DatacDump, DrawsRowsWhereTheyFitAndListsTheRest) {
  Bytes bytes = compileOk(R"(format window-file
window 1
  size 12 3
  |Name: {yellow|Bo}|
  item 1 1 |Over|
  |  a  b|
end
)");
  std::string source;
  ASSERT_EQ(datac::dump(bytes, datac::Kind::windowFile, source), "");
  // The printout draws rows padded to the 12-cell width, gives the yellow attribute its own name
  // 'a', and lists the overlapping 'Over' as an explicit item with the keep ink.
  EXPECT_NE(source.find("  |Name: {a|Bo}    |\n  item 1 1 keep |Over|\n  |  a  b      |\n"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("attr a = yellow on black"), std::string::npos);
}

// Files as another tool might write them: items with blanks at their ends, overlapping,
// out of order, with raw cell codes; odd frames, numbers and texts.
TEST(DatacDump, ForeignFilesRoundTripToo) {
  // Items here break the compiler's own habits, with blanks at both ends, two items on one cell,
  // rows out of order, a switch back to attribute 0 and a repeat code cut short after FF 01, so
  // the printout has to use explicit items and raw codes.
  wf::File f;
  f.header.lines = 50;
  wf::Record r;
  r.header.number = 3;
  r.header.width = 40;
  r.header.height = 10;
  r.header.x = -100;
  r.header.title = std::string("\x00\xFF\"~{}|", 7);
  r.header.titlePos = 11;
  r.header.frame = {0, 1, 2, 3, 4, 5, 6, 7};
  r.items = {
      {0x1F, 5, 3, " padded "},
      {0x1F, 1, 3, "over"},
      {0, 1, 1, std::string("\xFF\x00\x4F" "abc", 6)},
      {0, 1, 2, std::string("\xFF\x02\x4F" "x" "\xFF\x02\x00" "y", 8)},
      {0x4F, 2, 2, std::string("\xFF\x02\x4F" "q", 4)},
      {0x07, 1, 9, "a b"},
      {0x07, 5, 9, "c"},
      {0x07, 1, 10, "}{|\"~"},
      {0, 30, 10, std::string("\xFF\x01\x05}", 4)},
      {0, 20, 10, std::string("\xFF\x01", 2)},
  };
  f.windows.push_back(r);
  expectRoundTrip(wf::encodeFile(f), datac::Kind::windowFile, "foreign window file");

  mf::File m;
  // The menu adds fill byte 0xFF, a hot position on the last of three characters that are quote,
  // tilde and brace, a shortcut with zero bytes and a target that reads as a number.
  m.preamble.fillChar = 0xFF;
  mf::Menu menu;
  menu.window.number = 200;
  menu.window.width = 80;
  menu.window.height = 25;
  mf::Item a;
  a.type = 'M';
  a.target = "abc";
  a.text = "x";
  a.hotPosition = 0;
  mf::Item b;
  b.type = 'P';
  b.target = "";
  b.text = "~\"{";
  b.hotPosition = 3;
  b.column = 50;
  b.row = 20;
  b.shortcut = {0, 'a', 0};
  mf::Item c;
  c.type = 'M';
  c.target = "0";
  c.text = "yy";
  c.row = 21;
  menu.items = {a, b, c};
  m.menus.push_back(menu);
  expectRoundTrip(mf::encodeFile(m), datac::Kind::menuFile, "foreign menu file");
}

// Random files within what the compiler accepts: printing back must always compile to the
// same bytes.
TEST(DatacDump, RandomFilesRoundTrip) {
  // A fixed seed makes the 150 rounds repeat exactly, so a failing round number can be rerun.
  std::mt19937 rng(77);
  // pick gives a value in lo..hi, both ends included.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  // Builds item text within maxCells: a repeat code FF 01 n c adds n cells (0 to 3), an attribute
  // code FF 02 a adds none, and any other byte adds one. A drawn byte is never 0xFF, because that
  // byte starts a code.
  auto randomText = [&](int maxCells) {
    std::string s;
    int cells = 0;
    int n = pick(0, 12);
    for (int i = 0; i < n; ++i) {
      int kind = pick(0, 9);
      if (kind == 0 && cells + 3 <= maxCells) {
        std::string rep = {'\xFF', '\x01', static_cast<char>(pick(0, 3)), static_cast<char>(pick(0, 255))};
        cells += static_cast<uint8_t>(rep[2]);
        s += rep;
      } else if (kind == 1) {
        s += std::string{'\xFF', '\x02', static_cast<char>(pick(0, 255))};
      } else if (cells < maxCells) {
        char ch = static_cast<char>(kind < 6 ? pick(0x20, 0x7E) : pick(1, 254));
        if (ch == '\xFF') ch = ' ';
        s += ch;
        ++cells;
      }
    }
    while (datac::writtenCells(s) > maxCells && !s.empty()) s.pop_back();
    return s;
  };
  auto randomRecord = [&](int number) {
    wf::Record r;
    r.header.number = static_cast<uint8_t>(number);
    r.header.x = static_cast<int16_t>(pick(-200, 200));
    r.header.y = static_cast<int16_t>(pick(-200, 200));
    r.header.width = static_cast<uint8_t>(pick(1, 80));
    r.header.height = static_cast<uint8_t>(pick(1, 25));
    r.header.fillAttr = static_cast<uint8_t>(pick(0, 255));
    r.header.frameAttr = pick(0, 1) ? r.header.fillAttr : static_cast<uint8_t>(pick(0, 255));
    r.header.shadowAttr = static_cast<uint8_t>(pick(0, 1) * pick(0, 255));
    for (auto& ch : r.header.frame) ch = static_cast<uint8_t>(pick(0, 255));
    r.header.titlePos = static_cast<uint8_t>(pick(0, 11));
    int tl = pick(0, 40);
    for (int i = 0; i < tl; ++i) r.header.title += static_cast<char>(pick(0, 255));
    int items = pick(0, 8);
    // Attribute 0 and two random non-zero values are the only choices, so items often share an
    // attribute.
    uint8_t attrs[3] = {0, static_cast<uint8_t>(pick(1, 255)), static_cast<uint8_t>(pick(1, 255))};
    for (int i = 0; i < items; ++i) {
      wf::Item it;
      it.column = static_cast<uint8_t>(pick(1, r.header.width));
      it.row = static_cast<uint8_t>(pick(1, r.header.height));
      it.attr = attrs[pick(0, 2)];
      it.text = randomText(r.header.width - it.column + 1);
      r.items.push_back(it);
    }
    return r;
  };
  for (int round = 0; round < 150; ++round) {
    wf::File f;
    if (pick(0, 1)) {
      f.header.background = randomRecord(pick(0, 255));
      // Status placements are only set when a background window exists, since the compiler refuses
      // status displays without one.
      if (pick(0, 1)) f.header.placements = wf::StatusPlacements{{1, 2, 3}, {}, {4, 5, 6}, {}};
    }
    int windows = pick(0, 4);
    for (int i = 1; i <= windows; ++i) f.windows.push_back(randomRecord(i * 50));
    expectRoundTrip(wf::encodeFile(f), datac::Kind::windowFile, "random window file " + std::to_string(round));

    mf::File m;
    m.preamble.hasVersionMark = pick(0, 1);
    // Without a version mark the version is 1; level2 values are drawn only when hasLevel2 allows
    // them for that version, since the compiler refuses level2 otherwise.
    m.preamble.version = m.preamble.hasVersionMark ? static_cast<uint8_t>(pick(0, 99)) : 1;
    if (pick(0, 1)) m.preamble.titleWindow = randomRecord(pick(0, 255));
    // pick in the loop condition is drawn again on every pass, so the number of menus, like the
    // number of items below, is not fixed before the loop starts.
    for (int i = 1; i <= pick(0, 3); ++i) {
      mf::Menu menu;
      menu.window = randomRecord(i).header;
      // Width 20 or more always holds an item, since a column of at most 10 plus at most 8
      // characters ends by column 18.
      menu.window.width = static_cast<uint8_t>(pick(20, 80));
      menu.horizontal = pick(0, 1);
      menu.itemAttr = static_cast<uint8_t>(pick(0, 255));
      menu.reserved = static_cast<uint8_t>(pick(0, 1) * pick(0, 255));
      for (int k = 0; k < pick(0, 5); ++k) {
        mf::Item it;
        const char types[] = "MPQJIX";
        it.type = static_cast<uint8_t>(types[pick(0, 5)]);
        for (int n = pick(0, 8); n > 0; --n) it.text += static_cast<char>(pick(0, 255));
        it.column = static_cast<uint8_t>(pick(2, 10));
        it.row = static_cast<uint8_t>(pick(1, menu.window.height));
        it.level = static_cast<uint8_t>(pick(0, 9));
        it.level2 = mf::hasLevel2(m.preamble.version) ? static_cast<uint8_t>(pick(0, 12)) : 0;
        it.hotPosition = static_cast<uint8_t>(pick(0, static_cast<int>(it.text.size())));
        // A target is either a number text or random text of up to 4 cells; any 0xFF byte in it,
        // including one from a code, becomes 'f'.
        it.target = pick(0, 1) ? std::to_string(pick(1, 255)) : randomText(4);
        for (char& ch : it.target) {
          if (ch == '\xFF') ch = 'f';
        }
        it.option = static_cast<uint8_t>(pick(0, 255));
        // The middle shortcut byte is always 0 and the last is 0 or 1.
        it.shortcut = {static_cast<uint8_t>(pick(0, 255)), 0, static_cast<uint8_t>(pick(0, 1))};
        if (pick(0, 3) == 0) it.help = mf::HelpWindow{randomRecord(pick(0, 255)), 0};
        menu.items.push_back(it);
      }
      m.menus.push_back(menu);
    }
    expectRoundTrip(mf::encodeFile(m), datac::Kind::menuFile, "random menu file " + std::to_string(round));
  }
}

TEST(DatacDump, RefusesBinariesThatDoNotDecode) {
  Bytes bytes = compileOk("format window-file\nwindow 1\n  |abc|\nend\n");
  // Dropping the final byte leaves the file cut short, so decoding fails with an error that starts
  // with the byte position.
  bytes.pop_back();
  std::string source;
  std::string error = datac::dump(bytes, datac::Kind::windowFile, source);
  EXPECT_NE(error.find("data ends inside"), std::string::npos) << error;
  EXPECT_EQ(error.rfind("at byte ", 0), 0u);

  // 105 zero bytes are one byte more than a 104-byte record, and dumping them must also fail.
  Bytes printer(105, 0);
  EXPECT_NE(datac::dump(printer, datac::Kind::printerConfig, source), "");
}

// --- the program and the build rule ---

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
  int status;
  std::string err;
};

// Runs the program through the shell with args as given, so callers wrap their paths in single
// quotes; standard error and standard output go to files in dir.
RunResult runDatac(const std::string& args, const std::filesystem::path& dir) {
  std::filesystem::path errFile = dir / "stderr.txt";
  std::string command = std::string("'") + DATAC_PROGRAM + "' " + args + " 2>'" +
                        errFile.string() + "' >'" + (dir / "stdout.txt").string() + "'";
  int raw = std::system(command.c_str());
  // A process that did not exit normally reports status -1.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(errFile)};
}

class DatacProgram : public ::testing::Test {
 protected:
  // One directory per process, removed with its contents in TearDown.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("datac_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

// A refused compile exits with 1, reports file:line on standard error and leaves no output file,
// not even the stale one written before.
TEST_F(DatacProgram, RefusalGoesToStandardErrorAndLeavesNoOutput) {
  write("BAD.DSW.src", "format window-file\nwindow 1\n  fill pink\n");
  write("OUT.DSW", "stale");
  RunResult r = runDatac("compile '" + (dir_ / "BAD.DSW.src").string() + "' -o '" +
                       (dir_ / "OUT.DSW").string() + "'",
                   dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind((dir_ / "BAD.DSW.src").string() + ":3: unknown attribute 'pink'", 0), 0u)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "OUT.DSW"));
}

TEST_F(DatacProgram, RefusesASourceOfTheWrongFormatForItsOutput) {
  write("M.src", "format menu-file\nmenu 1\n  item Q \"Quit\"\nend\n");
  RunResult r = runDatac("compile '" + (dir_ / "M.src").string() + "' -o '" +
                       (dir_ / "SETUP.DSW").string() + "'",
                   dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":1: a menu-file source cannot make"), std::string::npos) << r.err;
}

// The program's output must equal a compile of the same text through the library, and its dump
// must contain the row and compile back to those bytes.
TEST_F(DatacProgram, CompilesAndDumps) {
  write("A.src", "format window-file\nwindow 1\n  |Hello|\nend\n");
  std::string out = (dir_ / "A.DSH").string();
  ASSERT_EQ(runDatac("compile '" + (dir_ / "A.src").string() + "' -o '" + out + "'", dir_).status, 0);
  Bytes expected = compileOk(readAll(dir_ / "A.src"));
  std::string got = readAll(out);
  EXPECT_EQ(Bytes(got.begin(), got.end()), expected);

  ASSERT_EQ(runDatac("dump '" + out + "'", dir_).status, 0);
  std::string printed = readAll(dir_ / "stdout.txt");
  EXPECT_NE(printed.find("  |Hello|\n"), std::string::npos) << printed;
  EXPECT_EQ(compileOk(printed), expected);

  // Forcing menu-file on a window file exits with 1; a source file, whose kind cannot be told,
  // exits with 2.
  ASSERT_EQ(runDatac("dump '" + out + "' --kind menu-file", dir_).status, 1);
  EXPECT_EQ(runDatac("dump '" + (dir_ / "A.src").string() + "'", dir_).status, 2);  // kind unknown
}

// Each fixture built under COMPILED_DIR must exist, equal a fresh compile of its source under
// FIXTURE_DIR and print back to the same bytes.
TEST(DatacBuildRule, FixturesAreCompiledAtBuildTime) {
  for (const char* name : {"SAMPLE.DSW", "SAMPLE.MEN", "SAMPLE.CFG"}) {
    std::filesystem::path src = std::filesystem::path(FIXTURE_DIR) / (std::string(name) + ".src");
    std::filesystem::path built = std::filesystem::path(COMPILED_DIR) / name;
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    datac::Compiled c;
    ASSERT_EQ(datac::compile(readAll(src), src.string(), c), "");
    std::string bytes = readAll(built);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.bytes) << name;
    expectRoundTrip(c.bytes, c.kind, name);
  }
}

}  // namespace
