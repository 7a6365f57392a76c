// The kernel road's descriptor and mapping passes read with one iterator
// per process give the records the pass over all tasks gives, and a
// process that ends or starts during the walk is met as on that pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/road_wanted.h"
#include "platform/scan_road.h"
#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"

namespace quarrow::platform::detail {
namespace {

using testsupport::HeldProcess;

struct Walk {
  bool ok = false;
  bool narrowed = false;
  FilePass ran = FilePass::kChosen;
  std::vector<uint32_t> listed;                          // process records, in order
  std::map<uint32_t, std::vector<road_record>> objects;  // per process, in order
  std::map<uint32_t, std::vector<road_record>> mappings;
  std::vector<uint32_t> descriptorOrder;  // each process once, as its descriptors came
  std::vector<road_record> stream;        // every object record, as it came
};

// onListed runs for each process record as it comes, during the process
// pass, before any descriptor is read.
Walk WalkOnce(FilePass pass, const std::function<void(uint32_t pid)>& onListed = {},
              const std::vector<uint64_t>& wanted = {}, const PlacesSource& places = {}) {
  Walk walk;
  walk.ok = ReadTaskRecords(
      [&](const road_record* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          const road_record& r = records[i];
          if (r.slot == ROAD_SLOT_PROCESS) {
            walk.listed.push_back(r.pid);
            if (onListed) onListed(r.pid);
          }
          if (r.slot >= 0 && (walk.descriptorOrder.empty() || walk.descriptorOrder.back() != r.pid))
            walk.descriptorOrder.push_back(r.pid);
          walk.objects[r.pid].push_back(r);
          walk.stream.push_back(r);
        }
      },
      [&](const road_record* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) walk.mappings[records[i].pid].push_back(records[i]);
      },
      pass, &walk.ran, wanted, &walk.narrowed, places);
  return walk;
}

bool SameRecords(const std::vector<road_record>& a, const std::vector<road_record>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(road_record)) == 0;
}

class KernelPass : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) QUARROW_CANNOT_RUN("the BPF road needs root");
    for (const char* name : {"a.txt", "b.txt", "mapped.bin"}) dir_.Write(name, "kernel pass\n");
    if (!WalkOnce(FilePass::kAllTasks).ok)
      QUARROW_CANNOT_RUN("the BPF road does not load here (needs BTF, task iterators, CAP_BPF)");
    if (WalkOnce(FilePass::kPerProcess).ran != FilePass::kPerProcess)
      QUARROW_CANNOT_RUN("this kernel does not limit an iterator to one process (Linux 6.1 and later)");
  }

  std::unique_ptr<HeldProcess> Hold(const std::vector<std::string>& more) {
    std::vector<std::string> argv{QUARROW_HOLDER};
    argv.insert(argv.end(), more.begin(), more.end());
    auto held = std::make_unique<HeldProcess>(argv);
    EXPECT_TRUE(held->ready()) << held->error();
    return held;
  }

  testsupport::TempDir dir_;
};

TEST_F(KernelPass, PerProcessIteratorsGiveTheRecordsOfThePassOverAllTasks) {
  if (IsSkipped()) return;
  const std::string d = dir_.path();
  const auto first = Hold({"--open", d + "/a.txt", "--open-rw", d + "/b.txt", "--mmap", d + "/mapped.bin",
                           "--open-dir", d, "--cwd", d});
  const auto second = Hold({"--open-path", d + "/a.txt", "--fork", "1"});
  const Walk all = WalkOnce(FilePass::kAllTasks);
  const Walk each = WalkOnce(FilePass::kPerProcess);
  ASSERT_TRUE(all.ok);
  ASSERT_TRUE(each.ok);
  EXPECT_EQ(all.ran, FilePass::kAllTasks);
  EXPECT_EQ(each.ran, FilePass::kPerProcess);
  for (const pid_t pid : {first->pid(), second->pid()}) {
    SCOPED_TRACE(pid);
    const auto p = static_cast<uint32_t>(pid);
    ASSERT_GT(each.objects.count(p), 0u);
    EXPECT_GT(each.objects.at(p).size(), 4u) << "the holder's descriptors are missing";
    EXPECT_TRUE(SameRecords(each.objects.at(p), all.objects.at(p)));
    ASSERT_GT(each.mappings.count(p) * all.mappings.count(p), 0u);
    EXPECT_TRUE(SameRecords(each.mappings.at(p), all.mappings.at(p)));
  }
  // Descriptors come process by process, ascending, as the consumers expect.
  EXPECT_EQ(std::adjacent_find(each.descriptorOrder.begin(), each.descriptorOrder.end(),
                               [](uint32_t a, uint32_t b) { return a >= b; }),
            each.descriptorOrder.end());
}

