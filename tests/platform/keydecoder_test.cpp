/*
 * Checks KeyDecoder, which turns raw terminal input bytes into Key values: escape sequences from
 * several terminal families, Alt and meta prefixes, control bytes, UTF-8 text mapped to code page
 * 437 or refused, and mouse reports that act as keys. Bytes go in through add. A lone ESC or an
 * unfinished sequence is held until timeout is called, and decoded keys are drained with hasKey
 * and takeKey. Options select the Linux console's function keys, non-UTF-8 meta bytes and the
 * escape delay, and a terminal table of sequences overrides the built-in ones.
 */
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keycodes.h"

namespace platform {
namespace {

using namespace platform::keys;

// Feeds the bytes, lets the escape delay pass, and returns every key decoded.
std::vector<Key> decode(KeyDecoder& d, const std::string& bytes) {
  // Calling timeout straight after add releases anything held back for more bytes, such as a lone
  // ESC, so each test sees its final keys without waiting for the delay.
  d.add(bytes);
  d.timeout();
  std::vector<Key> out;
  while (d.hasKey()) out.push_back(d.takeKey());
  return out;
}

std::vector<Key> decode(const std::string& bytes, KeyDecoder::Options options = {}) {
  KeyDecoder d(options);
  return decode(d, bytes);
}

struct Case {
  const char* what;
  std::string bytes;
  uint8_t code;
  bool extended;
};

void expectCases(const std::vector<Case>& cases, KeyDecoder::Options options = {},
                 const std::vector<KeySequence>& table = {}) {
  for (const Case& c : cases) {
    // A fresh decoder per case stops bytes left over from one case from running into the next.
    KeyDecoder d(options, table);
    auto keys = decode(d, c.bytes);
    // Exactly one key is required, so a sequence that fell apart into ESC plus separate characters
    // fails here.
    ASSERT_EQ(keys.size(), 1u) << c.what;
    EXPECT_EQ(keys[0].code, c.code) << c.what;
    EXPECT_EQ(keys[0].extended, c.extended) << c.what;
    EXPECT_FALSE(keys[0].fromMouse) << c.what;
  }
}

TEST(KeyDecoder, XtermSequences) {
  // The xterm modifier parameter after ';' is 2 for Shift, 3 for Alt and 5 for Ctrl; 6,
  // Ctrl+Shift, is reduced to Ctrl. Keypad Enter gives the plain Enter code, not extended.
  expectCases({
      {"F1", "\x1bOP", kF1, true},
      {"F4", "\x1bOS", kF4, true},
      {"F5", "\x1b[15~", kF5, true},
      {"F6", "\x1b[17~", kF6, true},
      {"F10", "\x1b[21~", kF10, true},
      {"Shift+F1", "\x1b[1;2P", kShiftF1, true},
      {"Shift+F10", "\x1b[21;2~", kShiftF1 + 9, true},
      {"Ctrl+F2", "\x1b[1;5Q", kCtrlF1 + 1, true},
      {"Ctrl+F7", "\x1b[18;5~", kCtrlF1 + 6, true},
      {"Alt+F3", "\x1b[1;3R", kAltF1 + 2, true},
      {"Alt+F10", "\x1b[21;3~", kAltF1 + 9, true},
      {"Ctrl+Shift+F5 counts as Ctrl", "\x1b[15;6~", kCtrlF1 + 4, true},
      {"F11", "\x1b[23~", 133, true},
      {"Up", "\x1b[A", kUp, true},
      {"Down (application mode)", "\x1bOB", kDown, true},
      {"Right", "\x1b[C", kRight, true},
      {"Left (application mode)", "\x1bOD", kLeft, true},
      {"Ctrl+Left", "\x1b[1;5D", kCtrlLeft, true},
      {"Ctrl+Right", "\x1b[1;5C", kCtrlRight, true},
      {"Home", "\x1b[H", kHome, true},
      {"Home (application mode)", "\x1bOH", kHome, true},
      {"End", "\x1b[F", kEnd, true},
      {"End (application mode)", "\x1bOF", kEnd, true},
      {"Ctrl+Home", "\x1b[1;5H", kCtrlHome, true},
      {"Ctrl+End", "\x1b[1;5F", kCtrlEnd, true},
      {"PgUp", "\x1b[5~", kPgUp, true},
      {"PgDn", "\x1b[6~", kPgDn, true},
      {"Ctrl+PgUp", "\x1b[5;5~", kCtrlPgUp, true},
      {"Ctrl+PgDn", "\x1b[6;5~", kCtrlPgDn, true},
      {"Ins", "\x1b[2~", kIns, true},
      {"Del", "\x1b[3~", kDel, true},
      {"Shift+Tab", "\x1b[Z", kShiftTab, true},
      {"keypad Enter", "\x1bOM", kEnter, false},
      {"old xterm Shift+F1", "\x1bO2P", kShiftF1, true},
  });
}

TEST(KeyDecoder, TmuxAndScreenSequences) {
  // tmux and screen send ESC [1~ and ESC [4~ for Home and End, which must decode the same as the
  // xterm forms.
  expectCases({
      {"Home", "\x1b[1~", kHome, true},
      {"End", "\x1b[4~", kEnd, true},
      {"F1", "\x1bOP", kF1, true},
      {"F12", "\x1b[24~", 134, true},
      {"Ctrl+Left", "\x1b[1;5D", kCtrlLeft, true},
      {"Ctrl+Home", "\x1b[1;5H", kCtrlHome, true},
      {"Ctrl+PgDn", "\x1b[6;5~", kCtrlPgDn, true},
      {"Shift+Tab", "\x1b[Z", kShiftTab, true},
  });
}

TEST(KeyDecoder, LinuxConsoleSequences) {
  KeyDecoder::Options linux;
  // With shiftedFunctionKeys set, ESC [23~ and ESC [24~ onward read as Shift+F1 and Shift+F2
  // onward, not as the F11 and F12 of the xterm cases.
  linux.shiftedFunctionKeys = true;
  expectCases(
      {
          {"F1", "\x1b[[A", kF1, true},
          {"F5", "\x1b[[E", kF5, true},
          {"F6", "\x1b[17~", kF6, true},
          {"Shift+F1", "\x1b[23~", kShiftF1, true},
          {"Shift+F2", "\x1b[24~", kShiftF1 + 1, true},
          {"Shift+F3", "\x1b[25~", kShiftF1 + 2, true},
          {"Shift+F10", "\x1b[34~", kShiftF1 + 9, true},
          {"Home", "\x1b[1~", kHome, true},
          {"End", "\x1b[4~", kEnd, true},
          {"Ins", "\x1b[2~", kIns, true},
          {"Del", "\x1b[3~", kDel, true},
          {"Up", "\x1b[A", kUp, true},
      },
      linux);
  // The Linux terminfo names ESC Tab as Shift+Tab; without it that is Alt+Tab.
  expectCases({{"Shift+Tab from terminfo", "\x1b\t", kShiftTab, true}}, linux,
              {KeySequence{"\x1b\t", TermKey::kBackTab, 0}});
  // A default decoder with no table reads ESC Tab as Alt+Tab: the plain Tab code with the alt flag
  // set.
  auto alt = decode("\x1b\t");
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].code, kTab);
  EXPECT_TRUE(alt[0].alt);
}

