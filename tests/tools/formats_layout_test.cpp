// The binary layouts of the window files, the menu file and the printer configuration
// records: bytes written out by hand from the layout tables, encode/decode round trips,
// and truncated, invalid and garbage input.
#include <gtest/gtest.h>

#include <random>

#include "reports/printer_format.h"
#include "screen/menufile_format.h"
#include "screen/windowfile_format.h"

namespace {

using screen::Bytes;
using screen::DecodeStatus;
namespace wf = screen::windowfile;
namespace mf = screen::menufile;
namespace pf = reports::printerfile;

void append(Bytes& b, std::initializer_list<int> values) {
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
}
void appendText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// A 60-byte window header, field by field from the table:
// 0 number, 1 x (int16), 3 y (int16), 5 width, 6 height, 7 fill, 8 frame attr,
// 9 shadow, 10 frame characters (8), 18 title position, 19 title (length + 40 bytes).
Bytes windowHeader(int number, int x, int y, int width, int height, int fill, int frameAttr,
                   int shadow, std::array<int, 8> frame, int titlePos, std::string_view title) {
  Bytes b(60, 0);
  b[0] = static_cast<uint8_t>(number);
  b[1] = static_cast<uint8_t>(x & 0xFF);
  b[2] = static_cast<uint8_t>((x >> 8) & 0xFF);
  b[3] = static_cast<uint8_t>(y & 0xFF);
  b[4] = static_cast<uint8_t>((y >> 8) & 0xFF);
  b[5] = static_cast<uint8_t>(width);
  b[6] = static_cast<uint8_t>(height);
  b[7] = static_cast<uint8_t>(fill);
  b[8] = static_cast<uint8_t>(frameAttr);
  b[9] = static_cast<uint8_t>(shadow);
  for (int i = 0; i < 8; ++i) b[10 + i] = static_cast<uint8_t>(frame[i]);
  b[18] = static_cast<uint8_t>(titlePos);
  b[19] = static_cast<uint8_t>(title.size());
  for (size_t i = 0; i < title.size(); ++i) b[20 + i] = static_cast<uint8_t>(title[i]);
  return b;
}

constexpr std::array<int, 8> kDouble = {0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA, 0xC9};
constexpr std::array<int, 8> kNoFrame = {0, 0, 0, 0, 0, 0, 0, 0};

wf::Header header(uint8_t number, int16_t x, int16_t y, uint8_t w, uint8_t h) {
  wf::Header hd;
  hd.number = number;
  hd.x = x;
  hd.y = y;
  hd.width = w;
  hd.height = h;
  return hd;
}

// A window file with a background, status placements and two windows.
wf::File sampleWindowFile() {
  wf::File f;
  f.header.lines = 25;
  f.header.fillChar = 0xB0;
  f.header.fillAttr = 0x1F;
  wf::Record bg;
  bg.header = header(0, 1, 1, 80, 25);
  bg.header.fillAttr = 0x1F;
  bg.header.frameAttr = 0x1F;
  f.header.background = bg;
  wf::StatusPlacements p;
  p.date = {2, 1, 1};
  p.time = {70, 1, 0};
  p.lockKeys = {60, 25, 0};
  p.dataPath = {2, 25, 3};
  f.header.placements = p;
  wf::Record w;
  w.header = header(3, -5, 300, 20, 4);
  w.header.fillAttr = 0x1F;
  w.header.frameAttr = 0x1E;
  w.header.shadowAttr = 0x08;
  for (int i = 0; i < 8; ++i) w.header.frame[i] = static_cast<uint8_t>(kDouble[i]);
  w.header.titlePos = 1;
  w.header.title = " Setup ";
  w.items.push_back({0, 2, 1, "Name:"});
  w.items.push_back({0x1E, 8, 1, std::string("\xFF\x01\x05\xC4", 4)});
  f.windows.push_back(w);
  wf::Record empty;
  empty.header = header(255, 1, 1, 1, 1);
  f.windows.push_back(empty);
  return f;
}

Bytes sampleWindowFileBytes() {
  Bytes b;
  append(b, {25, 0xB0, 0x1F, 1});  // lines, fill char, fill attr, section flag 1
  Bytes bg = windowHeader(0, 1, 1, 80, 25, 0x1F, 0x1F, 0, kNoFrame, 1, "");
  b.insert(b.end(), bg.begin(), bg.end());
  append(b, {0});  // no items
  append(b, {1});  // section flag 2: placements in window-file order
  append(b, {2, 1, 1, 70, 1, 0, 60, 25, 0, 2, 25, 3});
  append(b, {0});  // end of sections
  Bytes w = windowHeader(3, -5, 300, 20, 4, 0x1F, 0x1E, 0x08, kDouble, 1, " Setup ");
  b.insert(b.end(), w.begin(), w.end());
  append(b, {1, 0, 2, 1, 5});  // item: flag, attr, column, row, text length
  appendText(b, "Name:");
  append(b, {1, 0x1E, 8, 1, 4, 0xFF, 0x01, 0x05, 0xC4});
  append(b, {0});
  Bytes e = windowHeader(255, 1, 1, 1, 1, 0x07, 0x07, 0, kNoFrame, 1, "");
  b.insert(b.end(), e.begin(), e.end());
  append(b, {0});
  return b;
}

TEST(WindowFileLayout, EncodesTheLayoutByteForByte) {
  Bytes expected = sampleWindowFileBytes();
  EXPECT_EQ(wf::encodeFile(sampleWindowFile()), expected);
  // Spot checks against the table, independent of the helper above.
  ASSERT_GT(expected.size(), 4u + 60);
  EXPECT_EQ(expected[4 + 5], 80);     // background width at offset 5 of its header
  EXPECT_EQ(expected[4 + 60], 0);     // its item flag at offset 60
  EXPECT_EQ(wf::kWindowHeaderSize, 60u);
  EXPECT_EQ(wf::kTitleOffset, 19u);
}

TEST(WindowFileLayout, DecodesWhatItEncodes) {
  Bytes bytes = sampleWindowFileBytes();
  wf::File f;
  auto r = wf::decodeFile(bytes, f);
  ASSERT_TRUE(r.ok()) << r.reason;
  EXPECT_EQ(f, sampleWindowFile());
  EXPECT_EQ(f.windows[0].header.x, -5);
  EXPECT_EQ(f.windows[0].header.y, 300);

  wf::File g = sampleWindowFile();
  g.header.extraSections = 3;
  g.header.lines = 1;
  Bytes enc = wf::encodeFile(g);
  wf::File back;
  ASSERT_TRUE(wf::decodeFile(enc, back).ok());
  EXPECT_EQ(back, g);
  EXPECT_EQ(wf::effectiveLines(back.header.lines), 25);
}

TEST(WindowFileLayout, SectionsEndAtTheFirstZeroFlag) {
  // No background: the header is 4 bytes, windows follow at once.
  Bytes b;
  append(b, {43, ' ', 0x07, 0});
  Bytes w = windowHeader(1, 1, 1, 10, 2, 0x70, 0x70, 0, kNoFrame, 0, "");
  b.insert(b.end(), w.begin(), w.end());
  append(b, {0});
  wf::File f;
  ASSERT_TRUE(wf::decodeFile(b, f).ok());
  EXPECT_FALSE(f.header.background);
  EXPECT_FALSE(f.header.placements);
  EXPECT_EQ(f.header.lines, 43);
  ASSERT_EQ(f.windows.size(), 1u);
  EXPECT_TRUE(f.windows[0].items.empty());

  // A background but no placements; a later non-zero flag carries nothing.
  Bytes c;
  append(c, {25, ' ', 0x07, 1});
  c.insert(c.end(), w.begin(), w.end());
  append(c, {0, 0});
  ASSERT_TRUE(wf::decodeFile(c, f).ok());
  EXPECT_TRUE(f.header.background);
  EXPECT_FALSE(f.header.placements);
  EXPECT_TRUE(f.windows.empty());
}

// Every cut through a valid file decodes to an error unless it falls on a record end.
TEST(WindowFileLayout, EveryTruncationIsReported) {
  Bytes bytes = sampleWindowFileBytes();
  const size_t headerEnd = 4 + 61 + 1 + 12 + 1;
  const size_t firstEnd = headerEnd + 60 + (1 + 3 + 1 + 5) + (1 + 3 + 1 + 4) + 1;
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    wf::File f;
    auto r = wf::decodeFile(cut, f);
    if (n == headerEnd || n == firstEnd) {
      EXPECT_TRUE(r.ok()) << "cut at " << n;
    } else {
      EXPECT_EQ(r.status, DecodeStatus::truncated) << "cut at " << n;
      EXPECT_LE(r.offset, n);
    }
  }
}

