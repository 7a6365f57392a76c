#include "engine/query_run.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/error_codes.h"
#include "platform/fs.h"
#include "support/cannot_run.h"
#include "support/owner_fixtures.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::TempDir;
using testsupport::TmpfsMount;

bool HasOwner(const OwnerList& owners, pid_t pid, const std::string& file) {
  for (const auto& o : owners.items()) {
    if (o && o->pid == static_cast<uint32_t>(pid) && o->file && *o->file == file) return true;
  }
  return false;
}

// Runs fn in a child process that has dropped to uid/gid 65534 and returns
// what the child wrote back.
template <typename Fn>
std::string AsNobody(Fn fn) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    std::string out = "cannot drop privileges";
    if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) {
      out = fn();
    }
    if (write(p[1], out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }
  close(p[1]);
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got;
}

TEST(ResolveQueryPath, FailuresCarryTheMessageAndCodeTheFacesShow) {
  TempDir dir;
  const std::string file = dir.Write("plain.txt");
  const struct {
    std::string input;
    int error;
    std::string message;
  } cases[] = {
      {"", 87, "路径为空或过长"},
      {" \t\r\n ", 87, "路径为空或过长"},
      {"\"\"", 87, "路径为空或过长"},
      {dir.path() + "/missing", 2, "路径不存在：" + dir.path() + "/missing"},
      // Shown as given: the kernel, not the text, decides where ".." leads.
      {dir.path() + "/a/../missing/./", 2, "路径不存在：" + dir.path() + "/a/../missing/./"},
      {file + "/below", 3, "路径不存在：" + file + "/below"},
      {std::string("/tmp/nul\0inside", 15), 87, "无法解析路径（参数无效，错误 87）"},
      {"/" + std::string(5000, 'n'), 206, "无法访问路径（文件名或路径过长，错误 206）：/" + std::string(5000, 'n')},
  };
  for (const auto& c : cases) {
    const ResolvedPath r = ResolveQueryPath(c.input);
    EXPECT_EQ(r.kind, 0) << c.input;
    EXPECT_EQ(r.error, c.error) << c.input;
    EXPECT_EQ(r.message, text::CutUtf16(c.message, 511)) << c.input;
  }
  EXPECT_EQ(ResolveQueryPath(file, 7).message, "路径为空");
  const ResolvedPath tooLong = ResolveQueryPath(file, file.size());
  EXPECT_EQ(tooLong.error, 206);
  EXPECT_EQ(tooLong.message, "路径过长");
}

TEST(ResolveQueryPath, KindsAndCanonicalPaths) {
  TempDir dir;
  const std::string file = dir.Write("data.bin");
  const std::string sub = dir.MakeDir("sub");
  ASSERT_EQ(symlink(file.c_str(), (dir.path() + "/link").c_str()), 0);
  std::string canonicalDir;
  int error = 0;
  ASSERT_TRUE(platform::CanonicalPath(dir.path(), canonicalDir, error));

  const struct {
    std::string input;
    int32_t kind;
    std::string fullPath;
  } cases[] = {
      {"  \"" + file + "\"  ", kTargetFile, canonicalDir + "/data.bin"},
      {dir.path() + "/link", kTargetFile, canonicalDir + "/data.bin"},
      {sub + "/", kTargetDirectory, canonicalDir + "/sub"},
      {sub + "/../sub/.", kTargetDirectory, canonicalDir + "/sub"},
      {"/", kTargetVolume, "/"},
      {"/proc", kTargetVolume, "/proc"},
  };
  for (const auto& c : cases) {
    const ResolvedPath r = ResolveQueryPath(c.input);
    EXPECT_EQ(r.kind, c.kind) << c.input << ": " << r.message;
    EXPECT_EQ(r.fullPath, c.fullPath) << c.input;
  }
  // A relative path starts at the current directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(ResolveQueryPath(".").fullPath, ResolveQueryPath(cwd).fullPath);
}

