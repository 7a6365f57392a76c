#include "platform/memory_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace quarrow::platform {

void* MapMemoryBlock(bool hugePages) noexcept {
  // Twice the size, then the ends beyond an aligned block are given back.
  void* mapped = mmap(nullptr, 2 * kMemoryBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t lead = (kMemoryBlockSize - address % kMemoryBlockSize) % kMemoryBlockSize;
  char* block = start + lead;
  if (lead != 0) munmap(start, lead);
  munmap(block + kMemoryBlockSize, kMemoryBlockSize - lead);
  if (hugePages) madvise(block, kMemoryBlockSize, MADV_HUGEPAGE);  // a hint: refused, small pages serve
  return block;
}

void UnmapMemoryBlock(void* block) noexcept { munmap(block, kMemoryBlockSize); }

}  // namespace quarrow::platform