TEST(WindowFileLayout, RefusesValuesTheLayoutDoesNotAllow) {
  struct Case {
    const char* what;
    size_t offset;  // within the window header of the first body record
    uint8_t value;
    uint64_t reportedAt;
  };
  Bytes base;
  append(base, {25, ' ', 0x07, 0});
  Bytes w = windowHeader(1, 1, 1, 10, 2, 0x70, 0x70, 0, kNoFrame, 0, "abc");
  base.insert(base.end(), w.begin(), w.end());
  append(base, {0});
  const Case cases[] = {
      {"title longer than its field", 19, 41, 4 + 19},
      {"title position past 11", 18, 12, 4 + 18},
      {"window number 0", 0, 0, 4},
  };
  for (const Case& c : cases) {
    Bytes b = base;
    b[4 + c.offset] = c.value;
    wf::File f;
    auto r = wf::decodeFile(b, f);
    EXPECT_EQ(r.status, DecodeStatus::invalid) << c.what;
    EXPECT_EQ(r.offset, c.reportedAt) << c.what;
  }
}

// A reader that fails after delivering some bytes, as a file read can.
class FailingReader final : public screen::ByteReader {
 public:
  FailingReader(const Bytes& b, size_t failAt) : bytes_(b), failAt_(failAt) {}
  size_t read(uint8_t* dst, size_t count) override {
    size_t n = 0;
    while (n < count && pos_ < failAt_ && pos_ < bytes_.size()) dst[n++] = bytes_[pos_++];
    if (n < count && pos_ == failAt_) failed_ = true;
    return n;
  }
  bool atEnd() const override { return pos_ >= bytes_.size(); }
  bool failed() const override { return failed_; }
  uint64_t position() const override { return pos_; }

