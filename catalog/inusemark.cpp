// The mark of a catalogue open for writing.
#include "catalog/inusemark.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "catalog/fileset.h"
#include "engine/coding.h"
#include "platform/files.h"

namespace catalog {

namespace {

// Every mark begins with these four bytes. A kept write, when there is one, starts right after
// them at offset 4, where keep() writes it and completeKeptWrite() blanks it.
constexpr std::string_view kMarkText = "RMK\n";
constexpr std::string_view kKeptTag = "SLOT";
// The head is the 4-byte tag at 0, the slot number at 4 and the slot length at 8. The slot bytes
// follow the head, and the 8 checksum bytes follow the slot bytes.
constexpr size_t kKeptHead = 12;     // the tag, the slot number, the slot length
constexpr size_t kChecksumBytes = 8;

std::string markPath(const std::string& dir, const CatalogueNames& names) {
  return joinPath(dir, inUseMarkName(names));
}

// Standard 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV
// prime. For n == 0 the offset basis comes back unchanged.
uint64_t fnv1a(const uint8_t* bytes, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The checksum as two little-endian 32-bit halves, low half first.
void putChecksum(uint8_t* p, uint64_t sum) {
  // Each half is cut to 32 bits before the signed cast that putInt32 takes. getChecksum goes back
  // through uint32_t, so a high bit set in the low half does not spread into the upper word when
  // widened.
  engine::putInt32(p, static_cast<int32_t>(static_cast<uint32_t>(sum)));
  engine::putInt32(p + 4, static_cast<int32_t>(static_cast<uint32_t>(sum >> 32)));
}

uint64_t getChecksum(const uint8_t* p) {
  return uint64_t{static_cast<uint32_t>(engine::getInt32(p))} |
         (uint64_t{static_cast<uint32_t>(engine::getInt32(p + 4))} << 32);
}

// A failed seek skips the write. A write that moves fewer than n bytes is reported as disk full,
// so callers treat any partial write as a failure.
int writeAt(platform::OpenFile& file, int64_t offset, const void* bytes, size_t n) {
  int r = file.seek(offset);
  size_t moved = 0;
  if (r == 0) r = file.write(bytes, n, moved);
  if (r == 0 && moved != n) r = platform::dos::kDiskFull;
  return r;
}

// moved starts at 1 only to enter the loop. Reading stops at the first read that moves nothing or
// fails. A failed read adds no bytes, and out keeps what was read before it.
int readAll(platform::OpenFile& file, std::vector<uint8_t>& out) {
  out.clear();
  int r = file.seek(0);
  uint8_t block[1024];
  for (size_t moved = 1; r == 0 && moved != 0;) {
    r = file.read(block, sizeof block, moved);
    out.insert(out.end(), block, block + (r == 0 ? moved : 0));
  }
  return r;
}

// The kept write of a mark's bytes: false when there is none, or none that checks.
bool keptWrite(const std::vector<uint8_t>& mark, int32_t& slot, std::vector<uint8_t>& image) {
  const size_t at = kMarkText.size();
  // At least 4 + 12 + 8 = 24 bytes are needed before any field is read. A mark of "RMK\n" alone is
  // rejected here.
  if (mark.size() < at + kKeptHead + kChecksumBytes) return false;
  const uint8_t* kept = mark.data() + at;
  // Once completeKeptWrite has zeroed these four bytes, the mark is rejected from here on.
  if (std::string_view(reinterpret_cast<const char*>(kept), kKeptTag.size()) != kKeptTag) return false;
  const int32_t length = engine::getInt32(kept + 8);
  // The length must be positive and the stated bytes must fit. For a 337-byte slot, the mark needs
  // 4 + 12 + 337 + 8 = 361 bytes.
  if (length <= 0 || mark.size() < at + kKeptHead + static_cast<size_t>(length) + kChecksumBytes) return false;
  // The checksum covers the head and the bytes, so a mark cut off while keep() was writing it is
  // ignored.
  if (getChecksum(kept + kKeptHead + length) != fnv1a(kept, kKeptHead + static_cast<size_t>(length))) return false;
  slot = engine::getInt32(kept + 4);
  image.assign(kept + kKeptHead, kept + kKeptHead + length);
  return true;
}

}  // namespace

std::string inUseMarkName(const CatalogueNames& names) {
  // Only the part after the last dot is replaced: "MOVIES.TSC" gives "MOVIES.USE". A name with no
  // dot simply gets ".USE" appended.
  const size_t dot = names.dataFile.rfind('.');
  return (dot == std::string::npos ? names.dataFile : names.dataFile.substr(0, dot)) + ".USE";
}

// The state is judged by trying to open the mark. If the open succeeds, nobody holds it, so it is
// closed at once and reported left behind. Access denied means a holder has it locked. Any other
// error, including not found, counts as no mark.
InUseMarkState inUseMarkState(const std::string& dir, const CatalogueNames& names) {
  std::unique_ptr<platform::OpenFile> file;
  const int r = platform::fileSystem().open(markPath(dir, names), file);
  if (r == 0) {
    file->close();
    return InUseMarkState::kLeftBehind;
  }
  if (r == platform::dos::kAccessDenied) return InUseMarkState::kHeld;
  return InUseMarkState::kNone;
}

int removeInUseMark(const std::string& dir, const CatalogueNames& names) {
  const std::string path = platform::resolveExisting(markPath(dir, names));
  std::unique_ptr<platform::OpenFile> file;
  // The mark is opened before it is erased, so a mark another program holds fails here with its
  // error and is not removed. The erase happens while the file is still open, and the directory is
  // synced afterwards so the removal reaches the disk.
  int r = platform::fileSystem().open(path, file);
  if (r == platform::dos::kFileNotFound) return 0;
  if (r != 0) return r;
  r = platform::fileSystem().erase(path);
  file->close();
  if (r != 0) return r;
  return platform::fileSystem().syncDirectory(dir);
}

int completeKeptWrite(const std::string& dir, const CatalogueNames& names) {
  std::unique_ptr<platform::OpenFile> mark;
  int r = platform::fileSystem().open(markPath(dir, names), mark);
  if (r == platform::dos::kFileNotFound || r == platform::dos::kPathNotFound || r == platform::dos::kAccessDenied) {
    return 0;  // none, or held by the program that has the catalogue open
  }
  if (r != 0) return r;
  std::vector<uint8_t> bytes;
  if ((r = readAll(*mark, bytes)) != 0) return r;
  int32_t slot = 0;
  std::vector<uint8_t> image;
  // Nothing is done, and the mark is left as it is, unless the kept write checks, names slot 1 or
  // above, and is exactly one movie record long.
  if (!keptWrite(bytes, slot, image) || slot < 1 || image.size() != static_cast<size_t>(kMovieRecordSize)) return 0;

  std::unique_ptr<platform::OpenFile> data;
  if ((r = platform::fileSystem().open(joinPath(dir, names.dataFile), data)) != 0) return r;
  int64_t length = 0;
  if ((r = data->size(length)) != 0) return r;
  // For example, slot 3 lies at 3 * 337 = 1011, so the data file must be at least 1348 bytes long.
  const int64_t offset = int64_t{slot} * kMovieRecordSize;
  if (offset + kMovieRecordSize > length) return 0;  // not a slot of this file
  if ((r = writeAt(*data, offset, image.data(), image.size())) != 0) return r;
  // The data file is committed and closed before the mark is blanked. If the program stops in
  // between, the next opening finds the same kept write and simply writes the same bytes again.
  if ((r = data->commit()) != 0) return r;
  if ((r = data->close()) != 0) return r;
  // Made: the mark keeps it no longer.
  const uint8_t none[4] = {};
  if ((r = writeAt(*mark, static_cast<int64_t>(kMarkText.size()), none, sizeof none)) != 0) return r;
  if ((r = mark->commit()) != 0) return r;
  return mark->close();
}

InUseMark::InUseMark() = default;
// Destruction only releases the mark, so a mark that was never cleared stays on the disk as left
// behind.
InUseMark::~InUseMark() { release(); }
InUseMark::InUseMark(InUseMark&&) noexcept = default;
InUseMark& InUseMark::operator=(InUseMark&&) noexcept = default;

int InUseMark::set(const std::string& dir, const CatalogueNames& names) {
  release();
  std::unique_ptr<platform::OpenFile> file;
  const std::string path = markPath(dir, names);
  int r = platform::fileSystem().create(path, file);
  if (r != 0) return r;
  size_t moved = 0;
  r = file->write(kMarkText.data(), kMarkText.size(), moved);
  if (r == 0 && moved != kMarkText.size()) r = platform::dos::kDiskFull;
  if (r == 0) r = file->commit();
  if (r == 0) r = platform::fileSystem().syncDirectory(dir);
  // On any failure the half-made mark is erased, ignoring the erase's own result, and the first
  // error is returned.
  if (r != 0) {
    platform::fileSystem().erase(path);
    return r;
  }
  file_ = std::move(file);
  dir_ = dir;
  path_ = platform::resolveExisting(path);
  return 0;
}

int InUseMark::clear() {
  if (!file_) return 0;
  // The file is closed and dropped even when the erase or the sync fails, so afterwards no mark is
  // held. The erase's error, or else the sync's, is returned.
  int r = platform::fileSystem().erase(path_);
  if (r == 0) r = platform::fileSystem().syncDirectory(dir_);
  file_->close();
  file_.reset();
  return r;
}

int InUseMark::keep(int32_t n, const uint8_t* bytes, size_t length) {
  if (!file_) return 0;
  // For a 337-byte slot this is 12 + 337 + 8 = 357 bytes, written at offset 4 over any earlier
  // kept write.
  std::vector<uint8_t> kept(kKeptHead + length + kChecksumBytes);
  std::copy(kKeptTag.begin(), kKeptTag.end(), kept.begin());
  engine::putInt32(kept.data() + 4, n);
  engine::putInt32(kept.data() + 8, static_cast<int32_t>(length));
  std::copy(bytes, bytes + length, kept.begin() + kKeptHead);
  putChecksum(kept.data() + kKeptHead + length, fnv1a(kept.data(), kKeptHead + length));
  const int r = writeAt(*file_, static_cast<int64_t>(kMarkText.size()), kept.data(), kept.size());
  // The commit puts the kept write on the disk before the caller goes on to write the slot itself.
  return r != 0 ? r : file_->commit();
}

void InUseMark::release() {
  if (!file_) return;
  // Closing gives up the hold while the file stays, so inUseMarkState then reports it left behind.
  file_->close();
  file_.reset();
}

}  // namespace catalog
