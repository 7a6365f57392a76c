// The real quarrow executable against real holders.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/quarrow_run.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"

namespace {

using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::ProcessResult;
using quarrow::testsupport::RunProcess;
using quarrow::testsupport::TempDir;
using quarrow::testsupport::TmpfsMount;

// Every run checks what every output of the tool keeps to.
ProcessResult Quarrow(std::vector<std::string> args, bool asNobody = false) {
  // The checks below are EXPECTs: a failure is recorded, yet the caller still gets the result and
  // can go on comparing it. An ASSERT would not compile here, since it returns without a value.
  ProcessResult r = quarrow::testsupport::RunQuarrow(std::move(args), asNobody);
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "lines end with LF only";
  EXPECT_EQ(r.err, "") << "nothing goes to standard error";
  return r;
}

// The brackets keep PID 12 from matching inside 123, and the line feed demands that the tag ends
// its line.
std::string PidTag(pid_t pid) { return "(PID " + std::to_string(pid) + ")\n"; }

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// realpath of the scratch folder, as the tool prints it.
std::string Canonical(const std::string& path) {
  // When realpath fails the path comes back unchanged, so a mismatch shows up in the caller's
  // comparison rather than here.
  char buf[4096];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// Three holders, each using one path in a different way: an open descriptor, a memory mapping and
// a working directory. Each path is then queried alone, so the expected answer is exactly one
// process with one record, and a holder showing up under another's path would change that count.
TEST(CliQuery, NamesTheHolderOfEachKindOfUse) {
  TempDir dir;
  const std::string base = Canonical(dir.path());
  const std::string opened = dir.Write("opened.log", "data");
  const std::string mapped = dir.Write("mapped.bin", std::string(8192, 'm'));
  const std::string workdir = dir.MakeDir("workdir");
  HeldProcess byFd({QUARROW_HOLDER, "--open-append", opened});
  HeldProcess byMap({QUARROW_HOLDER, "--mmap", mapped});
  HeldProcess byCwd({QUARROW_HOLDER, "--cwd", workdir});
  ASSERT_TRUE(byFd.ready() && byMap.ready() && byCwd.ready());

  const struct {
    std::string path;
    pid_t pid;
  } cases[] = {{opened, byFd.pid()}, {mapped, byMap.pid()}, {workdir, byCwd.pid()}};
  for (const auto& c : cases) {
    const ProcessResult r = Quarrow({"--path", c.path});
    EXPECT_EQ(r.exitCode, 1) << c.path << "\n" << r.out;
    // Swaps the scratch folder's prefix for its resolved form and keeps the rest. With dir.path()
    // "/tmp/t1" and base "/data/t1", "/tmp/t1/opened.log" becomes "/data/t1/opened.log".
    const std::string shown = base + c.path.substr(dir.path().size());
    EXPECT_TRUE(r.out.starts_with("路径: " + shown + "\n占用: 1 个进程（1 条记录）\n")) << r.out;
    EXPECT_TRUE(Has(r.out, PidTag(c.pid))) << r.out;
    EXPECT_TRUE(Has(r.out, "    对象: " + shown + "\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\n耗时: 总计 ")) << r.out;
  }
}

TEST(CliQuery, FreeFilesMissingPathsAndDirectories) {
  TempDir dir;
  const std::string base = Canonical(dir.path());
  const std::string free = dir.Write("free.txt");

  ProcessResult r = Quarrow({"--path", free});
  EXPECT_EQ(r.exitCode, 0);
  // (A coverage note may follow "无" where some process is out of reach.)
  EXPECT_TRUE(r.out.starts_with("路径: " + base + "/free.txt\n占用: 无\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "句柄: 系统")) << "no handle line without --handles";

  // A missing path among existing ones: the rest are queried, the missing
  // one is named, and with nobody found the answer is an error, not "none".
  r = Quarrow({"-p", dir.path() + "/missing", "--path", free, "--path", dir.path()});
  EXPECT_EQ(r.exitCode, 2) << r.out;
  // The missing path was given first, yet its error line follows the lines of both resolved paths.
  // Those are shown in canonical form, while the missing one appears as it was typed.
  EXPECT_TRUE(r.out.starts_with("路径: " + base + "/free.txt\n路径: " + base + "\n[错误] 路径不存在：" + dir.path() +
                                "/missing\n占用: 无\n"))
      << r.out;
  r = Quarrow({"-p", dir.path() + "/missing", "--path", free, "--json"});
  EXPECT_EQ(r.exitCode, 2) << r.out;
  // The text runs from the opening bracket of the array to the end of the document, so it also
  // proves that there is exactly one failure and that the array comes last.
  EXPECT_TRUE(Has(r.out, R"("failures":[{"path":")" + dir.path() + R"(/missing","code":2,"message":"路径不存在：)" +
                             dir.path() + "/missing\"}]}"))
      << r.out;

  // All paths missing: one error line each and nothing else.
  r = Quarrow({"--path", dir.path() + "/a", "--path", dir.path() + "/b", "--json"});
  // Even with --json these errors are plain text, so a caller must look at the exit code before
  // parsing the output.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "[错误] 路径不存在：" + dir.path() + "/a\n[错误] 路径不存在：" + dir.path() + "/b\n");
}

TEST(CliQuery, DirectoryOfSixHundredFiles) {
  TempDir dir;
  // More files than the tool probes, so the holder has to sit on one that is sure to be reached.
  // ls -U leaves the directory's own order alone; a sorted listing could name a file beyond the
  // limit.
  for (int i = 0; i < 600; ++i) dir.Write("file" + std::to_string(i) + ".dat");
  // The first file the directory lists is certainly among the 512 probed.
  const ProcessResult ls = RunProcess({"ls", "-U", "-1", dir.path()});
  const std::string first = ls.out.substr(0, ls.out.find('\n'));
  HeldProcess holder({QUARROW_HOLDER, "--open", dir.path() + "/" + first});
  ASSERT_TRUE(holder.ready());
  const ProcessResult r = Quarrow({"--path", dir.path()});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(Has(r.out, PidTag(holder.pid())));
  EXPECT_TRUE(Has(r.out, "    对象: " + Canonical(dir.path()) + "/" + first + "\n"));
}

TEST(CliQuery, MountPointTurnsTheHandleViewOn) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mnt = dir.MakeDir("mnt");
  ProcessResult r;
  {
    // The inner block ends the mount's life right after the query, before the checks and before
    // dir is removed. The result is declared outside so that it outlives the block.
    const TmpfsMount fs(mnt);
    if (!fs.mounted()) QUARROW_CANNOT_RUN(fs.error());
    r = Quarrow({"--path", mnt, "--timeout", "3000"});
  }
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\n句柄: 系统 ")) << r.out;
}

TEST(CliQuery, BadInputGetsAClearMessage) {
  TempDir dir;
  const std::string base = Canonical(dir.path());
  const std::string quoted = dir.Write("with \"quotes\" and blanks.txt");
  // None of this is valid UTF-8: FF and FE never occur in it, and C3 needs a continuation byte,
  // which "(" is not. The report must give the bytes back unchanged.
  const std::string oddBytes = dir.Write(std::string("bytes-\xFF\xFE-\xC3(.txt"));
  const std::string withNewline = dir.Write("line\nbreak.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", oddBytes, "--open", withNewline});
  ASSERT_TRUE(holder.ready());
  // 4101 bytes, beyond the 4096 that Linux accepts for a path.
  const std::string huge = "/" + std::string(4100, 'x');

  // One pair of quotes around the whole path is stripped and inner quotes stay. A lone leading
  // quote is kept, and as the path then no longer starts with "/", it counts as relative and the
  // working directory is put in front. In the last case the message text before the path takes 24
  // characters, which leaves 511 - 24 = 487 for the path itself.
  const struct {
    std::string path;
    int exitCode;
    std::string expectedStart;
  } cases[] = {
      {"   ", 2, "[错误] 路径为空或过长\n"},
      {"\t\n", 2, "[错误] 路径为空或过长\n"},
      {"\"" + quoted + "\"", 0, "路径: " + base + "/with \"quotes\" and blanks.txt\n占用: 无\n"},
      {"\"" + quoted, 2, "[错误] 路径不存在：" + Canonical(".") + "/\"" + quoted + "\n"},  // relative
      {oddBytes, 1, "路径: " + base + "/bytes-\xFF\xFE-\xC3(.txt\n占用: 1 个进程"},
      {withNewline, 1, "路径: " + base + "/line\\nbreak.txt\n占用: 1 个进程"},
      {dir.path() + "/no\nsuch", 2, "[错误] 路径不存在：" + dir.path() + "/no\\nsuch\n"},
      {huge, 2, "[错误] 无法访问路径（文件名或路径过长，错误 206）：" + huge.substr(0, 511 - 24) + "\n"},  // cut to 511 units
  };
  for (const auto& c : cases) {
    const ProcessResult r = Quarrow({"--path", c.path});
    // Paths and output are trimmed in the failure text because the longest case alone would fill
    // thousands of characters.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.path.substr(0, 80) << "\n" << r.out.substr(0, 400);
    EXPECT_TRUE(r.out.starts_with(c.expectedStart)) << c.path.substr(0, 80) << "\n" << r.out.substr(0, 600);
  }
}

TEST(CliQuery, AccessDeniedEndsWithThree) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("needs root to prepare folders that nobody may read");
  TempDir dir;
  // The unprivileged user must be able to pass through the scratch folder; otherwise every path
  // below would be refused and the nolist case could not resolve.
  chmod(dir.path().c_str(), 0755);
  const std::string closed = dir.MakeDir("closed", 0700);
  dir.Write("closed/secret");
  // Mode 0711 lets others pass through the folder but not list it. The chmod after it is not
  // subject to the umask, so the mode is exact.
  const std::string noList = dir.MakeDir("nolist", 0711);
  chmod(noList.c_str(), 0711);

