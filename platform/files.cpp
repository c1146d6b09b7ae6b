/*
 * Maps the program's DOS-style file calls onto POSIX. A name that is absent as written is looked
 * up ignoring ASCII case, errno values become DOS error codes, and each open file keeps its own
 * position; writable files also hold an exclusive flock. fileSystem() hands out either the POSIX
 * implementation or one installed with setFileSystem. FaultyFileSystem wraps another FileSystem
 * and fails chosen steps once a given number of calls has passed, and ReadAheadFile puts a read
 * buffer in front of an OpenFile.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------
// Names and error numbers

namespace {

// Only ASCII letters are folded; any other byte must match exactly.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True only when both names have the same length and agree character by character, ignoring ASCII
// case.
bool equalsNoCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0'; ++i) {
    if (i >= b.size() || asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return i == b.size();
}

}  // namespace

// Returns path unchanged when it exists as written. Otherwise it looks in the parent directory for
// exactly one entry whose name matches the last component ignoring ASCII case, so "DATA/FUZZ.MEN"
// becomes "DATA/fuzz.men". The directory part itself must exist as written.
std::string resolveExisting(const std::string& path) {
  if (path.empty()) return path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;

  size_t slash = path.find_last_of('/');
  // Keeping the trailing slash in dir lets the result be rebuilt by plain concatenation; a bare
  // name is searched for in ".".
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return path;

  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string found;
  int matches = 0;
  while (dirent* e = ::readdir(d)) {
    if (equalsNoCase(e->d_name, base)) {
      // A second match makes the name ambiguous; the scan stops and the original path is returned.
      if (++matches > 1) break;
      found = e->d_name;
    }
  }
  ::closedir(d);
  if (matches != 1) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

// Errors without a named constant are returned as bare numbers, and anything not listed becomes
// general failure.
int dosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    // A lock held elsewhere (EWOULDBLOCK) counts as access denied, like a DOS sharing refusal.
    case EWOULDBLOCK: return dos::kAccessDenied;
    case EBADF: return dos::kInvalidHandle;
    case ENOMEM: return dos::kNotEnoughMemory;
    case EINVAL: return 1;
    case ENODEV:
    case ENXIO: return 15;
    case EXDEV: return 17;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kDiskFull;
    default: return dos::kGeneralFailure;
  }
}

// Tries the same read-write open and exclusive non-blocking lock that openLocked uses, to tell why
// an open would fail. The descriptor is closed again at once, so nothing stays locked. A file that
// cannot be opened for writing shows as kNoPermission.
FileRefusal whyRefused(const std::string& path) {
  const std::string real = resolveExisting(path);
  int fd;
  do {
    // Retried while a signal interrupts it; the same loop guards every open and flock in this
    // file.
    fd = ::open(real.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR: return FileRefusal::kMissing;
      case EACCES:
      case EPERM:
      case EROFS: return FileRefusal::kNoPermission;
      default: return FileRefusal::kOther;
    }
  }
  FileRefusal result = FileRefusal::kNone;
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  // kHeld only when another holder has the lock; any other flock failure is kOther.
  if (r != 0) result = errno == EWOULDBLOCK ? FileRefusal::kHeld : FileRefusal::kOther;
  ::close(fd);
  return result;
}

// ---------------------------------------------------------------------------------
// The POSIX side

namespace {

// Keeps its own position and transfers with pread/pwrite, so the descriptor's own offset is never
// used. Files from openLocked hold their flock until they are closed.
class PosixFile final : public OpenFile {
 public:
  PosixFile(int fd, bool readOnly) : fd_(fd), readOnly_(readOnly) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
  }

  int seek(int64_t offset) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    // Any non-negative offset is accepted, including one past the end of the file; a read there
    // then moves 0 bytes.
    if (offset < 0) return 1;  // DOS refuses a position before the start of the file
    pos_ = offset;
    return 0;
  }

  int read(void* buffer, size_t n, size_t& moved) override {
    moved = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    auto* p = static_cast<char*>(buffer);
    // Loops over partial transfers until n bytes have moved or the file ends. A moved count below
    // n together with result 0 means end of file.
    while (moved < n) {
      ssize_t r = ::pread(fd_, p + moved, n - moved, static_cast<off_t>(pos_ + moved));
      if (r < 0) {
        if (errno == EINTR) continue;
        int e = dosErrorFromErrno(errno);
        // Bytes read before the error still count: the position advances by moved.
        pos_ += static_cast<int64_t>(moved);
        return e;
      }
      if (r == 0) break;
      moved += static_cast<size_t>(r);
    }
    pos_ += static_cast<int64_t>(moved);
    return 0;
  }

  int write(const void* buffer, size_t n, size_t& moved) override {
    moved = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    if (readOnly_) return dos::kAccessDenied;
    const auto* p = static_cast<const char*>(buffer);
    int result = 0;
    // As in read, partial writes are continued until all n bytes are out or the write stops.
    while (moved < n) {
      ssize_t w = ::pwrite(fd_, p + moved, n - moved, static_cast<off_t>(pos_ + moved));
      if (w < 0) {
        if (errno == EINTR) continue;
        // A full disk is a short write, as DOS reports it; other failures are errors.
        if (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) result = dosErrorFromErrno(errno);
        break;
      }
      if (w == 0) break;
      moved += static_cast<size_t>(w);
    }
    pos_ += static_cast<int64_t>(moved);
    return result;
  }

  int size(int64_t& bytes) override {
    bytes = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
    bytes = st.st_size;
    return 0;
  }

  int commit() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    // The data and the length the file needs to be read back (what DOS writes with the
    // directory entry); timestamps are left to the system.
    if (::fdatasync(fd_) != 0) return dosErrorFromErrno(errno);
    return 0;
  }

  // fd_ is cleared before the system close so the destructor never closes the same descriptor
  // again. An EINTR from close is taken as success.
  int close() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    int fd = fd_;
    fd_ = -1;
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0 && errno != EINTR) return dosErrorFromErrno(errno);
    return 0;
  }

 private:
  int fd_;
  bool readOnly_;
  int64_t pos_ = 0;
};

// The DOS error of a failed open of path: as DOS tells them apart, a missing directory
// is "path not found", a missing file in an existing one "file not found".
int openError(const std::string& path, int err) {
  // The slash > 0 test leaves out a file in the root, whose directory always exists.
  if (err == ENOENT) {
    size_t slash = path.find_last_of('/');
    struct stat ds;
    if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &ds) != 0) {
      return dos::kPathNotFound;
    }
  }
  return dosErrorFromErrno(err);
}

// Opens (and with create, truncates after locking) a file; the lock comes first so
// that a file in use by another program is never truncated under it.
int openLocked(const std::string& path, bool create, std::unique_ptr<OpenFile>& file) {
  // file is emptied first, so after any error the caller holds no file.
  file.reset();
  std::string real = resolveExisting(path);
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(real.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return openError(real, errno);
  struct stat st;
  // A directory is refused as access denied, and its descriptor is closed first.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // Another holder of the lock gives access denied. The descriptor is closed so it is not
    // leaked.
    int e = errno == EWOULDBLOCK ? dos::kAccessDenied : dosErrorFromErrno(errno);
    ::close(fd);
    return e;
  }
  // A failed truncate closes the descriptor, which also gives up the lock just taken.
  if (create && ::ftruncate(fd, 0) != 0) {
    int e = dosErrorFromErrno(errno);
    ::close(fd);
    return e;
  }
  file = std::make_unique<PosixFile>(fd, false);
  return 0;
}

// Opens an existing regular file for reading, without a lock. What is not a regular
// file is refused before it is opened: opening a pipe would wait for a writer.
int openReadOnly(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  const std::string real = resolveExisting(path);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) return openError(real, errno);
  if (!S_ISREG(st.st_mode)) return dos::kAccessDenied;
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting should the name have turned into a FIFO since the
    // stat; the fstat below then refuses it.
    fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return openError(real, errno);
  // The name may have been replaced by something else since it was examined.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  file = std::make_unique<PosixFile>(fd, true);
  return 0;
}

DirectoryEntry::Kind kindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return DirectoryEntry::Kind::kDirectory;
  if (S_ISREG(st.st_mode)) return DirectoryEntry::Kind::kFile;
  return DirectoryEntry::Kind::kOther;
}

// Lists every entry except "." and "..". An entry that cannot be examined keeps the DirectoryEntry
// defaults for kind and read-only. fstatat with flags 0 follows symbolic links, so a link reports
// what it points to.
int listEntries(const std::string& path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  DIR* d = ::opendir(path.empty() ? "." : path.c_str());
  if (d == nullptr) {
    // As DOS says it of a directory: a missing one is a path not found.
    return errno == ENOENT ? dos::kPathNotFound : dosErrorFromErrno(errno);
  }
  const int dirFd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name = name;
    struct stat st;
    if (::fstatat(dirFd, e->d_name, &st, 0) == 0) {
      entry.kind = kindOf(st);
      // Read-only means the owner's write bit is clear; the other permission bits are not looked
      // at.
      entry.readOnly = (st.st_mode & S_IWUSR) == 0;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return 0;
}

// rename, erase and syncDirectory are not overridden here: they come from the FileSystem base
// below.
class PosixFileSystem final : public FileSystem {
 public:
  int create(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    return openLocked(path, true, file);
  }
  int open(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    return openLocked(path, false, file);
  }
  int openForReading(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    return openReadOnly(path, file);
  }
  int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    return listEntries(path, entries);
  }
};

}  // namespace

// The names go straight to the system, without the case-insensitive lookup that the open calls
// use.
int FileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return dosErrorFromErrno(errno);
  return 0;
}

int FileSystem::erase(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return dosErrorFromErrno(errno);
  return 0;
}

// Flushes the directory itself, so that a created or renamed entry reaches the disk. An empty path
// means the current directory.
int FileSystem::syncDirectory(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dosErrorFromErrno(errno);
  int r = 0;
  if (::fsync(fd) != 0) r = dosErrorFromErrno(errno);
  ::close(fd);
  return r;
}

namespace {

// Null until setFileSystem installs one; fileSystem() then falls back to the POSIX one, so
// setFileSystem(nullptr) restores the default.
FileSystem*& installedFileSystem() {
  static FileSystem* fs = nullptr;
  return fs;
}

}  // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& fileSystem() {
  FileSystem* fs = installedFileSystem();
  return fs ? *fs : posixFileSystem();
}

void setFileSystem(FileSystem* fs) { installedFileSystem() = fs; }

// ---------------------------------------------------------------------------------
// The fault-injecting side

namespace {

using Step = FaultyFileSystem::Step;

// Wraps a file opened through FaultyFileSystem. affected_ is fixed at open time by the path
// filter, so only files whose path matched can trip faults.
class FaultyFile final : public OpenFile {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<OpenFile> base, bool affected, std::string path)
      : fs_(fs), base_(std::move(base)), affected_(affected), path_(std::move(path)) {}

  int seek(int64_t offset) override {
    // The armed error is returned instead of seeking, and the wrapped file's position is left as
    // it was.
    if (trip(Step::kSeek)) return fs_.fault(Step::kSeek).error;
    return base_->seek(offset);
  }
  int read(void* buffer, size_t n, size_t& moved) override {
    if (trip(Step::kRead)) {
      // A tripped read moves at most the fault's byte count. A count of 0 reports end of file with
      // success; anything larger is a short read from the real file.
      size_t m = std::min(n, fs_.fault(Step::kRead).moved);
      if (m == 0) {
        moved = 0;
        return 0;
      }
      return base_->read(buffer, m, moved);
    }
    return base_->read(buffer, n, moved);
  }
  int write(const void* buffer, size_t n, size_t& moved) override {
    if (trip(Step::kWrite)) {
      size_t m = std::min(n, fs_.fault(Step::kWrite).moved);
      // As with read, a count of 0 writes nothing and returns success, which the caller sees as a
      // full disk.
      if (m == 0) {
        moved = 0;
        return 0;
      }
      return base_->write(buffer, m, moved);
    }
    return base_->write(buffer, n, moved);
  }
  // Asking for the size never trips a fault.
  int size(int64_t& bytes) override { return base_->size(bytes); }
  int commit() override {
    if (trip(Step::kCommit)) return fs_.fault(Step::kCommit).error;
    return base_->commit();
  }
  int close() override {
    // The real close happens before the fault is checked, so the descriptor and its lock are
    // released even when an error is reported.
    int r = base_->close();
    if (trip(Step::kClose)) return fs_.fault(Step::kClose).error;
    return r;
  }

 private:
  bool trip(Step s) { return affected_ && fs_.trip(s, path_); }

  FaultyFileSystem& fs_;
  std::unique_ptr<OpenFile> base_;
  bool affected_;
  std::string path_;
};

}  // namespace

// Replaces whatever fault was armed on that step. Call counts are left untouched, so after counts
// from the last reset, not from the arming.
void FaultyFileSystem::arm(Step s, Fault f) {
  faults_[static_cast<int>(s)] = f;
}

void FaultyFileSystem::failSeek(int64_t after, int64_t times, int error) {
  arm(Step::kSeek, Fault{after, times, error, 0});
}
void FaultyFileSystem::shortRead(int64_t after, int64_t times, size_t moved) {
  arm(Step::kRead, Fault{after, times, 0, moved});
}
void FaultyFileSystem::fullDisk(int64_t after, int64_t times, size_t moved) {
  arm(Step::kWrite, Fault{after, times, 0, moved});
}
void FaultyFileSystem::failCommit(int64_t after, int64_t times, int error) {
  arm(Step::kCommit, Fault{after, times, error, 0});
}
void FaultyFileSystem::failClose(int64_t after, int64_t times, int error) {
  arm(Step::kClose, Fault{after, times, error, 0});
}
void FaultyFileSystem::failCreate(int64_t after, int64_t times, int error) {
  arm(Step::kCreate, Fault{after, times, error, 0});
}
void FaultyFileSystem::failOpen(int64_t after, int64_t times, int error) {
  arm(Step::kOpen, Fault{after, times, error, 0});
}
void FaultyFileSystem::failList(int64_t after, int64_t times, int error) {
  arm(Step::kList, Fault{after, times, error, 0});
}
void FaultyFileSystem::failRename(int64_t after, int64_t times, int error) {
  arm(Step::kRename, Fault{after, times, error, 0});
}

// Clears every armed fault and count, the path filter and the observer.
void FaultyFileSystem::reset() {
  for (auto& f : faults_) f = Fault{};
  for (auto& c : counts_) c = 0;
  for (auto& c : failed_) c = 0;
  pathFilter_.clear();
  observer_ = nullptr;
}

// An empty filter affects every path; otherwise only paths containing the filter as a substring
// are affected.
bool FaultyFileSystem::affects(const std::string& path) const {
  return pathFilter_.empty() || path.find(pathFilter_) != std::string::npos;
}

// Counts every call to the step, armed or not, and tells the observer first. A call fails when its
// 0-based number lies in [after, after + times); after < 0 disarms the step and times < 0 never
// stops failing. For example, after 2 with times 1 fails only the third call.
bool FaultyFileSystem::trip(Step s, const std::string& path) {
  if (observer_) observer_(s, path);
  int i = static_cast<int>(s);
  int64_t seen = counts_[i]++;
  const Fault& f = faults_[i];
  if (f.after < 0 || seen < f.after) return false;
  if (f.times >= 0 && seen >= f.after + f.times) return false;
  ++failed_[i];
  return true;
}

int FaultyFileSystem::create(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  bool affected = affects(path);
  // A tripped create returns the armed error without touching the wrapped file system.
  if (affected && trip(Step::kCreate, path)) return fault(Step::kCreate).error;
  std::unique_ptr<OpenFile> base;
  int r = base_.create(path, base);
  if (r != 0) return r;
  file = std::make_unique<FaultyFile>(*this, std::move(base), affected, path);
  return 0;
}

int FaultyFileSystem::open(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  bool affected = affects(path);
  if (affected && trip(Step::kOpen, path)) return fault(Step::kOpen).error;
  std::unique_ptr<OpenFile> base;
  int r = base_.open(path, base);
  if (r != 0) return r;
  file = std::make_unique<FaultyFile>(*this, std::move(base), affected, path);
  return 0;
}

int FaultyFileSystem::openForReading(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  bool affected = affects(path);
  // Opens for reading share the kOpen fault and its count with open.
  if (affected && trip(Step::kOpen, path)) return fault(Step::kOpen).error;
  std::unique_ptr<OpenFile> base;
  int r = base_.openForReading(path, base);
  if (r != 0) return r;
  file = std::make_unique<FaultyFile>(*this, std::move(base), affected, path);
  return 0;
}

int FaultyFileSystem::listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (affects(path) && trip(Step::kList, path)) return fault(Step::kList).error;
  return base_.listDirectory(path, entries);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  // Only the source name is checked against the filter and passed to the observer.
  if (affects(from) && trip(Step::kRename, from)) return fault(Step::kRename).error;
  return base_.rename(from, to);
}

int FaultyFileSystem::erase(const std::string& path) {
  if (affects(path) && trip(Step::kErase, path)) return fault(Step::kErase).error;
  return base_.erase(path);
}

int FaultyFileSystem::syncDirectory(const std::string& path) {
  if (affects(path) && trip(Step::kSyncDirectory, path)) return fault(Step::kSyncDirectory).error;
  return base_.syncDirectory(path);
}

// ---------------------------------------------------------------------------------
// Reading ahead

namespace {

// Serves reads from a buffer of at least one byte, filled from the wrapped file at the current
// position. seek only moves pos_; each refill or direct read seeks the wrapped file first.
class ReadAheadFile final : public OpenFile {
 public:
  ReadAheadFile(std::unique_ptr<OpenFile> base, size_t bytes)
      : base_(std::move(base)), buffer_(std::max<size_t>(bytes, 1)) {}

  int seek(int64_t offset) override {
    if (offset < 0) return 1;
    pos_ = offset;
    return 0;
  }

  int read(void* buffer, size_t n, size_t& moved) override {
    moved = 0;
    auto* out = static_cast<char*>(buffer);
    if (!holds(pos_, n)) {
      // A read as large as the buffer goes straight to the file and leaves the buffered bytes as
      // they were.
      if (n >= buffer_.size()) {
        // Larger than the buffer: straight from the file.
        int r = base_->seek(pos_);
        if (r == 0) r = base_->read(out, n, moved);
        pos_ += static_cast<int64_t>(moved);
        return r;
      }
      // filled_ is zeroed before the refill so that a failed refill leaves nothing held.
      filled_ = 0;
      int r = base_->seek(pos_);
      if (r == 0) r = base_->read(buffer_.data(), buffer_.size(), filled_);
      if (r != 0) {
        filled_ = 0;
        return r;
      }
      start_ = pos_;
    }
    // This can be 0 when the held bytes ended at the end of the file, and the read then reports 0
    // bytes with success. For example, with a 512-byte buffer holding 100 bytes from offset 0, a
    // read of 10 at offset 100 is held, available is 0 and moved is 0.
    const int64_t available = start_ + static_cast<int64_t>(filled_) - pos_;
    moved = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(available, static_cast<int64_t>(n))));
    if (moved > 0) std::memcpy(out, buffer_.data() + (pos_ - start_), moved);
    pos_ += static_cast<int64_t>(moved);
    return 0;
  }

  int write(const void* buffer, size_t n, size_t& moved) override {
    // The buffer is dropped before writing, so later reads fetch the new bytes from the file.
    filled_ = 0;
    moved = 0;
    int r = base_->seek(pos_);
    if (r == 0) r = base_->write(buffer, n, moved);
    pos_ += static_cast<int64_t>(moved);
    return r;
  }

  int size(int64_t& bytes) override { return base_->size(bytes); }
  int commit() override { return base_->commit(); }
  int close() override {
    filled_ = 0;
    return base_->close();
  }

 private:
  // The bytes pos .. pos + n lie in the buffer (a read at the end of what the file
  // gave counts as held when the file ended there).
  bool holds(int64_t pos, size_t n) const {
    if (filled_ == 0 || pos < start_) return false;
    const int64_t end = start_ + static_cast<int64_t>(filled_);
    if (pos + static_cast<int64_t>(n) <= end) return true;
    // A short fill means the file ended at end, so a read starting at or before end needs no
    // refill; after a full fill it does.
    return filled_ < buffer_.size() && pos <= end;
  }

  std::unique_ptr<OpenFile> base_;
  std::vector<char> buffer_;
  int64_t pos_ = 0;
  int64_t start_ = 0;
  size_t filled_ = 0;
};

}  // namespace

// A size of 0 still gives a one-byte buffer.
std::unique_ptr<OpenFile> withReadAhead(std::unique_ptr<OpenFile> base, size_t bytes) {
  return std::make_unique<ReadAheadFile>(std::move(base), bytes);
}

// ---------------------------------------------------------------------------------
// Whole files

int readWholeFile(const std::string& path, std::string& bytes) {
  // Goes through fileSystem(), so an installed or faulty file system applies. The size is taken
  // first and read in one call; fewer bytes than the size is a read fault. A zero-length file
  // reads nothing and succeeds, and after any error bytes is left empty.
  bytes.clear();
  std::unique_ptr<OpenFile> file;
  int r = fileSystem().openForReading(path, file);
  if (r != 0) return r;
  int64_t length = 0;
  r = file->size(length);
  if (r == 0 && length > 0) {
    bytes.resize(static_cast<size_t>(length));
    size_t moved = 0;
    r = file->read(bytes.data(), bytes.size(), moved);
    if (r == 0 && moved < bytes.size()) r = dos::kReadFault;
  }
  const int closed = file->close();
  // A close error is reported only when the read itself succeeded.
  if (r == 0) r = closed;
  if (r != 0) bytes.clear();
  return r;
}

PathInfo examinePath(const std::string& path) {
  PathInfo info;
  struct stat st;
  // stat follows symbolic links. An empty or unreadable path returns info as it was constructed.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.directory = S_ISDIR(st.st_mode);
  info.regularFile = S_ISREG(st.st_mode);
  info.readOnly = (st.st_mode & S_IWUSR) == 0;
  return info;
}

// Resolves the name ignoring case, then follows symbolic links by hand with lstat and readlink, so
// the result names the final target. The kind is kNew when only that final name is missing;
// otherwise the kind of what exists, or an error.
WriteTarget writeTarget(const std::string& path) {
  using Kind = WriteTarget::Kind;
  constexpr int kMostLinks = 40;  // as the system follows them
  WriteTarget t;
  t.path = resolveExisting(path);
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st;
    if (t.path.empty() || ::lstat(t.path.c_str(), &st) != 0) {
      if (!t.path.empty() && errno == ENOENT) {
        t.kind = Kind::kNew;
      } else {
        t.error = t.path.empty() ? dos::kFileNotFound : dosErrorFromErrno(errno);
      }
      return t;
    }
    if (!S_ISLNK(st.st_mode)) {
      t.kind = S_ISREG(st.st_mode) ? Kind::kFile : S_ISDIR(st.st_mode) ? Kind::kDirectory : Kind::kOther;
      return t;
    }
    // The buffer holds at least 256 bytes. A reply that fills it may be truncated and is refused
    // as path not found.
    std::vector<char> text(static_cast<size_t>(std::max<off_t>(st.st_size, 255)) + 1);
    const ssize_t n = ::readlink(t.path.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) {
      t.error = n < 0 ? dosErrorFromErrno(errno) : dos::kPathNotFound;
      return t;
    }
    const std::string target(text.data(), static_cast<size_t>(n));
    const size_t slash = t.path.find_last_of('/');
    // A relative link target is taken from the link's own directory; an absolute one replaces the
    // whole path.
    t.path = (!target.empty() && target.front() == '/') || slash == std::string::npos ? target : t.path.substr(0, slash + 1) + target;
  }
  // After 41 links in a row, the result is the error for ELOOP.
  t.error = dosErrorFromErrno(ELOOP);
  return t;
}

bool isSymbolicLink(const std::string& path) {
  struct stat st;
  const std::string real = resolveExisting(path);
  // lstat examines the name itself, not what it points to.
  return !real.empty() && ::lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t fileSizeLimit() {
  rlimit lim{};
  // -1 means no limit, and is also returned when the limit cannot be read.
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<int64_t>(lim.rlim_cur);
}

std::string currentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    // On ERANGE the buffer doubles, up to 1 MiB; past that, or on any other error, "/" is
    // returned.
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

int makeDirectories(const std::string& path) {
  if (path.empty()) return 0;
  // Each ancestor in turn, from the top; one that exists already is no error.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      return dosErrorFromErrno(errno);
    if (slash == std::string::npos) break;
  }
  // The final check turns a path that exists but is not a directory into path not found.
  const PathInfo info = examinePath(path);
  return info.directory ? 0 : dos::kPathNotFound;
}

int renameFile(const std::string& from, const std::string& to) { return fileSystem().rename(from, to); }

int eraseFile(const std::string& path) { return fileSystem().erase(path); }

int syncDirectory(const std::string& path) { return fileSystem().syncDirectory(path); }

// ---------------------------------------------------------------------------------
// The limit of open files

int raiseOpenFileLimit(uint64_t& previous) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return dosErrorFromErrno(errno);
  // previous records the soft limit whether or not it is raised, for restoreOpenFileLimit; only
  // the soft limit moves, up to the hard one.
  previous = static_cast<uint64_t>(lim.rlim_cur);
  if (lim.rlim_cur >= lim.rlim_max) return 0;
  lim.rlim_cur = lim.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return dosErrorFromErrno(errno);
  return 0;
}

int restoreOpenFileLimit(uint64_t previous) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return dosErrorFromErrno(errno);
  // Only the soft limit is set back; the hard limit stays as the system now has it.
  lim.rlim_cur = static_cast<rlim_t>(previous);
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return dosErrorFromErrno(errno);
  return 0;
}

}  // namespace platform