TEST(KeyDecoder, RxvtSequences) {
  // rxvt marks Ctrl with a '^' final and Shift with '$' or a lower-case arrow letter; the Shift
  // forms come out as the unshifted key.
  expectCases({
      {"Ctrl+Left", "\x1bOd", kCtrlLeft, true},
      {"Ctrl+Right", "\x1bOc", kCtrlRight, true},
      {"Home", "\x1b[7~", kHome, true},
      {"End", "\x1b[8~", kEnd, true},
      {"Ctrl+Home", "\x1b[7^", kCtrlHome, true},
      {"Ctrl+End", "\x1b[8^", kCtrlEnd, true},
      {"Ctrl+PgUp", "\x1b[5^", kCtrlPgUp, true},
      {"Ctrl+PgDn", "\x1b[6^", kCtrlPgDn, true},
      {"F1", "\x1b[11~", kF1, true},
      {"Ctrl+F1", "\x1b[11^", kCtrlF1, true},
      {"Alt+F1 (ESC prefix)", "\x1b\x1b[11~", kAltF1, true},
      {"Shift+Ins", "\x1b[2$", kIns, true},
      {"Shift+Up", "\x1b[a", kUp, true},
  });
}

TEST(KeyDecoder, TerminalTableTakesPrecedence) {
  // A terminal whose F1 is ESC [ 23 ~ (so its F11 is something else).
  expectCases({{"F1 from the table", "\x1b[23~", kF1, true},
               {"Ctrl+F1 derived from the table's F1", "\x1b[23;5~", kCtrlF1, true}},
              {}, {KeySequence{"\x1b[23~", TermKey::kF1, 0}});
}

