// Matching one open descriptor against the query targets: pure logic over
// identities and paths that the platform layer has read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"
#include "engine/query_target.h"
#include "platform/fd_scan.h"

namespace quarrow {

// A target ready for matching. File targets compare (dev, ino); volume
// targets the mount a descriptor was opened through; directory targets
// compare final paths, but only for descriptors on a mount that can lie
// below the directory (its own mount and the mounts inside it).
struct TargetMatcher {
  int32_t kind = 0;
  std::string path;
  platform::FileIdentity id;
  bool known = false;                 // the target's identity could be read
  std::vector<uint64_t> mountIds;     // directory: mounts that may hold files below it
  std::vector<uint64_t> devices;      // the same by device, for kernels without mount ids
};

// identity is nullptr when the target could not be examined; such a
// target matches nothing.
TargetMatcher PrepareTarget(const QueryTarget& target, const platform::FileIdentity* identity,
                            const std::vector<platform::MountEntry>& mounts);

// True when path is dir itself or lies below it ("/a/bc" is not below
// "/a/b"), by the system's rules for names (platform/path_compare.h).
bool PathIsAtOrBelow(std::string_view path, std::string_view dir);

// The path of a descriptor's link text: a deleted object's " (deleted)"
// suffix is dropped (only when the object really is deleted, so a file
// whose name ends that way keeps its name).
std::string_view FinalPathFromLink(std::string_view link, bool deleted);

// Regular file, directory or block device.
bool IsDiskObject(uint32_t mode);
// Any object with a file type: what a holder can keep busy (FIFOs and
// device nodes included). Anonymous inodes carry no type.
bool IsTypedObject(uint32_t mode);

// Whether every descriptor on this object reads back the same final path,
// so that one reading can stand for the others: a directory or a regular
// file with exactly one name, told apart by its mount (bind mounts show
// one object under several paths). A deleted file (no name) does not
// qualify, nor does anything on a kernel that does not report mounts.
bool FinalPathIsShared(const platform::FileIdentity& id);
// "File", "Directory", "Device" (block or character), "FIFO" or "Socket";
// empty for an object without a type.
std::string_view HandleTypeName(uint32_t mode);
// Access mask of the open flags: read 0x1, write 0x2, both 0x3, append
// adds 0x4; a path-only descriptor (O_PATH) has mask 0.
uint32_t AccessMaskFromOpenFlags(uint32_t flags);
// The mode of a descriptor with that access mask (append wins over write).
DescriptorMode DescriptorModeFromAccessMask(uint32_t mask);

// Index of the first target the descriptor matches, or -1. finalPath()
// returns the descriptor's final path or nullptr when it cannot be read;
// it is called only when a directory target needs the path.
template <typename FinalPath>
int MatchDescriptor(const std::vector<TargetMatcher>& targets, const platform::FileIdentity& fd,
                    FinalPath&& finalPath);

bool IsCandidateForDirectory(const TargetMatcher& target, const platform::FileIdentity& fd);
bool MatchesByIdentity(const TargetMatcher& target, const platform::FileIdentity& fd);

template <typename FinalPath>
int MatchDescriptor(const std::vector<TargetMatcher>& targets, const platform::FileIdentity& fd,
                    FinalPath&& finalPath) {
  if (!IsTypedObject(fd.mode)) return -1;
  for (size_t i = 0; i < targets.size(); ++i) {
    const TargetMatcher& target = targets[i];
    if (!target.known) continue;
    if (target.kind == kTargetDirectory) {
      if (!IsCandidateForDirectory(target, fd)) continue;
      const std::string* path = finalPath();
      if (path != nullptr && PathIsAtOrBelow(*path, target.path)) return static_cast<int>(i);
    } else if (MatchesByIdentity(target, fd)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace quarrow
