// Which processes use a file: one walk over /proc collects the identity
// (device, inode) of every open descriptor, file-backed mapping, working
// directory, root and executable of every readable process, with the way
// it is used (descriptor number, kind of use); a probe is then a look-up. Processes that vanish or cannot be read are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarrow::platform {

// One way a process uses an object: a descriptor (its number, 0 or more)
// or one of the uses below.
inline constexpr int32_t kUseCwd = -1;
inline constexpr int32_t kUseRoot = -2;
inline constexpr int32_t kUseExe = -3;
inline constexpr int32_t kUseMapExecutable = -4;  // mapped, some piece executable
inline constexpr int32_t kUseMapData = -5;        // mapped, no piece executable
inline constexpr int32_t kUseUnnamed = -6;        // in use in a way the system does not name

struct ObjectUse {
  uint32_t pid = 0;
  int32_t way = 0;
};

class UsageIndex {
 public:
  // threads 0 picks a count from the machine's cores.
  explicit UsageIndex(int threads = 0);
  ~UsageIndex();
  UsageIndex(const UsageIndex&) = delete;
  UsageIndex& operator=(const UsageIndex&) = delete;

  // Fills pids (ascending, unique; this process left out) with the users
  // of path. The walk over /proc happens at the first call that gets this
  // far. Returns 0, or the engine code when path itself cannot be examined
  // (2 missing, 5 denied, ...); then pids is empty.
  int Users(const std::string& path, std::vector<uint32_t>& pids);
  // The same for an object whose identity the caller already has; the path
  // is not looked up again. Returns 0 or the engine code (8 out of memory).
  int UsersOf(uint64_t dev, uint64_t ino, std::vector<uint32_t>& pids);
  // Every use of the object, by PID and then way (descriptors after the
  // other uses, in ascending number). Returns 0 or the engine code.
  int UsesOf(uint64_t dev, uint64_t ino, std::vector<ObjectUse>& uses);
  // The same for the object path names, whose identity is (dev, ino):
  // where the system is asked by name (Windows) the path is used, here
  // the identity.
  int UsesOfObject(const std::string& path, uint64_t dev, uint64_t ino, std::vector<ObjectUse>& uses);

  // Before the first probe: the probes are expected to be of objects with
  // these inode numbers, so the walk may leave out every other object. A
  // probe of another inode still gets a full answer (the walk is made
  // again in full).
  void FocusOn(std::vector<uint64_t> inodes);

  // Processes the walk could not look into (other users' processes when
  // this one is not privileged); 0 before the walk.
  int32_t UninspectedProcesses() const;
  // The engine code of the first shortage (descriptors, memory) that kept
  // the walk from reading a process, or of the failure that kept it from
  // listing the processes at all; 0 when there was none.
  int ResourceError() const;

  bool built() const;
  // Walks over /proc made by every index of this process so far.
  static uint64_t BuildCount();

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

}  // namespace quarrow::platform