TEST(KeyDecoder, AltLettersAndDigits) {
  // Alt letters give the same code whatever the letter's case. ESC O may still start an
  // application-mode sequence, so only after the delay does it become Alt+O.
  expectCases({
      {"Alt+a",
       "\x1b"
       "a",
       158, true},
      {"Alt+Q (shifted)", "\x1bQ", 144, true},
      {"Alt+P", "\x1bp", 153, true},
      {"Alt+L", "\x1bl", 166, true},
      {"Alt+Z", "\x1bz", 172, true},
      {"Alt+M", "\x1bm", 178, true},
      {"Alt+V", "\x1bv", 175, true},
      {"Alt+1",
       "\x1b"
       "1",
       248, true},
      {"Alt+8",
       "\x1b"
       "8",
       255, true},
      {"Alt+9",
       "\x1b"
       "9",
       128, true},
      {"Alt+0",
       "\x1b"
       "0",
       129, true},
      {"Alt+O after the delay", "\x1bO", 152, true},
      {"Alt+a as modifyOtherKeys", "\x1b[27;3;97~", 158, true},
  });
  auto k = decode(
      "\x1b"
      "a");
  // The Alt code also carries the alt flag.
  EXPECT_TRUE(k[0].alt);
  // The meta bit, where the input is not UTF-8.
  KeyDecoder::Options meta;
  // With utf8 off, a byte with its high bit set reads as Meta plus the byte with that bit cleared:
  // 0xe1 becomes 0x61 'a', and 0xb5 becomes 0x35 '5'.
  meta.utf8 = false;
  expectCases({{"Meta+a", "\xe1", 158, true}, {"Meta+5", "\xb5", 252, true}}, meta);
  // Ctrl+Alt+letter is the Alt code with both flags.
  auto ca = decode("\x1b\x01");
  ASSERT_EQ(ca.size(), 1u);
  EXPECT_EQ(ca[0].code, 158);
  EXPECT_TRUE(ca[0].ctrl);
  EXPECT_TRUE(ca[0].alt);
}

TEST(KeyDecoder, ControlBytesAndPlainKeys) {
  // Control bytes stay keys with their own byte value, so Ctrl+C arrives as 3. In the CSI u forms,
  // 97 is 'a' with modifier 5 (Ctrl), giving 1, and 9 is Tab with modifier 2 (Shift).
  expectCases({
      {"CR", "\r", kEnter, false},
      {"LF", "\n", kEnter, false},
      {"DEL", "\x7f", kBackspace, false},
      {"^H", "\x08", kBackspace, false},
      {"Tab", "\t", kTab, false},
      {"Ctrl+C is a key", "\x03", 3, false},
      {"Ctrl+Z", "\x1a", 26, false},
      {"Ctrl+\\", "\x1c", 28, false},
      {"a", "a", 'a', false},
      {"~", "~", '~', false},
      {"Ctrl+a as CSI u", "\x1b[97;5u", 1, false},
      {"Shift+Tab as CSI u", "\x1b[9;2u", kShiftTab, true},
  });
  auto c = decode("\x03");
  EXPECT_TRUE(c[0].ctrl);
  EXPECT_FALSE(decode("a")[0].ctrl);
  EXPECT_TRUE(decode("\x00").empty());  // Ctrl+Space has no code
}

