// Readers of the per-process descriptor tables under /proc, one concern
// each: which processes exist, which descriptors one holds, what object a
// descriptor refers to, its final path, and how it was opened; plus the
// mount table and the devices of objects that are not file-system objects.
//
// None of these readers looks a name up on the file system a descriptor
// lives on: the object is reached through the /proc link and its
// attributes are read with AT_STATX_DONT_SYNC, so a hung network or FUSE
// mount answers from what the kernel already caches. StatPath is the one
// exception (it walks the path it is given) and may block on such a mount.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarrow::platform {

// What a descriptor (or a path) refers to.
struct FileIdentity {
  uint64_t dev = 0;        // device of the file system (makedev form)
  uint64_t ino = 0;
  uint32_t mode = 0;       // type bits and permissions
  uint32_t nlink = 0;
  uint64_t mountId = 0;    // the mount the object was reached through
  bool hasMountId = false; // false on kernels that do not report it
  uint64_t rdev = 0;       // the device a device node stands for
};

// The id of this process.
uint32_t CurrentProcessId();

// Numeric entries of /proc, in the order the kernel lists them. false when
// /proc cannot be read.
bool ListProcessIds(std::vector<uint32_t>& pids);

// An open /proc/PID/fd directory; closes itself.
class FdDirectory {
 public:
  FdDirectory() = default;
  ~FdDirectory();
  FdDirectory(FdDirectory&& other) noexcept;
  FdDirectory& operator=(FdDirectory&& other) noexcept;
  FdDirectory(const FdDirectory&) = delete;
  FdDirectory& operator=(const FdDirectory&) = delete;

  // error receives 0 or errno: ENOENT when the process has gone, EACCES or
  // EPERM when its table may not be read.
  static FdDirectory Open(uint32_t pid, int* error);

  bool valid() const { return dir_ >= 0; }
  uint32_t pid() const { return pid_; }

  // Descriptor numbers in the order the kernel lists them (ascending).
  // Returns 0 or errno.
  int List(std::vector<int>& fds) const;
  // Identity of the object behind descriptor fd. Returns 0 or errno
  // (ENOENT when the descriptor was closed meanwhile).
  int Stat(int fd, FileIdentity& out) const;
  // The link text of the descriptor: the final path of a file-system
  // object as the kernel names it, " (deleted)" suffix included. Returns 0
  // or errno (ENAMETOOLONG for a path the kernel cannot spell out).
  int ReadLink(int fd, std::string& out) const;
  // The open flags of descriptor fd: for one that cannot write, O_RDONLY
  // or O_PATH as the mode of its /proc link tells; for a writable one the
  // "flags" value of /proc/PID/fdinfo/FD. Returns 0 or errno.
  int ReadFlags(int fd, uint32_t& flags) const;

 private:
  int dir_ = -1;
  mutable int infoDir_ = -1;  // /proc/PID/fdinfo, opened on first use
  uint32_t pid_ = 0;
};

// A file-backed mapping of a process, once per mapped object.
struct MappedFile {
  uint64_t dev = 0;
  uint64_t ino = 0;
  std::string path;  // as the kernel names it, " (deleted)" included
  bool executable = false;  // some piece of it is mapped executable
};

// An open /proc/PID directory, for what a process holds besides its
// descriptors: working directory ("cwd"), root ("root"), executable
// ("exe") and mapped files. Like FdDirectory, nothing here looks a name up
// on the file system the object lives on.
class ProcessDirectory {
 public:
  ProcessDirectory() = default;
  ~ProcessDirectory();
  ProcessDirectory(ProcessDirectory&& other) noexcept;
  ProcessDirectory& operator=(ProcessDirectory&& other) noexcept;
  ProcessDirectory(const ProcessDirectory&) = delete;
  ProcessDirectory& operator=(const ProcessDirectory&) = delete;

  // error receives 0 or errno (ENOENT when the process has gone).
  static ProcessDirectory Open(uint32_t pid, int* error);
  bool valid() const { return dir_ >= 0; }

  // Identity and link text of "cwd", "root" or "exe". Return 0 or errno.
  int StatLink(const char* name, FileIdentity& out) const;
  int ReadLink(const char* name, std::string& out) const;
  // The distinct mapped files. Returns 0 or errno.
  int ReadMappings(std::vector<MappedFile>& out) const;

 private:
  int dir_ = -1;
};

// Identity of the object a path names, following symbolic links. Walks
// the path: may block on a hung mount. Returns 0 or errno.
int StatPath(const std::string& path, FileIdentity& out);

struct MountEntry {
  uint64_t id = 0;
  uint64_t dev = 0;        // makedev(major, minor)
  std::string mountPoint;  // unescaped
};

// The mounts of this process's mount namespace (/proc/self/mountinfo).
bool ReadMounts(std::vector<MountEntry>& mounts);

// Devices of the kernel's internal file systems for pipes, sockets,
// anonymous inodes and process descriptors, found by making one object of
// each kind in this process. A descriptor on one of them is not a
// file-system object.
std::vector<uint64_t> PseudoObjectDevices();

}  // namespace quarrow::platform
