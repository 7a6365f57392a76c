// Every kind of holder of every kind of target, checked against what the
// kernel's own peers (fuser) name on the same target at the same moment.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::TmpfsMount;

using PidSet = std::set<long>;

// The PIDs a JSON document names as owners.
PidSet OwnerPids(const std::string& json) {
  PidSet pids;
  const std::string key = "\"pid\":";
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
    pids.insert(std::strtol(json.c_str() + at + key.size(), nullptr, 10));
  return pids;
}

// fuser writes the PIDs on standard output, their access letters on
// standard error.
PidSet FuserPids(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"fuser"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult r = RunProcess(argv);
  PidSet pids;
  const char* p = r.out.c_str();
  while (*p != '\0') {
    char* end = nullptr;
    const long pid = std::strtol(p, &end, 10);
    if (end == p) {
      ++p;
      continue;
    }
    pids.insert(pid);
    p = end;
  }
  return pids;
}

PidSet QuarrowPids(const std::string& path) {
  const ProcessResult r = RunProcess({QUARROW_EXE, "--path", path, "--json"});
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.out;
  return OwnerPids(r.out);
}

PidSet Pids(std::initializer_list<const HeldProcess*> holders) {
  PidSet pids;
  for (const HeldProcess* h : holders) pids.insert(h->pid());
  return pids;
}

bool Ready(std::initializer_list<const HeldProcess*> holders) {
  for (const HeldProcess* h : holders) {
    if (!h->ready()) {
      ADD_FAILURE() << h->error();
      return false;
    }
  }
  return true;
}

class KernelView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting needs root");
  }
};

// A mount point is kept busy by whatever a process holds on it; each
// holder below keeps it busy in exactly one way.
TEST_F(KernelView, MountPointHeldInEachWayAloneMatchesFuser) {
  TempDir dir;
  const std::string mnt = dir.MakeDir("mnt");
  const TmpfsMount fs(mnt);
  if (!fs.mounted()) QUARROW_CANNOT_RUN(fs.error());
  const std::string sub = mnt + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string data = mnt + "/data.bin";
  ASSERT_EQ(RunProcess({"dd", "if=/dev/zero", "of=" + data, "bs=4096", "count=2"}).exitCode, 0);
  const std::string program = mnt + "/holder";
  ASSERT_EQ(RunProcess({"cp", QUARROW_HOLDER, program}).exitCode, 0);

  const struct {
    const char* way;
    std::vector<std::string> argv;
  } cases[] = {
      {"working directory", {QUARROW_HOLDER, "--cwd", sub}},
      {"mapping only", {QUARROW_HOLDER, "--mmap", data}},
      {"path-only descriptor", {QUARROW_HOLDER, "--open-path", data}},
      {"executable", {program}},
  };
  for (const auto& c : cases) {
    HeldProcess holder(c.argv);
    ASSERT_TRUE(Ready({&holder})) << c.way;
    const PidSet expected = Pids({&holder});
    EXPECT_EQ(FuserPids({"-m", mnt}), expected) << c.way << ": the peer disagrees with the test";
    EXPECT_EQ(QuarrowPids(mnt), expected) << c.way;
    EXPECT_EQ(QuarrowPids(mnt + "/"), expected) << c.way << " (spelled with a trailing slash)";
  }
}

TEST_F(KernelView, BlockDeviceStandsForTheMountItBacks) {
  TempDir dir;
  const std::string image = dir.path() + "/fs.img";
  ASSERT_EQ(RunProcess({"truncate", "-s", "8M", image}).exitCode, 0);
  ASSERT_EQ(RunProcess({"mkfs.ext4", "-q", image}).exitCode, 0);
  const std::string mnt = dir.MakeDir("mnt");
  // A loop mount needs privilege and loop devices, which a container
  // often lacks.
  const ProcessResult mounted = RunProcess({"mount", "-o", "loop", image, mnt});
  if (mounted.exitCode != 0) QUARROW_CANNOT_RUN("cannot mount a loop device here: " + mounted.err);
  const ProcessResult source = RunProcess({"findmnt", "-n", "-o", "SOURCE", mnt});
  const std::string device = source.out.substr(0, source.out.find('\n'));
  {
    const std::string inner = mnt + "/d";
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    HeldProcess byCwd({QUARROW_HOLDER, "--cwd", inner});
    HeldProcess byPath({QUARROW_HOLDER, "--open-path", inner});
    ASSERT_TRUE(Ready({&byCwd, &byPath}));
    const PidSet expected = Pids({&byCwd, &byPath});
    EXPECT_EQ(FuserPids({"-m", device}), expected);
    EXPECT_EQ(QuarrowPids(device), expected) << device;
    EXPECT_EQ(QuarrowPids(mnt), expected);
  }
  RunProcess({"umount", mnt});
}

