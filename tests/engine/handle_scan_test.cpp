// The handle view against real processes, real mounts and a hung FUSE
// mount.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/handle_scan.h"
#include "engine/process_facts.h"
#include "support/cannot_run.h"
#include "support/fuse_server.h"
#include "support/process_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::TempDir;
using testsupport::TmpfsMount;

struct ScanResult {
  OwnerList owners;
  QueryStats stats;
  std::chrono::milliseconds elapsed{0};
};

ScanResult Scan(std::vector<QueryTarget> targets, uint32_t timeoutMs = 0,
                std::atomic<int32_t>* cancel = nullptr) {
  ScanResult result;
  const auto start = std::chrono::steady_clock::now();
  ScanSystemHandles(targets, timeoutMs, cancel, result.owners, result.stats);
  result.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return result;
}

std::vector<const LockOwner*> OwnersOf(const ScanResult& result, uint32_t pid) {
  std::vector<const LockOwner*> found;
  for (const auto& owner : result.owners.items())
    if (owner && owner->pid == pid) found.push_back(owner.get());
  return found;
}

TEST(HandleScan, TwoDescriptorsOnOneFileGiveOneRecordWithTheFirstAccess) {
  TempDir dir;
  const std::string file = dir.Write("held.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", file, "--open-rw", file});
  ASSERT_TRUE(holder.ready());

  const ScanResult result = Scan({{file, kTargetFile}});
  const auto found = OwnersOf(result, holder.pid());
  ASSERT_EQ(found.size(), 1u);
  const LockOwner& owner = *found[0];
  EXPECT_EQ(*owner.file, file);
  EXPECT_EQ(owner.handleCount, 2);
  EXPECT_EQ(owner.sources, kSourceHandleView);
  EXPECT_EQ(owner.handleType.str(), "File");
  EXPECT_EQ(owner.access.str(), AccessMaskText(0x1));  // the read-only one came first
  EXPECT_GE(result.stats.matched, 2);
  EXPECT_GE(result.stats.probed, result.stats.matched);
  EXPECT_GE(result.stats.fileHandles, result.stats.probed);
  EXPECT_GE(result.stats.handlesTotal, result.stats.fileHandles);
  EXPECT_FALSE(result.stats.timedOut);
  EXPECT_FALSE(result.stats.unavailable);
}

TEST(HandleScan, AppendAccessIsReportedAndOwnDescriptorsAreNot) {
  TempDir dir;
  const std::string file = dir.Write("log.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open-append", file});
  ASSERT_TRUE(holder.ready());
  std::ifstream ownCopy(file);  // this process holds it too, and must not be reported

  const ScanResult result = Scan({{file, kTargetFile}});
  EXPECT_TRUE(OwnersOf(result, static_cast<uint32_t>(getpid())).empty());
  const auto found = OwnersOf(result, holder.pid());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->access.str(), AccessMaskText(0x2 | 0x4));
}

TEST(HandleScan, DirectoryTargetReportsEachHeldPathBelowItOnly) {
  TempDir dir;
  const std::string target = dir.path() + "/data";
  const std::string inside = dir.Write("data/x.txt");
  const std::string nested = dir.Write("data/sub/y.txt");
  const std::string sibling = dir.Write("dataOld/x.txt");  // shares the prefix, not the directory
  HeldProcess holder(
      {QUARROW_HOLDER, "--open", inside, "--open", nested, "--open", sibling, "--open-dir", target});
  ASSERT_TRUE(holder.ready());

  const ScanResult result = Scan({{target, kTargetDirectory}});
  std::map<std::string, std::string> typeByPath;
  for (const LockOwner* owner : OwnersOf(result, holder.pid())) typeByPath[*owner->file] = owner->handleType.str();
  const std::map<std::string, std::string> expected = {
      {target, "Directory"}, {inside, "File"}, {nested, "File"}};
  EXPECT_EQ(typeByPath, expected);
}

// Many holders of the same files each get their own records, and a file
// with two names is reported under each name it was opened by, also when
// one process holds it under both.
TEST(HandleScan, SharedFilesAndHardLinksKeepEachOpenedPath) {
  TempDir dir;
  const std::string target = dir.path() + "/data";
  const std::string shared = dir.Write("data/shared.txt");
  const std::string first = dir.Write("data/first.txt");
  const std::string second = target + "/second.txt";
  std::filesystem::create_hard_link(first, second);
  std::vector<std::unique_ptr<HeldProcess>> holders;
  for (int i = 0; i < 4; ++i) {
    holders.push_back(std::make_unique<HeldProcess>(
        std::vector<std::string>{QUARROW_HOLDER, "--open", shared, "--open", first, "--open", second}));
    ASSERT_TRUE(holders.back()->ready());
  }

  const ScanResult result = Scan({{target, kTargetDirectory}});
  const std::set<std::string> expected = {shared, first, second};
  for (const auto& holder : holders) {
    std::set<std::string> paths;
    for (const LockOwner* owner : OwnersOf(result, holder->pid())) paths.insert(*owner->file);
    EXPECT_EQ(paths, expected) << holder->pid();
  }
}

