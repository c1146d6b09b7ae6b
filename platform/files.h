// Files: the DOS file services as the record engine and the programs use them.
//
// - resolveExisting(): the one place where an existing file's name is looked up
//   case-insensitively in its directory (catalogue files are named in upper case, but a
//   user may have copied them in any case).
// - dosErrorFromErrno(): the one mapping from errno to the DOS error numbers the
//   programs keep as their codes.
// - FileSystem / OpenFile: the narrow interface the engine, the loaders of the shipped
//   data files (window, menu and parameter files), the setup record and the file
//   dialog read and write through. The POSIX side opens catalogue files read-write,
//   takes an exclusive advisory lock on each (flock, released at close), reads and
//   writes at a remembered position and commits with fsync; data files are opened for
//   reading only, without a lock; directories are listed; renaming, erasing and
//   bringing a directory to the disk go through the same interface. FaultyFileSystem
//   wraps another FileSystem and fails chosen steps on demand (and lets a test watch
//   every step, to stop a program at any one of them), for the error and crash tests.
// - readWholeFile(): a whole file through the installed FileSystem.
// - examinePath(), currentDirectory(), makeDirectories(): what the programs ask of the
//   system about paths, outside the FileSystem (nothing there to fail on demand).
//
// Every operation returns 0 or a DOS error number. An OpenFile is owned by whoever
// opened it; destroying it closes the file (and releases the lock) without reporting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// When path names an existing file or directory: path. Otherwise, when its directory
// exists and holds exactly one entry whose name equals the last component of path
// compared case-insensitively (ASCII letters only): path with that entry's real name.
// Otherwise path unchanged.
std::string resolveExisting(const std::string& path);

// The DOS error number nearest to an errno value: ENOENT 2, ENOTDIR/ENAMETOOLONG/ELOOP
// 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR/EBUSY/EWOULDBLOCK 5, EBADF 6, ENOMEM 8,
// EINVAL 1, EXDEV 17, ENODEV/ENXIO 15, ENOSPC/EDQUOT/EFBIG 39, EIO 31, anything else 31.
// 0 gives 0.
int dosErrorFromErrno(int err);

// Why a file cannot be opened for reading and writing with its lock. DOS error 5
// covers both a lock another program holds and missing permission; this tells them
// apart (and a missing file, and one that opens).
enum class FileRefusal {
  kNone,          // it opens
  kMissing,       // no such file (or directory)
  kHeld,          // another program holds it (its lock)
  kNoPermission,  // the permissions, or a read-only file system, refuse reading and writing
  kOther,         // anything else (a directory, an I/O error, ...)
};
FileRefusal whyRefused(const std::string& path);

// DOS error numbers used by the file layer.
namespace dos {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kDiskFull = 39;
}  // namespace dos

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Moves the position to offset bytes from the start (beyond the end is allowed).
  virtual int seek(int64_t offset) = 0;
  // Reads up to n bytes at the position and advances it; moved = bytes read (0 at or
  // beyond the end of the file).
  virtual int read(void* buffer, size_t n, size_t& moved) = 0;
  // Writes n bytes at the position and advances it. A full disk is not an error: the
  // write then moves fewer bytes than asked (possibly none), as DOS reports it.
  virtual int write(const void* buffer, size_t n, size_t& moved) = 0;
  // The file's length in bytes.
  virtual int size(int64_t& bytes) = 0;
  // Brings the file's data and its length to the disk (fdatasync).
  virtual int commit() = 0;
  // Closes the file and releases its lock. Any further call reports DOS error 6.
  virtual int close() = 0;
};

