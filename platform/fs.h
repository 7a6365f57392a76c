// File-system calls of the engine: the current directory, attributes,
// canonical paths, mount points and directory listings. Errors come back
// as the engine's codes (platform/errno_map.h), never as exceptions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fd_scan.h"

namespace quarrow::platform {

// The process's current directory; error receives the engine code on
// failure (for example a directory that was removed).
bool CurrentDirectory(std::string& out, int& error);

struct PathAttributes {
  int error = 0;  // 0 when the path could be examined
  bool isDirectory = false;
};

// Attributes of path, following symbolic links. Cached attributes are
// accepted (no revalidation round trip on network file systems).
PathAttributes ReadPathAttributes(const std::string& path);

// The path with every symbolic link resolved; error on failure.
bool CanonicalPath(const std::string& path, std::string& out, int& error);

struct PathCheck {
  int error = 0;  // 0 when the path could be examined
  bool isDirectory = false;
  // The object's name as the kernel spells it: every symbolic link and
  // ".." resolved in order, " (deleted)" after a file that has no name
  // left, "pipe:[N]"-style for an object that never had one.
  std::string canonical;
  FileIdentity identity;  // what stat of the path reaches
  bool deleted = false;   // the object has no name left
};

// Attributes and canonical path of path, examined in a short-lived child
// process. On a hung FUSE mount a request the server has taken blocks
// uninterruptibly, even a fatal signal waits for it; were a thread of this
// process to block there, the process could not exit. The child blocks
// instead while this call waits in an interruptible read, so the caller
// may give up on it (from another thread) and the process still exits.
// Names that mean "this process" (/proc/self, /dev/stdin, /dev/fd/N, ...)
// are read as this process's, not the child's. Falls back to checking in
// this process when no child can be started.
PathCheck CheckPathInChild(const std::string& path);

// The same in two steps, so that a caller that stops waiting can end the
// child: Wait (on one thread) starts the child, reads its answer and reaps
// it; Abandon (from any other thread, while the object lives) sends the
// child SIGKILL, or keeps it from starting. A child stuck in an
// uninterruptible wait on the mount dies when that wait ends.
class ChildPathCheck {
 public:
  explicit ChildPathCheck(const std::string& path);
  ~ChildPathCheck();
  ChildPathCheck(const ChildPathCheck&) = delete;
  ChildPathCheck& operator=(const ChildPathCheck&) = delete;

  PathCheck Wait();
  void Abandon();

 private:
  std::string path_;                 // as the child spells it
  std::atomic<int> pidfd_{-1};       // written by the kernel when the child starts
  std::atomic<bool> abandoned_{false};
};

// The check of CheckPathInChild made in this process, where it cannot
// hang: only when the path's walk stays on file systems that the kernel
// answers for from memory or a local disk (tmpfs, proc, ext4, ...), never
// on one a server answers for (network, FUSE). false when that cannot be
// shown, with nothing looked up on such a file system; the caller then
// checks in a child. isMountPoint tells whether check.canonical is a mount
// point, as IsMountPoint would.
bool CheckPathInProcess(const std::string& path, PathCheck& check, bool& isMountPoint);

// CheckPathInChild awaited for at most limitMs on a thread of its own, for
// callers that have no time-out of their own and must stay responsive. A
// check that does not finish in time fails with ETIMEDOUT (its thread
// keeps waiting for the child and touches nothing of the caller's); one
// that cannot be given a thread fails with EAGAIN rather than block.
PathCheck CheckPathWithin(const std::string& path, uint32_t limitMs);

// The spelling of path that the check child, a process of its own, must
// use to reach what path means for process pid.
std::string PathForChildCheck(const std::string& path, uint32_t pid);

// True when path (absolute, canonical) is a mount point of this process's
// mount namespace, "/" included.
bool IsMountPoint(const std::string& path);

struct DirectoryEntry {
  std::string_view name;
  bool isDirectory = false;  // also true for a link that leads to a directory
};

// Lists the entries of dir in the order the file system returns them,
// without "." and "..". visit returns false to stop. Returns 0 or the
// engine code of the failure to open the directory.
int ListDirectory(const std::string& dir, const std::function<bool(const DirectoryEntry&)>& visit);

}  // namespace quarrow::platform