// Each holder gets one record per path, however many ways it holds the
// object: its descriptors, its mapping and its working directory, found
// by name or through another holder's reading of the same object.
TEST(HandleScan, EveryWayOfHoldingOnePathFoldsIntoOneRecordPerHolder) {
  TempDir dir;
  const std::string target = dir.path() + "/data";
  const std::string file = dir.Write("data/used.bin");
  std::vector<std::unique_ptr<HeldProcess>> holders;
  for (int i = 0; i < 6; ++i) {
    holders.push_back(std::make_unique<HeldProcess>(std::vector<std::string>{
        QUARROW_HOLDER, "--mmap", file, "--open", file, "--open-rw", file, "--cwd", target}));
    ASSERT_TRUE(holders.back()->ready());
  }

  const ScanResult result = Scan({{target, kTargetDirectory}});
  for (const auto& holder : holders) {
    std::map<std::string, uint32_t> waysByPath;
    for (const LockOwner* owner : OwnersOf(result, holder->pid())) {
      EXPECT_TRUE(waysByPath.emplace(*owner->file, owner->ways).second) << *owner->file;
      if (*owner->file == file) {
        EXPECT_EQ(owner->handleCount, 2);
      }
    }
    const std::map<std::string, uint32_t> expected = {{target, kHeldAsCwd},
                                                      {file, kHeldByDescriptor | kHeldByMapping}};
    EXPECT_EQ(waysByPath, expected) << holder->pid();
  }
}

// A mapped file is named as /proc/PID/maps names it on either road,
// whether a descriptor's link named it first (the first holder) or only
// maps can (the second). maps writes a line feed as "\012" and the reading
// undoes that, so a name that spells "\012" itself reads there as a line
// feed.
TEST(HandleScan, MappedFilesAreNamedAsTheProcessMapsNameThem) {
  TempDir dir;
  const std::string target = dir.path() + "/data";
  const std::string opened = dir.Write("data/opened.bin");
  const std::string onlyMapped = dir.Write("data/only-mapped.bin");
  const std::string spelled = dir.Write("data/a\\012b.bin");
  HeldProcess first({QUARROW_HOLDER, "--open", opened, "--mmap", opened, "--open", spelled, "--mmap", spelled});
  HeldProcess second({QUARROW_HOLDER, "--mmap", onlyMapped, "--mmap", opened});
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());

  const std::map<pid_t, std::map<std::string, uint32_t>> expected = {
      {first.pid(),
       {{opened, kHeldByDescriptor | kHeldByMapping},
        {spelled, kHeldByDescriptor},
        {target + "/a\nb.bin", kHeldByMapping}}},
      {second.pid(), {{opened, kHeldByMapping}, {onlyMapped, kHeldByMapping}}}};
  for (const char* road : {"proc", "bpf"}) {
    const testsupport::ScopedEnv chosen("QUARROW_ROAD", road);
    const ScanResult result = Scan({{target, kTargetDirectory}});
    for (const auto& [pid, ways] : expected) {
      std::map<std::string, uint32_t> waysByPath;
      for (const LockOwner* owner : OwnersOf(result, pid)) waysByPath[*owner->file] = owner->ways;
      EXPECT_EQ(waysByPath, ways) << road;
    }
  }
}

// Holders that end while scans of their directory run: each scan names
// only paths that were held, under their own names (a path read for one
// process stands for another only when it is the same object), and once
// the survivors are alone every one is found with every file it holds.
TEST(HandleScan, HoldersEndingMidScanLeaveTheOthersWhole) {
  TempDir dir;
  const std::string target = dir.path() + "/data";
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(dir.Write("data/f" + std::to_string(i) + ".txt"));
  std::vector<std::unique_ptr<HeldProcess>> holders;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> argv{QUARROW_HOLDER, "--open-dir", target};
    for (int k = 0; k < 3; ++k) argv.insert(argv.end(), {"--open", files[static_cast<std::size_t>(i + k) % files.size()]});
    holders.push_back(std::make_unique<HeldProcess>(argv));
    ASSERT_TRUE(holders.back()->ready());
  }
  const std::set<std::string> held = [&] {
    std::set<std::string> paths(files.begin(), files.end());
    paths.insert(target);
    return paths;
  }();

  std::atomic<bool> ending{true};
  std::thread ender([&] {
    for (std::size_t i = 0; i < holders.size(); i += 2) holders[i].reset();
    ending = false;
  });
  do {
    const ScanResult racing = Scan({{target, kTargetDirectory}});
    for (const auto& owner : racing.owners.items()) EXPECT_TRUE(held.count(*owner->file) != 0) << *owner->file;
  } while (ending);
  ender.join();

  const ScanResult result = Scan({{target, kTargetDirectory}});
  for (std::size_t i = 1; i < holders.size(); i += 2) {
    std::set<std::string> paths;
    for (const LockOwner* owner : OwnersOf(result, holders[i]->pid())) paths.insert(*owner->file);
    std::set<std::string> expected{target};
    for (int k = 0; k < 3; ++k) expected.insert(files[(i + static_cast<std::size_t>(k)) % files.size()]);
    EXPECT_EQ(paths, expected) << holders[i]->pid();
  }
}

