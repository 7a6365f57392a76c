// Both scan roads against the same real holders: every answer of the
// kernel road (QUARROW_ROAD=bpf) must be the /proc road's byte for byte,
// apart from the stats, which time and count a changing system.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/scoped_env.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::ScopedEnv;
using testsupport::TempDir;

struct RoadAnswer {
  int exitCode = -1;
  std::string owners;  // the document without its stats
  std::string road;
  long probed = -1;  // from the stats: file descriptors whose identity was read
  long uninspected = -1;  // from the stats: processes that could not be looked into
};

// The kernel's boot time, which start times are counted from, is read by
// each run in whole seconds and moves by one when the wall clock is
// adjusted between two runs; both roads read it the same way, so only
// whether a start time was known is compared.
std::string WithoutStartTimes(const std::string& document) {
  static const std::regex known("\"startTime\":\"[^\"]+\"");
  return std::regex_replace(document, known, "\"startTime\":\"(known)\"");
}

RoadAnswer Ask(const char* road, const std::vector<std::string>& args) {
  const ScopedEnv env("QUARROW_ROAD", road);
  std::vector<std::string> argv{QUARROW_EXE, "--json"};
  for (const std::string& arg : args) {
    if (!arg.starts_with("--")) argv.push_back("--path");
    argv.push_back(arg);
  }
  const ProcessResult r = RunProcess(argv);
  RoadAnswer answer;
  answer.exitCode = r.exitCode;
  answer.owners = r.out;
  const std::size_t stats = r.out.find("\"stats\":{");
  const std::size_t end = stats == std::string::npos ? stats : r.out.find('}', stats);
  if (end != std::string::npos) {
    const std::string body = r.out.substr(stats, end - stats);
    const std::size_t road_at = body.find("\"road\":\"");
    if (road_at != std::string::npos)
      answer.road = body.substr(road_at + 8, body.find('"', road_at + 8) - road_at - 8);
    const std::size_t probed_at = body.find("\"probed\":");
    if (probed_at != std::string::npos) answer.probed = std::strtol(body.c_str() + probed_at + 9, nullptr, 10);
    const std::size_t uninspected_at = body.find("\"uninspected\":");
    if (uninspected_at != std::string::npos)
      answer.uninspected = std::strtol(body.c_str() + uninspected_at + 14, nullptr, 10);
    answer.owners.erase(stats, end + 1 - stats);
  }
  answer.owners = WithoutStartTimes(answer.owners);
  return answer;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Holders of every kind on a directory tree and a tmpfs volume, started
// from a copy of the holder so that no other test's holders share its
// executable.
class RoadCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) QUARROW_CANNOT_RUN("the BPF road needs root (chroot, tmpfs and the BPF load)");
    dir_ = std::make_unique<TempDir>();
    const std::string d = dir_->path();
    holder_ = d + "/holder";
    std::filesystem::copy_file(QUARROW_HOLDER, holder_);
    for (const char* name : {"read.txt", "write.txt", "append.txt", "rw.txt", "path.txt", "mapped.bin",
                             "gone.txt", "jail/inside.txt", "ns.txt", "cwd/here.txt", "vol/v.txt", "before.txt"})
      dir_->Write(name, "quarrow road\n");
    vol_ = std::make_unique<testsupport::TmpfsMount>(d + "/vol");
    if (!vol_->mounted()) QUARROW_CANNOT_RUN(vol_->error());
    dir_->Write("vol/v.txt", "on the volume\n");
    // A tree on the volume with a folder that is another mount, a file
    // beside it, and the volume bound elsewhere.
    for (const char* name : {"vol/tree/in.txt", "vol/tree/mapped.bin", "vol/beside.txt", "vol/beside.bin"})
      dir_->Write(name, "around the tree\n");
    sub_ = std::make_unique<testsupport::TmpfsMount>(d + "/vol/tree/sub");
    bound_ = std::make_unique<testsupport::BindMount>(d + "/vol", d + "/bound");
    if (!sub_->mounted()) QUARROW_CANNOT_RUN(sub_->error());
    if (!bound_->mounted()) QUARROW_CANNOT_RUN(bound_->error());
    dir_->Write("vol/tree/sub/s.txt", "below the tree, on another mount\n");
    std::filesystem::copy_file(holder_, d + "/jail/holder");

    Start({holder_, "--open", d + "/read.txt", "--open-write", d + "/write.txt", "--open-append",
           d + "/append.txt", "--open-rw", d + "/rw.txt", "--open-path", d + "/path.txt", "--mmap",
           d + "/mapped.bin", "--open", d + "/gone.txt", "--unlink", d + "/gone.txt", "--cwd", d + "/cwd",
           "--bind-unix", d + "/sock", "--open-dir", d + "/vol"});
    Start({holder_, "--open", d + "/vol/v.txt", "--cwd", d + "/vol", "--open-path", d + "/read.txt"});
    Start({holder_, "--open", d + "/vol/tree/in.txt", "--mmap", d + "/vol/tree/mapped.bin", "--open",
           d + "/vol/beside.txt", "--mmap", d + "/vol/beside.bin", "--open-rw", d + "/vol/tree/sub/s.txt"});
    Start({holder_, "--open", d + "/bound/tree/in.txt", "--mmap", d + "/bound/beside.bin", "--cwd", d + "/bound/tree"});
    {
      // A sanitized holder's leak check reads /proc at exit, which the jail has not.
      const ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
      Start({holder_, "--open", d + "/jail/inside.txt", "--chroot", d + "/jail", "--cwd", "/"});
    }
    Start({"unshare", "-m", "--", holder_, "--open-rw", d + "/ns.txt", "--mmap", d + "/ns.txt"});
    // One descriptor opened before a rename, one after it.
    Start({holder_, "--open", d + "/before.txt"});
    std::filesystem::rename(d + "/before.txt", d + "/after.txt");
    Start({holder_, "--open-rw", d + "/after.txt"});
  }

  void Start(const std::vector<std::string>& argv) {
    holders_.push_back(std::make_unique<HeldProcess>(argv));
    ASSERT_TRUE(holders_.back()->ready()) << holders_.back()->error();
  }

  // Skips (or fails under CI) when the kernel road does not run here.
  bool KernelRoadRuns() {
    const RoadAnswer probe = Ask("bpf", {dir_->path() + "/read.txt"});
    if (probe.road == "bpf") return true;
    return false;
  }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<testsupport::TmpfsMount> vol_;
  std::unique_ptr<testsupport::TmpfsMount> sub_;
  std::unique_ptr<testsupport::BindMount> bound_;
  std::string holder_;
  std::vector<std::unique_ptr<HeldProcess>> holders_;
};