// One entry of a directory listing.
struct DirectoryEntry {
  enum class Kind { kFile, kDirectory, kOther };
  std::string name;
  Kind kind = Kind::kOther;  // what the name leads to (a link is followed); kOther when
                             // it leads nowhere or to a device, pipe or socket
  bool readOnly = false;     // the owner may not write it
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates path, or truncates an existing file (found case-insensitively), for
  // reading and writing, locked. A file locked by another open fails with DOS 5 and is
  // left untouched.
  virtual int create(const std::string& path, std::unique_ptr<OpenFile>& file) = 0;
  // Opens an existing file (found case-insensitively) for reading and writing, locked.
  // A missing file is DOS 2, a missing directory DOS 3.
  virtual int open(const std::string& path, std::unique_ptr<OpenFile>& file) = 0;
  // Opens an existing regular file (found case-insensitively) for reading only, without
  // a lock: the shipped data files may lie where the user cannot write, and several
  // programs may read them at once. A missing file is DOS 2, a missing directory DOS 3,
  // a name that is not a regular file (a directory, a device, a pipe) DOS 5. Writes
  // through the file fail with DOS 5.
  virtual int openForReading(const std::string& path, std::unique_ptr<OpenFile>& file) = 0;
  // The entries of a directory ("." and ".." left out) in no particular order. A
  // missing directory is DOS 3; entries is then empty.
  virtual int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;
  // Renames from to to, atomically replacing a file of that name when there is one.
  virtual int rename(const std::string& from, const std::string& to);
  // Removes a file.
  virtual int erase(const std::string& path);
  // Brings the directory's entries to the disk (fsync of the directory); "" is the
  // current directory.
  virtual int syncDirectory(const std::string& path);
};

// The POSIX file system (one per process).
FileSystem& posixFileSystem();
// The file system the engine uses: the POSIX one unless a test installed another.
FileSystem& fileSystem();
// Installs fs (not owned; nullptr puts the POSIX file system back).
void setFileSystem(FileSystem* fs);