TEST(HandleScan, DeletedFileIsReportedUnderItsFormerPath) {
  TempDir dir;
  const std::string file = dir.Write("gone.txt");
  const std::string oddName = dir.Write("kept (deleted)");  // a real name that only looks deleted
  HeldProcess holder({QUARROW_HOLDER, "--open", file, "--open", oddName});
  ASSERT_TRUE(holder.ready());
  ASSERT_EQ(unlink(file.c_str()), 0);

  const ScanResult result = Scan({{dir.path(), kTargetDirectory}});
  std::set<std::string> paths;
  for (const LockOwner* owner : OwnersOf(result, holder.pid())) paths.insert(*owner->file);
  EXPECT_EQ(paths, (std::set<std::string>{file, oddName}));
}

TEST(HandleScan, VolumeTargetMatchesEveryDescriptorOpenedThroughThatMount) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mountPoint = dir.path() + "/vol";
  TmpfsMount tmpfs(mountPoint);
  if (!tmpfs.mounted()) QUARROW_CANNOT_RUN(tmpfs.error());
  const std::string onVolume = dir.Write("vol/deep/a.txt");
  const std::string besideVolume = dir.Write("outside.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", onVolume, "--open", besideVolume, "--open-dir", mountPoint});
  ASSERT_TRUE(holder.ready());

  const ScanResult result = Scan({{mountPoint, kTargetVolume}});
  std::set<std::string> paths;
  for (const LockOwner* owner : OwnersOf(result, holder.pid())) paths.insert(*owner->file);
  EXPECT_EQ(paths, (std::set<std::string>{mountPoint, onVolume}));

  // The directory that holds the mount point sees files on the mount too.
  const ScanResult parent = Scan({{dir.path(), kTargetDirectory}});
  paths.clear();
  for (const LockOwner* owner : OwnersOf(parent, holder.pid())) paths.insert(*owner->file);
  EXPECT_EQ(paths, (std::set<std::string>{mountPoint, onVolume, besideVolume}));
}

TEST(HandleScan, FirstMatchingTargetWinsAndEachHolderIsReportedOnce) {
  TempDir dir;
  const std::string file = dir.Write("both.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());

  const ScanResult result = Scan({{file, kTargetFile}, {dir.path(), kTargetDirectory}});
  const auto found = OwnersOf(result, holder.pid());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->handleCount, 1);
}

TEST(HandleScan, FindingsFoldIntoRecordsTheCallerAlreadyHas) {
  TempDir dir;
  const std::string file = dir.Write("seen.txt");
  const std::string other = dir.Write("other.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", file, "--open", other});
  ASSERT_TRUE(holder.ready());

  OwnerList owners;
  LockOwner* earlier = FindOrAdd(owners, holder.pid(), file);
  ASSERT_NE(earlier, nullptr);
  earlier->sources = kSourceRestartManager;
  earlier->name = "per-file view name";
  earlier->appType = kAppConsole;
  QueryStats stats;
  ScanSystemHandles({{dir.path(), kTargetDirectory}}, 0, nullptr, owners, stats);

  std::map<std::string, const LockOwner*> byPath;
  for (const auto& owner : owners.items())
    if (owner->pid == static_cast<uint32_t>(holder.pid())) byPath[*owner->file] = owner.get();
  ASSERT_EQ(byPath.size(), 2u);
  const LockOwner& both = *byPath[file];
  EXPECT_EQ(both.sources, kSourceRestartManager | kSourceHandleView);
  EXPECT_EQ(both.name.str(), "per-file view name");
  EXPECT_EQ(both.appType, kAppConsole);
  EXPECT_EQ(both.handleType.str(), "File");
  EXPECT_EQ(both.handleCount, 1);
  EXPECT_EQ(byPath[other]->sources, kSourceHandleView);
  EXPECT_EQ(owners.items().front().get(), earlier);  // the caller's record stays first
}

