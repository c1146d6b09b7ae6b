// Key codes: one byte per key. Ordinary keys are their character; extended keys are
// the PC scan code with bit 7 set (reported with the extended flag).
#pragma once

#include <cstdint>

namespace platform::keys {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlZ = 26;  // asks for a suspension on a terminal (platform/suspend.h)

// Extended keys (extended flag set).
constexpr uint8_t kShiftTab = 143;
constexpr uint8_t kF1 = 187;  // F1..F10 = 187..196
constexpr uint8_t kF2 = 188;
constexpr uint8_t kF3 = 189;
constexpr uint8_t kF4 = 190;
constexpr uint8_t kF5 = 191;
constexpr uint8_t kF6 = 192;
constexpr uint8_t kF7 = 193;
constexpr uint8_t kF8 = 194;
constexpr uint8_t kF9 = 195;
constexpr uint8_t kF10 = 196;
constexpr uint8_t kHome = 199;
constexpr uint8_t kUp = 200;
constexpr uint8_t kPgUp = 201;
constexpr uint8_t kLeft = 203;
constexpr uint8_t kRight = 205;
constexpr uint8_t kEnd = 207;
constexpr uint8_t kDown = 208;
constexpr uint8_t kPgDn = 209;
constexpr uint8_t kIns = 210;
constexpr uint8_t kDel = 211;
constexpr uint8_t kCtrlLeft = 243;
constexpr uint8_t kCtrlRight = 244;
constexpr uint8_t kCtrlEnd = 245;
constexpr uint8_t kCtrlPgDn = 246;
constexpr uint8_t kCtrlHome = 247;
constexpr uint8_t kCtrlPgUp = 132;
constexpr uint8_t kShiftF1 = 212;  // Shift+F1..F10 = 212..221
constexpr uint8_t kCtrlF1 = 222;   // Ctrl+F1..F10 = 222..231
constexpr uint8_t kAltF1 = 232;    // Alt+F1..F10 = 232..241
constexpr uint8_t kAlt1 = 248;     // Alt+1..Alt+8 = 248..255
constexpr uint8_t kAlt9 = 128;
constexpr uint8_t kAlt0 = 129;

// F1..F10 by number (1..10).
constexpr uint8_t functionKey(int n) { return static_cast<uint8_t>(kF1 + n - 1); }

// Alt+digit, '0'..'9'.
constexpr uint8_t altDigit(char d) {
  return d == '0' ? kAlt0 : d == '9' ? kAlt9 : static_cast<uint8_t>(kAlt1 + (d - '1'));
}

// Alt+letter, 'A'..'Z' (either case): the letter's scan code with bit 7 set.
constexpr uint8_t altLetter(char letter) {
  constexpr uint8_t scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  char u = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  return static_cast<uint8_t>(scan[u - 'A'] | 0x80);
}

}  // namespace platform::keys
