// The mark of a catalogue open for writing.
#include "catalog/inusemark.h"

#include "catalog/fileset.h"
#include "platform/files.h"

namespace catalog {

namespace {

constexpr std::string_view kMarkText = "RMK\n";

std::string markPath(const std::string& dir, const CatalogueNames& names) {
  return joinPath(dir, inUseMarkName(names));
}

}  // namespace

std::string inUseMarkName(const CatalogueNames& names) {
  const size_t dot = names.dataFile.rfind('.');
  return (dot == std::string::npos ? names.dataFile : names.dataFile.substr(0, dot)) + ".USE";
}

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
  int r = platform::fileSystem().open(path, file);
  if (r == platform::dos::kFileNotFound) return 0;
  if (r != 0) return r;
  r = platform::fileSystem().erase(path);
  file->close();
  if (r != 0) return r;
  return platform::fileSystem().syncDirectory(dir);
}

InUseMark::InUseMark() = default;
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
  int r = platform::fileSystem().erase(path_);
  if (r == 0) r = platform::fileSystem().syncDirectory(dir_);
  file_->close();
  file_.reset();
  return r;
}

void InUseMark::release() {
  if (!file_) return;
  file_->close();
  file_.reset();
}

}  // namespace catalog