TEST(ResolveQueryPath, FreshTmpfsMountIsAVolume) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mnt = dir.MakeDir("mnt");
  ResolvedPath r, inner;
  {
    const TmpfsMount fs(mnt);
    if (!fs.mounted()) QUARROW_CANNOT_RUN(fs.error());
    r = ResolveQueryPath(mnt + "//");
    inner = ResolveQueryPath(mnt + "/.");
  }
  EXPECT_EQ(r.kind, kTargetVolume);
  EXPECT_EQ(inner.kind, kTargetVolume);
  EXPECT_EQ(ResolveQueryPath(dir.path()).kind, kTargetDirectory);
}

TEST(RunLockQuery, ResolutionFailuresAndFreeFiles) {
  TempDir dir;
  const std::string free = dir.Write("free.txt");
  OwnerList owners;
  QueryStats stats;
  int code = -1;
  std::string message;

  EXPECT_FALSE(RunLockQuery({}, nullptr, owners, &code, &message, 512, stats));
  EXPECT_EQ(code, 87);
  EXPECT_EQ(message, "未指定查询路径");

  // Only the first failure is reported.
  EXPECT_FALSE(RunLockQuery({dir.path() + "/gone", "  "}, nullptr, owners, &code, &message, 512, stats));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(message, "路径不存在：" + dir.path() + "/gone");

  // A missing path only fails its own resolution.
  EXPECT_TRUE(RunLockQuery({dir.path() + "/gone", free}, nullptr, owners, &code, &message, 512, stats));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(owners.count(), 0);
  EXPECT_FALSE(stats.unavailable);  // no handle scan for short paths

  // Paths after the 64th are ignored, even a good one.
  std::vector<std::string> many(64, dir.path() + "/gone");
  many.push_back(free);
  EXPECT_FALSE(RunLockQuery(many, nullptr, owners, &code, &message, 512, stats));
  EXPECT_EQ(code, 2);

  // The message is cut to the caller's buffer.
  EXPECT_FALSE(RunLockQuery({dir.path() + "/gone"}, nullptr, owners, &code, &message, 4, stats));
  EXPECT_EQ(message, "路径不");
}

TEST(RunLockQuery, FindsHoldersOfFilesAndDirectories) {
  TempDir dir;
  const std::string held = dir.Write("held.txt", "content");
  const std::string mapped = dir.Write("mapped.bin", std::string(8192, 'm'));
  const std::string sub = dir.MakeDir("sub");
  HeldProcess byFd({QUARROW_HOLDER, "--open", held});
  HeldProcess byMap({QUARROW_HOLDER, "--mmap", mapped});
  HeldProcess byCwd({QUARROW_HOLDER, "--cwd", sub});
  ASSERT_TRUE(byFd.ready() && byMap.ready() && byCwd.ready());

  OwnerList owners;
  QueryStats stats;
  int code = -1;
  ASSERT_TRUE(RunLockQuery({held, mapped, sub}, nullptr, owners, &code, nullptr, 0, stats));
  EXPECT_TRUE(HasOwner(owners, byFd.pid(), held));
  EXPECT_TRUE(HasOwner(owners, byMap.pid(), mapped));
  EXPECT_TRUE(HasOwner(owners, byCwd.pid(), sub));
  for (const auto& o : owners.items()) EXPECT_EQ(o->sources & kSourceRestartManager, kSourceRestartManager);

  // The parent directory target covers everything below it, the working
  // directory of a subdirectory included.
  ASSERT_TRUE(RunLockQuery({dir.path() + "/"}, nullptr, owners, &code, nullptr, 0, stats));
  EXPECT_TRUE(HasOwner(owners, byFd.pid(), held));
  EXPECT_TRUE(HasOwner(owners, byMap.pid(), mapped));
  EXPECT_TRUE(HasOwner(owners, byCwd.pid(), sub));

  // Paths a caller resolved already give the same answer; their failures
  // count as they would have in the query's own resolution.
  const std::vector<ResolvedPath> resolved = {ResolveQueryPath(dir.path() + "/gone"), ResolveQueryPath(held)};
  std::string message;
  ASSERT_TRUE(RunResolvedLockQuery(resolved, nullptr, owners, &code, &message, 512, stats));
  EXPECT_TRUE(HasOwner(owners, byFd.pid(), held));
  EXPECT_FALSE(RunResolvedLockQuery({resolved[0]}, nullptr, owners, &code, &message, 512, stats));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(message, "路径不存在：" + dir.path() + "/gone");
  EXPECT_EQ(owners.count(), 0);
}

