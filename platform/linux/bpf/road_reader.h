// Runs the task walk's iterator programs and hands their records over.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/linux/bpf/road_record.h"

namespace quarrow::platform::detail {

// Reads the records of every process: processes, working and root
// directories and executables first, then descriptors, then mappings, each
// ascending by PID. sink gets them in batches straight from the read
// buffer. false when the walk cannot run here (no BTF, no task iterators,
// no privilege, a load or verifier failure, a failed read); the program is
// loaded once per process, and a failure to load is remembered.
bool ReadTaskRecords(const std::function<void(const road_record*, std::size_t)>& sink);

// The kernel's dev_t (major << 20 | minor) as stat reports it.
unsigned long long UserDevice(unsigned int kernelDev);

// File systems whose stat answers with another device or inode number than
// the inode carries (per-subvolume devices, stacked file systems): their
// identities are read through /proc as the /proc road reads them.
bool StatDiffersOnFileSystem(unsigned int magic);

}  // namespace quarrow::platform::detail
