// Two roads to what every process uses. The /proc road reads each
// process's descriptor links, fdinfo and maps; the kernel road runs a BPF
// iterator program that walks every task's file table, working and root
// directories, executable and mappings inside the kernel and hands back
// fixed-size records in one read. Both give the same records; the kernel
// road needs root (or CAP_BPF and CAP_PERFMON), a kernel with BTF and
// task iterators, and the build's libbpf. When any of that is missing the
// scans take the /proc road by themselves.
//
// QUARROW_ROAD=proc keeps the scans on /proc and QUARROW_ROAD=bpf makes
// them try the kernel road first. Unset, "auto" or any other value tries
// the kernel road only where it is expected to be faster: its loading
// costs a fixed tenth of a second, so it pays on systems with very many
// open files, not on a desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_scan.h"

namespace quarrow::platform {

// Whether the scans should try the kernel road (the environment's choice,
// else the expected cost of both roads on this system).
bool KernelRoadWanted();

// Loads the kernel road's program on a thread of its own when the scans
// are to try the kernel road, so that the load overlaps what the caller
// does before its first walk (checking the paths); the walk waits for it.
// The thread is joined when the owner goes.
struct WalkFocus;
class KernelRoadPreload {
 public:
  KernelRoadPreload();
  ~KernelRoadPreload();
  KernelRoadPreload(const KernelRoadPreload&) = delete;
  KernelRoadPreload& operator=(const KernelRoadPreload&) = delete;

  // Where the query's walks will look, once its paths are known: the
  // inodes the per-file view will focus on (UsageIndex::FocusOn), and the
  // focus the descriptor scan will ask for (nullptr: none). Their programs
  // are then made beside the load, should the kernel road be taken; a walk
  // that asks for something else makes its own.
  void Aim(const std::vector<uint64_t>& fileViewInodes, const WalkFocus* scan);
  // False when Aim does nothing (the /proc road was asked for).
  bool Aims() const { return choice_ != nullptr; }

 private:
  struct Choice;  // whether the kernel road is taken, once weighed
  std::shared_ptr<Choice> choice_;
  std::thread loader_;
};

// "bpf" when the last walk of this process went the kernel road, "proc"
// when it went over /proc or no walk was made.
const char* RoadTakenName();
// Records which road a walk over /proc took (the kernel road records its own).
void NoteProcRoadTaken();

// One use of an object as the per-file view records it (way as in
// platform/usage_index.h).
struct KernelUse {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t pid = 0;
  int32_t way = 0;
};

class KernelUseSink {
 public:
  virtual void Take(const KernelUse* uses, std::size_t count) = 0;

 protected:
  ~KernelUseSink() = default;
};

// Every use by every process but this one, in batches: descriptors, working
// and root directories, executables, and each mapped file once per process
// (executable when any piece is). false when the kernel road cannot run;
// the sink may then have had part of the uses, which the caller drops.
// With wantedInodes, descriptors and mappings of objects with other inode
// numbers may be left out; narrowed tells whether they were. listed, when
// given, gets the processes the walk handed over, ascending.
bool WalkKernelUses(KernelUseSink& sink, const std::vector<uint64_t>& wantedInodes = {}, bool* narrowed = nullptr,
                    std::vector<uint32_t>* listed = nullptr);

// Where the objects a descriptor scan looks for lie, so that the kernel
// road may leave out descriptors and mappings that lie elsewhere.
struct WalkFocus {
  // Descriptors opened through another mount can be left out, but for
  // pipes, sockets, anonymous inodes and pidfds; those left out are
  // counted (DescriptorsLeftOut).
  std::vector<uint64_t> mounts;
  // Or, for file targets: descriptors and mappings of other inode numbers
  // can be left out, wherever they lie (the same counting).
  std::vector<uint64_t> inodes;
  std::vector<uint64_t> devices;  // mapped files on another device (stat form) can be left out
  // On the mount belowMount, objects not below the directory with the
  // inode belowInode can be left out too.
  bool below = false;
  uint64_t belowMount = 0;
  uint64_t belowInode = 0;
};
// Asked once, while the walk lists the processes; false leaves the walk whole.
using WalkFocusSource = std::function<bool(WalkFocus& focus)>;

// What the descriptor scan needs of every process, read by the kernel road
// in one pass: descriptors (identity and open flags), working and root
// directories, executables and mapped files. Paths are not part of it;
// they are read through /proc only for the objects that are asked for.
class KernelSnapshot {
 public:
  struct Data;
  struct Object;  // one descriptor, working or root directory or executable
  explicit KernelSnapshot(std::unique_ptr<Data> data);
  ~KernelSnapshot();
  KernelSnapshot(const KernelSnapshot&) = delete;
  KernelSnapshot& operator=(const KernelSnapshot&) = delete;