TEST_F(KernelPass, ProcessesEndedOrStartedDuringTheWalkAreMetSensibly) {
  if (IsSkipped()) return;
  const std::string d = dir_.path();
  const auto staying = Hold({"--open", d + "/a.txt"});
  auto ending = Hold({"--open", d + "/b.txt"});
  const auto endingPid = static_cast<uint32_t>(ending->pid());
  std::unique_ptr<HeldProcess> started;
  // Once listed, one holder ends and another starts, while the process
  // pass goes on.
  const Walk each = WalkOnce(FilePass::kPerProcess, [&](uint32_t pid) {
    if (pid != endingPid || started != nullptr) return;
    ending.reset();
    started = Hold({"--open", d + "/a.txt"});
  });
  ASSERT_TRUE(each.ok);
  ASSERT_EQ(each.ran, FilePass::kPerProcess);
  ASSERT_NE(started, nullptr);
  const auto descriptors = [&](uint32_t pid) {
    std::size_t n = 0;
    if (each.objects.count(pid) > 0)
      for (const road_record& r : each.objects.at(pid)) n += r.slot >= 0 ? 1 : 0;
    return n;
  };
  EXPECT_GT(descriptors(static_cast<uint32_t>(staying->pid())), 3u);
  EXPECT_NE(std::find(each.listed.begin(), each.listed.end(), endingPid), each.listed.end());
  EXPECT_EQ(descriptors(endingPid), 0u) << "listed, then gone: no descriptors";
  // The process pass may or may not meet the new one, as any pass over all
  // tasks may; met, it is read whole, else not at all.
  const auto startedPid = static_cast<uint32_t>(started->pid());
  if (std::find(each.listed.begin(), each.listed.end(), startedPid) != each.listed.end())
    EXPECT_GT(descriptors(startedPid), 3u);
  else
    EXPECT_EQ(each.objects.count(startedPid), 0u) << "not listed: not read";
}

uint64_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// What a walk for the inodes in wanted must keep of one process's records:
// the process pass whole, and every descriptor and mapping of those inodes
// or read through /proc.
std::vector<road_record> KeptFor(const std::vector<road_record>& records, const std::vector<uint64_t>& wanted) {
  std::vector<road_record> kept;
  for (const road_record& r : records) {
    const bool wantedObject = std::find(wanted.begin(), wanted.end(), r.ino) != wanted.end();
    const bool perProcess = r.slot == ROAD_SLOT_PROCESS || (r.slot < 0 && r.slot >= ROAD_SLOT_EXE);
    if (perProcess || wantedObject || StatDiffersOnFileSystem(r.magic)) kept.push_back(r);
  }
  return kept;
}