// An exclusive lock on a file, held while the object lives.
class TakenTurn {
 public:
  explicit TakenTurn(const char* path) : fd_(open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    taken_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~TakenTurn() {
    if (fd_ >= 0) close(fd_);
  }
  TakenTurn(const TakenTurn&) = delete;
  TakenTurn& operator=(const TakenTurn&) = delete;
  bool taken() const { return taken_; }

 private:
  int fd_;
  bool taken_ = false;
};

// The descriptor of the first holder that holds the deleted file, as a
// /proc name (the only way left to reach it).
std::string DeletedFileName(pid_t holder) {
  const std::string fds = "/proc/" + std::to_string(holder) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.ends_with("/gone.txt (deleted)")) return entry.path().string();
  }
  return {};
}

TEST_F(RoadCompare, EveryQueryAnswersTheSameOnBothRoads) {
  if (HasFatalFailure() || IsSkipped()) return;
  if (!KernelRoadRuns()) QUARROW_CANNOT_RUN("the BPF road does not load here (needs BTF, task iterators, CAP_BPF)");
  const std::string d = dir_->path();
  const std::string deleted = DeletedFileName(holders_[0]->pid());
  ASSERT_FALSE(deleted.empty());
  const std::vector<std::vector<std::string>> queries = {
      {d + "/read.txt"},
      {d + "/write.txt", d + "/append.txt", d + "/rw.txt"},
      {d + "/path.txt"},
      {d + "/mapped.bin"},
      {d + "/ns.txt"},
      {d + "/jail/inside.txt"},
      {d + "/sock"},
      {d + "/after.txt"},
      {d + "/read.txt", d + "/sock"},
      {d + "/read.txt", d + "/write.txt", d + "/append.txt", d + "/rw.txt", d + "/path.txt"},
      {holder_},
      {d + "/cwd"},
      {d + "/jail"},
      {"/proc/" + std::to_string(holders_[0]->pid()) + "/fd/8"},
      {deleted},
      {d},
      {d + "/vol"},
      {d + "/vol/tree"},
      {d + "/vol/tree/sub"},
      {d + "/bound"},
      {d + "/bound/tree"},
      {d + "/vol", d + "/vol/tree"},
      {"--handles", d + "/read.txt"},
      {"--handles", d + "/vol/v.txt", d + "/gone.txt"},
      {"--handles", d},
      {"--handles", d + "/vol"},
  };
  std::vector<int> offTargets;
  for (int i = 0; i < 600; ++i) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    offTargets.push_back(fd);
  }
  for (const auto& query : queries) {
    std::string shown;
    for (const auto& arg : query) shown += arg + " ";
    SCOPED_TRACE(shown);
    const RoadAnswer proc = Ask("proc", query);
    const RoadAnswer bpf = Ask("bpf", query);
    EXPECT_EQ(proc.road, "proc");
    EXPECT_EQ(bpf.road, "bpf");
    EXPECT_EQ(bpf.exitCode, proc.exitCode);
    EXPECT_EQ(bpf.owners, proc.owners);
    EXPECT_NE(proc.owners.find("\"pid\":"), std::string::npos) << "nobody found: the case proves nothing";
    // The descriptor scan counts every file descriptor of the system it
    // reads on both roads, also those a focused kernel walk leaves out
    // (this process holds a few hundred off every target); other tests
    // open and close files meanwhile, so the counts agree only roughly.
    // A process one road cannot look into, the other cannot either: the
    // kernel road reads through /proc what its walk did not hand over.
    EXPECT_EQ(bpf.uninspected, proc.uninspected);
    if (proc.probed > 0 || bpf.probed > 0) {
      EXPECT_LE(std::abs(bpf.probed - proc.probed), std::max(proc.probed / 4, 100L))
          << bpf.probed << " against " << proc.probed;
    }
  }
  for (const int fd : offTargets) close(fd);
}