  // Resolution refused for every path.
  ProcessResult r = Quarrow({"--path", closed + "/secret"}, true);
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_EQ(r.out, "[错误] 无法访问路径（权限不足，错误 5）：" + closed + "/secret\n");

  // The path resolves and nothing below it is open, as far as an
  // unprivileged user can see: "none", and the report says that root's
  // processes were not looked into.
  r = Quarrow({"--path", noList}, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("路径: " + Canonical(noList) + "\n占用: 无\n提示: ")) << r.out;
  EXPECT_TRUE(Has(r.out, "个进程无法检查（权限或资源不足），结果可能不完整；以 root 身份运行可检查其他用户的进程。\n"))
      << r.out;
}

TEST(CliCommandLine, UsageAndArgumentErrors) {
  ProcessResult r = Quarrow({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("Orvanta 1.0.0 - 文件占用查询\n\n用法:\n  quarrow --path <路径>")) << r.out;
  EXPECT_TRUE(r.out.ends_with("完整说明: man quarrow\n")) << "points to the manual";
  // Kept as the reference for the runs below, which must repeat the usage text byte for byte.
  const std::string usage = r.out;

  EXPECT_EQ(Quarrow({"--kill-pid", "5", "/?"}).out, usage) << "help wins over everything else";
  EXPECT_EQ(Quarrow({"/?"}).out, usage) << "the one slash option";
  r = Quarrow({"-gui"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "[错误] 未知参数: -gui\n" + usage);
  r = Quarrow({"--json"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "[错误] 未指定 --path\n\n" + usage);
  // No process is started for this PID. The refusal has to come from the missing --yes alone,
  // whoever owns 12345.
  r = Quarrow({"--kill-pid", "12345"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out,
            "[错误] 结束进程必须显式提供 --yes 进行二次确认\n"
            "        未保存的数据会丢失，请确认目标 PID 后再执行。\n");
  r = Quarrow({"--kill-pid", "12345", "--yes", "--path", "/tmp"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "[错误] --kill-pid 不能与 --path 同时使用\n");
  // A value with a unit suffix gets the same message as a number out of range.
  r = Quarrow({"--timeout", "8s", "--path", "/tmp"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "[错误] --timeout 范围 500-120000 毫秒\n");
}

TEST(CliCommandLine, TerminationFlow) {
  HeldProcess victim({QUARROW_HOLDER});
  ASSERT_TRUE(victim.ready());
  ProcessResult r = Quarrow({"--kill-pid", std::to_string(victim.pid()), "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "已结束进程 PID " + std::to_string(victim.pid()) + "\n");

  // PID 1 is refused with the exit code for denied access, whether or not the test runs as root.
  r = Quarrow({"--kill-pid", "1", "--yes"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(r.out.starts_with("[错误] ")) << r.out;
}

}  // namespace
