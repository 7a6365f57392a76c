// Large blocks of memory, aligned to their size, for an allocator that
// finds a block from any address inside it.
#pragma once

#include <cstddef>

namespace quarrow::platform {

inline constexpr std::size_t kMemoryBlockSize = std::size_t{2} << 20;

// A block of kMemoryBlockSize bytes at an address that is a multiple of
// it; nullptr when memory runs out. With hugePages the system is asked to
// back it with huge pages, so that filling it takes one page fault
// instead of hundreds; pages that are never touched cost nothing either
// way.
void* MapMemoryBlock(bool hugePages) noexcept;
void UnmapMemoryBlock(void* block) noexcept;

}  // namespace quarrow::platform
