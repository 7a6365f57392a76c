#include "engine/record_memory.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/memory_blocks.h"

namespace quarrow {

#if defined(__SANITIZE_ADDRESS__)

// The sanitizers watch the ordinary heap only: each record keeps its own.
void* AllocateRecord(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }
void FreeRecord(void* record) noexcept { ::operator delete(record); }

#else

namespace {

using platform::kMemoryBlockSize;

// At the start of each block: its records alive, plus one while a thread
// still carves from it.
struct RecordBlockHeader {
  std::atomic<std::size_t> holds{1};
};

constexpr std::size_t kRecordHeaderSize = 64;  // a cache line of its own
constexpr std::size_t kRecordAlignment = alignof(std::max_align_t);
// A thread's first block is used this far only, in small pages, so that a
// small query touches a few pages instead of a whole huge one.
constexpr std::size_t kFirstRecordBlockUse = std::size_t{256} << 10;

void ReleaseRecordBlock(RecordBlockHeader* header) noexcept {
  if (header != nullptr && header->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~RecordBlockHeader();
    platform::UnmapMemoryBlock(header);
  }
}

class ThreadRecordBlock {
 public:
  ThreadRecordBlock() = default;
  ThreadRecordBlock(const ThreadRecordBlock&) = delete;
  ThreadRecordBlock& operator=(const ThreadRecordBlock&) = delete;
  ~ThreadRecordBlock() { ReleaseRecordBlock(header_); }

  void* Carve(std::size_t size) noexcept {
    size = (size + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
    if (size > kFirstRecordBlockUse - kRecordHeaderSize) return nullptr;
    if (header_ == nullptr || static_cast<std::size_t>(end_ - next_) < size) {
      void* block = platform::MapMemoryBlock(taken_ > 0);
      if (block == nullptr) return nullptr;
      ReleaseRecordBlock(header_);
      header_ = new (block) RecordBlockHeader;
      next_ = static_cast<char*>(block) + kRecordHeaderSize;
      end_ = static_cast<char*>(block) + (taken_ > 0 ? kMemoryBlockSize : kFirstRecordBlockUse);
      ++taken_;
    }
    header_->holds.fetch_add(1, std::memory_order_relaxed);
    void* record = next_;
    next_ += size;
    return record;
  }

 private:
  RecordBlockHeader* header_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t taken_ = 0;
};

thread_local ThreadRecordBlock tRecordBlock;

}  // namespace

void* AllocateRecord(std::size_t size) noexcept { return tRecordBlock.Carve(size); }

void FreeRecord(void* record) noexcept {
  if (record == nullptr) return;
  const auto address = reinterpret_cast<std::uintptr_t>(record);
  ReleaseRecordBlock(reinterpret_cast<RecordBlockHeader*>(address - address % kMemoryBlockSize));
}

#endif

}  // namespace quarrow
