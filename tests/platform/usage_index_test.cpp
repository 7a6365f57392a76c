#include "platform/usage_index.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quarrow::platform {
namespace {

using testsupport::HeldProcess;
using testsupport::TempDir;

bool Contains(const std::vector<uint32_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), static_cast<uint32_t>(pid)) != pids.end();
}

// Every way a process keeps a file in use, on the file systems a user
// meets: the plain disk, a tmpfs and (where the kernel allows it here) an
// overlay, whose mapped files the kernel may number differently.
class UsageIndexOnFileSystem : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    base_ = dir_.path();
    if (GetParam() == "disk") return;
    if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting " + std::string(GetParam()) + " needs root");
    const std::string mnt = dir_.MakeDir("mnt");
    int rc = -1;
    if (GetParam() == "tmpfs") {
      rc = mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m");
    } else {
      dir_.MakeDir("lower"), dir_.MakeDir("upper"), dir_.MakeDir("work");
      const std::string opts = "lowerdir=" + dir_.path() + "/lower,upperdir=" + dir_.path() +
                               "/upper,workdir=" + dir_.path() + "/work";
      rc = mount("overlay", mnt.c_str(), "overlay", 0, opts.c_str());
    }
    if (rc != 0) QUARROW_CANNOT_RUN(std::string(GetParam()) + " cannot be mounted here");
    mounted_ = mnt;
    base_ = mnt;
  }
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = base_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return path;
  }

  // A file held by a descriptor, one by a mapping alone and a folder held
  // as a working directory, each by a holder of its own.
  struct HeldEachWay {
    std::string opened, mapped, cwd;
    std::unique_ptr<HeldProcess> byFd, byMap, byCwd;
  };
  HeldEachWay HoldEachWay() {
    HeldEachWay held;
    held.opened = Write("opened.txt", "abc");
    held.mapped = Write("mapped.bin", std::string(10000, 'm'));
    held.cwd = base_ + "/work-here";
    EXPECT_EQ(mkdir(held.cwd.c_str(), 0755), 0);
    held.byFd = std::make_unique<HeldProcess>(std::vector<std::string>{QUARROW_HOLDER, "--open-rw", held.opened});
    held.byMap = std::make_unique<HeldProcess>(std::vector<std::string>{QUARROW_HOLDER, "--mmap", held.mapped});
    held.byCwd = std::make_unique<HeldProcess>(std::vector<std::string>{QUARROW_HOLDER, "--cwd", held.cwd});
    EXPECT_TRUE(held.byFd->ready() && held.byMap->ready() && held.byCwd->ready())
        << held.byFd->error() << held.byMap->error() << held.byCwd->error();
    return held;
  }

  TempDir dir_;
  std::string base_;
  std::string mounted_;
};

TEST_P(UsageIndexOnFileSystem, FindsDescriptorsMappingsAndWorkingDirectories) {
  const std::string unused = Write("unused.txt", "abc");
  const HeldEachWay held = HoldEachWay();
  if (HasFailure()) return;

  UsageIndex index;
  std::vector<uint32_t> pids;
  ASSERT_EQ(index.Users(held.opened, pids), 0);
  EXPECT_TRUE(Contains(pids, held.byFd->pid()));
  EXPECT_FALSE(Contains(pids, held.byMap->pid()));
  ASSERT_EQ(index.Users(held.mapped, pids), 0);
  EXPECT_TRUE(Contains(pids, held.byMap->pid())) << "a mapping whose descriptor was closed still counts";
  ASSERT_EQ(index.Users(held.cwd, pids), 0);
  EXPECT_TRUE(Contains(pids, held.byCwd->pid()));
  ASSERT_EQ(index.Users(unused, pids), 0);
  EXPECT_TRUE(pids.empty());
}

// The same holders when the index is told which files the probes are
// about: on the kernel road the walk then leaves every other object out
// (an overlay's objects pass whole: their identity is read through
// /proc). Asked about something else all the same, it walks again.
TEST_P(UsageIndexOnFileSystem, IndexFocusedOnItsTargetsFindsEveryHolder) {
  const HeldEachWay held = HoldEachWay();
  if (HasFailure()) return;
  const auto inode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return static_cast<uint64_t>(st.st_ino);
  };

  const testsupport::ScopedEnv road("QUARROW_ROAD", "bpf");
  UsageIndex index;
  index.FocusOn({inode(held.opened), inode(held.mapped)});
  std::vector<uint32_t> pids;
  ASSERT_EQ(index.Users(held.opened, pids), 0);
  EXPECT_TRUE(Contains(pids, held.byFd->pid()));
  EXPECT_FALSE(Contains(pids, held.byMap->pid()));
  ASSERT_EQ(index.Users(held.mapped, pids), 0);
  EXPECT_TRUE(Contains(pids, held.byMap->pid()));
  ASSERT_EQ(index.Users(held.cwd, pids), 0);
  EXPECT_TRUE(Contains(pids, held.byCwd->pid())) << "a probe outside the focus gets the whole walk";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, UsageIndexOnFileSystem, ::testing::Values("disk", "tmpfs", "overlay"));

