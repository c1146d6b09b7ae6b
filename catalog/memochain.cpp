/*
 * Stores a memo's text as a linked chain of records inside the data file, and reads it back.
 * memoGeometry derives the line width, the usable length, the chunk size and the record limit from
 * a picture and a record size. Every other function takes that geometry and the file. walkChain is
 * the single guarded traversal behind reading, listing, deleting and storeMemo's reuse of old
 * records, so all of them stop at the same limits. storeMemo writes chunks from last to first, so
 * each record can be given the number of the one after it. It then updates the stored main record,
 * and only after that deletes the left-over records.
 */
#include "catalog/memochain.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/coding.h"
#include "screen/picture.h"

namespace catalog {

namespace {

// A record buffer for one slot of the file.
std::vector<uint8_t> slotBuffer(const engine::DataFile& file, const MemoGeometry& g) {
  // The buffer is as long as the larger of the record size and the file's slot length, so a whole
  // slot read fits.
  return std::vector<uint8_t>(static_cast<size_t>(std::max(g.recordSize, file.slotLength)), 0);
}

// Walks the chain from `first`, handing each memo record (number and bytes) to visit,
// which returns false to stop. Stops at a link of 0, a link outside the file, a record
// that is not a memo record, a record already passed, and after N records.
void walkChain(engine::DataFile& file, int32_t first, const MemoGeometry& g,
               const std::function<bool(int32_t, const uint8_t*)>& visit) {
  if (!g.valid() || !file.isOpen()) return;
  std::vector<uint8_t> buf = slotBuffer(file, g);
  std::vector<int32_t> seen;
  int32_t n = first;
  // seen both bounds the walk at g.records steps (13 in the catalogue) and catches a record met
  // twice.
  while (n != 0 && static_cast<int>(seen.size()) < g.records) {
    if (n < 1 || n >= engine::recordSlots(file)) break;
    if (std::find(seen.begin(), seen.end(), n) != seen.end()) break;
    engine::readRecord(file, n, buf.data());
    // A freed or movie record fails this status test and ends the chain before visit sees it.
    if (engine::getInt32(buf.data() + memo_format::kStatusOffset) != kStatusMemo) break;
    seen.push_back(n);
    if (!visit(n, buf.data())) break;
    n = engine::getInt32(buf.data() + memo_format::nextOffset(g.recordSize));
  }
}

void readChain(engine::DataFile& file, int32_t first, const MemoGeometry& g, std::string& buffer,
               int stopAt) {
  // The buffer is reset to 4096 spaces first, so positions beyond the last chunk read, or beyond
  // an early stop, stay spaces.
  buffer.assign(kMemoBufferSize, ' ');
  int position = 0;  // 0-based: where the next chunk goes
  walkChain(file, first, g, [&](int32_t, const uint8_t* rec) {
    // The copy is clipped at usable. In the catalogue, chunk 13 starts at 12 * 329 = 3948 and
    // copies only 4080 - 3948 = 132 characters.
    const int count = std::min(g.chunk, g.usable - position);
    if (count > 0) {
      std::memcpy(buffer.data() + position, rec + memo_format::kTextOffset, static_cast<size_t>(count));
    }
    // position grows by a whole chunk even when the copy was clipped. For display, stopAt is 3 *
    // 68 = 204, which one 329-character chunk already covers, so only one record is read.
    position += g.chunk;
    return position < stopAt;
  });
}

}  // namespace

MemoGeometry memoGeometry(std::string_view picture, int recordSize) {
  MemoGeometry g;
  const size_t star = picture.find('*');
  const std::string_view before = picture.substr(0, star);
  // The part before '*' (the whole picture when there is no '*') gets an "X" appended and is
  // expanded; its length is the width, then clamped to 1 .. 4096.
  g.width = static_cast<int>(screen::ExpandPicture(std::string(before) + "X").size());
  g.width = std::clamp(g.width, 1, kMemoBufferSize);
  g.linesShown = 1;
  if (star != std::string_view::npos) {
    int lines = 0;
    for (char c : picture.substr(star + 1)) {
      if (c < '0' || c > '9') break;
      // Only the digits right after '*' count as the line count, capped at 255 so it cannot
      // overflow. No digits, or no '*', gives 1 line.
      lines = std::min(lines * 10 + (c - '0'), 255);
    }
    g.linesShown = std::max(lines, 1);
  }
  // 4096 mod 68 = 16, so U = 4080 and N_L = 4080 / 68 = 60. Lines never straddle the end of the
  // buffer.
  g.usable = kMemoBufferSize - kMemoBufferSize % g.width;
  g.lines = g.usable / g.width;
  g.linesShown = std::min(g.linesShown, g.lines);
  g.recordSize = recordSize;
  g.chunk = recordSize - 8;
  // 8 bytes go to the status and the next link. ceil(4080 / 329) = 13, since 12 * 329 = 3948 <
  // 4080. A chunk of 0 or less gives 0 records, which makes the geometry invalid.
  g.records = g.chunk > 0 ? (g.usable + g.chunk - 1) / g.chunk : 0;
  return g;
}

const MemoGeometry& catalogueMemoGeometry() {
  // The geometry is built once, on the first call.
  static const MemoGeometry g = memoGeometry(kMemoPicture, kMovieRecordSize);
  return g;
}

std::string blankMemoBuffer() { return std::string(kMemoBufferSize, ' '); }

std::vector<int32_t> memoChainRecords(engine::DataFile& file, int32_t first, const MemoGeometry& g) {
  std::vector<int32_t> records;
  walkChain(file, first, g, [&](int32_t n, const uint8_t*) {
    records.push_back(n);
    return true;
  });
  return records;
}

void readMemo(engine::DataFile& file, int32_t first, const MemoGeometry& g, std::string& buffer) {
  readChain(file, first, g, buffer, g.usable);
}

void readMemoForDisplay(engine::DataFile& file, int32_t first, const MemoGeometry& g,
                        std::string& buffer) {
  readChain(file, first, g, buffer, g.linesShown * g.width);
}

int deleteMemoChain(engine::DataFile& file, int32_t first, const MemoGeometry& g) {
  // The whole chain is known before the first record is freed: freeing overwrites the
  // record's first bytes.
  const std::vector<int32_t> chain = memoChainRecords(file, first, g);
  for (int32_t n : chain) engine::deleteRecord(file, n);
  return static_cast<int>(chain.size());
}

int32_t storeMemo(std::string_view buffer, uint8_t* memoField, int fieldOffset,
                  engine::DataFile& file, const MemoGeometry& g, int32_t storedRecordNumber) {
  // When the geometry is invalid or the file is closed, nothing is written and the old head comes
  // back unchanged.
  const int32_t oldHead = engine::getInt32(memoField);
  if (!g.valid() || !file.isOpen()) return oldHead;

  const std::vector<int32_t> oldChain = memoChainRecords(file, oldHead, g);
  size_t reused = 0;

  std::vector<uint8_t> image = slotBuffer(file, g);
  int32_t stored = 0;  // record of the chunk stored just before (chunk j + 1)
  // Chunks go from last to first, so each record's next link is the record just written for chunk
  // j + 1. The last chunk written gets 0.
  for (int j = g.records; j >= 1; --j) {
    const int length = j == g.records ? g.lastChunkLength() : g.chunk;
    const size_t from = static_cast<size_t>((j - 1) * g.chunk);
    std::fill(image.begin(), image.end(), uint8_t{0});
    // The text area is prefilled with spaces, so the part beyond a short last chunk (197 of 329
    // characters in the catalogue) reads as spaces.
    std::fill_n(image.begin() + memo_format::kTextOffset, g.chunk, static_cast<uint8_t>(' '));
    bool blank = true;
    for (int i = 0; i < length; ++i) {
      const size_t at = from + static_cast<size_t>(i);
      // Positions past the end of a short buffer are taken as spaces.
      const char c = at < buffer.size() ? buffer[at] : ' ';
      image[static_cast<size_t>(memo_format::kTextOffset + i)] = static_cast<uint8_t>(c);
      if (c != ' ') blank = false;
    }
    // Blank chunks are skipped only at the tail, before anything is stored. Blank chunks between
    // stored ones are still written, so chunk numbers match chain positions. A buffer of spaces
    // only stores nothing and yields head 0.
    if (stored == 0 && blank) continue;
    engine::putInt32(image.data() + memo_format::kStatusOffset, kStatusMemo);
    engine::putInt32(image.data() + memo_format::nextOffset(g.recordSize), stored);
    int32_t n = 0;
    // Old records are reused in chain order. The old head therefore receives the highest chunk
    // that is stored.
    if (reused < oldChain.size()) {
      n = oldChain[reused++];
      engine::writeRecord(file, n, image.data());
    } else {
      engine::addRecord(file, n, image.data());
    }
    stored = n;
  }
  const int32_t newHead = stored;

  // The stored main record follows at once, so that it never names a chain that is
  // about to be deleted and never loses a chain that was just written.
  if ((oldHead != 0 || newHead != 0) && storedRecordNumber > 0 &&
      storedRecordNumber < engine::recordSlots(file)) {
    std::vector<uint8_t> main = slotBuffer(file, g);
    engine::readRecord(file, storedRecordNumber, main.data());
    if (engine::getInt32(main.data()) == kStatusInUse && fieldOffset >= 0 &&
        fieldOffset + 4 <= g.recordSize) {
      engine::putInt32(main.data() + fieldOffset, newHead);
      engine::writeRecord(file, storedRecordNumber, main.data());
    }
  }

  engine::putInt32(memoField, newHead);
  // Left-over old records are deleted only after both the stored record and the caller's field
  // name the new chain.
  for (size_t i = reused; i < oldChain.size(); ++i) engine::deleteRecord(file, oldChain[i]);
  return newHead;
}

int32_t storeMemo(std::string_view buffer, MovieRecord& record, engine::DataFile& file,
                  int32_t storedRecordNumber) {
  // The Comment field's offset serves both to find the field inside the caller's record and to
  // find the same field in the stored record.
  const int offset = layoutOf(MovieField::Comment).offset;
  return storeMemo(buffer, record.data() + offset, offset, file, catalogueMemoGeometry(),
                   storedRecordNumber);
}

}  // namespace catalog
