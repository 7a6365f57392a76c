// Reading the records of many processes on several threads while the
// calling thread takes them in, in the order of the processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/bpf/road_reader.h"

namespace quarrow::platform::detail {

// Records appended as bytes straight from reads (a record may arrive in
// two pieces), in storage that is not cleared first and is kept from one
// chunk to the next.
class RecordBuffer {
 public:
  // Room for at least bytes more past what is held; its start.
  char* Room(std::size_t bytes);
  std::size_t room() const { return capacity_ * sizeof(road_record) - held_; }
  void Grew(std::size_t bytes) { held_ += bytes; }
  // Drops a piece of a record left at the end; whether there was one.
  bool DropPartial();
  void Append(const road_record& record);

  const road_record* records() const { return records_.get(); }
  std::size_t count() const { return held_ / sizeof(road_record); }
  std::size_t bytes() const { return held_; }
  std::size_t capacityBytes() const { return capacity_ * sizeof(road_record); }
  void Clear() { held_ = 0; }
  // Clears and gives the storage back.
  void Free();

 private:
  std::unique_ptr<road_record[]> records_;
  std::size_t capacity_ = 0;  // in records
  std::size_t held_ = 0;      // in bytes
};

// How reading one process went: its records were appended; it ended before
// it could be read (nothing appended); or the read failed.
enum class ProcessRead { kRead, kGone, kFailed };

// Appends the records of one process to out. Called on several threads at
// once, each with a buffer of its own.
using ProcessReader = std::function<ProcessRead(uint32_t pid, RecordBuffer& out)>;

// Reads the processes of pids on up to threads worker threads, a few
// contiguous chunks at a time, and hands each chunk's records to sink on
// the calling thread, chunks in the order of pids. A chunk holds as many
// processes as come to about 256 KiB of records at expectedRecords in all
// (0: not known). Chunks read ahead of the one being handed on are bounded
// in number and in bytes, so that memory stays near a few megabytes
// however many records there are. false when a read fails or sink throws;
// every worker has stopped either way. Without a thread to read on, reads
// and hands on by turns on the calling thread.
bool ReadProcessesInOrder(const std::vector<uint32_t>& pids, unsigned threads, uint64_t expectedRecords,
                          const ProcessReader& read, const RecordSink& sink);

}  // namespace quarrow::platform::detail
