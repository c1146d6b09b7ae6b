/*
 * Reads and writes the launcher block's fields in place through the raw pointer b_, so every
 * change is seen by anything else mapping the same bytes. The four strings pass through field and
 * setField, which use the length-prefixed form. convertToLengthPrefixed turns a block whose
 * strings are NUL-terminated into that form. writeStandAloneDefaults fills a block the program
 * made itself. The size is stored byte by byte as little-endian, whatever the host's byte order.
 */
#include "support/launcherblock.h"

#include <algorithm>
#include <cstring>

namespace support {

using namespace launcher_format;

bool LauncherBlock::hasSignature() const {
  const uint8_t* s = b_ + kSignatureOffset;
  // Length-prefixed: the length byte 8, then the characters.
  if (s[0] == kSignature.size() && std::memcmp(s + 1, kSignature.data(), kSignature.size()) == 0)
    return true;
  // NUL-terminated: the characters up to the first 0 byte, at most 8 of them.
  size_t n = 0;
  while (n < kSignature.size() && s[n] != 0) ++n;
  // With no 0 byte among the first eight, n reaches 8 and the ninth byte is not looked at; a
  // shorter run leaves n below 8 and fails.
  return n == kSignature.size() && std::memcmp(s, kSignature.data(), n) == 0;
}

void LauncherBlock::writeSignature() {
  b_[kSignatureOffset] = static_cast<uint8_t>(kSignature.size());
  std::memcpy(b_ + kSignatureOffset + 1, kSignature.data(), kSignature.size());
}

uint32_t LauncherBlock::blockSize() const {
  const uint8_t* p = b_ + kSizeOffset;
  // For example 539 is stored as 0x1B, 0x02, 0, 0, and 0x1B | 0x02 << 8 gives 27 + 512.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void LauncherBlock::setBlockSize(uint32_t size) {
  uint8_t* p = b_ + kSizeOffset;
  p[0] = static_cast<uint8_t>(size);
  p[1] = static_cast<uint8_t>(size >> 8);
  p[2] = static_cast<uint8_t>(size >> 16);
  p[3] = static_cast<uint8_t>(size >> 24);
}

std::string LauncherBlock::field(size_t offset, size_t size) const {
  // A length byte of 200 in the 9-byte user-name field reads as 8 characters, so reading never
  // goes past the field.
  size_t len = std::min<size_t>(b_[offset], size - 1);
  return std::string(reinterpret_cast<const char*>(b_ + offset + 1), len);
}

void LauncherBlock::setField(size_t offset, size_t size, std::string_view t) {
  size_t len = std::min(t.size(), size - 1);
  b_[offset] = static_cast<uint8_t>(len);
  std::memcpy(b_ + offset + 1, t.data(), len);
}

std::string LauncherBlock::userName() const { return field(kUserNameOffset, kUserNameSize); }
std::string LauncherBlock::programName() const {
  return field(kProgramNameOffset, kProgramNameSize);
}
std::string LauncherBlock::companyText() const { return field(kCompanyOffset, kCompanySize); }
std::string LauncherBlock::furtherText() const {
  return field(kFurtherTextOffset, kFurtherTextSize);
}
void LauncherBlock::setUserName(std::string_view t) { setField(kUserNameOffset, kUserNameSize, t); }
void LauncherBlock::setProgramName(std::string_view t) {
  setField(kProgramNameOffset, kProgramNameSize, t);
}
void LauncherBlock::setCompanyText(std::string_view t) { setField(kCompanyOffset, kCompanySize, t); }
void LauncherBlock::setFurtherText(std::string_view t) {
  setField(kFurtherTextOffset, kFurtherTextSize, t);
}

bool LauncherBlock::convertToLengthPrefixed() {
  if (marker() != kMarkerNulTerminated) return false;
  const size_t fields[4][2] = {{kUserNameOffset, kUserNameSize},
                               {kProgramNameOffset, kProgramNameSize},
                               {kCompanyOffset, kCompanySize},
                               {kFurtherTextOffset, kFurtherTextSize}};
  for (const auto& f : fields) {
    uint8_t* p = b_ + f[0];
    size_t len = 0;
    while (len < f[1] - 1 && p[len] != 0) ++len;
    // memmove is needed because source and target overlap. Shifting right by one frees byte 0 for
    // the length, and since len is at most the capacity, the last byte written stays inside the
    // field.
    std::memmove(p + 1, p, len);
    p[0] = static_cast<uint8_t>(len);
  }
  setMarker(kMarkerLengthPrefixed);
  return true;
}

void LauncherBlock::writeStandAloneDefaults(std::string_view programName) {
  writeSignature();
  setBlockSize(static_cast<uint32_t>(kBlockSize));
  setUserName(kDefaultUserName);
  // The name is cut to 8 characters here; setField would also cut it to the field's capacity.
  setProgramName(programName.substr(0, 8));
  setLogOnLevel(0);
  setCompanyText(kDefaultCompany);
  setFurtherText("");
  setMarker(kMarkerLengthPrefixed);
}

}  // namespace support