// A walk for a few inodes leaves out every other descriptor and mapping,
// on both descriptor passes, and keeps every use of them: by descriptor
// (plain and path-only), by mapping alone, by a second process. More
// inodes than the programs hold get the whole walk.
TEST_F(KernelPass, WalkForSomeInodesKeepsEveryUseOfThemAndNothingElse) {
  if (IsSkipped()) return;
  testsupport::TmpfsMount volume(dir_.MakeDir("vol"));
  if (!volume.mounted()) QUARROW_CANNOT_RUN(volume.error());
  const std::string v = dir_.path() + "/vol";
  for (const char* name : {"a.txt", "b.txt", "c.txt", "mapped.bin"}) dir_.Write(std::string("vol/") + name, "kept\n");
  const auto first = Hold({"--open", v + "/a.txt", "--open-rw", v + "/b.txt", "--mmap", v + "/mapped.bin", "--cwd", v});
  const auto second = Hold({"--open-path", v + "/a.txt", "--open", v + "/c.txt", "--open", v + "/a.txt"});
  const std::vector<uint64_t> wanted{InodeOf(v + "/a.txt"), InodeOf(v + "/mapped.bin")};
  const Walk full = WalkOnce(FilePass::kAllTasks);
  ASSERT_TRUE(full.ok);
  for (const FilePass pass : {FilePass::kAllTasks, FilePass::kPerProcess}) {
    SCOPED_TRACE(pass == FilePass::kAllTasks ? "over all tasks" : "per process");
    const Walk narrow = WalkOnce(pass, {}, wanted);
    ASSERT_TRUE(narrow.ok);
    EXPECT_TRUE(narrow.narrowed);
    EXPECT_EQ(narrow.ran, pass);
    for (const pid_t pid : {first->pid(), second->pid()}) {
      SCOPED_TRACE(pid);
      const auto p = static_cast<uint32_t>(pid);
      ASSERT_GT(narrow.objects.count(p), 0u);
      EXPECT_TRUE(SameRecords(narrow.objects.at(p), KeptFor(full.objects.at(p), wanted)));
    }
    const uint32_t mapper = static_cast<uint32_t>(first->pid());
    ASSERT_GT(narrow.mappings.count(mapper), 0u) << "the mapping alone holds mapped.bin";
    EXPECT_TRUE(SameRecords(narrow.mappings.at(mapper), KeptFor(full.mappings.at(mapper), wanted)));
    for (const auto& [pid, records] : narrow.objects) EXPECT_TRUE(SameRecords(records, KeptFor(records, wanted))) << pid;
    for (const auto& [pid, records] : narrow.mappings) EXPECT_TRUE(SameRecords(records, KeptFor(records, wanted))) << pid;
  }
  const Walk tooMany = WalkOnce(FilePass::kAllTasks, {}, {1, 2, 3, 4, 5});
  ASSERT_TRUE(tooMany.ok);
  EXPECT_FALSE(tooMany.narrowed);
  EXPECT_TRUE(SameRecords(tooMany.objects.at(static_cast<uint32_t>(second->pid())),
                          full.objects.at(static_cast<uint32_t>(second->pid()))));
}

// The mount id, device (kernel encoding) and inode of path.
struct Place {
  uint32_t mount = 0;
  uint32_t dev = 0;
  uint64_t ino = 0;
};

Place PlaceOf(const std::string& path) {
  struct statx st {};
  EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_MNT_ID, &st), 0) << path;
  EXPECT_NE(st.stx_mask & STATX_MNT_ID, 0u) << "no mount id: " << path;
  return Place{static_cast<uint32_t>(st.stx_mnt_id), st.stx_dev_major << 20 | st.stx_dev_minor, st.stx_ino};
}

