/*
 * Reads and writes menu files and checks them before writing. A file is a preamble followed by
 * menu records up to the end of the input. The preamble is an optional six-byte version mark, then
 * the line count, the fill character and attribute, the status placements, and a title and a
 * status window record, each behind a flag byte. The preamble's version decides whether each item
 * carries a second-level byte, so the encoder and decoder must both use it. The decoders stop at
 * the first failure but keep what they read so far in the output.
 */
#include "screen/menufile_format.h"

#include <algorithm>
#include <cstring>

namespace screen::menufile {

namespace {

using windowfile::Placement;
using windowfile::StatusPlacements;

DecodeResult invalidAt(uint64_t offset, std::string reason) {
  return {DecodeStatus::invalid, offset, std::move(reason)};
}

// Delivers a few bytes already taken from a reader before the rest of that reader: the
// start of a file without a version mark is read again from its first byte.
class PrefixedReader final : public ByteReader {
 public:
  // The prefix is copied, so the caller's buffer may go out of scope; rest must outlive this
  // reader.
  PrefixedReader(const uint8_t* prefix, size_t size, ByteReader& rest)
      : prefix_(prefix, prefix + size), rest_(rest) {}
  // Serves the unused prefix bytes first, then fills the remainder from rest. With a 6-byte prefix
  // of which 4 are used, a read of 5 gives 2 prefix bytes and 3 from rest.
  size_t read(uint8_t* dst, size_t count) override {
    size_t n = std::min(count, prefix_.size() - used_);
    if (n > 0) std::memcpy(dst, prefix_.data() + used_, n);
    used_ += n;
    if (n < count) n += rest_.read(dst + n, count - n);
    return n;
  }
  bool atEnd() const override { return used_ == prefix_.size() && rest_.atEnd(); }
  bool failed() const override { return rest_.failed(); }
  // Subtracts the prefix bytes not yet delivered, so offsets count from the file's start. With
  // rest at 6 and nothing delivered, this gives 0.
  uint64_t position() const override { return rest_.position() - (prefix_.size() - used_); }

