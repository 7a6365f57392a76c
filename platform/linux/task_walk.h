// The kernel road's walk in steps, for a reader that takes each process's
// descriptors on threads of its own as soon as they are read, instead of
// all of them in PID order (ReadTaskRecords).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/process_chunks.h"

namespace quarrow::platform::detail {

class TaskWalk {
 public:
  virtual ~TaskWalk() = default;  // waits for the mapping pass

  // The process pass: objects gets the processes with their working and
  // root directories and executables on the calling thread, and the
  // descriptor program is made meanwhile. The mapping pass starts beside
  // and hands its records to mappings on a thread of its own until Finish.
  // Both sinks must stay valid until then. false when the walk cannot run
  // here; Finish then drops what was loaded. Arguments as ReadTaskRecords.
  virtual bool Start(const RecordSink& objects, const RecordSink& mappings, FilePass pass,
                     const std::vector<uint64_t>& wantedInodes, const PlacesSource& places) = 0;

  // Whether the descriptors are read with one iterator per process, so
  // that ReadProcess may be called.
  virtual bool perProcess() const = 0;
  // The descriptor records of one process appended to out; on any
  // thread, several at once.
  virtual ProcessRead ReadProcess(uint32_t pid, RecordBuffer& out) const = 0;
  // Every process's descriptor records to objects on the calling thread,
  // ascending by PID: read per process on the walk's threads, or with one
  // iterator over all tasks.
  virtual bool ReadFiles(const RecordSink& objects) = 0;
  // Whether the mapping pass has ended, without waiting; read then tells
  // whether it read every mapping.
  virtual bool MappingsEnded(bool& read) const = 0;
  // Waits until the mapping pass has ended.
  virtual void WaitForMappings() const = 0;

  // Waits for the mapping pass. false when the walk did not start, the
  // descriptors were not read (filesRead) or the mappings could not be;
  // the loaded program is dropped then, so that the next walk loads again.
  virtual bool Finish(bool filesRead) = 0;
  // Whether a pass left out objects by inode or place (after Finish).
  virtual bool narrowed() const = 0;
};

// A walk for this build: one that never starts where the kernel road is
// not built in.
std::unique_ptr<TaskWalk> NewTaskWalk();

}  // namespace quarrow::platform::detail