// A tmpfs volume holding a tree, a folder of the tree that is another
// tmpfs, a bind mount of the volume beside it and a file off both, with
// descriptors and mappings on each, through the volume and through the
// bind mount.
class KernelPlaces : public KernelPass {
 protected:
  void SetUp() override {
    KernelPass::SetUp();
    if (IsSkipped()) return;
    const std::string d = dir_.path();
    volume_ = std::make_unique<testsupport::TmpfsMount>(d + "/vol");
    if (!volume_->mounted()) QUARROW_CANNOT_RUN(volume_->error());
    for (const char* name : {"tree/in.txt", "tree/deep/in.txt", "tree/mapped.bin", "beside.txt", "beside.bin",
                             "bound.bin"})
      dir_.Write(std::string("vol/") + name, "placed\n");
    sub_ = std::make_unique<testsupport::TmpfsMount>(d + "/vol/tree/sub");
    if (!sub_->mounted()) QUARROW_CANNOT_RUN(sub_->error());
    dir_.Write("vol/tree/sub/s.txt", "below, on another mount\n");
    bind_ = std::make_unique<testsupport::BindMount>(d + "/vol", d + "/bind");
    if (!bind_->mounted()) QUARROW_CANNOT_RUN(bind_->error());
    dir_.Write("off.bin", "off the volume\n");
    const std::string v = d + "/vol", b = d + "/bind";
    first_ = Hold({"--open", v + "/tree/in.txt", "--open", v + "/beside.txt", "--open-dir", v + "/tree", "--open-path",
                   v + "/tree/deep/in.txt", "--mmap", v + "/tree/mapped.bin", "--mmap", v + "/beside.bin", "--open",
                   d + "/off.bin", "--cwd", v + "/tree"});
    second_ = Hold({"--open", v + "/tree/sub/s.txt", "--open", b + "/tree/in.txt", "--open-path", b + "/beside.txt",
                    "--mmap", b + "/bound.bin", "--mmap", d + "/off.bin", "--open", v + "/tree/sub"});
    volume = PlaceOf(v);
    sub = PlaceOf(v + "/tree/sub");
    tree = PlaceOf(v + "/tree");
    for (const char* below : {"/tree", "/tree/in.txt", "/tree/deep/in.txt", "/tree/mapped.bin"})
      belowTree.insert(PlaceOf(v + below).ino);
    bound = PlaceOf(b + "/bound.bin");
  }

  // The records of the holders of a walk with places against what the
  // full walk gives them, kept as keep says; every pass narrowed.
  void ExpectKept(const PlacesSource& places, const std::function<bool(const road_record&)>& keepFile,
                  const std::function<bool(const road_record&)>& keepMapping) {
    const Walk full = WalkOnce(FilePass::kAllTasks);
    ASSERT_TRUE(full.ok);
    const auto kept = [](const std::vector<road_record>& records, const std::function<bool(const road_record&)>& keep) {
      std::vector<road_record> out;
      for (const road_record& r : records)
        if (r.slot == ROAD_SLOT_PROCESS || (r.slot < 0 && r.slot >= ROAD_SLOT_EXE) || keep(r)) out.push_back(r);
      return out;
    };
    for (const FilePass pass : {FilePass::kAllTasks, FilePass::kPerProcess}) {
      SCOPED_TRACE(pass == FilePass::kAllTasks ? "over all tasks" : "per process");
      const Walk narrow = WalkOnce(pass, {}, {}, places);
      ASSERT_TRUE(narrow.ok);
      EXPECT_TRUE(narrow.narrowed);
      for (const pid_t pid : {first_->pid(), second_->pid()}) {
        SCOPED_TRACE(pid);
        const auto p = static_cast<uint32_t>(pid);
        ASSERT_GT(narrow.objects.count(p) * full.objects.count(p) * full.mappings.count(p), 0u);
        EXPECT_TRUE(SameRecords(narrow.objects.at(p), kept(full.objects.at(p), keepFile)));
        const std::vector<road_record> none;
        EXPECT_TRUE(SameRecords(narrow.mappings.count(p) > 0 ? narrow.mappings.at(p) : none,
                                kept(full.mappings.at(p), keepMapping)));
      }
    }
  }

  std::unique_ptr<testsupport::TmpfsMount> volume_, sub_;
  std::unique_ptr<testsupport::BindMount> bind_;
  std::unique_ptr<HeldProcess> first_, second_;
  Place volume, sub, tree, bound;
  std::set<uint64_t> belowTree;  // on the volume
};

