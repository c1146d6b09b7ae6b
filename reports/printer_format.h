// Printer configuration files (EPSON.CFG, IBMPRO.CFG, HPII.CFG, GENERIC.CFG, AFPRINT.DEF):
// the 104-byte record layout, with explicit encode and decode.
//
// A configuration file is a sequence of fixed-length records, read from the first to the
// end of the file. Each record translates one print-mode letter into the raw printer
// bytes that switch the mode off and on:
//
//   offset 0, 2 bytes   code letter: length byte (0 or 1) and one character
//   offset 2, 51 bytes  off sequence: length byte (0..50) and up to 50 bytes, padded
//   offset 53, 51 bytes on sequence: length byte (0..50) and up to 50 bytes, padded
//
// The loader removes trailing blanks from all three fields, so a field that ends with a
// blank does not survive loading (see trimmedForLoad). The programs never write these
// files; the data compiler does. PRINTER.PTR, which selects the configuration, is a one-
// line text file and has no binary layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace reports::printerfile {

inline constexpr size_t kCodeOffset = 0;
inline constexpr size_t kCodeCapacity = 1;
inline constexpr size_t kOffOffset = 2;
inline constexpr size_t kOnOffset = 53;
inline constexpr size_t kSequenceCapacity = 50;
inline constexpr size_t kRecordSize = 104;

// One record as stored: the fields hold raw bytes (ESC is byte 27).
struct Record {
  std::string code;  // 0 or 1 character
  std::string off;   // at most 50 bytes
  std::string on;    // at most 50 bytes

  bool operator==(const Record&) const = default;
};

// Faults that would make the encoder cut a field, or that loading would change (a field
// ending in a blank). Empty string: none.
std::string checkRecord(const Record& r);

// Appends exactly 104 bytes; padding bytes are 0.
void encodeRecord(const Record& r, std::vector<uint8_t>& out);
std::vector<uint8_t> encodeFile(const std::vector<Record>& records);

enum class DecodeStatus : uint8_t { ok, invalid, trailingBytes };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::ok;
  size_t offset = 0;   // of the fault
  std::string reason;  // empty when ok

  bool ok() const { return status == DecodeStatus::ok; }
  explicit operator bool() const { return ok(); }
};

// Decodes one record from exactly 104 bytes. A length byte beyond its field is refused.
[[nodiscard]] DecodeResult decodeRecord(std::span<const uint8_t, kRecordSize> bytes,
                                        Record& out);

// Decodes every whole record. Bytes after the last whole record (a file whose size is
// not a multiple of 104) are reported as trailingBytes, with the whole records decoded;
// an invalid record stops the decode and the records before it are kept.
[[nodiscard]] DecodeResult decodeFile(std::span<const uint8_t> bytes, std::vector<Record>& out);

// The record as the loader keeps it: trailing blanks removed from all three fields.
Record trimmedForLoad(const Record& r);

}  // namespace reports::printerfile