 private:
  const Bytes& bytes_;
  size_t failAt_;
  size_t pos_ = 0;
  bool failed_ = false;
};

TEST(WindowFileLayout, ReportsReadErrorsApartFromTheEndOfData) {
  Bytes bytes = sampleWindowFileBytes();
  FailingReader in(bytes, 30);
  wf::FileHeader h;
  auto r = wf::readFileHeader(in, h);
  EXPECT_EQ(r.status, DecodeStatus::readError);

  FailingReader menuIn(bytes, 3);
  mf::Preamble p;
  EXPECT_EQ(mf::readPreamble(menuIn, p).status, DecodeStatus::readError);
}

// A version 2 menu file: mark, preamble, one bar menu with an item that has help.
mf::File sampleMenuFile() {
  mf::File f;
  f.preamble.hasVersionMark = true;
  f.preamble.version = 2;
  f.preamble.lines = 25;
  f.preamble.fillChar = 0xB0;
  f.preamble.fillAttr = 0x1F;
  f.preamble.placements.dataPath = {2, 2, 0};
  f.preamble.placements.date = {3, 1, 1};
  f.preamble.placements.time = {70, 1, 0};
  f.preamble.placements.lockKeys = {60, 2, 0};
  wf::Record title;
  title.header = header(0, 2, 2, 78, 3);
  title.items.push_back({0, 30, 2, "Reelmark"});
  f.preamble.titleWindow = title;
  mf::Menu m;
  m.window = header(1, 2, 5, 20, 1);
  m.itemAttr = 0x70;
  m.disabledAttr = 0x78;
  m.hotAttr = 0x74;
  m.reserved = 0;
  m.horizontal = true;
  m.highlightAttr = 0x0F;
  mf::Item a;
  a.column = 2;
  a.row = 1;
  a.level = 1;
  a.hotPosition = 1;
  a.type = 'M';
  a.level2 = 3;
  a.firstText = "f";
  a.target = "2";
  a.option = 9;
  a.secondText = "";
  a.text = "File";
  a.shortcut = {'x', 0, 0};
  wf::Record help;
  help.header = header(0, 10, 10, 12, 1);
  help.items.push_back({0, 1, 1, "Help text"});
  a.help = mf::HelpWindow{help, 0};
  m.items.push_back(a);
  mf::Item q;
  q.column = 8;
  q.type = 'Q';
  q.text = "Quit";
  q.hotPosition = 1;
  m.items.push_back(q);
  f.menus.push_back(m);
  return f;
}