// A walk for a mount keeps the descriptors opened through it and the
// mappings on its file system (through the bind mount too: mappings tell
// no mount), and nothing else.
TEST_F(KernelPlaces, WalkForAMountKeepsWhatLiesOnItAndNothingElse) {
  if (IsSkipped()) return;
  const PlacesSource places = [&](WantedPlaces& files, WantedPlaces& mappings) {
    files = WantedPlaces{ROAD_PLACE_BY_MOUNT, {volume.mount}};
    mappings = WantedPlaces{ROAD_PLACE_BY_DEVICE, {volume.dev}};
    return true;
  };
  ExpectKept(
      places, [&](const road_record& r) { return r.mnt_id == volume.mount; },
      [&](const road_record& r) { return r.dev == volume.dev; });
}

// A walk for a tree keeps, on the tree's own mount, only what lies below
// its folder; on the mount inside it everything; through the bind mount,
// which the programs leave to the paths, what lies on its file system.
TEST_F(KernelPlaces, WalkForATreeKeepsWhatLiesBelowItAndNothingElse) {
  if (IsSkipped()) return;
  const PlacesSource places = [&](WantedPlaces& files, WantedPlaces& mappings) {
    files = WantedPlaces{ROAD_PLACE_BY_MOUNT, {volume.mount, sub.mount}, volume.mount, tree.ino};
    mappings = WantedPlaces{ROAD_PLACE_BY_DEVICE, {volume.dev, sub.dev}, volume.mount, tree.ino};
    return true;
  };
  ExpectKept(
      places,
      [&](const road_record& r) {
        return r.mnt_id == sub.mount || (r.mnt_id == volume.mount && belowTree.count(r.ino) > 0);
      },
      [&](const road_record& r) {
        return r.dev == sub.dev || (r.dev == volume.dev && (belowTree.count(r.ino) > 0 || r.ino == bound.ino));
      });
}

bool InternalObject(const road_record& r) {
  return r.magic == ROAD_PIPEFS_MAGIC || r.magic == ROAD_SOCKFS_MAGIC || r.magic == ROAD_ANON_INODE_FS_MAGIC ||
         r.magic == ROAD_PID_FS_MAGIC;
}

std::size_t Descriptors(const std::vector<road_record>& records) {
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [](const road_record& r) { return r.slot >= 0; }));
}

