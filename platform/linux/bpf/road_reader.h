// Runs the task walk's iterator programs and hands their records over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/linux/bpf/road_record.h"

namespace quarrow::platform::detail {

using RecordSink = std::function<void(const road_record*, std::size_t)>;

// How the descriptors are read: one iterator over all tasks, or one
// iterator per process (Linux 6.1 and later) on several threads. Chosen
// picks by the size of the system; a kernel that does not limit an
// iterator to one process gets the pass over all tasks.
enum class FilePass { kChosen, kAllTasks, kPerProcess };

// Reads the records of every process, ascending by PID within each pass:
// objects gets the processes with their working and root directories and
// executables, then the descriptors, on the calling thread; mappings gets
// the mapped files on a helper thread while the descriptors are read.
// Both get their records in batches, each process's records together.
// false when the walk cannot run here (no BTF, no task iterators, no
// privilege, a load or verifier failure, a failed read); the program is
// loaded once per process, and a failure to load is remembered. ran, when
// given, tells which descriptor pass ran.
//
// With wantedInodes (up to ROAD_WANTED_SLOTS numbers), the descriptor and
// mapping passes may leave out every object with another inode number
// (but those whose identity is read through /proc); narrowed, when given,
// tells whether they did. When the kernel refuses programs written for
// them, the passes report everything.
//
// With places, the descriptor and mapping passes may also leave out what
// lies elsewhere (platform/linux/road_wanted.h). It is asked once, on the
// threads that make the two passes' programs while the process pass runs,
// so it may wait for what it needs; false, or no keys for a pass, leaves
// that pass as it is.
struct WantedPlaces;
using PlacesSource = std::function<bool(WantedPlaces& files, WantedPlaces& mappings)>;
bool ReadTaskRecords(const RecordSink& objects, const RecordSink& mappings, FilePass pass = FilePass::kChosen,
                     FilePass* ran = nullptr, const std::vector<uint64_t>& wantedInodes = {},
                     bool* narrowed = nullptr, const PlacesSource& places = {});

// Loads the kept program now, when this process has not tried yet and
// one is kept for this build and boot; a walk that starts meanwhile waits
// for the load. Without a kept program the first walk loads afresh.
void LoadKeptTaskWalk();

// What a walk will ask ReadTaskRecords for: its wantedInodes, and the
// places its PlacesSource will give (nullptr: none).
struct WalkAim {
  std::vector<uint64_t> inodes;
  const WantedPlaces* files = nullptr;
  const WantedPlaces* mappings = nullptr;
};
// Names the descriptor and mapping programs of those walks at once: a walk
// that asks for exactly the same waits for them and takes them instead of
// making its own. The starter returned, called once the road is chosen,
// makes them from the kept program, each on a thread of its own, when the
// kernel road is taken, and gives them up otherwise; it must be called.
// Replaces what an earlier call named and no walk took.
using StartAhead = std::function<void(bool roadTaken)>;
StartAhead MakeProgramsAhead(const std::vector<WalkAim>& aims);

// Whether per-process iterators on walkThreads threads are expected to
// finish the descriptor pass before one iterator over all tasks does.
bool PerProcessPassPays(std::size_t processes, uint64_t openFiles, unsigned walkThreads);

// The kernel's dev_t (major << 20 | minor) as stat reports it.
unsigned long long UserDevice(unsigned int kernelDev);

// File systems whose stat answers with another device or inode number than
// the inode carries (per-subvolume devices, stacked file systems): their
// identities are read through /proc as the /proc road reads them.
bool StatDiffersOnFileSystem(unsigned int magic);

}  // namespace quarrow::platform::detail