Bytes sampleMenuFileBytes(size_t* helpOffset = nullptr) {
  Bytes b;
  append(b, {5, 'V', 'E', 'R', '0', '2'});
  append(b, {25, 0xB0, 0x1F});
  append(b, {2, 2, 0, 3, 1, 1, 70, 1, 0, 60, 2, 0});  // data path, date, time, lock keys
  append(b, {1});                                       // title window flag
  Bytes t = windowHeader(0, 2, 2, 78, 3, 0x07, 0x07, 0, kNoFrame, 1, "");
  b.insert(b.end(), t.begin(), t.end());
  append(b, {1, 0, 30, 2, 8});
  appendText(b, "Reelmark");
  append(b, {0});
  append(b, {0});  // no status window
  Bytes m = windowHeader(1, 2, 5, 20, 1, 0x07, 0x07, 0, kNoFrame, 1, "");
  b.insert(b.end(), m.begin(), m.end());
  // 60 item attr, 61 not-allowed attr, 62 hot attr, 63 reserved, 64 count, 65 bar,
  // 66 highlight attr
  append(b, {0x70, 0x78, 0x74, 0, 2, 1, 0x0F});
  // item: column, row, level, hot position, type, level 2 (version 2)
  append(b, {2, 1, 1, 1, 'M', 3});
  append(b, {1, 'f'});        // first text
  append(b, {1, '2'});        // target
  append(b, {9});             // option
  append(b, {0});             // second text
  append(b, {4, 'F', 'i', 'l', 'e'});
  append(b, {'x', 0, 0});     // shortcut
  append(b, {1});             // help flag
  if (helpOffset) *helpOffset = b.size();
  Bytes h = windowHeader(0, 10, 10, 12, 1, 0x07, 0x07, 0, kNoFrame, 1, "");
  b.insert(b.end(), h.begin(), h.end());
  append(b, {1, 0, 1, 1, 9});
  appendText(b, "Help text");
  append(b, {0});
  append(b, {8, 1, 0, 1, 'Q', 0, 0, 0, 0, 0, 4, 'Q', 'u', 'i', 't', 0, 0, 0, 0});
  return b;
}

TEST(MenuFileLayout, EncodesTheLayoutByteForByte) {
  EXPECT_EQ(mf::encodeFile(sampleMenuFile()), sampleMenuFileBytes());
  EXPECT_EQ(mf::kMenuRecordSize, 67u);
}

TEST(MenuFileLayout, DecodesWhatItEncodesAndNotesWhereHelpStarts) {
  size_t helpAt = 0;
  Bytes bytes = sampleMenuFileBytes(&helpAt);
  mf::File f;
  auto r = mf::decodeFile(bytes, f);
  ASSERT_TRUE(r.ok()) << r.reason;
  EXPECT_EQ(f, sampleMenuFile());
  ASSERT_TRUE(f.menus[0].items[0].help);
  EXPECT_EQ(f.menus[0].items[0].help->offset, helpAt);
  EXPECT_EQ(mf::targetNumber(f.menus[0].items[0].target), 2u);
}

TEST(MenuFileLayout, AFileWithoutMarkIsVersionOneWithFiveByteItemHeads) {
  mf::File f = sampleMenuFile();
  f.preamble.hasVersionMark = false;
  f.preamble.version = 1;
  f.menus[0].items[0].level2 = 0;
  Bytes bytes = mf::encodeFile(f);
  // The file starts with its lines byte, and the first item head has 5 bytes: its first
  // text's length byte follows the type letter directly.
  EXPECT_EQ(bytes[0], 25);
  Bytes v2 = sampleMenuFileBytes();
  EXPECT_EQ(bytes.size(), v2.size() - 6 - 2);
  mf::File back;
  ASSERT_TRUE(mf::decodeFile(bytes, back).ok());
  EXPECT_FALSE(back.preamble.hasVersionMark);
  EXPECT_EQ(back.preamble.version, 1);
  EXPECT_EQ(back.menus[0].items[0].level2, 0);
  EXPECT_EQ(back, f);

  // "VER0x" is no mark: the six bytes are read again as the start of a version 1 file.
  Bytes odd = bytes;
  odd[0] = 5;
  odd[1] = 'V';
  odd[2] = 'E';
  mf::Preamble p;
  screen::SpanReader in(odd);
  ASSERT_TRUE(mf::readPreamble(in, p).ok());
  EXPECT_FALSE(p.hasVersionMark);
  EXPECT_EQ(p.lines, 5);
  EXPECT_EQ(p.fillChar, 'V');
}

TEST(MenuFileLayout, TruncationInvalidNumbersAndGarbage) {
  Bytes bytes = sampleMenuFileBytes();
  size_t preambleEnd = 6 + 3 + 12 + 1 + 60 + (1 + 3 + 1 + 8) + 1 + 1;
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    mf::File f;
    auto r = mf::decodeFile(cut, f);
    if (n == preambleEnd) {
      EXPECT_TRUE(r.ok());
    } else {
      EXPECT_EQ(r.status, DecodeStatus::truncated) << "cut at " << n;
    }
  }
  Bytes zero = bytes;
  zero[preambleEnd] = 0;  // menu number 0
  mf::File f;
  EXPECT_EQ(mf::decodeFile(zero, f).status, DecodeStatus::invalid);
}