// A counting walk for a mount keeps, besides what lies on it, the pipes,
// sockets, anonymous inodes and pidfds of every process and each
// descriptor of the reading one; each iterator tells how many descriptors
// it met, so that what it left out is known: per process, as many as the
// whole walk gives that process.
TEST_F(KernelPlaces, CountingWalkKeepsTheKernelsOwnObjectsAndCountsEveryDescriptor) {
  if (IsSkipped()) return;
  const int own = open((dir_.path() + "/off.bin").c_str(), O_RDONLY | O_CLOEXEC);  // off the volume
  ASSERT_GE(own, 0);
  const uint64_t ownIno = PlaceOf(dir_.path() + "/off.bin").ino;
  const PlacesSource places = [&](WantedPlaces& files, WantedPlaces& mappings) {
    files = WantedPlaces{ROAD_PLACE_BY_MOUNT | ROAD_PLACE_TALLY, {volume.mount}};
    mappings = WantedPlaces{ROAD_PLACE_BY_DEVICE, {volume.dev}};
    return true;
  };
  const auto onVolume = [&](const road_record& r) { return r.mnt_id == volume.mount || InternalObject(r); };
  ExpectKept(places, onVolume, [&](const road_record& r) { return r.dev == volume.dev; });
  const Walk full = WalkOnce(FilePass::kAllTasks);
  ASSERT_TRUE(full.ok);
  for (const pid_t pid : {first_->pid(), second_->pid()}) {
    const std::vector<road_record>& all = full.objects.at(static_cast<uint32_t>(pid));
    EXPECT_GT(std::count_if(all.begin(), all.end(), [&](const road_record& r) { return r.slot >= 0 && !onVolume(r); }), 0)
        << pid << ": something lies off the mount";
  }
  for (const FilePass pass : {FilePass::kAllTasks, FilePass::kPerProcess}) {
    SCOPED_TRACE(pass == FilePass::kAllTasks ? "counted over all tasks" : "counted per process");
    const Walk narrow = WalkOnce(pass, {}, {}, places);
    ASSERT_TRUE(narrow.ok);
    const auto self = narrow.objects.find(static_cast<uint32_t>(getpid()));
    ASSERT_NE(self, narrow.objects.end());
    EXPECT_TRUE(std::any_of(self->second.begin(), self->second.end(),
                            [&](const road_record& r) { return r.slot == own && r.ino == ownIno; }))
        << "the reader's own descriptor off the mount is kept";

    // Each iterator's run of records: its first object's mark, what it
    // kept and passed over, and last its count less one.
    std::map<uint32_t, uint64_t> metBy;  // per process, when an iterator ran per process
    uint64_t met = 0, reported = 0, passedOver = 0, counts = 0;
    bool firstMet = false;
    uint32_t runPid = 0;
    for (const road_record& r : narrow.stream) {
      if (r.slot >= 0) {
        ++reported;
        runPid = r.pid;
      } else if (r.slot == ROAD_SLOT_FIRST_MET) {
        firstMet = true;
      } else if (r.slot == ROAD_SLOT_PASSED_OVER) {
        ++passedOver;
      } else if (r.slot == ROAD_SLOT_MET_LAST) {
        ++counts;
        const uint64_t run = firstMet ? r.ino + 1 : 0;
        met += run;
        if (runPid != 0) metBy[runPid] = run;
        firstMet = false;
        runPid = 0;
      }
    }
    // Per process, one count for each process still there when read.
    if (pass == FilePass::kAllTasks) EXPECT_EQ(counts, 1u);
    else EXPECT_TRUE(counts > 2 && counts <= narrow.listed.size()) << counts;
    EXPECT_GT(met, reported + passedOver) << "the walk left descriptors out and counted them";
    if (pass == FilePass::kPerProcess) {
      for (const pid_t pid : {first_->pid(), second_->pid()}) {
        const auto p = static_cast<uint32_t>(pid);
        EXPECT_EQ(metBy[p], Descriptors(full.objects.at(p))) << pid;
      }
    }
  }
  close(own);
}

// The descriptor scan's snapshot lists no pipe, anonymous inode or pidfd
// but counts them, focused on a mount or not: here this process's own.
TEST_F(KernelPlaces, SnapshotCountsPipesAndAnonymousInodesInsteadOfListingThem) {
  if (IsSkipped()) return;
  const testsupport::ScopedEnv road("QUARROW_ROAD", "bpf");
  constexpr int kPipes = 50;
  std::vector<int> internal;
  for (int i = 0; i < kPipes; ++i) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    internal.insert(internal.end(), {ends[0], ends[1]});
  }
  const WalkFocusSource onVolume = [&](WalkFocus& focus) {
    focus.mounts = {volume.mount};
    return true;
  };
  for (const WalkFocusSource& focus : {WalkFocusSource{}, onVolume}) {
    const std::unique_ptr<KernelSnapshot> snapshot = KernelSnapshot::Take(focus);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_GE(snapshot->DescriptorsCountedOnly(), internal.size());
    int error = 0;
    const RoadFdTable table = RoadFdTable::Open(snapshot.get(), static_cast<uint32_t>(getpid()), &error);
    std::vector<int> listed;
    ASSERT_EQ(table.List(listed), 0);
    EXPECT_FALSE(listed.empty());
    for (const int fd : internal) EXPECT_EQ(std::count(listed.begin(), listed.end(), fd), 0) << fd;
  }
  for (const int fd : internal) close(fd);
}

