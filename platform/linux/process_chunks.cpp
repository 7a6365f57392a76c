#include "platform/linux/process_chunks.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarrow::platform::detail {

char* RecordBuffer::Room(std::size_t bytes) {
  if (room() < bytes) {
    const std::size_t wanted = (held_ + bytes + sizeof(road_record) - 1) / sizeof(road_record);
    const std::size_t capacity = std::max(wanted, capacity_ + capacity_ / 2);
    std::unique_ptr<road_record[]> grown(new road_record[capacity]);
    if (held_ > 0) std::memcpy(static_cast<void*>(grown.get()), records_.get(), held_);
    records_ = std::move(grown);
    capacity_ = capacity;
  }
  return reinterpret_cast<char*>(records_.get()) + held_;
}

bool RecordBuffer::DropPartial() {
  const std::size_t partial = held_ % sizeof(road_record);
  held_ -= partial;
  return partial != 0;
}

void RecordBuffer::Append(const road_record& record) {
  std::memcpy(Room(sizeof record), &record, sizeof record);
  held_ += sizeof record;
}

void RecordBuffer::Free() {
  records_.reset();
  capacity_ = 0;
  held_ = 0;
}

namespace {

// Records read ahead of the chunk being handed on: past this, a thread
// waits before it starts another chunk (the next one to hand on excepted).
constexpr std::size_t kAheadBytes = 2u << 20;
// What a chunk is meant to hold, and the most a chunk buffer keeps for the
// next chunk (a larger one, grown by a process with very many descriptors,
// is given back).
constexpr std::size_t kChunkBytes = 256u << 10;
constexpr std::size_t kKeptBytes = 1u << 20;

// Several chunks per thread, so that a thread that met large tables does
// not hold up the others for long; about kChunkBytes of records each, so
// that the chunks in flight stay small; a few processes, so that handing
// chunks over costs little beside their reads.
std::size_t ProcessesPerChunk(std::size_t processes, unsigned threads, uint64_t expectedRecords) {
  std::size_t perChunk = processes / (std::size_t{threads} * 8);
  if (expectedRecords > 0 && processes > 0) {
    const uint64_t perProcess = std::max<uint64_t>(1, expectedRecords / processes);
    perChunk = std::min<std::size_t>(perChunk, kChunkBytes / sizeof(road_record) / perProcess);
  }
  return std::clamp<std::size_t>(perChunk, 1, 32);
}

class ChunkPass {
 public:
  ChunkPass(const std::vector<uint32_t>& pids, unsigned threads, uint64_t expectedRecords, const ProcessReader& read)
      : pids_(pids),
        read_(read),
        perChunk_(ProcessesPerChunk(pids.size(), threads, expectedRecords)),
        chunks_((pids.size() + perChunk_ - 1) / perChunk_),
        slots_(std::max<std::size_t>(2, std::size_t{threads} * 2)) {}

  std::size_t chunks() const { return chunks_; }

  // A worker: takes the next chunk while there is one and room for it.
  void Work() noexcept {
    for (;;) {
      std::size_t chunk = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || next_ == chunks_ || Room(); });
        if (stopped_ || next_ == chunks_) return;
        chunk = next_++;
      }
      Slot& slot = slots_[chunk % slots_.size()];
      const bool read = Fill(chunk, slot.records);
      const std::lock_guard<std::mutex> lock(mutex_);
      slot.state = read ? State::kRead : State::kFailed;
      ahead_ += slot.records.bytes();
      changed_.notify_all();
    }
  }

  // Hands each chunk to sink in order as it is read.
  bool Take(const RecordSink& sink) {
    for (std::size_t chunk = 0; chunk < chunks_; ++chunk) {
      Slot& slot = slots_[chunk % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.state != State::kEmpty; });
        if (slot.state == State::kFailed) return FailLocked();
        ahead_ -= slot.records.bytes();
      }
      try {
        if (slot.records.count() > 0) sink(slot.records.records(), slot.records.count());
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return FailLocked();
      }
      Release(slot.records);
      const std::lock_guard<std::mutex> lock(mutex_);
      slot.state = State::kEmpty;
      ++taken_;
      changed_.notify_all();
    }
    return true;
  }

  // Reads and hands on by turns on the calling thread.
  bool Alternate(const RecordSink& sink) {
    RecordBuffer& records = slots_[0].records;
    for (std::size_t chunk = 0; chunk < chunks_; ++chunk) {
      if (!Fill(chunk, records)) return false;
      try {
        if (records.count() > 0) sink(records.records(), records.count());
      } catch (...) {
        return false;
      }
    }
    return true;
  }

  void Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  enum class State { kEmpty, kRead, kFailed };
  struct Slot {
    RecordBuffer records;
    State state = State::kEmpty;  // guarded by mutex_
  };

  // Whether chunk next_ may start: its slot is free, and the records read
  // ahead leave room, unless it is the next one to hand on.
  bool Room() const { return next_ < taken_ + slots_.size() && (next_ == taken_ || ahead_ <= kAheadBytes); }

  // Ends the pass as a failure; mutex_ is held.
  bool FailLocked() {
    stopped_ = true;
    changed_.notify_all();
    return false;
  }

  bool Fill(std::size_t chunk, RecordBuffer& out) noexcept {
    out.Clear();
    const std::size_t end = std::min(pids_.size(), (chunk + 1) * perChunk_);
    try {
      for (std::size_t i = chunk * perChunk_; i < end; ++i) {
        if (read_(pids_[i], out) == ProcessRead::kFailed) return false;
      }
    } catch (...) {
      return false;
    }
    return true;
  }

  static void Release(RecordBuffer& records) {
    if (records.capacityBytes() > kKeptBytes)
      records.Free();
    else
      records.Clear();
  }

  const std::vector<uint32_t>& pids_;
  const ProcessReader& read_;
  const std::size_t perChunk_;
  const std::size_t chunks_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;    // guarded by mutex_: the next chunk to start
  std::size_t taken_ = 0;   // guarded by mutex_: chunks handed on
  std::size_t ahead_ = 0;   // guarded by mutex_: bytes read and not yet handed on
  bool stopped_ = false;    // guarded by mutex_
};

}  // namespace

bool ReadProcessesInOrder(const std::vector<uint32_t>& pids, unsigned threads, uint64_t expectedRecords,
                          const ProcessReader& read, const RecordSink& sink) {
  if (pids.empty()) return true;
  threads = std::max(threads, 1u);
  ChunkPass pass(pids, threads, expectedRecords, read);
  const std::size_t wanted = std::min<std::size_t>(threads, pass.chunks());
  std::vector<std::thread> workers;
  try {
    workers.reserve(wanted);
    while (workers.size() < wanted) workers.emplace_back([&] { pass.Work(); });
  } catch (const std::exception&) {
    // Fewer threads than asked for still finish the pass.
  }
  if (workers.empty()) return pass.Alternate(sink);
  const bool ok = pass.Take(sink);
  if (!ok) pass.Stop();
  for (std::thread& worker : workers) worker.join();
  return ok;
}

}  // namespace quarrow::platform::detail