 private:
  std::vector<uint8_t> prefix_;
  size_t used_ = 0;
  ByteReader& rest_;
};

// The mark is the byte 5, "VER" and two decimal digits, which become the version.
bool isVersionMark(const uint8_t* b) {
  return b[0] == 5 && b[1] == 'V' && b[2] == 'E' && b[3] == 'R' && b[4] >= '0' &&
         b[4] <= '9' && b[5] >= '0' && b[5] <= '9';
}

void putPlacement(const Placement& p, Bytes& out) {
  out.push_back(p.column);
  out.push_back(p.row);
  out.push_back(p.option);
}

// Everything of the preamble after the version mark.
DecodeResult readPreambleBody(ByteReader& in, Preamble& out) {
  uint8_t b[3];
  if (auto r = readExact(in, b, 3, "file header"); !r) return r;
  out.lines = b[0];
  out.fillChar = b[1];
  out.fillAttr = b[2];
  if (auto r = readMenuOrderPlacements(in, out.placements); !r) return r;
  uint8_t flag = 0;
  if (auto r = readExact(in, &flag, 1, "title-window flag"); !r) return r;
  // Any nonzero flag means a window record follows, not only 1.
  if (flag != 0) {
    out.titleWindow.emplace();
    if (auto r = windowfile::readRecord(in, *out.titleWindow); !r) return r;
  }
  if (auto r = readExact(in, &flag, 1, "status-window flag"); !r) return r;
  if (flag != 0) {
    out.statusWindow.emplace();
    if (auto r = windowfile::readRecord(in, *out.statusWindow); !r) return r;
  }
  return {};
}

}  // namespace

// Accepts 1 to 5 decimal digits, so the largest value, 99999, fits in unsigned. "007" gives 7. An
// empty target, a sign, or six digits gives nullopt.
std::optional<unsigned> targetNumber(const std::string& target) {
  if (target.empty() || target.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char c : target) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// Returns the first problem found as text, or an empty string when the menu can be encoded.
std::string checkMenu(const Menu& m, uint8_t version) {
  if (m.window.number == 0) return "menu number 0 (menus are numbered 1..255)";
  if (auto e = windowfile::checkHeader(m.window); !e.empty()) return e;
  if (m.items.size() > kMaxItems) {
    return "menu has " + std::to_string(m.items.size()) + " items, at most 255 fit";
  }
  for (const Item& item : m.items) {
    for (const std::string* s : {&item.firstText, &item.target, &item.secondText, &item.text}) {
      if (s->size() > windowfile::kMaxText) return "item text longer than 255 bytes";
    }
    // A version without the level-2 byte has nowhere to store a nonzero level2, so encoding would
    // lose it.
    if (item.level2 != 0 && !hasLevel2(version)) {
      return "a second level needs a file of version 2 or later";
    }
    if (item.help) {
      if (auto e = windowfile::checkRecord(item.help->record); !e.empty()) return e;
    }
  }
  return {};
}

std::string checkFile(const File& f) {
  const Preamble& p = f.preamble;
  // encodePreamble writes no version for a file without a mark, so such a file can only stand for
  // version 1.
  if (!p.hasVersionMark && p.version != 1) return "a file without version mark is version 1";
  if (p.version > 99) return "version " + std::to_string(p.version) + " has more than two digits";
  for (const auto* w : {&p.titleWindow, &p.statusWindow}) {
    if (*w) {
      if (auto e = windowfile::checkRecord(**w); !e.empty()) return e;
    }
  }
  for (const Menu& m : f.menus) {
    if (auto e = checkMenu(m, p.version); !e.empty()) return e;
  }
  return {};
}

void encodeMenuOrderPlacements(const StatusPlacements& p, Bytes& out) {
  putPlacement(p.dataPath, out);
  putPlacement(p.date, out);
  putPlacement(p.time, out);
  putPlacement(p.lockKeys, out);
}

void encodePreamble(const Preamble& p, Bytes& out) {
  if (p.hasVersionMark) {
    // The clamp keeps the version to two digits: 12 is written as '1','2'. checkFile rejects
    // versions above 99 instead of clamping them.
    uint8_t v = std::min<uint8_t>(p.version, 99);
    const uint8_t mark[kVersionMarkSize] = {5, 'V', 'E', 'R', static_cast<uint8_t>('0' + v / 10),
                                            static_cast<uint8_t>('0' + v % 10)};
    out.insert(out.end(), mark, mark + kVersionMarkSize);
  }
  out.push_back(p.lines);
  out.push_back(p.fillChar);
  out.push_back(p.fillAttr);
  encodeMenuOrderPlacements(p.placements, out);
  out.push_back(p.titleWindow ? 1 : 0);
  if (p.titleWindow) windowfile::encodeRecord(*p.titleWindow, out);
  out.push_back(p.statusWindow ? 1 : 0);
  if (p.statusWindow) windowfile::encodeRecord(*p.statusWindow, out);
}

void encodeMenu(const Menu& m, uint8_t version, Bytes& out) {
  // The count must fit its single byte, so items past kMaxItems are dropped here; checkMenu
  // reports them instead.
  size_t count = std::min<size_t>(m.items.size(), kMaxItems);
  windowfile::encodeHeader(m.window, out);
  out.push_back(m.itemAttr);
  out.push_back(m.disabledAttr);
  out.push_back(m.hotAttr);
  out.push_back(m.reserved);
  out.push_back(static_cast<uint8_t>(count));
  out.push_back(m.horizontal ? 1 : 0);
  out.push_back(m.highlightAttr);
  for (size_t i = 0; i < count; ++i) {
    const Item& item = m.items[i];
    out.push_back(item.column);
    out.push_back(item.row);
    out.push_back(item.level);
    out.push_back(item.hotPosition);
    out.push_back(item.type);
    // This must match readItem's choice between kItemFixedSize and kItemFixedSizeV1, or every
    // later field is misread.
    if (hasLevel2(version)) out.push_back(item.level2);
    le::putString(out, item.firstText);
    le::putString(out, item.target);
    out.push_back(item.option);
    le::putString(out, item.secondText);
    le::putString(out, item.text);
    // The shortcut is written raw, without a length, as its fixed kShortcutSize bytes.
    out.insert(out.end(), item.shortcut.begin(), item.shortcut.end());
    out.push_back(item.help ? 1 : 0);
    if (item.help) windowfile::encodeRecord(item.help->record, out);
  }
}

Bytes encodeFile(const File& f) {
  Bytes out;
  encodePreamble(f.preamble, out);
  for (const Menu& m : f.menus) encodeMenu(m, f.preamble.version, out);
  return out;
}

DecodeResult readMenuOrderPlacements(ByteReader& in, StatusPlacements& out) {
  uint8_t b[windowfile::kPlacementsSize];
  // Three bytes per placement, in the order encodeMenuOrderPlacements writes them.
  if (auto r = readExact(in, b, sizeof b, "status placements"); !r) return r;
  out.dataPath = {b[0], b[1], b[2]};
  out.date = {b[3], b[4], b[5]};
  out.time = {b[6], b[7], b[8]};
  out.lockKeys = {b[9], b[10], b[11]};
  return {};
}

DecodeResult readPreamble(ByteReader& in, Preamble& out) {
  out = Preamble{};
  uint8_t mark[kVersionMarkSize];
  // A plain read, not readExact: a file shorter than six bytes, or one with no mark, must not fail
  // here.
  size_t got = in.read(mark, kVersionMarkSize);
  if (got == kVersionMarkSize && isVersionMark(mark)) {
    out.hasVersionMark = true;
    out.version = static_cast<uint8_t>((mark[4] - '0') * 10 + (mark[5] - '0'));
    return readPreambleBody(in, out);
  }
  // Only a short read caused by the reader failing is a read error. A short read at a clean end is
  // replayed, and the body decoder then reports what is missing.
  if (got < kVersionMarkSize && in.failed()) {
    return {DecodeStatus::readError, in.position(), "read error in version mark"};
  }
  // Replays the bytes already taken, so the body is decoded from the file's first byte.
  PrefixedReader again(mark, got, in);
  return readPreambleBody(again, out);
}

DecodeResult readItem(ByteReader& in, uint8_t version, Item& out) {
  out = Item{};
  uint8_t b[kItemFixedSize];
  // The buffer is sized for the longer form; version 1 items are one byte shorter, without level2.
  size_t fixed = hasLevel2(version) ? kItemFixedSize : kItemFixedSizeV1;
  if (auto r = readExact(in, b, fixed, "menu item"); !r) return r;
  out.column = b[0];
  out.row = b[1];
  out.level = b[2];
  out.hotPosition = b[3];
  out.type = b[4];
  out.level2 = hasLevel2(version) ? b[5] : 0;
  if (auto r = readString(in, out.firstText, "item first text"); !r) return r;
  if (auto r = readString(in, out.target, "item target"); !r) return r;
  if (auto r = readExact(in, &out.option, 1, "item option"); !r) return r;
  if (auto r = readString(in, out.secondText, "item second text"); !r) return r;
  if (auto r = readString(in, out.text, "item text"); !r) return r;
  if (auto r = readExact(in, out.shortcut.data(), kShortcutSize, "item shortcut"); !r) return r;
  uint8_t flag = 0;
  if (auto r = readExact(in, &flag, 1, "item help flag"); !r) return r;
  if (flag != 0) {
    out.help.emplace();
    // The offset is taken before the record is read, so it points at the start of the help record.
    out.help->offset = in.position();
    if (auto r = windowfile::readRecord(in, out.help->record); !r) return r;
  }
  return {};
}

DecodeResult readMenu(ByteReader& in, uint8_t version, Menu& out) {
  out = Menu{};
  // Taken before the header, so an invalid-number error points at the start of the menu.
  uint64_t at = in.position();
  if (auto r = windowfile::readHeader(in, out.window); !r) return r;
  uint8_t b[kMenuRecordSize - windowfile::kWindowHeaderSize];
  if (auto r = readExact(in, b, sizeof b, "menu record"); !r) return r;
  const size_t base = windowfile::kWindowHeaderSize;
  out.itemAttr = b[kItemAttrOffset - base];
  out.disabledAttr = b[kDisabledAttrOffset - base];
  out.hotAttr = b[kHotAttrOffset - base];
  out.reserved = b[kReservedOffset - base];
  uint8_t count = b[kItemCountOffset - base];
  out.horizontal = b[kHorizontalOffset - base] != 0;
  out.highlightAttr = b[kHighlightAttrOffset - base];
  // The number is checked only after the whole fixed record is read, so a short file is reported
  // as a read problem first.
  if (out.window.number == 0) {
    return invalidAt(at, "menu number 0 (menus are numbered 1..255)");
  }
  out.items.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    Item item;
    DecodeResult r = readItem(in, version, item);
    // The item is kept even when it failed, so the caller can see how far decoding got.
    out.items.push_back(std::move(item));
    if (!r) return r;
  }
  return {};
}

DecodeResult decodeFile(std::span<const uint8_t> bytes, File& out) {
  out = File{};
  SpanReader in(bytes);
  if (auto r = readPreamble(in, out.preamble); !r) return r;
  // The file holds no menu count: menus are read until the input ends, and a trailing partial menu
  // ends in an error.
  while (!in.atEnd()) {
    Menu m;
    DecodeResult r = readMenu(in, out.preamble.version, m);
    out.menus.push_back(std::move(m));
    if (!r) return r;
  }
  return {};
}

}  // namespace screen::menufile
