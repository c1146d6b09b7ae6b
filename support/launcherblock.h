// The launcher block: 539 bytes of shared values that the outside menu program hands
// to the programs (or that a program started on its own makes for itself).
//
//   offset size
//      0     9  signature "KALDORIX": length byte 8 and the 8 characters, or the 8
//               characters followed by a 0 byte
//      9     4  size of the block, 539, unsigned 32-bit little-endian
//     13     9  user name, up to 8 characters
//     22     9  program name, up to 8 characters
//     31     1  log-on level, 0-255
//     32    41  company text, up to 40 characters
//     73    80  a further text, up to 79 characters
//    153   385  the menu program's own; never read or written here
//    538     1  string form marker: 'C' the four strings are NUL-terminated (as the
//               menu program writes them), 'P' they are length-prefixed
//
// LauncherBlock is a view over those bytes: it owns nothing. The programs read only
// the log-on level; everything else is kept consistent for the menu program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

namespace launcher_format {
inline constexpr size_t kBlockSize = 539;
inline constexpr size_t kSignatureOffset = 0;
inline constexpr size_t kSignatureSize = 9;
inline constexpr size_t kSizeOffset = 9;
inline constexpr size_t kUserNameOffset = 13;
inline constexpr size_t kUserNameSize = 9;
inline constexpr size_t kProgramNameOffset = 22;
inline constexpr size_t kProgramNameSize = 9;
inline constexpr size_t kLogOnLevelOffset = 31;
inline constexpr size_t kCompanyOffset = 32;
inline constexpr size_t kCompanySize = 41;
inline constexpr size_t kFurtherTextOffset = 73;
inline constexpr size_t kFurtherTextSize = 80;
inline constexpr size_t kMenuProgramOffset = 153;
inline constexpr size_t kMenuProgramSize = 385;
inline constexpr size_t kMarkerOffset = 538;

inline constexpr std::string_view kSignature = "KALDORIX";
inline constexpr char kMarkerNulTerminated = 'C';
inline constexpr char kMarkerLengthPrefixed = 'P';

inline constexpr std::string_view kDefaultUserName = "********";
inline constexpr std::string_view kDefaultCompany = "Tarrowin Software Pty. Ltd.";
}  // namespace launcher_format

class LauncherBlock {
 public:
  // bytes: launcher_format::kBlockSize bytes, owned by the caller.
  explicit LauncherBlock(uint8_t* bytes) : b_(bytes) {}

  uint8_t* bytes() { return b_; }

  // True when the first 9 bytes read "KALDORIX" as a length-prefixed string or as a
  // NUL-terminated string of up to 8 characters.
  bool hasSignature() const;
  // Writes the signature in its length-prefixed form.
  void writeSignature();

  uint32_t blockSize() const;
  void setBlockSize(uint32_t size);

  uint8_t logOnLevel() const { return b_[launcher_format::kLogOnLevelOffset]; }
  void setLogOnLevel(uint8_t level) { b_[launcher_format::kLogOnLevelOffset] = level; }

  char marker() const { return static_cast<char>(b_[launcher_format::kMarkerOffset]); }
  void setMarker(char m) { b_[launcher_format::kMarkerOffset] = static_cast<uint8_t>(m); }

  // The strings in their length-prefixed form (a length byte beyond the field is read
  // as the field's capacity). Setters cut the text to the capacity.
  std::string userName() const;
  std::string programName() const;
  std::string companyText() const;
  std::string furtherText() const;
  void setUserName(std::string_view t);
  void setProgramName(std::string_view t);
  void setCompanyText(std::string_view t);
  void setFurtherText(std::string_view t);

  // Marker 'C': turns the four strings from NUL-terminated into length-prefixed form
  // in place (the length is the count of characters before the first 0 byte, at most
  // the capacity) and sets the marker to 'P'. Any other marker: nothing happens.
  // True when the block was converted.
  bool convertToLengthPrefixed();

  // The block of a program started on its own: signature, size 539, user "********",
  // the program name (cut to 8), level 0, the company text, an empty further text and
  // the marker 'P'. The menu program's part is left as it is.
  void writeStandAloneDefaults(std::string_view programName);

 private:
  std::string field(size_t offset, size_t size) const;
  void setField(size_t offset, size_t size, std::string_view t);

  uint8_t* b_;
};

}  // namespace support
