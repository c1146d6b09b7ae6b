/*
 * Encodes and decodes the binary window-definition format, and checks a model before it is
 * written. Decoders pull bytes through ByteReader (SpanReader for bytes in memory) and turn every
 * short read into a DecodeResult with a status, an offset and a message. Encoders append fields to
 * Bytes in the order the decoders read them. A file is three header bytes, then flagged sections
 * ended by a 0 flag (background record, status placements, then empty sections), then numbered
 * window records until the data ends.
 */
#include "screen/windowfile_format.h"

#include <algorithm>
#include <cstring>

namespace screen {

size_t SpanReader::read(uint8_t* dst, size_t count) {
  // The inner min keeps a position past the end from underflowing the subtraction; there n is 0
  // and nothing is copied.
  size_t n = std::min(count, bytes_.size() - std::min(pos_, bytes_.size()));
  if (n > 0) std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

namespace le {
void putString(Bytes& out, const std::string& s, size_t capacity) {
  // Capacity 0 writes a variable field of at most 255 bytes. A fixed capacity pads with zeros, so
  // the field always takes 1 + capacity bytes. Example: "AB" with capacity 40 gives length byte 2,
  // the two characters and 38 zeros. Longer strings are cut to the limit.
  size_t limit = capacity == 0 ? 255 : capacity;
  size_t n = std::min(s.size(), limit);
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  if (capacity != 0) out.insert(out.end(), capacity - n, 0);
}
}  // namespace le

DecodeResult readExact(ByteReader& in, uint8_t* dst, size_t count, const char* what) {
  // The offset is taken before reading, so a truncation is reported at the field's start, while a
  // read error is reported where the reader stopped.
  uint64_t at = in.position();
  size_t got = in.read(dst, count);
  if (got == count) return {};
  if (in.failed()) {
    return {DecodeStatus::readError, in.position(), std::string("read error in ") + what};
  }
  return {DecodeStatus::truncated, at,
          std::string("data ends inside ") + what + " (" + std::to_string(got) + " of " +
              std::to_string(count) + " bytes)"};
}

DecodeResult readString(ByteReader& in, std::string& out, const char* what,
                        size_t capacity) {
  out.clear();
  uint8_t len = 0;
  if (auto r = readExact(in, &len, 1, what); !r) return r;
  if (capacity != 0 && len > capacity) {
    return {DecodeStatus::invalid, in.position() - 1,
            std::string(what) + " has length " + std::to_string(len) + ", at most " +
                std::to_string(capacity) + " allowed"};
  }
  // A length byte is at most 255, so this buffer always fits. A length of 0 reads nothing and
  // succeeds.
  uint8_t buf[255];
  if (auto r = readExact(in, buf, len, what); !r) return r;
  out.assign(reinterpret_cast<const char*>(buf), len);
  return {};
}

namespace windowfile {

namespace {

DecodeResult invalidAt(uint64_t offset, std::string reason) {
  return {DecodeStatus::invalid, offset, std::move(reason)};
}

void putPlacement(const Placement& p, Bytes& out) {
  out.push_back(p.column);
  out.push_back(p.row);
  out.push_back(p.option);
}

Placement placementAt(const uint8_t* p) { return {p[0], p[1], p[2]}; }

}  // namespace

std::string checkHeader(const Header& h) {
  if (h.title.size() > kTitleCapacity) {
    return "title is " + std::to_string(h.title.size()) + " characters long, at most " +
           std::to_string(kTitleCapacity) + " fit";
  }
  if (h.titlePos > kMaxTitlePosition) {
    return "title position " + std::to_string(h.titlePos) + " is not 0..11";
  }
  return {};
}

std::string checkRecord(const Record& r) {
  if (auto e = checkHeader(r.header); !e.empty()) return e;
  for (const Item& item : r.items) {
    if (item.text.size() > kMaxText) {
      return "item text is " + std::to_string(item.text.size()) + " bytes long, at most " +
             std::to_string(kMaxText) + " fit";
    }
  }
  return {};
}

std::string checkFile(const File& f) {
  // These rules mirror encodeFileHeader, which writes placements only inside a background section
  // and extra sections only after placements. A model breaking them would lose those parts when
  // encoded.
  if (f.header.placements && !f.header.background) {
    return "status placements need a background window";
  }
  if (f.header.extraSections && !f.header.placements) {
    return "further sections need the background window and the status placements";
  }
  if (f.header.background) {
    if (auto e = checkRecord(*f.header.background); !e.empty()) return e;
  }
  for (const Record& r : f.windows) {
    // decodeFile reads windows through readNumberedRecord, which rejects number 0, so such a
    // record could not be read back.
    if (r.header.number == 0) return "window number 0 (windows are numbered 1..255)";
    if (auto e = checkRecord(r); !e.empty()) return e;
  }
  return {};
}

// The field order matches the offsets readHeader uses. The title is a fixed field of a length byte
// plus kTitleCapacity bytes, so every header has the same size.
void encodeHeader(const Header& h, Bytes& out) {
  le::putU8(out, h.number);
  le::putI16(out, h.x);
  le::putI16(out, h.y);
  le::putU8(out, h.width);
  le::putU8(out, h.height);
  le::putU8(out, h.fillAttr);
  le::putU8(out, h.frameAttr);
  le::putU8(out, h.shadowAttr);
  out.insert(out.end(), h.frame.begin(), h.frame.end());
  le::putU8(out, h.titlePos);
  le::putString(out, h.title, kTitleCapacity);
}

// Each item is preceded by flag 1, and the list ends with 0. Item text is variable-length, up to
// 255 bytes.
void encodeItems(const std::vector<Item>& items, Bytes& out) {
  for (const Item& item : items) {
    le::putU8(out, 1);
    le::putU8(out, item.attr);
    le::putU8(out, item.column);
    le::putU8(out, item.row);
    le::putString(out, item.text);
  }
  le::putU8(out, 0);
}

void encodeRecord(const Record& r, Bytes& out) {
  encodeHeader(r.header, out);
  encodeItems(r.items, out);
}

void encodeWindowOrderPlacements(const StatusPlacements& p, Bytes& out) {
  putPlacement(p.date, out);
  putPlacement(p.time, out);
  putPlacement(p.lockKeys, out);
  putPlacement(p.dataPath, out);
}

void encodeFileHeader(const FileHeader& h, Bytes& out) {
  le::putU8(out, h.lines);
  le::putU8(out, h.fillChar);
  le::putU8(out, h.fillAttr);
  // Extra sections are bare flags of 1 with no data. The final 0 ends the sections in every case.
  if (h.background) {
    le::putU8(out, 1);
    encodeRecord(*h.background, out);
    if (h.placements) {
      le::putU8(out, 1);
      encodeWindowOrderPlacements(*h.placements, out);
      for (int i = 0; i < h.extraSections; ++i) le::putU8(out, 1);
    }
  }
  le::putU8(out, 0);
}

Bytes encodeFile(const File& f) {
  Bytes out;
  encodeFileHeader(f.header, out);
  // Records follow with no count; the decoder reads them until the data ends.
  for (const Record& r : f.windows) encodeRecord(r, out);
  return out;
}

DecodeResult readHeader(ByteReader& in, Header& out) {
  uint64_t at = in.position();
  uint8_t b[kWindowHeaderSize];
  // The fixed-size header is read in one call and each field is taken from its offset. A short
  // read returns before out is touched.
  if (auto r = readExact(in, b, sizeof b, "window header"); !r) return r;
  out.number = b[kNumberOffset];
  out.x = le::getI16(b + kXOffset);
  out.y = le::getI16(b + kYOffset);
  out.width = b[kWidthOffset];
  out.height = b[kHeightOffset];
  out.fillAttr = b[kWindowFillAttrOffset];
  out.frameAttr = b[kFrameAttrOffset];
  out.shadowAttr = b[kShadowAttrOffset];
  std::copy_n(b + kFrameCharsOffset, kFrameCharCount, out.frame.begin());
  out.titlePos = b[kTitlePosOffset];
  uint8_t titleLen = b[kTitleOffset];
  // The length is checked before assigning, since the field holds only kTitleCapacity characters
  // after the length byte.
  if (titleLen > kTitleCapacity) {
    out.title.clear();
    return invalidAt(at + kTitleOffset, "title length " + std::to_string(titleLen) +
                                            " exceeds its field of 40");
  }
  out.title.assign(reinterpret_cast<const char*>(b + kTitleOffset + 1), titleLen);
  // A bad title position is reported after every field, the title included, has been stored in
  // out.
  if (out.titlePos > kMaxTitlePosition) {
    return invalidAt(at + kTitlePosOffset,
                     "title position " + std::to_string(out.titlePos) + " is not 0..11");
  }
  return {};
}

DecodeResult readItems(ByteReader& in, std::vector<Item>& out) {
  out.clear();
  for (;;) {
    uint8_t flag = 0;
    if (auto r = readExact(in, &flag, 1, "item flag"); !r) return r;
    // Only 0 ends the list; any other flag value starts an item.
    if (flag == 0) return {};
    uint8_t b[3];
    if (auto r = readExact(in, b, 3, "item"); !r) return r;
    Item item;
    item.attr = b[0];
    item.column = b[1];
    item.row = b[2];
    if (auto r = readString(in, item.text, "item text"); !r) return r;
    out.push_back(std::move(item));
  }
}

DecodeResult readRecord(ByteReader& in, Record& out) {
  out.items.clear();
  if (auto r = readHeader(in, out.header); !r) return r;
  return readItems(in, out.items);
}

DecodeResult readNumberedRecord(ByteReader& in, Record& out) {
  uint64_t at = in.position();
  if (auto r = readRecord(in, out); !r) return r;
  // Number 0 is checked after the whole record is read, so the reader is already past the record.
  // The reported offset still points at the number byte.
  if (out.header.number == 0) {
    return invalidAt(at + kNumberOffset, "window number 0 (windows are numbered 1..255)");
  }
  return {};
}

DecodeResult readWindowOrderPlacements(ByteReader& in, StatusPlacements& out) {
  uint8_t b[kPlacementsSize];
  if (auto r = readExact(in, b, sizeof b, "status placements"); !r) return r;
  // Three bytes each, in the order encodeWindowOrderPlacements writes them.
  out.date = placementAt(b);
  out.time = placementAt(b + 3);
  out.lockKeys = placementAt(b + 6);
  out.dataPath = placementAt(b + 9);
  return {};
}

DecodeResult readFileHeader(ByteReader& in, FileHeader& out) {
  out = FileHeader{};
  uint8_t b[3];
  if (auto r = readExact(in, b, 3, "file header"); !r) return r;
  out.lines = b[kLinesOffset];
  out.fillChar = b[kFillCharOffset];
  out.fillAttr = b[kFillAttrOffset];
  // Nonzero flags after the second are counted in extraSections up to 255. The next one is
  // rejected at its flag's offset, so encodeFileHeader can always write the count back.
  for (int section = 1;; ++section) {
    uint8_t flag = 0;
    if (auto r = readExact(in, &flag, 1, "section flag"); !r) return r;
    if (flag == 0) return {};
    if (section == 1) {
      out.background.emplace();
      if (auto r = readRecord(in, *out.background); !r) return r;
    } else if (section == 2) {
      out.placements.emplace();
      if (auto r = readWindowOrderPlacements(in, *out.placements); !r) return r;
    } else if (out.extraSections == 255) {
      return invalidAt(in.position() - 1, "more than 255 empty sections");
    } else {
      ++out.extraSections;
    }
  }
}

DecodeResult decodeFile(std::span<const uint8_t> bytes, File& out) {
  out = File{};
  SpanReader in(bytes);
  if (auto r = readFileHeader(in, out.header); !r) return r;
  // If nothing follows the header, the file has no windows.
  while (!in.atEnd()) {
    Record rec;
    DecodeResult r = readNumberedRecord(in, rec);
    if (!r) return r;
    out.windows.push_back(std::move(rec));
  }
  return {};
}

}  // namespace windowfile
}  // namespace screen