TEST(RunPathQuery, ProgressCarriesTheDescriptorScanCounts) {
  TempDir dir;
  const std::string held = dir.Write("held.txt", "content");
  HeldProcess holder({QUARROW_HOLDER, "--open", held});
  ASSERT_TRUE(holder.ready());

  QueryProgress progress;
  progress.Start();
  QueryControl control;
  control.includeHandles = true;
  control.progress = &progress;
  const QueryOutcome q = RunPathQuery({held}, &control);
  ASSERT_TRUE(q.ok);
  EXPECT_TRUE(HasOwner(q.owners, holder.pid(), held));
  // The last phase a query enters is the finish; the scan's counts stay.
  EXPECT_EQ(progress.Phase(), QueryPhase::kFinishing);
  EXPECT_GE(progress.processes.load(), 2);  // the holder and this test at least
  EXPECT_GT(progress.descriptors.load(), 0);
  EXPECT_GE(progress.matched.load(), 1);
  EXPECT_EQ(progress.matched.load(), q.stats.matched);
}

// Tens of thousands of records are given their holders' facts in runs on
// several threads, while the holders are read beside the sort: each record
// must still carry its own process's executable, and the order must hold.
TEST(RunPathQuery, EveryRecordOfABusyDirectoryCarriesItsOwnHoldersFacts) {
  constexpr int kFiles = 3000;  // three holders: more records than one thread fills
  TempDir dir;
  const std::string files = dir.MakeDir("files");
  const std::string copied = dir.path() + "/copied_holder";
  ASSERT_EQ(testsupport::RunProcess({"cp", QUARROW_HOLDER, copied}).exitCode, 0);
  std::vector<std::string> mapAll;
  for (int i = 0; i < kFiles; ++i) {
    mapAll.push_back("--mmap");
    mapAll.push_back(dir.Write("files/f" + std::to_string(i), "x"));
  }
  auto start = [&](const std::string& exe) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), mapAll.begin(), mapAll.end());
    return std::make_unique<HeldProcess>(argv);
  };
  const auto first = start(QUARROW_HOLDER);
  const auto second = start(copied);
  const auto third = start(QUARROW_HOLDER);
  ASSERT_TRUE(first->ready() && second->ready() && third->ready());
  const std::string holderExe = std::filesystem::canonical(QUARROW_HOLDER).string();
  const std::string copiedExe = std::filesystem::canonical(copied).string();

  const QueryOutcome q = RunPathQuery({files}, nullptr);
  ASSERT_TRUE(q.ok);
  std::map<uint32_t, int> recordsOf;
  for (const auto& o : q.owners.items()) {
    ASSERT_TRUE(o && o->file);
    const uint32_t pid = o->pid;
    if (pid != static_cast<uint32_t>(first->pid()) && pid != static_cast<uint32_t>(second->pid()) &&
        pid != static_cast<uint32_t>(third->pid()))
      continue;
    ++recordsOf[pid];
    ASSERT_TRUE(o->exe.has_value()) << *o->file;
    EXPECT_EQ(*o->exe, pid == static_cast<uint32_t>(second->pid()) ? copiedExe : holderExe) << *o->file;
    EXPECT_EQ(o->name, pid == static_cast<uint32_t>(second->pid()) ? "copied_holder" : "quarrow_test_holder");
  }
  EXPECT_EQ(recordsOf[static_cast<uint32_t>(first->pid())], kFiles);
  EXPECT_EQ(recordsOf[static_cast<uint32_t>(second->pid())], kFiles);
  EXPECT_EQ(recordsOf[static_cast<uint32_t>(third->pid())], kFiles);
  EXPECT_TRUE(std::is_sorted(q.owners.items().begin(), q.owners.items().end(), [](const auto& a, const auto& b) {
    return std::tie(*a->file, a->pid) < std::tie(*b->file, b->pid);
  }));
}

