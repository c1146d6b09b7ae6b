// The menu file (AFPMENU.MEN): the byte layout, as plain structs with explicit
// little-endian encode and decode.
//
// Layout: an optional version mark (the string "VERnn", 6 bytes with its length byte;
// without it the file is version 1 and starts at its first byte), the screen lines, the
// desktop fill character and attribute, 12 bytes of status display placements (data
// path, date, time, lock keys), a title-window flag with its window record, a
// status-window flag with its window record, then menus up to the end of the file. A menu
// is a 67-byte record (the 60-byte window header of the window files and 7 bytes of its
// own) followed by as many items as its count byte says. From version 2 on an item
// carries a second required level.
//
// Window records are read and written by screen/windowfile_format.h. As there, nothing
// here opens a window or builds the run-time menu tree, and the decoders never read past
// what their ByteReader delivers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/windowfile_format.h"

namespace screen::menufile {

// Version mark.
inline constexpr size_t kVersionMarkSize = 6;  // length byte 5, "VER", two digits
inline constexpr uint8_t kFirstVersionWithLevel2 = 2;

// Menu record (after the 60-byte window header).
inline constexpr size_t kItemAttrOffset = 60;
inline constexpr size_t kDisabledAttrOffset = 61;
inline constexpr size_t kHotAttrOffset = 62;
inline constexpr size_t kReservedOffset = 63;
inline constexpr size_t kItemCountOffset = 64;
inline constexpr size_t kHorizontalOffset = 65;
inline constexpr size_t kHighlightAttrOffset = 66;
inline constexpr size_t kMenuRecordSize = 67;

// Item: the fixed bytes before its strings.
inline constexpr size_t kItemFixedSizeV1 = 5;  // column, row, level, hot position, type
inline constexpr size_t kItemFixedSize = 6;    // ... and the second level
inline constexpr size_t kShortcutSize = 3;
inline constexpr uint8_t kMaxItems = 255;

// Item type letters the programs act on (other letters are kept and left alone).
inline constexpr char kTypeSubmenu = 'M';
inline constexpr char kTypeCommand = 'P';
inline constexpr char kTypeQuit = 'Q';
inline constexpr char kTypeJump = 'J';
inline constexpr char kTypeInfo = 'I';

// An item's help window as found in the file. `offset` is where its window record
// starts in the data (for loading it again on demand); it is not part of the value.
struct HelpWindow {
  windowfile::Record record;
  uint64_t offset = 0;

  bool operator==(const HelpWindow& o) const { return record == o.record; }
};

struct Item {
  uint8_t column = 2;  // of the item text; the text is drawn from column - 1
  uint8_t row = 1;
  uint8_t level = 0;
  uint8_t hotPosition = 0;  // 1-based index of the hot letter in `text`
  uint8_t type = kTypeCommand;
  uint8_t level2 = 0;  // stored from version 2 on; 0 in earlier files
  std::string firstText;
  std::string target;  // for M and P a decimal number: sub-menu or command number
  uint8_t option = 0;
  std::string secondText;
  std::string text;  // as shown
  std::array<uint8_t, kShortcutSize> shortcut{};
  std::optional<HelpWindow> help;

  bool operator==(const Item&) const = default;
};

struct Menu {
  windowfile::Header window;  // window.number is the menu number 1..255
  uint8_t itemAttr = 0x70;
  uint8_t disabledAttr = 0x78;
  uint8_t hotAttr = 0x74;
  uint8_t reserved = 0;
  bool horizontal = false;  // a menu bar
  uint8_t highlightAttr = 0x0F;
  std::vector<Item> items;  // at most 255; the count byte is their number

  bool operator==(const Menu&) const = default;
};

// Everything before the menus.
struct Preamble {
  bool hasVersionMark = false;
  uint8_t version = 1;  // 0..99 with a mark; 1 without
  uint8_t lines = 25;   // 1 is read as 25
  uint8_t fillChar = ' ';
  uint8_t fillAttr = 0x07;
  windowfile::StatusPlacements placements;
  std::optional<windowfile::Record> titleWindow;
  std::optional<windowfile::Record> statusWindow;

  bool operator==(const Preamble&) const = default;
};

struct File {
  Preamble preamble;
  std::vector<Menu> menus;  // in file order; a later number replaces an earlier one

  bool operator==(const File&) const = default;
};

// Whether the items of a file of this version carry the second level.
inline bool hasLevel2(uint8_t version) { return version >= kFirstVersionWithLevel2; }

// Faults that would make an encoder cut or drop something (empty string: none).
std::string checkMenu(const Menu& m, uint8_t version);
std::string checkFile(const File& f);

void encodeMenuOrderPlacements(const windowfile::StatusPlacements& p, Bytes& out);
void encodePreamble(const Preamble& p, Bytes& out);
void encodeMenu(const Menu& m, uint8_t version, Bytes& out);
Bytes encodeFile(const File& f);

[[nodiscard]] DecodeResult readMenuOrderPlacements(ByteReader& in,
                                                   windowfile::StatusPlacements& out);
// Reads the version mark when there is one (the bytes of a file without it are read
// again as its start) and the rest of the preamble.
[[nodiscard]] DecodeResult readPreamble(ByteReader& in, Preamble& out);
// Reads a 67-byte menu record and its items. A menu number of 0 is refused.
[[nodiscard]] DecodeResult readMenu(ByteReader& in, uint8_t version, Menu& out);
[[nodiscard]] DecodeResult readItem(ByteReader& in, uint8_t version, Item& out);
// The whole file: preamble, then menus until the end of the data.
[[nodiscard]] DecodeResult decodeFile(std::span<const uint8_t> bytes, File& out);

// The number an M or P item's target names, when it is a plain decimal number of at
// most 5 digits.
std::optional<unsigned> targetNumber(const std::string& target);

}  // namespace screen::menufile