// A snapshot whose tables are read as they are opened answers for each
// process as one taken whole, and counts what its focus left out once the
// tables are done.
TEST_F(KernelPlaces, SnapshotReadAsTheTablesAreOpenedAnswersAsOneTakenWhole) {
  if (IsSkipped()) return;
  const testsupport::ScopedEnv road("QUARROW_ROAD", "bpf");
  const uint64_t volumeDevice = UserDevice(volume.dev);
  const WalkFocusSource onVolume = [&](WalkFocus& focus) {
    focus.mounts = {volume.mount, sub.mount, bound.mount};
    focus.devices = {volumeDevice};
    return true;
  };
  const std::unique_ptr<KernelSnapshot> whole = KernelSnapshot::Take(onVolume);
  const std::unique_ptr<KernelSnapshot> asRead = KernelSnapshot::TakeAsRead(onVolume);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(asRead, nullptr);
  RoadTableBuffer buffer;
  for (const pid_t pid : {first_->pid(), second_->pid()}) {
    SCOPED_TRACE(pid);
    const auto p = static_cast<uint32_t>(pid);
    int wholeError = -1, readError = -1;
    const RoadFdTable expected = RoadFdTable::Open(whole.get(), p, &wholeError);
    const RoadFdTable table = RoadFdTable::Open(asRead.get(), p, &readError, &buffer);
    ASSERT_EQ(wholeError, 0);
    ASSERT_EQ(readError, 0);
    std::vector<int> expectedFds, fds;
    ASSERT_EQ(expected.List(expectedFds), 0);
    ASSERT_EQ(table.List(fds), 0);
    EXPECT_GE(fds.size(), 4u) << "the holder's descriptors on the mounts are missing";
    ASSERT_EQ(fds, expectedFds);
    for (const int fd : fds) {
      FileIdentity a, b;
      uint32_t flagsA = 0, flagsB = 0;
      ASSERT_EQ(expected.Stat(fd, a), 0);
      ASSERT_EQ(table.Stat(fd, b), 0);
      EXPECT_EQ(std::tie(a.dev, a.ino, a.mode, a.nlink, a.mountId), std::tie(b.dev, b.ino, b.mode, b.nlink, b.mountId));
      ASSERT_EQ(expected.ReadFlags(fd, flagsA), 0);
      ASSERT_EQ(table.ReadFlags(fd, flagsB), 0);
      EXPECT_EQ(flagsA, flagsB) << fd;
    }
  }
  asRead->FinishTables();
  // The first holder's descriptor off the volume, at least.
  EXPECT_GT(asRead->DescriptorsLeftOut(), 0u);
  whole->WantMappingsOn(volumeDevice);
  asRead->WantMappingsOn(volumeDevice);
  const auto mapped = [volumeDevice](const KernelSnapshot& snapshot, uint32_t pid) {
    int error = 0;
    std::vector<MappedFile> files;
    EXPECT_EQ(RoadProcessView::Open(&snapshot, pid, &error).ReadMappings(files), 0);
    std::set<std::string> paths;
    for (const MappedFile& file : files)
      if (file.dev == volumeDevice) paths.insert(file.path);
    return paths;
  };
  for (const pid_t pid : {first_->pid(), second_->pid()}) {
    const auto p = static_cast<uint32_t>(pid);
    EXPECT_FALSE(mapped(*asRead, p).empty()) << pid;
    EXPECT_EQ(mapped(*asRead, p), mapped(*whole, p)) << pid;
  }
}