TEST(UsageIndex, OneWalkServesEveryProbeAndSeesExecutables) {
  TempDir dir;
  const std::string file = dir.Write("held");
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());

  UsageIndex index;
  std::vector<uint32_t> pids;
  // A file that cannot be examined fails the probe and costs no walk.
  const uint64_t before = UsageIndex::BuildCount();
  EXPECT_EQ(index.Users(dir.path() + "/missing", pids), 2);
  EXPECT_EQ(index.Users(file + "/below", pids), 3);
  EXPECT_FALSE(index.built());
  EXPECT_EQ(UsageIndex::BuildCount(), before);

  ASSERT_EQ(index.Users(QUARROW_HOLDER, pids), 0);
  EXPECT_TRUE(Contains(pids, holder.pid())) << "the running executable is in use";
  EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
  ASSERT_EQ(index.Users(file, pids), 0);
  EXPECT_EQ(pids, std::vector<uint32_t>{static_cast<uint32_t>(holder.pid())});
  EXPECT_EQ(UsageIndex::BuildCount(), before + 1);

  // The index is a snapshot: a holder that started after the walk is not
  // in it, a fresh index sees it.
  HeldProcess later({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(later.ready());
  ASSERT_EQ(index.Users(file, pids), 0);
  EXPECT_FALSE(Contains(pids, later.pid()));
  UsageIndex fresh(1);
  ASSERT_EQ(fresh.Users(file, pids), 0);
  EXPECT_TRUE(Contains(pids, later.pid()));
  EXPECT_TRUE(Contains(pids, holder.pid()));
}

TEST(UsageIndex, LeavesThisProcessOut) {
  TempDir dir;
  const std::string file = dir.Write("mine");
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  UsageIndex index;
  std::vector<uint32_t> pids;
  EXPECT_EQ(index.Users(file, pids), 0);
  close(fd);
  EXPECT_TRUE(pids.empty());
}

TEST(UsageIndex, UnprivilegedWalkSkipsWhatItCannotRead) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("needs root to hold a file as another user");
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string file = dir.Write("shared");
  chmod(file.c_str(), 0644);
  HeldProcess rootHolder({QUARROW_HOLDER, "--open", file});
  HeldProcess nobodyHolder(testsupport::AsNobody({QUARROW_HOLDER, "--open", file}));
  ASSERT_TRUE(rootHolder.ready() && nobodyHolder.ready()) << nobodyHolder.error();
  // The index runs as nobody in a forked child: it sees its peer, not
  // root's process, and does not fail for what it may not read.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(p[0]);
    std::string out = "x";
    if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) {
      UsageIndex index;
      std::vector<uint32_t> pids;
      const int error = index.Users(file, pids);
      out = std::to_string(error) + " " + std::to_string(Contains(pids, rootHolder.pid())) + " " +
            std::to_string(Contains(pids, nobodyHolder.pid()));
    }
    if (write(p[1], out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }
  close(p[1]);
  char buf[64] = {};
  const ssize_t n = read(p[0], buf, sizeof buf - 1);
  close(p[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "0 0 1");
}

// With no descriptor left, /proc itself cannot be listed: that is a
// shortage to report, never a system where nobody holds the file.
TEST(UsageIndex, ProcessListOutOfReachIsAShortageNotNobody) {
  TempDir dir;
  const std::string file = dir.Write("held");
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  UsageIndex index(2);
  std::vector<ObjectUse> uses;
  const int error = index.UsesOf(st.st_dev, st.st_ino, uses);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(error, 0);
  EXPECT_TRUE(uses.empty());
  EXPECT_NE(index.ResourceError(), 0) << "an empty answer with no shortage reads as \"nobody\"";
}

// The kernel road's index answers its first probes by a pass over every
// use and sorts once probes keep coming: every probe, before and after,
// answers as the /proc road's index does. So does an index told to expect
// probes of one file only, whose walk may leave the others out, when it
// is asked about them all the same.
TEST(UsageIndex, EveryProbeAnswersAsTheProcRoadDoes) {
  TempDir dir;
  std::vector<std::string> files;
  std::vector<std::string> args{QUARROW_HOLDER};
  for (int i = 0; i < 10; ++i) {
    files.push_back(dir.Write("f" + std::to_string(i)));
    args.push_back(i % 2 == 0 ? "--open" : "--mmap");
    args.push_back(files.back());
  }
  HeldProcess holder(args);
  HeldProcess other({QUARROW_HOLDER, "--open", files[3], "--open", files[3]});
  ASSERT_TRUE(holder.ready() && other.ready());
  const auto uses = [&](const char* road, std::vector<uint64_t> focus = {}) {
    const testsupport::ScopedEnv env("QUARROW_ROAD", road);
    UsageIndex index;
    if (!focus.empty()) index.FocusOn(std::move(focus));
    std::vector<std::string> answers;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& file : files) {
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0);
        std::vector<ObjectUse> found;
        EXPECT_EQ(index.UsesOf(st.st_dev, st.st_ino, found), 0);
        std::string text;
        for (const ObjectUse& u : found) text += std::to_string(u.pid) + ":" + std::to_string(u.way) + " ";
        answers.push_back(text);
      }
    }
    return answers;
  };
  const std::vector<std::string> proc = uses("proc");
  EXPECT_EQ(uses("bpf"), proc);
  struct stat focused {};
  ASSERT_EQ(stat(files[0].c_str(), &focused), 0);  // the first probed: answered by the narrowed walk
  EXPECT_EQ(uses("bpf", {focused.st_ino}), proc);
  EXPECT_NE(proc[3].find(std::to_string(other.pid()) + ":"), std::string::npos) << proc[3];
}

}  // namespace
}  // namespace quarrow::platform
