// Large blocks of memory offered for transparent huge pages.
#include "platform/largeblock.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace platform {

void LargeBlockRelease::operator()(uint8_t* block) const { std::free(block); }

LargeBlock allocateLargeBlock() {
  void* block = std::aligned_alloc(kLargeBlockBytes, kLargeBlockBytes);
  if (block == nullptr) throw std::bad_alloc();
  // Only advice: a system without huge pages keeps ordinary ones.
  (void)madvise(block, kLargeBlockBytes, MADV_HUGEPAGE);
  return LargeBlock(static_cast<uint8_t*>(block));
}

}  // namespace platform
