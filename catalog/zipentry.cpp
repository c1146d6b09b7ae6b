// One member of a zip archive read as a stream (libzip).
#include "catalog/zipentry.h"

#include <zip.h>

#include <cerrno>

#include "platform/files.h"

namespace catalog {

namespace {

// Opens a zip archive read-only with libzip's consistency checks, picks one member by name or
// suffix, and streams its decompressed bytes. open() first closes anything open. It reports an
// unreadable archive as a DOS error and an unusable one as -1 with a message, and it refuses an
// encrypted member or one over kMostBytes. read() adds the bytes handed out to given_ and checks
// the total against the declared size. zipErrorText and lowerFirst shape libzip's messages to sit
// inside a sentence.
std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Lowers a leading capital only when the next character is not a capital too, so "Read error"
// becomes "read error" while "CRC error" stays.
std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z'))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

ZipMember::~ZipMember() { close(); }

// zip_discard writes nothing back to the archive; the pointers are cleared, so a second call does
// nothing.
void ZipMember::close() {
  if (file_ != nullptr) zip_fclose(file_);
  file_ = nullptr;
  if (archive_ != nullptr) zip_discard(archive_);
  archive_ = nullptr;
}

int ZipMember::open(const std::string& path, const std::vector<std::string_view>& names, std::string_view suffix) {
  close();
  problem_.clear();
  given_ = 0;
  int code = 0;
  // errno is cleared first, so a non-zero errno after an open or read failure belongs to this
  // call; otherwise kReadFault is returned.
  errno = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive_ == nullptr) {
    if (code == ZIP_ER_NOENT) return platform::dos::kFileNotFound;
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
      return errno != 0 ? platform::dosErrorFromErrno(errno) : platform::dos::kReadFault;
    }
    problem_ = code == ZIP_ER_NOZIP ? std::string("not a zip archive, or one cut short")
                                    : "a damaged zip archive (" + lowerFirst(zipErrorText(code)) + ")";
    return -1;
  }
  const zip_int64_t entries = zip_get_num_entries(archive_, 0);
  if (entries < 0 || entries > kMostEntries) {
    problem_ = "the zip archive holds more than " + std::to_string(kMostEntries) + " entries: refused";
    return -1;
  }
  zip_int64_t index = -1;
  for (const std::string_view wanted : names) {
    index = zip_name_locate(archive_, std::string(wanted).c_str(), ZIP_FL_NOCASE);
    if (index >= 0) break;
  }
  // Runs only when no name matched. It takes the first top-level member, in archive order, whose
  // name is longer than the suffix and ends with it case-sensitively, e.g. "data.xml" but not
  // ".xml" or "sub/tellico.xml".
  for (zip_int64_t i = 0; index < 0 && i < entries; ++i) {
    const char* n = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    if (n == nullptr) continue;
    const std::string_view name(n);
    if (name.find('/') == std::string_view::npos && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      index = i;
    }
  }
  if (index < 0) {
    std::string list;
    for (const std::string_view wanted : names) list += (list.empty() ? "" : " or ") + std::string(wanted);
    problem_ = "the zip archive holds no " + list;
    return -1;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    problem_ = "a damaged zip archive (" + lowerFirst(zip_strerror(archive_)) + ")";
    return -1;
  }
  name_ = (st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr ? st.name : "the member";
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
    problem_ = name_ + " is encrypted in the zip archive: refused";
    return -1;
  }
  // A size the archive does not declare is refused like one over 1 GiB.
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > static_cast<zip_uint64_t>(kMostBytes)) {
    problem_ = name_ + " is larger than 1 GiB uncompressed: refused";
    return -1;
  }
  size_ = static_cast<int64_t>(st.size);
  file_ = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file_ == nullptr) {
    problem_ = name_ + " cannot be read from the zip archive (" + lowerFirst(zip_strerror(archive_)) + ")";
    return -1;
  }
  return 0;
}

// Returns -1 before a successful open. given_ accumulates across calls, and a 0 from zip_fread
// passes through as the end.
int64_t ZipMember::read(char* buffer, size_t n) {
  if (file_ == nullptr) return -1;
  const zip_int64_t got = zip_fread(file_, buffer, n);
  if (got < 0) {
    problem_ = "a damaged zip archive: " + name_ + " cannot be read (" + lowerFirst(zip_file_strerror(file_)) + ")";
    return -1;
  }
  given_ += got;
  // The library stops at the declared size; more would be a damaged archive.
  if (given_ > size_ || given_ > kMostBytes) {
    problem_ = "a damaged zip archive: " + name_ + " gives more than it declares";
    return -1;
  }
  return got;
}

}  // namespace catalog