  // nullptr when the kernel road cannot run here. With focus, the
  // snapshot may hold only the descriptors and mappings the focus names
  // (and the processes' working and root directories and executables).
  static std::unique_ptr<KernelSnapshot> Take(const WalkFocusSource& focus = {});
  // As Take, but where the kernel reads the descriptors with one iterator
  // per process, the snapshot comes as soon as the processes are listed:
  // each process's descriptors are then read when its table is opened
  // (RoadFdTable::Open, once per process, on any thread, several at once),
  // and FinishTables ends the walk.
  static std::unique_ptr<KernelSnapshot> TakeAsRead(const WalkFocusSource& focus = {});
  // Called once every table that is to be read has been opened: waits for
  // the rest of the walk; DescriptorsLeftOut and DescriptorsCountedOnly
  // count from then on. A table whose read failed was read through /proc,
  // and so are the mappings when their pass failed. No effect on a
  // snapshot taken whole.
  void FinishTables();
  // Whether the mappings are known, without waiting: from the end of the
  // walk's mapping pass on, RoadProcessView::ReadMappings may be called
  // (on any thread, before FinishTables). Always so on a snapshot taken
  // whole.
  bool MappingsKnown();
  // Waits until they are known.
  void WaitForMappings();

  // The processes, ascending: the kernel's, and any /proc lists besides,
  // whose tables (RoadFdTable, RoadProcessView) are read through /proc.
  const std::vector<uint32_t>& pids() const;

  // How many descriptors of the listed processes a focused walk left out:
  // none of them is a pipe, socket, anonymous inode or pidfd, and none is
  // this process's.
  uint64_t DescriptorsLeftOut() const;

  // How many pipes, anonymous inodes and pidfds the listed processes hold:
  // counted, not kept (RoadFdTable lists none of them).
  uint64_t DescriptorsCountedOnly() const;
  // Mapped files are read with their paths (from /proc/PID/maps) only for
  // processes that map something on one of these devices; call before the
  // scan starts.
  void WantMappingsOn(uint64_t dev);

  const Data& data() const { return *data_; }

 private:
  std::unique_ptr<Data> data_;
};

// What a thread keeps from one table to the next: a snapshot that reads
// the tables as they are opened reads each into it.
class RoadTableBuffer {
 public:
  RoadTableBuffer();
  ~RoadTableBuffer();
  RoadTableBuffer(const RoadTableBuffer&) = delete;
  RoadTableBuffer& operator=(const RoadTableBuffer&) = delete;

  struct Parts;

 private:
  friend class RoadFdTable;
  std::unique_ptr<Parts> parts_;
};

// The descriptor table of one process, from the snapshot when there is
// one, else from /proc/PID/fd: the same calls as FdDirectory. A table read
// into buffer is valid until the buffer takes the next one; without a
// buffer the table keeps its own.
class RoadFdTable {
 public:
  static RoadFdTable Open(const KernelSnapshot* snapshot, uint32_t pid, int* error,
                          RoadTableBuffer* buffer = nullptr);

  bool valid() const;
  uint32_t pid() const { return pid_; }
  int List(std::vector<int>& fds) const;
  int Stat(int fd, FileIdentity& out) const;
  int ReadLink(int fd, std::string& out) const;
  int ReadFlags(int fd, uint32_t& flags) const;
  // PID 2 and the threads the kernel runs.
  bool IsKernelThread() const;

 private:
  const KernelSnapshot* snapshot_ = nullptr;
  std::size_t process_ = 0;  // index of the process in the snapshot
  uint32_t pid_ = 0;
  const KernelSnapshot::Object* fds_ = nullptr;  // ascending by descriptor
  std::size_t fdCount_ = 0;
  std::unique_ptr<RoadTableBuffer> ownBuffer_;
  mutable FdDirectory dir_;  // from the snapshot: opened for the first link read
  mutable int dirError_ = 0;
  const FdDirectory* Directory() const;
};

// A mapped file as the kernel's walk saw it, without its name.
struct MappedObject {
  uint64_t dev = 0;  // stat form
  uint64_t ino = 0;
  uint32_t mountId = 0;  // the mount its name is read through
  uint32_t nlink = 0;
  bool executable = false;  // some piece of it is mapped executable
};

// What one process holds besides descriptors, from the snapshot when there
// is one, else from /proc/PID: the same calls as ProcessDirectory.
class RoadProcessView {
 public:
  static RoadProcessView Open(const KernelSnapshot* snapshot, uint32_t pid, int* error);

  bool valid() const;
  int StatLink(const char* name, FileIdentity& out) const;
  int ReadLink(const char* name, std::string& out) const;
  int ReadMappings(std::vector<MappedFile>& out) const;
  // The objects ReadMappings would name, from the snapshot: one per object
  // on the devices of interest, in the order /proc/PID/maps lists them. A
  // name read through any other mapping of the object would be the same.
  // false when the snapshot cannot tell (none, or a mapping whose identity
  // or name only /proc gives): ReadMappings has to be read.
  bool KernelMappings(std::vector<MappedObject>& out) const;

 private:
  const KernelSnapshot* snapshot_ = nullptr;
  std::size_t process_ = 0;
  uint32_t pid_ = 0;
  mutable ProcessDirectory dir_;
  mutable int dirError_ = 0;
  const ProcessDirectory* Directory() const;
};

}  // namespace quarrow::platform
