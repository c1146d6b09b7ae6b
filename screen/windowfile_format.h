// Window definition files (.DSW, .DSH, .AFW, .AFH): the byte layout, as plain structs
// with explicit little-endian encode and decode.
//
// A file is a 4-byte header (screen lines, desktop fill character and attribute, first
// section flag), its optional sections (a background window, then the 12 bytes of status
// display placements, then flags that carry nothing), a zero flag, and window records up
// to the end of the file. A window record is a 60-byte window header followed by its
// items, each introduced by a non-zero flag; a zero flag ends the record. The menu file
// embeds the same records and the same 60-byte header.
//
// Nothing here opens a window: the loaders turn decoded records into windows, and the
// data compiler builds and prints files through the same code. The decoders read from a
// ByteReader, which reports the end of the data, short reads and read errors; a decoder
// never asks for more bytes than a field holds and never looks past what the reader
// delivered, so truncated or garbage input yields an error value, not a wild read.
//
// Encoders append to a byte vector. Their precondition is a struct that passes the
// matching check...() function (the data compiler reports those faults against its
// source lines); a field that is too long anyway is cut to its capacity, so an encoder
// never writes a malformed record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace screen {

using Bytes = std::vector<uint8_t>;

// A source of bytes for the decoders. A loader reading a file through its own buffer
// implements this over that buffer; SpanReader serves bytes already in memory.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Copies up to count bytes into dst and returns how many were delivered. Fewer than
  // count only at the end of the data or after a read error.
  virtual size_t read(uint8_t* dst, size_t count) = 0;
  // True when no byte remains to be delivered.
  virtual bool atEnd() const = 0;
  // True once a read failed for another reason than the end of the data.
  virtual bool failed() const { return false; }
  // Offset of the next byte the reader will deliver.
  virtual uint64_t position() const = 0;
};

