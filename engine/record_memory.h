// Memory for holder records. A query makes tens of thousands of them at
// once, and every fresh page of the heap costs a page fault: records are
// carved from large blocks that each thread takes for itself, most of
// them backed by huge pages, and a block is given back when its last
// record is freed, on whichever thread.
#pragma once

#include <cstddef>

namespace quarrow {

// size bytes aligned for any record; nullptr when memory runs out.
void* AllocateRecord(std::size_t size) noexcept;
// Takes back what AllocateRecord gave.
void FreeRecord(void* record) noexcept;

}  // namespace quarrow