TEST(KeyDecoder, LoneEscWaitsForTheEscapeDelay) {
  KeyDecoder d;
  // A lone ESC could be the start of a sequence, so it yields nothing until the default 25 ms
  // delay runs out.
  d.add(0x1B);
  EXPECT_FALSE(d.hasKey());
  EXPECT_EQ(d.pendingTimeoutMs(), 25);
  d.timeout();
  ASSERT_TRUE(d.hasKey());
  Key k = d.takeKey();
  EXPECT_EQ(k.code, kEsc);
  EXPECT_FALSE(k.extended);
  // Once the Esc key is delivered, -1 reports that no timeout is pending.
  EXPECT_EQ(d.pendingTimeoutMs(), -1);

  // A sequence split over two reads is still one key when it comes within the delay.
  d.add("\x1b");
  d.add("[1");
  EXPECT_FALSE(d.hasKey());
  // After further bytes the pending wait is still at least the full delay, so a third read
  // arriving soon completes the sequence.
  EXPECT_GE(d.pendingTimeoutMs(), 25);
  d.add(";5D");
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.takeKey().code, kCtrlLeft);

  KeyDecoder::Options slow;
  slow.escapeDelayMs = 300;
  KeyDecoder s(slow);
  s.add(0x1B);
  EXPECT_EQ(s.pendingTimeoutMs(), 300);

  // Esc pressed twice, and Esc then a letter typed quickly.
  auto two = decode("\x1b\x1b");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].code, kEsc);
  EXPECT_EQ(two[1].code, kEsc);
  auto escAlt = decode("\x1b\x1bx");
  ASSERT_EQ(escAlt.size(), 2u);
  EXPECT_EQ(escAlt[0].code, kEsc);
  EXPECT_EQ(escAlt[1].code, keys::altLetter('x'));
  // An unfinished sequence cut off by the delay is dropped, not typed.
  EXPECT_TRUE(decode("\x1b[1;5").empty());
}

TEST(KeyDecoder, TypedUtf8BecomesCodePage437OrARefusedKey) {
  // A refused key has code 0 and the refused flag; -1 marks it in the expected lists.
  constexpr int kRefused = -1;  // a key marked refused: no code page 437 form
  struct {
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {"é", {0x82}},
      {"Über", {0x9A, 'b', 'e', 'r'}},
      {"£½ñß", {0x9C, 0xAB, 0xA4, 0xE1}},
      {"╔═╗", {0xC9, 0xCD, 0xBB}},
      {"€x", {kRefused, 'x'}},
      {"őű", {kRefused, kRefused}},  // Hungarian
      {"日本", {kRefused, kRefused}},  // Japanese
      {"\xf0\x9f\x8e\xac!", {kRefused, '!'}},  // outside the basic plane
      {"☺x", {kRefused, 'x'}},  // glyph of a control code: not typed as Ctrl+A
      {"\x1b\xc5\x91", {kRefused}},  // Alt+ő
      {"\xc3"
       "a",
       {'a'}},                   // cut-short character: no character was typed
      {"\xff\x80z", {'z'}},      // bytes that start no character
      {"\xe0\x80\x80z", {'z'}},  // overlong form
  };
  for (const auto& c : cases) {
    auto keys = decode(c.text);
    std::vector<int> codes;
    for (const Key& k : keys) {
      EXPECT_FALSE(k.extended) << c.text;
      // A cut-short character, bytes that start no character and overlong forms give no key at
      // all. A valid character with no code page 437 form gives a refused key, so the user can be
      // told it was not accepted.
      if (k.refused) {
        EXPECT_EQ(k.code, 0) << c.text;
      }
      codes.push_back(k.refused ? kRefused : k.code);
    }
    EXPECT_EQ(codes, c.codes) << c.text;
  }
  // A character split between two reads.
  KeyDecoder d;
  // A two-byte character split across two add calls is held until its second byte arrives, then
  // gives 0x82, the same as the whole "é" case.
  d.add("\xc3");
  EXPECT_FALSE(d.hasKey());
  d.add("\xa9");
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.takeKey().code, 0x82);
}