// Random bytes and random corruptions of valid files: the decoders answer, and under the
// sanitizers never read out of bounds.
TEST(FormatDecoders, SurviveGarbage) {
  std::mt19937 rng(1234);
  Bytes w = sampleWindowFileBytes();
  Bytes m = sampleMenuFileBytes();
  int decodedOk = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes b;
    if (round % 3 == 0) {
      b.resize(rng() % 400);
      for (auto& x : b) x = static_cast<uint8_t>(rng());
    } else {
      b = round % 3 == 1 ? w : m;
      for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    }
    wf::File wfile;
    mf::File mfile;
    if (wf::decodeFile(b, wfile).ok()) {
      ++decodedOk;
      wf::File again;
      ASSERT_TRUE(wf::decodeFile(wf::encodeFile(wfile), again).ok());
      EXPECT_EQ(again, wfile);
    }
    if (mf::decodeFile(b, mfile).ok()) {
      ++decodedOk;
      mf::File again;
      ASSERT_TRUE(mf::decodeFile(mf::encodeFile(mfile), again).ok());
      EXPECT_EQ(again, mfile);
    }
  }
  EXPECT_GT(decodedOk, 0);
}

Bytes printerRecordBytes(std::string_view code, std::string_view off, std::string_view on) {
  // 0: code letter (length + 1 byte); 2: off (length + 50); 53: on (length + 50).
  Bytes b(104, 0);
  b[0] = static_cast<uint8_t>(code.size());
  for (size_t i = 0; i < code.size(); ++i) b[1 + i] = static_cast<uint8_t>(code[i]);
  b[2] = static_cast<uint8_t>(off.size());
  for (size_t i = 0; i < off.size(); ++i) b[3 + i] = static_cast<uint8_t>(off[i]);
  b[53] = static_cast<uint8_t>(on.size());
  for (size_t i = 0; i < on.size(); ++i) b[54 + i] = static_cast<uint8_t>(on[i]);
  return b;
}

TEST(PrinterConfigLayout, RecordsAreOneHundredAndFourBytes) {
  std::vector<pf::Record> records = {{"B", "\x1b" "F", "\x1b" "E"}, {"N", "", "\x1b@"}};
  Bytes expected = printerRecordBytes("B", "\x1b" "F", "\x1b" "E");
  Bytes second = printerRecordBytes("N", "", "\x1b@");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(pf::encodeFile(records), expected);

  std::vector<pf::Record> back;
  ASSERT_TRUE(pf::decodeFile(expected, back).ok());
  EXPECT_EQ(back, records);

  // A 50-byte sequence fills its field exactly.
  pf::Record full{"C", std::string(50, 'x'), std::string(50, 'y')};
  Bytes fullBytes;
  pf::encodeRecord(full, fullBytes);
  EXPECT_EQ(fullBytes.size(), 104u);
  EXPECT_EQ(fullBytes[53], 50);
  ASSERT_TRUE(pf::decodeFile(fullBytes, back).ok());
  EXPECT_EQ(back[0], full);
}

TEST(PrinterConfigLayout, RefusesBadLengthsAndReportsTrailingBytes) {
  Bytes good = printerRecordBytes("N", "", "\x1b@");
  std::vector<pf::Record> out;

  Bytes longCode = good;
  longCode[0] = 2;
  EXPECT_EQ(pf::decodeFile(longCode, out).status, pf::DecodeStatus::invalid);
  Bytes longOn = good;
  longOn[53] = 51;
  auto r = pf::decodeFile(longOn, out);
  EXPECT_EQ(r.status, pf::DecodeStatus::invalid);
  EXPECT_EQ(r.offset, 53u);

  Bytes two = good;
  two.insert(two.end(), good.begin(), good.end());
  two.resize(two.size() + 10, 0);
  r = pf::decodeFile(two, out);
  EXPECT_EQ(r.status, pf::DecodeStatus::trailingBytes);
  EXPECT_EQ(r.offset, 208u);
  EXPECT_EQ(out.size(), 2u);
}

TEST(PrinterConfigLayout, LoadingTrimsBlanksSoTheCheckRefusesThem) {
  pf::Record r{"B", "\x1b" "F  ", "\x1b" "E "};
  EXPECT_EQ(pf::trimmedForLoad(r), (pf::Record{"B", "\x1b" "F", "\x1b" "E"}));
  EXPECT_NE(pf::checkRecord(r), "");
  EXPECT_EQ(pf::checkRecord({"B", "\x1b" "F", "\x1b" "E"}), "");
  EXPECT_NE(pf::checkRecord({"B", std::string(51, 'x'), ""}), "");
}

}  // namespace