// Reads from bytes in memory. The bytes must outlive the reader.
class SpanReader final : public ByteReader {
 public:
  explicit SpanReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t read(uint8_t* dst, size_t count) override;
  bool atEnd() const override { return pos_ >= bytes_.size(); }
  uint64_t position() const override { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Outcome of a decode. `offset` is where the fault was found (the reader's position).
enum class DecodeStatus : uint8_t {
  ok,
  truncated,  // the data ended inside a structure
  readError,  // the reader reported a read error
  invalid,    // a field holds a value the format does not allow
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::ok;
  uint64_t offset = 0;
  std::string reason;  // plain words for a message; empty when ok

  bool ok() const { return status == DecodeStatus::ok; }
  explicit operator bool() const { return ok(); }
};

// Little-endian helpers shared by the format headers.
namespace le {
inline void putU8(Bytes& out, uint8_t v) { out.push_back(v); }
inline void putU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putI16(Bytes& out, int16_t v) { putU16(out, static_cast<uint16_t>(v)); }
inline uint16_t getU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t getI16(const uint8_t* p) { return static_cast<int16_t>(getU16(p)); }
// A string with its length byte, in a field of exactly `capacity` + 1 bytes (padded
// with zero bytes), or of its own length + 1 bytes when capacity is 0.
void putString(Bytes& out, const std::string& s, size_t capacity = 0);
}  // namespace le

namespace windowfile {

// File header.
inline constexpr size_t kLinesOffset = 0;
inline constexpr size_t kFillCharOffset = 1;
inline constexpr size_t kFillAttrOffset = 2;
inline constexpr size_t kFirstSectionFlagOffset = 3;
inline constexpr size_t kFileHeaderSize = 4;
inline constexpr uint8_t kLinesMeaning25 = 1;  // a lines value of 1 is read as 25

// Status display placements: four places of three bytes (column, row, option).
inline constexpr size_t kPlacementSize = 3;
inline constexpr size_t kPlacementsSize = 12;

// Window header (the first 60 bytes of a window record and of a menu record).
inline constexpr size_t kNumberOffset = 0;
inline constexpr size_t kXOffset = 1;  // int16
inline constexpr size_t kYOffset = 3;  // int16
inline constexpr size_t kWidthOffset = 5;
inline constexpr size_t kHeightOffset = 6;
inline constexpr size_t kWindowFillAttrOffset = 7;
inline constexpr size_t kFrameAttrOffset = 8;
inline constexpr size_t kShadowAttrOffset = 9;
inline constexpr size_t kFrameCharsOffset = 10;
inline constexpr size_t kFrameCharCount = 8;
inline constexpr size_t kTitlePosOffset = 18;
inline constexpr size_t kTitleOffset = 19;
inline constexpr size_t kTitleCapacity = 40;  // the field is 41 bytes with its length
inline constexpr size_t kWindowHeaderSize = 60;
inline constexpr size_t kItemFlagOffset = 60;  // first item flag of a window record
inline constexpr uint8_t kMaxTitlePosition = 11;
inline constexpr size_t kMaxText = 255;

// Indexes into the frame characters, in file order.
enum FrameChar : uint8_t {
  kFrameTop = 0,
  kFrameTopRight = 1,
  kFrameRight = 2,
  kFrameBottomRight = 3,
  kFrameBottom = 4,
  kFrameBottomLeft = 5,
  kFrameLeft = 6,
  kFrameTopLeft = 7,
};

// Title positions 0..11: three per side (near the start, centred, near the end) for the
// top line, the bottom line, the left side and the right side.
enum TitlePosition : uint8_t {
  kTitleTopStart = 0, kTitleTopCentre = 1, kTitleTopEnd = 2,
  kTitleBottomStart = 3, kTitleBottomCentre = 4, kTitleBottomEnd = 5,
  kTitleLeftStart = 6, kTitleLeftCentre = 7, kTitleLeftEnd = 8,
  kTitleRightStart = 9, kTitleRightCentre = 10, kTitleRightEnd = 11,
};

// The 60-byte window header.
struct Header {
  uint8_t number = 1;  // 1..255 for windows kept by number; menus use it as menu number
  int16_t x = 1;
  int16_t y = 1;
  uint8_t width = 1;
  uint8_t height = 1;
  uint8_t fillAttr = 0x07;
  uint8_t frameAttr = 0x07;
  uint8_t shadowAttr = 0;  // 0 = no shadow
  std::array<uint8_t, kFrameCharCount> frame{};  // frame[kFrameTop] == 0: no frame
  uint8_t titlePos = kTitleTopCentre;
  std::string title;  // code page 437, at most 40 bytes

  bool operator==(const Header&) const = default;
};

// One item: text written into the window at load time.
struct Item {
  uint8_t attr = 0;  // 0 = keep the attribute already in the cells
  uint8_t column = 1;
  uint8_t row = 1;
  std::string text;  // a cell string (may hold inline codes), at most 255 bytes

  bool operator==(const Item&) const = default;
};

// A window record: header and items in file order.
struct Record {
  Header header;
  std::vector<Item> items;

  bool operator==(const Record&) const = default;
};

struct Placement {
  uint8_t column = 0;  // 0 = not shown
  uint8_t row = 0;
  uint8_t option = 0;

  bool operator==(const Placement&) const = default;
};

// The four status displays. The window file stores them date, time, lock keys, data
// path; the menu file stores them data path, date, time, lock keys.
struct StatusPlacements {
  Placement date;
  Placement time;
  Placement lockKeys;
  Placement dataPath;

  bool operator==(const StatusPlacements&) const = default;
};

// The file header with its sections.
struct FileHeader {
  uint8_t lines = 25;  // 1 is read as 25 (see effectiveLines)
  uint8_t fillChar = ' ';
  uint8_t fillAttr = 0x07;
  std::optional<Record> background;          // first section
  std::optional<StatusPlacements> placements;  // second section; needs a background
  uint8_t extraSections = 0;  // further non-zero flags, which carry nothing

  bool operator==(const FileHeader&) const = default;
};

// A whole window file.
struct File {
  FileHeader header;
  std::vector<Record> windows;  // in file order; a later number replaces an earlier one

  bool operator==(const File&) const = default;
};

// The screen lines a header value asks for (1 means 25).
inline int effectiveLines(uint8_t lines) { return lines == kLinesMeaning25 ? 25 : lines; }

// Faults that would make an encoder cut a field (empty string: none).
std::string checkHeader(const Header& h);
std::string checkRecord(const Record& r);
std::string checkFile(const File& f);

// Encoders (append to `out`).
void encodeHeader(const Header& h, Bytes& out);  // exactly 60 bytes
void encodeItems(const std::vector<Item>& items, Bytes& out);  // items and the zero flag
void encodeRecord(const Record& r, Bytes& out);
void encodeWindowOrderPlacements(const StatusPlacements& p, Bytes& out);  // 12 bytes
void encodeFileHeader(const FileHeader& h, Bytes& out);  // header through the zero flag
Bytes encodeFile(const File& f);

// Decoders. On failure the output holds what was read so far.
[[nodiscard]] DecodeResult readHeader(ByteReader& in, Header& out);
[[nodiscard]] DecodeResult readItems(ByteReader& in, std::vector<Item>& out);
[[nodiscard]] DecodeResult readRecord(ByteReader& in, Record& out);
[[nodiscard]] DecodeResult readWindowOrderPlacements(ByteReader& in, StatusPlacements& out);
[[nodiscard]] DecodeResult readFileHeader(ByteReader& in, FileHeader& out);
// A window record of the file body: as readRecord, and its number must not be 0 (the
// windows are kept by number 1..255).
[[nodiscard]] DecodeResult readNumberedRecord(ByteReader& in, Record& out);
// The whole file: header, then numbered records until the end of the data.
[[nodiscard]] DecodeResult decodeFile(std::span<const uint8_t> bytes, File& out);

}  // namespace windowfile

// Shared by the decoders of the screen formats: reads exactly `count` bytes or reports
// why not.
[[nodiscard]] DecodeResult readExact(ByteReader& in, uint8_t* dst, size_t count,
                                     const char* what);
// Reads a length byte and that many bytes; `capacity` (when not 0) is the most the
// field allows.
[[nodiscard]] DecodeResult readString(ByteReader& in, std::string& out, const char* what,
                                      size_t capacity = 0);

}  // namespace screen