TEST(KeyDecoder, MouseReportsActAsKeys) {
  // The left button acts as Enter, the right as Esc, the middle as F1, and the wheel as Up or
  // Down. Releases and motion give no key, so a press followed by its release is one key. X10
  // reports carry the button, column and row as single bytes offset by 32, and the far-cell case
  // shows that high bytes there are taken raw, not as UTF-8.
  struct {
    const char* what;
    std::string bytes;
    std::vector<std::pair<uint8_t, bool>> keys;
  } cases[] = {
      {"SGR left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {{kEnter, false}}},
      {"SGR right press", "\x1b[<2;1;1M", {{kEsc, false}}},
      {"SGR middle press", "\x1b[<1;80;25M", {{kF1, true}}},
      {"SGR wheel up", "\x1b[<64;3;3M", {{kUp, true}}},
      {"SGR wheel down", "\x1b[<65;3;3M", {{kDown, true}}},
      {"SGR motion", "\x1b[<32;3;3M\x1b[<35;4;4M", {}},
      {"X10 left press", std::string("\x1b[M") + ' ' + '!' + '!', {{kEnter, false}}},
      {"X10 release", std::string("\x1b[M") + '#' + '!' + '!', {}},
      {"X10 far cell (raw high bytes)",
       std::string("\x1b[M") + '"' + '\xff' + '\xc3',
       {{kEsc, false}}},
      {"X10 wheel down", std::string("\x1b[M") + 'a' + '!' + '!', {{kDown, true}}},
      {"urxvt left press", "\x1b[32;10;10M", {{kEnter, false}}},
  };
  for (const auto& c : cases) {
    auto keys = decode(c.bytes);
    ASSERT_EQ(keys.size(), c.keys.size()) << c.what;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].code, c.keys[i].first) << c.what;
      EXPECT_EQ(keys[i].extended, c.keys[i].second) << c.what;
      // Every key built from a mouse report carries the fromMouse flag.
      EXPECT_TRUE(keys[i].fromMouse) << c.what;
    }
  }
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // Unknown or unwanted sequences are consumed up to their final byte, so their parameters never
  // leak out as typed characters; text between the paste markers still comes through as keys.
  struct {
    const char* what;
    std::string bytes;
    std::string typed;  // the plain keys that must come out
  } cases[] = {
      {"unknown tilde code", "\x1b[99~x", "x"},
      {"bracketed paste markers", "\x1b[200~hi\x1b[201~", "hi"},
      {"device attributes reply", "\x1b[?1;2cy", "y"},
      {"focus report", "\x1b[Iz", "z"},
      {"overlong sequence", "\x1b[" + std::string(200, '1') + "~q", "q"},
  };
  for (const auto& c : cases) {
    std::string typed;
    // Each code is cast to char, which fits because every expected key here is plain ASCII.
    for (const Key& k : decode(c.bytes)) typed += static_cast<char>(k.code);
    EXPECT_EQ(typed, c.typed) << c.what;
  }
  // A control byte inside a sequence breaks it and still counts.
  auto k = decode("\x1b[1\x03");
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].code, 3);
}

TEST(KeyDecoder, ModifierFlagsOnKeysWithoutCodesOfTheirOwn) {
  // A modified key with no code of its own keeps its base code and carries the modifier in its
  // flags; an ESC before a whole sequence sets alt the same way.
  auto up = decode("\x1b[1;5A");  // Ctrl+Up: no code of its own
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].code, kUp);
  EXPECT_TRUE(up[0].ctrl);
  auto del = decode("\x1b[3;3~");  // Alt+Del
  ASSERT_EQ(del.size(), 1u);
  EXPECT_EQ(del[0].code, kDel);
  EXPECT_TRUE(del[0].alt);
  auto altLeft = decode("\x1b\x1b[D");  // Alt+Left with an ESC prefix
  ASSERT_EQ(altLeft.size(), 1u);
  EXPECT_EQ(altLeft[0].code, kLeft);
  EXPECT_TRUE(altLeft[0].alt);
}

}  // namespace
}  // namespace platform