// The scan names each process it finds something in once, as soon as that
// process is done, however many of its descriptors matched; a process with
// nothing below the target is not named.
TEST(HandleScan, NamesEachHolderOnceAsItIsFound) {
  TempDir dir;
  const std::string target = dir.path() + "/data";
  HeldProcess holder({QUARROW_HOLDER, "--open", dir.Write("data/a"), "--open", dir.Write("data/b"), "--open-dir", target});
  HeldProcess elsewhere({QUARROW_HOLDER, "--open", dir.Write("other/c")});
  ASSERT_TRUE(holder.ready());
  ASSERT_TRUE(elsewhere.ready());

  auto named = std::make_shared<std::multiset<uint32_t>>();
  auto lock = std::make_shared<std::mutex>();
  OwnerList owners;
  QueryStats stats;
  ScanSystemHandles({{target, kTargetDirectory}}, 0, nullptr, owners, stats, nullptr,
                    [named, lock](uint32_t pid) noexcept {
                      const std::lock_guard<std::mutex> guard(*lock);
                      named->insert(pid);
                    });
  const std::lock_guard<std::mutex> guard(*lock);
  EXPECT_EQ(named->count(static_cast<uint32_t>(holder.pid())), 1u);
  EXPECT_EQ(named->count(static_cast<uint32_t>(elsewhere.pid())), 0u);
  for (const auto& owner : owners.items()) {
    if (owner) {
      EXPECT_EQ(named->count(owner->pid), 1u) << owner->pid;
    }
  }
}

TEST(HandleScan, NoTargetsDoesNothing) {
  const ScanResult result = Scan({});
  EXPECT_EQ(result.owners.count(), 0);
  EXPECT_EQ(result.stats.handlesTotal, 0);
  EXPECT_FALSE(result.stats.unavailable);
}

// A FUSE mount whose server stops answering, with a holder of its file.
class HungMount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testsupport::FuseUnavailableReason(); !why.empty()) QUARROW_CANNOT_RUN(why);
    const std::string helper = testsupport::HelperPath("quarrow_test_fuse");
    mountPoint_ = dir_.path() + "/fuse";
    std::filesystem::create_directories(mountPoint_);
    server_ = std::make_unique<HeldProcess>(std::vector<std::string>{helper, mountPoint_});
    ASSERT_TRUE(server_->ready());
    file_ = mountPoint_ + "/held";
    holder_ = std::make_unique<HeldProcess>(std::vector<std::string>{QUARROW_HOLDER, "--open", file_});
    ASSERT_TRUE(holder_->ready());
    server_->Send("hang\n");
    ASSERT_EQ(server_->ReadLine(), "hung");  // the server stops answering from here on
  }
  void TearDown() override {
    // The server goes first: its end fails every pending request, so the
    // holder can close its file and an abandoned scan worker can finish.
    server_.reset();
    holder_.reset();
    if (!mountPoint_.empty()) umount2(mountPoint_.c_str(), MNT_DETACH);
  }

  TempDir dir_;
  std::string mountPoint_;
  std::string file_;
  std::unique_ptr<HeldProcess> server_;
  std::unique_ptr<HeldProcess> holder_;
};

TEST_F(HungMount, TimeOutBoundsAScanThatBlocksOnTheMount) {
  // Looking the target up asks the server, which never answers.
  const ScanResult result = Scan({{file_, kTargetFile}}, 500);
  EXPECT_TRUE(result.stats.timedOut);
  EXPECT_GE(result.elapsed.count(), 450);  // how soon it ends is measured in bench/hung_mount_scan.cpp
  EXPECT_GE(result.stats.handleMs, 450u);
}

TEST_F(HungMount, CancelFlagEndsTheWaitWithoutTimingOut) {
  std::atomic<int32_t> cancel{0};
  std::thread canceller([&] {
    // The cancel has to land while the scan waits on the mount: there is
    // nothing to wait for but time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel.store(1);
  });
  const ScanResult result = Scan({{file_, kTargetFile}}, 20000, &cancel);
  canceller.join();
  EXPECT_FALSE(result.stats.timedOut);
  EXPECT_GE(result.elapsed.count(), 190);  // how soon it ends is measured in bench/hung_mount_scan.cpp
}

TEST_F(HungMount, HoldersOfTheHungVolumeAreStillFound) {
  // Descriptors on the mount are examined from cached attributes only, so
  // the dead server stalls nothing.
  const ScanResult result = Scan({{mountPoint_, kTargetVolume}}, 5000);
  EXPECT_FALSE(result.stats.timedOut);
  const auto found = OwnersOf(result, holder_->pid());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(*found[0]->file, file_);
}

}  // namespace
}  // namespace quarrow