TEST(RunLockQuery, DirectoryCoversEveryDepthWithoutListingTheTree) {
  TempDir dir;
  for (int i = 0; i < 600; ++i) dir.Write(std::to_string(i) + ".f");
  std::string relative = "deep";
  dir.MakeDir(relative);
  for (int i = 0; i < 6; ++i) dir.MakeDir(relative += "/level" + std::to_string(i));
  const std::string deepFile = dir.Write(relative + "/inner.txt");
  const std::string longName = dir.path() + "/" + std::string(260 - dir.path().size() - 1, 'L');
  dir.Write(longName.substr(dir.path().size() + 1));
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  HeldProcess first({QUARROW_HOLDER, "--open", dir.path() + "/0.f"});
  HeldProcess last({QUARROW_HOLDER, "--open", dir.path() + "/599.f"});
  HeldProcess inDeep({QUARROW_HOLDER, "--open", deepFile});
  HeldProcess onLong({QUARROW_HOLDER, "--open", longName});
  HeldProcess onFifo({QUARROW_HOLDER, "--open-path", fifo});
  ASSERT_TRUE(first.ready() && last.ready() && inDeep.ready() && onLong.ready() && onFifo.ready());

  OwnerList owners;
  QueryStats stats;
  int code = -1;
  const uint64_t indexWalks = platform::UsageIndex::BuildCount();
  ASSERT_TRUE(RunLockQuery({dir.path()}, nullptr, owners, &code, nullptr, 0, stats));
  // What is open is matched against the directory; the tree is never listed
  // and the one walk is the descriptor scan's.
  EXPECT_EQ(platform::UsageIndex::BuildCount(), indexWalks);
  EXPECT_TRUE(HasOwner(owners, first.pid(), dir.path() + "/0.f"));
  EXPECT_TRUE(HasOwner(owners, last.pid(), dir.path() + "/599.f"));
  EXPECT_TRUE(HasOwner(owners, inDeep.pid(), deepFile));
  EXPECT_TRUE(HasOwner(owners, onLong.pid(), longName));
  EXPECT_TRUE(HasOwner(owners, onFifo.pid(), fifo));
}

TEST(RunLockQuery, LongPathsGoToTheHandleViewOnly) {
  TempDir dir;
  std::string relative;
  std::string deep = dir.path();
  while (deep.size() < 300) {
    relative += (relative.empty() ? "" : "/") + std::string(60, 'd');
    deep = dir.MakeDir(relative);
  }
  const std::string file = deep + "/held";
  dir.Write(file.substr(dir.path().size() + 1));
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());
  OwnerList owners;
  QueryStats stats;
  int code = -1;
  RunLockQuery({file}, nullptr, owners, &code, nullptr, 0, stats);
  EXPECT_TRUE(stats.unavailable || stats.handlesTotal > 0) << "the handle scan must run";
  for (const auto& o : owners.items()) EXPECT_EQ(o->sources & kSourceRestartManager, 0u);
}

TEST(RunLockQuery, CancelledBeforeTheFirstTargetProbesNothing) {
  TempDir dir;
  const std::string held = dir.Write("held.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", held});
  ASSERT_TRUE(holder.ready());
  std::atomic<int32_t> cancel{1};
  QueryControl control;
  control.cancelFlag = &cancel;
  OwnerList owners;
  QueryStats stats;
  int code = -1;
  const uint64_t walksBefore = platform::UsageIndex::BuildCount();
  // Each path check is a child process; when one outlasts the first look at
  // the flag (slow machines, sanitizer builds) the path is refused as
  // cancelled instead. Either way nothing is probed.
  const bool ran = RunLockQuery({held}, &control, owners, &code, nullptr, 0, stats);
  EXPECT_TRUE(ran || code == ECANCELED) << code;
  EXPECT_EQ(owners.count(), 0);
  EXPECT_EQ(platform::UsageIndex::BuildCount(), walksBefore);
  EXPECT_EQ(cancel.load(), 1);  // read, never reset
}