// The answer never fails because of the road: a road name the tool does
// not know means auto, and auto picks a road by the size of the system
// (either gives these owners).
TEST_F(RoadCompare, UnknownRoadNamesMeanAuto) {
  if (HasFatalFailure() || IsSkipped()) return;
  if (!KernelRoadRuns()) QUARROW_CANNOT_RUN("the BPF road does not load here (needs BTF, task iterators, CAP_BPF)");
  const std::string file = dir_->path() + "/read.txt";
  const RoadAnswer proc = Ask("proc", {file});
  for (const char* road : {"auto", "", "kernel"}) {
    SCOPED_TRACE(road);
    const RoadAnswer other = Ask(road, {file});
    EXPECT_TRUE(other.road == "bpf" || other.road == "proc") << other.road;
    EXPECT_EQ(other.owners, proc.owners);
  }
}

// The kernel road keeps the program this boot's kernel accepted in a
// root-only folder: the next query loads it from there. An entry that is
// cut, not root's, writable by others or a link is never loaded: the road
// loads afresh (the answer stays the same) and writes a sound entry back.
TEST_F(RoadCompare, KeptProgramIsRootsAloneAndNeverTakenOnTrust) {
  if (HasFatalFailure() || IsSkipped()) return;
  if (!KernelRoadRuns()) QUARROW_CANNOT_RUN("the BPF road does not load here (needs BTF, task iterators, CAP_BPF)");
  namespace fs = std::filesystem;
  const std::string file = dir_->path() + "/read.txt";
  const RoadAnswer expected = Ask("proc", {file});
  // Other builds on this machine keep entries of their own: this build's
  // is the one a query writes into an emptied folder (the newest, should
  // another build write at the same time).
  const fs::path folder = "/run/quarrow";
  // Every clone of these sources keeps its program under the same name, so
  // this test in two clones' suites at once would spoil each other's entry:
  // they take turns.
  const TakenTurn turn("/tmp/quarrow-kept-program-test.lock");
  ASSERT_TRUE(turn.taken());
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with("road-walk-")) fs::remove(e.path());
  }
  ASSERT_EQ(Ask("bpf", {file}).road, "bpf");
  std::string entry;
  fs::file_time_type newest = fs::file_time_type::min();
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.path().filename().string().starts_with("road-walk-") || e.last_write_time() < newest) continue;
    newest = e.last_write_time();
    entry = e.path();
  }
  ASSERT_FALSE(entry.empty()) << "the first kernel-road query keeps its program";
  const auto sound = [&] {
    struct stat folderStat {}, entryStat {};
    EXPECT_EQ(lstat(folder.c_str(), &folderStat), 0);
    EXPECT_EQ(folderStat.st_mode & 07777, 0700u);
    EXPECT_EQ(lstat(entry.c_str(), &entryStat), 0);
    EXPECT_TRUE(S_ISREG(entryStat.st_mode));
    EXPECT_EQ(entryStat.st_uid, 0u);
    EXPECT_EQ(entryStat.st_mode & 07777, 0600u);
  };
  sound();
  const std::string kept = Slurp(entry);
  ASSERT_FALSE(kept.empty());

  const auto spoil = [&](const std::string& how) {
    fs::remove(entry);
    if (how == "link") {
      Spill(entry + ".real", kept);
      fs::create_symlink(entry + ".real", entry);
      return;
    }
    Spill(entry, how == "cut" ? kept.substr(0, kept.size() / 2) : kept);
    chmod(entry.c_str(), how == "writable" ? 0666 : 0600);
    if (how == "not root's") {
      ASSERT_EQ(chown(entry.c_str(), 65534, 65534), 0);
    }
  };
  for (const std::string how : {"kept", "cut", "not root's", "writable", "link"}) {
    SCOPED_TRACE(how);
    if (how != "kept") spoil(how);
    const RoadAnswer answer = Ask("bpf", {file});
    EXPECT_EQ(answer.road, "bpf");
    EXPECT_EQ(answer.owners, expected.owners);
    sound();
    EXPECT_EQ(Slurp(entry), kept);
    fs::remove(entry + ".real");
  }
}

}  // namespace
}  // namespace quarrow