TEST_F(KernelView, ObjectsReachedThroughProcNamesMatchFuser) {
  TempDir dir;
  const std::string gone = dir.Write("gone.txt", "bytes");
  HeldProcess deleted({QUARROW_HOLDER, "--open", gone, "--unlink", gone});
  const std::string root = dir.MakeDir("root");
  const std::string inside = dir.Write("root/file.txt", "container");
  HeldProcess jailed({QUARROW_HOLDER, "--open", inside, "--chroot", root});
  const std::string socket = dir.path() + "/listen.sock";
  HeldProcess listener({QUARROW_HOLDER, "--bind-unix", socket});
  ASSERT_TRUE(Ready({&deleted, &jailed, &listener}));

  // The deleted file is reached through its holder's descriptor.
  std::string heldName;
  const std::string fdDir = "/proc/" + std::to_string(deleted.pid()) + "/fd/";
  for (int fd = 3; fd < 16 && heldName.empty(); ++fd) {
    char link[4096];
    const ssize_t n = readlink((fdDir + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, static_cast<std::size_t>(n)).starts_with(gone)) heldName = fdDir + std::to_string(fd);
  }
  ASSERT_FALSE(heldName.empty());
  const std::string containerPath = "/proc/" + std::to_string(jailed.pid()) + "/root/file.txt";

  for (const std::string& path : {heldName, containerPath, socket}) {
    const PidSet peer = FuserPids({path});
    EXPECT_FALSE(peer.empty()) << path;
    EXPECT_EQ(QuarrowPids(path), peer) << path;
  }
  const ProcessResult report = RunProcess({QUARROW_EXE, "--path", heldName});
  EXPECT_NE(report.out.find("路径: " + gone + " (deleted)\n"), std::string::npos) << report.out;
}

// Spellings a shell or a file manager produces reach what the kernel
// reaches; the trimmed and unquoted form is the fallback, not the rule.
TEST(KernelPaths, SpellingsReachWhatTheKernelReaches) {
  TempDir dir;
  const std::string real = dir.MakeDir("real");
  dir.MakeDir("real/sub");
  const std::string target = dir.Write("real/f", "x");
  dir.Write("f", "decoy");  // what folding "lnk/.." as text would reach
  ASSERT_EQ(symlink((real + "/sub").c_str(), (dir.path() + "/lnk").c_str()), 0);
  const std::string quoted = dir.Write("\"q.txt\"", "q");
  const std::string blank = dir.Write("x ", "b");
  HeldProcess holder({QUARROW_HOLDER, "--open", target, "--open", quoted, "--open", blank});
  ASSERT_TRUE(Ready({&holder}));
  const PidSet expected = Pids({&holder});

  const struct {
    std::string spelling;
    std::string shown;
  } cases[] = {
      {dir.path() + "/lnk/../f", target},
      {dir.path() + "/\"q.txt\"", quoted},
      {dir.path() + "/x ", blank},
      {"  \"" + target + "\"\n", target},  // a pasted line: trimmed because the literal does not exist
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess({QUARROW_EXE, "--path", c.spelling});
    EXPECT_EQ(r.exitCode, 1) << c.spelling << "\n" << r.out;
    EXPECT_EQ(r.out.rfind("路径: " + c.shown + "\n", 0), 0u) << c.spelling << "\n" << r.out;
    EXPECT_EQ(OwnerPids(RunProcess({QUARROW_EXE, "--path", c.spelling, "--json"}).out), expected) << c.spelling;
  }

  // A trailing '/' after a file is refused, as the kernel refuses it.
  const ProcessResult slash = RunProcess({QUARROW_EXE, "--path", target + "/"});
  EXPECT_EQ(slash.exitCode, 2) << slash.out;

  // /dev/stdin is this program's standard input, not that of a helper.
  const ProcessResult stdinQuery = RunProcess({"sh", "-c", std::string(QUARROW_EXE) + " --path /dev/stdin < \"$0\"", target});
  EXPECT_EQ(stdinQuery.exitCode, 1) << stdinQuery.out;
  EXPECT_EQ(stdinQuery.out.rfind("路径: " + target + "\n", 0), 0u) << stdinQuery.out;
}

}  // namespace
}  // namespace quarrow
