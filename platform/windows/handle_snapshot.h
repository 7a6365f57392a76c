// The system's handle table, read once per scan: every handle of every
// process with its granted access and whether its object is a file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quarrow::platform::windows {

struct HeldHandle {
  uint64_t value = 0;   // the handle's value in its process
  uint32_t access = 0;  // granted access mask
  bool isFile = false;  // the object type is the file type
};

class HandleSnapshot {
 public:
  // The table as it stands now; nullptr when it cannot be read (the
  // functions are missing, the table outgrows 256 MiB, the file object
  // type cannot be told).
  static std::shared_ptr<const HandleSnapshot> Take();

  // Processes holding handles, ascending; the system's own (0 and 4) left out.
  const std::vector<uint32_t>& pids() const { return pids_; }
  // The handles of one process, ascending by value; empty for a process
  // the snapshot did not see.
  const std::vector<HeldHandle>& HandlesOf(uint32_t pid) const;

 private:
  std::vector<uint32_t> pids_;
  std::vector<std::vector<HeldHandle>> handles_;  // parallel to pids_
};

// The snapshot the last process listing took; FdDirectory reads the handle
// lists of its process from it, so one scan reads the table once.
std::shared_ptr<const HandleSnapshot> LatestSnapshot();
void KeepLatestSnapshot(std::shared_ptr<const HandleSnapshot> snapshot);

}  // namespace quarrow::platform::windows
