/*
 * Writes and reads the 104-byte configuration records, field by field. Each field is a length byte
 * followed by its bytes, with zeros padding it to the field's capacity. Decoding takes the length
 * byte and refuses one larger than the capacity. decodeFile walks the whole records in order,
 * stops at the first invalid one and makes its fault offset absolute, then reports any leftover
 * bytes. checkRecord finds what encoding would cut or loading would change, and trimmedForLoad
 * gives the fields as loading keeps them.
 */
#include "reports/printer_format.h"

#include <algorithm>

namespace reports::printerfile {

namespace {

// Always appends 1 + capacity bytes. A 60-byte sequence in a 50-byte field gives length byte 50,
// its first 50 bytes and no padding, and an empty one gives 0 and 50 zeros, so the three fields
// make 2 + 51 + 51 = 104.
void putField(const std::string& s, size_t capacity, std::vector<uint8_t>& out) {
  size_t n = std::min(s.size(), capacity);
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), capacity - n, 0);
}

// Only a length byte within the capacity is accepted, so the copy never reaches past its field;
// the padding after the counted bytes is not read.
bool getField(std::span<const uint8_t, kRecordSize> b, size_t offset, size_t capacity,
              std::string& out) {
  uint8_t len = b[offset];
  if (len > capacity) return false;
  out.assign(reinterpret_cast<const char*>(b.data() + offset + 1), len);
  return true;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string checkRecord(const Record& r) {
  if (r.code.size() != 1) return "the code letter must be one character";
  if (r.code == " ") return "the code letter cannot be a blank (blanks are removed on loading)";
  // Both sequences get the same two checks, off before on, and the first fault found is the one
  // returned.
  for (const auto& [name, seq] : {std::pair{"off", &r.off}, std::pair{"on", &r.on}}) {
    if (seq->size() > kSequenceCapacity) {
      return std::string(name) + " sequence is " + std::to_string(seq->size()) +
             " bytes long, at most 50 fit";
    }
    // The loader's trimRight would remove this blank, so the loaded sequence would differ from the
    // one written.
    if (!seq->empty() && seq->back() == ' ') {
      return std::string(name) +
             " sequence ends with a blank, which is removed when the file is loaded";
    }
  }
  return {};
}

void encodeRecord(const Record& r, std::vector<uint8_t>& out) {
  putField(r.code, kCodeCapacity, out);
  putField(r.off, kSequenceCapacity, out);
  putField(r.on, kSequenceCapacity, out);
}

std::vector<uint8_t> encodeFile(const std::vector<Record>& records) {
  std::vector<uint8_t> out;
  out.reserve(records.size() * kRecordSize);
  for (const Record& r : records) encodeRecord(r, out);
  return out;
}

DecodeResult decodeRecord(std::span<const uint8_t, kRecordSize> bytes, Record& out) {
  if (!getField(bytes, kCodeOffset, kCodeCapacity, out.code)) {
    return {DecodeStatus::invalid, kCodeOffset,
            "code letter length " + std::to_string(bytes[kCodeOffset]) + " exceeds 1"};
  }
  if (!getField(bytes, kOffOffset, kSequenceCapacity, out.off)) {
    return {DecodeStatus::invalid, kOffOffset,
            "off sequence length " + std::to_string(bytes[kOffOffset]) + " exceeds 50"};
  }
  if (!getField(bytes, kOnOffset, kSequenceCapacity, out.on)) {
    return {DecodeStatus::invalid, kOnOffset,
            "on sequence length " + std::to_string(bytes[kOnOffset]) + " exceeds 50"};
  }
  return {};
}

DecodeResult decodeFile(std::span<const uint8_t> bytes, std::vector<Record>& out) {
  out.clear();
  // For example, 220 bytes give 2 whole records and 12 trailing bytes.
  size_t whole = bytes.size() / kRecordSize;
  for (size_t i = 0; i < whole; ++i) {
    Record r;
    DecodeResult res =
        decodeRecord(std::span<const uint8_t, kRecordSize>(bytes.data() + i * kRecordSize,
                                                           kRecordSize),
                     r);
    if (!res) {
      // The offset inside the record becomes an offset in the file: a bad on-sequence length in
      // record 3 is reported at 2 * 104 + 53 = 261.
      res.offset += i * kRecordSize;
      res.reason = "record " + std::to_string(i + 1) + ": " + res.reason;
      return res;
    }
    out.push_back(std::move(r));
  }
  // Checked only after every whole record has decoded, so out already holds them all when
  // trailingBytes is returned.
  if (bytes.size() % kRecordSize != 0) {
    return {DecodeStatus::trailingBytes, whole * kRecordSize,
            std::to_string(bytes.size() % kRecordSize) +
                " bytes after the last whole record of 104"};
  }
  return {};
}

Record trimmedForLoad(const Record& r) {
  return {trimRight(r.code), trimRight(r.off), trimRight(r.on)};
}

}  // namespace reports::printerfile
