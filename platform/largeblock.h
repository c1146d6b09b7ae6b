// Large blocks of memory for data a program builds in memory in one go (the index
// builder's pages): each block is 2 MiB, aligned to 2 MiB and offered to the kernel for
// transparent huge pages, so that where the system grants them a block costs one page
// fault instead of 512. Where it does not, a block is ordinary memory.
//
// The memory is not initialised. An allocation that fails throws std::bad_alloc, as new does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

inline constexpr size_t kLargeBlockBytes = size_t{2} << 20;

struct LargeBlockRelease {
  void operator()(uint8_t* block) const;
};
using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockRelease>;

LargeBlock allocateLargeBlock();

}  // namespace platform