// Places the programs cannot hold, or none given, leave the passes whole.
TEST_F(KernelPlaces, PlacesBeyondTheSlotsLeaveTheWalkWhole) {
  if (IsSkipped()) return;
  const PlacesSource tooMany = [&](WantedPlaces& files, WantedPlaces& mappings) {
    files = WantedPlaces{ROAD_PLACE_BY_MOUNT, std::vector<uint32_t>(ROAD_PLACE_SLOTS + 1, volume.mount)};
    mappings = WantedPlaces{ROAD_PLACE_BY_DEVICE, std::vector<uint32_t>(ROAD_PLACE_SLOTS + 1, volume.dev)};
    return true;
  };
  const PlacesSource refused = [](WantedPlaces&, WantedPlaces&) { return false; };
  for (const PlacesSource& places : {tooMany, refused}) {
    const Walk walk = WalkOnce(FilePass::kAllTasks, {}, {}, places);
    ASSERT_TRUE(walk.ok);
    EXPECT_FALSE(walk.narrowed);
    const Walk full = WalkOnce(FilePass::kAllTasks);
    const auto p = static_cast<uint32_t>(first_->pid());
    EXPECT_TRUE(SameRecords(walk.objects.at(p), full.objects.at(p)));
    EXPECT_TRUE(SameRecords(walk.mappings.at(p), full.mappings.at(p)));
  }
}

// Programs made ahead stand in for a walk's own only when they were made
// for exactly what it asks: whatever was made ahead, each walk answers as
// one nobody prepared for.
TEST_F(KernelPlaces, ProgramsMadeAheadStandInOnlyForWhatTheyWereMadeFor) {
  if (IsSkipped()) return;
  const WantedPlaces treeFiles{ROAD_PLACE_BY_MOUNT, {volume.mount, sub.mount}, volume.mount, tree.ino};
  const WantedPlaces treeMappings{ROAD_PLACE_BY_DEVICE, {volume.dev, sub.dev}, volume.mount, tree.ino};
  const WantedPlaces mountFiles{ROAD_PLACE_BY_MOUNT, {volume.mount}};
  const WantedPlaces mountMappings{ROAD_PLACE_BY_DEVICE, {volume.dev}};
  const PlacesSource places = [&](WantedPlaces& files, WantedPlaces& mappings) {
    files = treeFiles;
    mappings = treeMappings;
    return true;
  };
  const std::vector<uint64_t> inodes{PlaceOf(dir_.path() + "/vol/tree/in.txt").ino};
  const Walk placedAlone = WalkOnce(FilePass::kPerProcess, {}, {}, places);
  const Walk byInodeAlone = WalkOnce(FilePass::kPerProcess, {}, inodes);
  struct Case {
    const char* what;
    std::vector<WalkAim> aims;
  };
  const Case cases[] = {
      {"made for the same places", {WalkAim{{}, &treeFiles, &treeMappings}}},
      {"made for other places", {WalkAim{{}, &mountFiles, &mountMappings}}},
      {"made for the inodes", {WalkAim{inodes}}},
      {"made for both", {WalkAim{inodes}, WalkAim{{}, &treeFiles, &treeMappings}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProgramsAhead(c.aims)(true);
    const Walk placed = WalkOnce(FilePass::kPerProcess, {}, {}, places);
    const Walk byInode = WalkOnce(FilePass::kPerProcess, {}, inodes);
    for (const auto& [walk, alone] : {std::pair{&placed, &placedAlone}, std::pair{&byInode, &byInodeAlone}}) {
      ASSERT_TRUE(walk->ok);
      EXPECT_TRUE(walk->narrowed);
      for (const pid_t pid : {first_->pid(), second_->pid()}) {
        SCOPED_TRACE(pid);
        const auto p = static_cast<uint32_t>(pid);
        ASSERT_GT(walk->objects.count(p) * alone->objects.count(p), 0u);
        EXPECT_TRUE(SameRecords(walk->objects.at(p), alone->objects.at(p)));
        EXPECT_EQ(walk->mappings.count(p), alone->mappings.count(p));
        if (walk->mappings.count(p) > 0 && alone->mappings.count(p) > 0) {
          EXPECT_TRUE(SameRecords(walk->mappings.at(p), alone->mappings.at(p)));
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarrow::platform::detail
