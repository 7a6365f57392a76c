/*
 * Allocates blocks aligned to their own size; they must go back through UnmapMemoryBlock, not
 * free.
 */
#include "platform/memory_blocks.h"

#include <malloc.h>

namespace quarrow::platform {

void* MapMemoryBlock(bool) noexcept { return _aligned_malloc(kMemoryBlockSize, kMemoryBlockSize); }

void UnmapMemoryBlock(void* block) noexcept { _aligned_free(block); }

}  // namespace quarrow::platform