// A FileSystem that passes every step to a base file system and fails chosen ones.
// Each kind of step is counted over all files opened through it (optionally only the
// files whose path contains a given text). A fault is armed with "after": that many
// steps of the kind succeed, then "times" steps fail (-1: every later step).
class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base = posixFileSystem()) : base_(base) {}

  // kOpen counts opens for reading and writing and opens for reading alike; kList
  // counts directory listings (the path filter applies to the directory's path).
  enum class Step {
    kCreate, kOpen, kSeek, kRead, kWrite, kCommit, kClose, kList, kRename, kErase, kSyncDirectory, kCount
  };

  struct Fault {
    int64_t after = -1;  // -1: not armed
    int64_t times = 0;
    int error = 0;       // DOS error reported (seek, commit, close, create, open)
    size_t moved = 0;    // read and write: bytes that still move in a failing step
  };

  // A seek that fails with a DOS error.
  void failSeek(int64_t after, int64_t times, int error = dos::kInvalidHandle);
  // A read that moves fewer bytes (none by default) without an error.
  void shortRead(int64_t after, int64_t times, size_t moved = 0);
  // A full disk: writes move `moved` bytes (none by default) and report no error.
  void fullDisk(int64_t after, int64_t times = -1, size_t moved = 0);
  void failCommit(int64_t after, int64_t times, int error);
  void failClose(int64_t after, int64_t times, int error);
  void failCreate(int64_t after, int64_t times, int error);
  void failOpen(int64_t after, int64_t times, int error);
  void failList(int64_t after, int64_t times, int error);
  void failRename(int64_t after, int64_t times, int error);
  // Called before every step on an affected file (rename: its source; a directory
  // sync: the directory), failing or not. A crash test ends the process from here.
  void watchSteps(std::function<void(Step, const std::string& path)> observer) { observer_ = std::move(observer); }
  // Only files whose path contains text are affected (empty: all).
  void onlyPaths(std::string text) { pathFilter_ = std::move(text); }
  // Disarms every fault, zeroes the counters and forgets the observer.
  void reset();

  // Steps of a kind seen so far on affected files (failed ones included).
  int64_t count(Step s) const { return counts_[static_cast<int>(s)]; }
  // Steps of a kind that were made to fail.
  int64_t failures(Step s) const { return failed_[static_cast<int>(s)]; }

  int create(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  int open(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  int openForReading(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  int rename(const std::string& from, const std::string& to) override;
  int erase(const std::string& path) override;
  int syncDirectory(const std::string& path) override;

  // Used by the wrapped files: shows the step to the observer, counts it and tells
  // whether it must fail.
  bool trip(Step s, const std::string& path);
  const Fault& fault(Step s) const { return faults_[static_cast<int>(s)]; }
  bool affects(const std::string& path) const;

 private:
  void arm(Step s, Fault f);

  FileSystem& base_;
  std::string pathFilter_;
  std::function<void(Step, const std::string&)> observer_;
  Fault faults_[static_cast<int>(Step::kCount)];
  int64_t counts_[static_cast<int>(Step::kCount)] = {};
  int64_t failed_[static_cast<int>(Step::kCount)] = {};
};

// A file read through a buffer of its own: a read within the bytes fetched last is
// served from memory; any other read fetches `bytes` bytes from its position on with
// one read of the underlying file. Writes, commits and the rest go straight through
// (a write drops the buffer). For a program that reads a file from front to back in
// small pieces, or keeps coming back to the part it read last.
std::unique_ptr<OpenFile> withReadAhead(std::unique_ptr<OpenFile> base, size_t bytes);

// Reads the whole file (found case-insensitively) through fileSystem(), opened for
// reading: 0 with its bytes, or a DOS error number (bytes then empty). A file that
// delivers fewer bytes than its length is a read fault (DOS 30).
int readWholeFile(const std::string& path, std::string& bytes);

// ---- paths ----

// What a path leads to (a link is followed); every field false when it leads nowhere or
// cannot be examined.
struct PathInfo {
  bool exists = false;
  bool directory = false;
  bool regularFile = false;
  bool readOnly = false;  // the owner may not write it
};
PathInfo examinePath(const std::string& path);

// What writing a whole new version of a file meets at path (found case-insensitively):
// symbolic links are followed to their end, each link's text read from its own
// directory, so that the file a link leads to is the one replaced (in its own
// directory, where a rename can replace it) and the link stays. Every program that
// replaces a file goes through here and replaces only a regular file (or makes a new
// one); what is not one is written straight or refused.
struct WriteTarget {
  enum class Kind {
    kFile,         // a regular file
    kNew,          // nothing there yet (a link that leads nowhere: its target)
    kDirectory,
    kOther,        // a device, a pipe (FIFO), a socket
    kUnreachable,  // the name cannot be looked at (error says why)
  };
  Kind kind = Kind::kUnreachable;
  std::string path;  // where the links lead: path itself when it is no link
  int error = 0;     // kUnreachable: the DOS error
};
WriteTarget writeTarget(const std::string& path);

// Whether path (found case-insensitively) is a symbolic link.
bool isSymbolicLink(const std::string& path);

// The most bytes the process may write into a file (the soft RLIMIT_FSIZE, "ulimit
// -f"); -1 when there is no limit. A write beyond it fails as a full disk does (the
// programs ignore SIGXFSZ).
int64_t fileSizeLimit();

// The process's current directory as a full path; "/" when it cannot be told.
std::string currentDirectory();

// Makes the directory and every missing directory above it: 0 (also when it exists),
// or a DOS error number.
int makeDirectories(const std::string& path);

// ---- whole files: rename, erase, and bringing a directory to the disk ----
//
// Each returns 0 or a DOS error number (dosErrorFromErrno), through fileSystem(). They
// work on the names as given: callers resolve existing names first (resolveExisting)
// where case matters.

// Renames from to to, atomically replacing a file of that name when there is one.
int renameFile(const std::string& from, const std::string& to);
// Removes a file.
int eraseFile(const std::string& path);
// Brings the directory's entries (files created, renamed or removed in it) to the disk
// (fsync of the directory). "" is the current directory.
int syncDirectory(const std::string& path);

// ---- the number of files the program may hold open at once ----
//
// The stand-in for enlarging the DOS handle table: the process's soft limit of open
// files (RLIMIT_NOFILE). raiseOpenFileLimit() raises it to the hard limit, the most the
// system lets the process have, and hands back the limit before in previous;
// restoreOpenFileLimit() puts a limit handed back that way in place again. Each returns
// 0 or a DOS error number.
int raiseOpenFileLimit(uint64_t& previous);
int restoreOpenFileLimit(uint64_t previous);

}  // namespace platform