TEST(RunLockQuery, AccessDeniedVerdicts) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("needs root to prepare a directory an unprivileged user cannot read");
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // Enterable but not listable: the probe of the directory works, the
  // listing is refused and nothing else is found.
  const std::string noList = dir.MakeDir("nolist", 0711);
  chmod(noList.c_str(), 0711);
  // Not enterable at all: even resolving a path inside fails.
  const std::string closed = dir.MakeDir("closed", 0700);
  dir.Write("closed/secret");

  const std::string got = AsNobody([&] {
    OwnerList owners;
    QueryStats stats;
    int code = -1;
    std::string message;
    std::string out;
    // Nothing below it is open: no holder, but root's processes could not
    // be looked into, and the answer says so.
    const bool ok = RunLockQuery({noList}, nullptr, owners, &code, &message, 512, stats);
    out += std::to_string(ok) + "|" + std::to_string(code) + "|" + message + "|" + std::to_string(stats.uninspected > 0) +
           "\n";
    const ResolvedPath r = ResolveQueryPath(closed + "/secret");
    out += std::to_string(r.error) + "|" + r.message + "\n";
    return out;
  });
  EXPECT_EQ(got, "1|0||1\n5|无法访问路径（权限不足，错误 5）：" + closed + "/secret\n");
}

TEST(SortOwners, NoFileFirstThenFileBytesThenPid) {
  OwnerList owners;
  const auto add = [&](uint32_t pid, const char* file, const char* name) {
    testsupport::AddOwner(owners, pid, file, {.name = name});
  };
  add(9, "/srv/b", "b9");
  add(3, "/srv/a", "a3");
  add(7, nullptr, "none7");
  add(1, "/srv/a", "a1");
  add(2, "/srv/A", "A2");  // upper case sorts before lower case
  add(5, nullptr, "none5");  // no file on either side: by pid
  add(5, nullptr, "none5-later");  // equal keys keep their order
  add(4000000000u, "/srv/a", "a-big");  // pids compare unsigned
  add(6, "/srv/\xE4\xB8\xAD", "han6");  // bytes compare unsigned: after ASCII
  add(8, "/srv/a/x", "ax8");           // a longer path after its prefix
  owners.items().insert(owners.items().begin() + 2, nullptr);  // an empty slot goes last
  SortOwners(owners);
  std::vector<std::string> names;
  for (const auto& o : owners.items()) names.push_back(o ? o->name.str() : "(empty)");
  EXPECT_EQ(names, (std::vector<std::string>{"none5", "none5-later", "none7", "A2", "a1", "a3", "a-big", "ax8", "b9",
                                             "han6", "(empty)"}));
}

// A long list in a scattered order comes out as a stable sort by the same
// rules would have it, whatever copy of a path a record holds: the order
// is made from the records' keys and the records moved in place.
TEST(SortOwners, LongScatteredListMatchesAStableSortByTheRules) {
  std::vector<SharedText> copies;
  for (int c = 0; c < 120; ++c) copies.emplace_back("/srv/" + std::to_string(c % 40));  // three copies of each text
  OwnerList owners;
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 5000; ++i) {
    auto owner = std::make_unique<LockOwner>();
    owner->pid = next() % 300;
    if (next() % 10 != 0) owner->file = copies[next() % copies.size()];
    owners.items().push_back(std::move(owner));
  }
  for (const std::size_t empty : {7u, 2000u, 4999u}) owners.items()[empty].reset();

  std::vector<const LockOwner*> expected;
  for (const auto& owner : owners.items()) expected.push_back(owner.get());
  std::stable_sort(expected.begin(), expected.end(), [](const LockOwner* a, const LockOwner* b) {
    if ((a == nullptr) != (b == nullptr)) return b == nullptr;
    if (a == nullptr) return false;
    if (static_cast<bool>(a->file) != static_cast<bool>(b->file)) return !a->file;
    if (a->file && *a->file != *b->file) return *a->file < *b->file;
    return a->pid < b->pid;
  });
  SortOwners(owners);
  ASSERT_EQ(owners.items().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(owners.items()[i].get(), expected[i]) << "at " << i;
  }
}

}  // namespace
}  // namespace quarrow
