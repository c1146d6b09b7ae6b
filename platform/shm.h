// POSIX shared memory objects mapped read-write.
//
// The outside menu program hands its block of shared values to the programs as a
// named shared memory object; a SharedMemory maps such an object for as long as it
// lives. Unmapping never removes the object: it belongs to whoever created it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class SharedMemory {
 public:
  // Maps the first `size` bytes of an existing object read-write. Empty when the
  // object does not exist, cannot be opened read-write or is smaller than `size`.
  static std::optional<SharedMemory> open(const std::string& name, size_t size);

  // Creates the object (or takes an existing one) with exactly `size` bytes and maps
  // it read-write. Empty on failure.
  static std::optional<SharedMemory> create(const std::string& name, size_t size);

  // Removes the object's name (mappings that exist stay valid). False when it fails.
  static bool remove(const std::string& name);

  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  SharedMemory(uint8_t* data, size_t size) : data_(data), size_(size) {}
  void release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform
