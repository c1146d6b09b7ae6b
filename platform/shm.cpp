/*
 * Maps named POSIX shared memory objects read-write into a move-only SharedMemory that unmaps them
 * when destroyed. open and create hand their descriptor to mapAndClose, which closes it whether or
 * not mmap succeeds.
 */
#include "platform/shm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

// Maps size bytes of an open descriptor and closes the descriptor.
std::optional<std::pair<uint8_t*, size_t>> mapAndClose(int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return std::nullopt;
  return std::make_pair(static_cast<uint8_t*>(p), size);
}

}  // namespace

std::optional<SharedMemory> SharedMemory::open(const std::string& name, size_t size) {
  // mmap rejects a zero length, so size 0 is refused before any object is opened.
  if (size == 0) return std::nullopt;
  int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<size_t>(st.st_size) < size) {
    // Touching pages beyond the object's end would raise SIGBUS.
    ::close(fd);
    return std::nullopt;
  }
  auto m = mapAndClose(fd, size);
  if (!m) return std::nullopt;
  return SharedMemory(m->first, m->second);
}

std::optional<SharedMemory> SharedMemory::create(const std::string& name, size_t size) {
  if (size == 0) return std::nullopt;
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return std::nullopt;
  // ftruncate sets the length to exactly size, growing or shrinking an object that already exists.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  auto m = mapAndClose(fd, size);
  if (!m) return std::nullopt;
  return SharedMemory(m->first, m->second);
}

bool SharedMemory::remove(const std::string& name) { return shm_unlink(name.c_str()) == 0; }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  // A self-move is skipped; otherwise release would unmap the very mapping about to be taken back.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedMemory::~SharedMemory() { release(); }

// Zeroing after munmap lets the destructor run release again after a move without a second unmap.
void SharedMemory::release() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
