// How each holder holds, and its locks, as the text report, the --json
// document and the window's reply show them, against real holders.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"
#include "uiservice/ui_command.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

// Descriptor links under /proc show resolved paths, so the expected path is resolved too before
// comparing. When realpath fails, for example because the file is gone, the spelling passed in
// comes back unchanged.
std::string Canonical(const std::string& path) {
  char buf[4096];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The descriptor number under which pid holds path.
int FdOf(pid_t pid, const std::string& path) {
  // Only descriptors 0 to 63 are tried and the lowest match wins. The -1 for no match is not
  // checked by callers: it ends up in their expected text as "-1", so the later comparison fails.
  for (int fd = 0; fd < 64; ++fd) {
    char link[4096];
    const std::string name = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    // readlink adds no terminating zero, so the string is built from the returned length. A number
    // that is not open gives -1 and is skipped.
    const ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
    if (n > 0 && Canonical(path) == std::string(link, static_cast<std::size_t>(n))) return fd;
  }
  return -1;
}

// The owner object of pid in a document or reply: from its "{" to the
// matching "}" (the paths here hold no braces).
std::string OwnerOf(const std::string& doc, pid_t pid) {
  // The comma ends the number, so pid 12 does not match an owner with pid 123. Only the first
  // owner object with this pid is returned, even if the process appears under several targets.
  const std::size_t at = doc.find("\"pid\":" + std::to_string(pid) + ",");
  if (at == std::string::npos) return "";
  // The pid is not the object's first member, so the search runs backwards to the opening brace.
  // If none is found, open is npos, the loop below never starts and the result is empty.
  const std::size_t open = doc.rfind("{\"file\":", at);
  int depth = 0;
  for (std::size_t i = open; i < doc.size(); ++i) {
    if (doc[i] == '{') ++depth;
    // Lock entries are nested objects: one takes depth from 1 to 2 and back to 1, and only the
    // owner's own closing brace brings it to 0.
    if (doc[i] == '}' && --depth == 0) return doc.substr(open, i - open + 1);
  }
  return "";
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The /proc/locks line of the lock pid holds on path.
std::string KernelLockLine(pid_t pid, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "";
  char object[64];
  // This is how /proc/locks spells an object: device numbers in hex, the inode in decimal. Device
  // 8:1 with inode 1234 gives " 08:01:1234 "; the spaces at both ends keep longer numbers from
  // matching.
  std::snprintf(object, sizeof object, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (Has(line, " " + std::to_string(pid) + object)) return line;
  }
  return "";
}

// Runs the command inside the test process, so a later command can build on an earlier one. The
// return code is dropped; callers judge the reply text alone.
std::string Ui(const std::string& args) {
  std::string out;
  ui::RunUiCommand(args, out, 262144);
  return out;
}

// Each test gets a fresh fixture and so its own directory. Holders are locals of the test bodies,
// so they are destroyed before dir_.
class HoldWays : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.Write("held.bin", std::string(8192, 'h'));
    workdir_ = dir_.MakeDir("workdir");
  }
  TempDir dir_;
  std::string file_;
  std::string workdir_;
};

// One set of four holders is checked through all three outputs. They must stay alive to the end,
// because their pids and descriptor numbers are read once and reused in every expectation.
TEST_F(HoldWays, EachFaceShowsTheWayAndTheLock) {
  HeldProcess writer({QUARROW_HOLDER, "--open-write", file_});
  HeldProcess mapper({QUARROW_HOLDER, "--mmap", file_});
  HeldProcess locker({QUARROW_HOLDER, "--flock", file_});
  HeldProcess inDir({QUARROW_HOLDER, "--cwd", workdir_});
  // Readiness has to come before the /proc lookups below: a holder that has not opened its file
  // yet would yield no descriptor and no lock line.
  ASSERT_TRUE(writer.ready() && mapper.ready() && locker.ready() && inDir.ready());
  const std::string writeFd = std::to_string(FdOf(writer.pid(), file_));
  const std::string lockFd = std::to_string(FdOf(locker.pid(), file_));
  const std::string kernelLine = KernelLockLine(locker.pid(), file_);
  // Confirms the premise with the kernel's own table first: a write lock from 0 to EOF, which the
  // document must show as start 0 and end null.
  ASSERT_TRUE(Has(kernelLine, "FLOCK  ADVISORY  WRITE ") && kernelLine.ends_with(" 0 EOF")) << kernelLine;

  const ProcessResult json = RunProcess({QUARROW_EXE, "--json", "--path", file_, "--path", workdir_});
  ASSERT_EQ(json.exitCode, 1) << json.out;
  // The members are matched as one contiguous piece of text, so their order in the document
  // matters as well as their values. The writer's piece ends in "}", which pins unit as the last
  // member.
  const struct {
    pid_t pid;
    std::string members;
  } jsonCases[] = {
      {writer.pid(), "\"service\":\"\",\"how\":[\"fd\"],\"fds\":[" + writeFd +
                         "],\"fdModes\":[\"write\"],\"mmap\":[],\"locks\":[],\"unit\":\"\"}"},
      {mapper.pid(), "\"how\":[\"mmap\"],\"fds\":[],\"fdModes\":[],\"mmap\":[\"data\"],\"locks\":[]"},
      {locker.pid(), "\"how\":[\"fd\"],\"fds\":[" + lockFd +
                         "],\"fdModes\":[\"read\"],\"mmap\":[],"
                         "\"locks\":[{\"type\":\"FLOCK\",\"mode\":\"write\",\"start\":0,\"end\":null}]"},
      {inDir.pid(), "\"how\":[\"cwd\"],\"fds\":[]"},
  };
  // Searching only the object of that pid matters because three holders share file_; another
  // holder's members must not satisfy the check.
  for (const auto& c : jsonCases) EXPECT_TRUE(Has(OwnerOf(json.out, c.pid), c.members)) << OwnerOf(json.out, c.pid);

  const ProcessResult text = RunProcess({QUARROW_EXE, "--path", file_, "--path", workdir_});
  const struct {
    pid_t pid;
    std::string line;
  } textCases[] = {
      {writer.pid(), "    方式: 打开的描述符: 写 (fd " + writeFd + ")\n"},
      {mapper.pid(), "    方式: 内存映射: 数据\n"},
      {locker.pid(), "    方式: 打开的描述符: 读 (fd " + lockFd + ")    锁: 写, 整个文件\n"},
      {inDir.pid(), "    方式: 工作目录\n"},
  };
  for (const auto& c : textCases) {
    // The line comes last in that holder's block, after the lines scripts already read.
    const std::size_t block = text.out.find("(PID " + std::to_string(c.pid) + ")\n");
    // Has to stop the test here, since substr with npos as its start would throw.
    ASSERT_NE(block, std::string::npos) << text.out;
    // A blank line ends a holder's block. With block at 100 and end at 180, the 81 characters
    // taken include the first newline, which the expected line needs for its own ending. Without a
    // blank line the rest of the report is taken.
    const std::size_t end = text.out.find("\n\n", block);
    EXPECT_TRUE(Has(text.out.substr(block, end - block + 1), "\n" + c.line)) << text.out;
  }

  const std::string reply = Ui("--ui query --paths \"" + file_ + ";" + workdir_ + "\" --timeout 5000");
  const struct {
    pid_t pid;
    std::string members;
  } uiCases[] = {
      {writer.pid(), "\"service\":\"\",\"how\":[\"fd\"],\"fds\":[" + writeFd + "],\"howText\":\"写 (fd " + writeFd +
                         ")\",\"howDetail\":\"打开的描述符: 写 (fd " + writeFd + ")\",\"lockText\":\"\",\"unit\":\"\"}"},
      {mapper.pid(), "\"howText\":\"映射\",\"howDetail\":\"内存映射: 数据\""},
      {locker.pid(), "\"lockText\":\"锁: 写, 整个文件\""},
      {inDir.pid(), "\"how\":[\"cwd\"],\"fds\":[],\"howText\":\"工作目录\""},
  };
  for (const auto& c : uiCases) EXPECT_TRUE(Has(OwnerOf(reply, c.pid), c.members)) << OwnerOf(reply, c.pid);

  // Must follow the query above: this command names no paths, yet its text is expected to hold
  // that query's holders.
  const std::string copy = Ui("--ui copytext");
  // The doubled backslashes match a literal \t and \n, as the reply carries its tabs and line ends
  // escaped. The way is the last column.
  EXPECT_TRUE(Has(copy, "\\t进程路径\\t方式\\n")) << copy;
  EXPECT_TRUE(Has(copy, "\\t读 (fd " + lockFd + ") · 锁: 写, 整个文件\\n")) << copy;
}

TEST_F(HoldWays, RangeAndSharedDescriptionLocks) {
  // A separate file keeps the POSIX write lock from meeting the OFD read lock on file_.
  const std::string ranged = dir_.Write("ranged", "data");
  HeldProcess posix({QUARROW_HOLDER, "--posix-lock", ranged});
  HeldProcess shared({QUARROW_HOLDER, "--ofd-lock", file_, "--fork", "1"});
  ASSERT_TRUE(posix.ready() && shared.ready());
  const auto childLine = shared.ReadLine();
  ASSERT_TRUE(childLine && childLine->starts_with("child ")) << childLine.value_or("");
  // Skips the six characters of "child ", so "child 812" gives 812.
  const pid_t child = std::stoi(childLine->substr(6));

  const ProcessResult json = RunProcess({QUARROW_EXE, "--json", "--path", ranged, "--path", file_});
  // The end is inclusive: 0 to 99 covers 100 bytes. The file holds only 4, as a lock range may
  // reach past the end of the file.
  EXPECT_TRUE(Has(OwnerOf(json.out, posix.pid()),
                  "\"fdModes\":[\"read-write\"],\"mmap\":[],"
                  "\"locks\":[{\"type\":\"POSIX\",\"mode\":\"write\",\"start\":0,\"end\":99}]"))
      << json.out;
  // The kernel names no process for an OFD lock: both processes sharing the
  // descriptor hold it.
  const std::string ofd = "\"locks\":[{\"type\":\"OFD\",\"mode\":\"read\",\"start\":100,\"end\":null}]";
  EXPECT_TRUE(Has(OwnerOf(json.out, shared.pid()), ofd)) << json.out;
  EXPECT_TRUE(Has(OwnerOf(json.out, child), ofd)) << json.out;
}

// A flock lock belongs to the open file description: it stays held while
// any process keeps the description, after the one that took it has ended.
// A POSIX lock stays with the process that took it; a fork does not share it.
TEST_F(HoldWays, LocksGoToEveryHolderOfTheDescription) {
  const std::string shared = dir_.Write("shared", "data");
  const std::string ranged = dir_.Write("ranged", "data");
  HeldProcess handedOver({QUARROW_HOLDER, "--flock", file_, "--hand-over", "1"});
  // Opens the same file through a description of its own, so it must be listed without a lock
  // although the file is locked.
  HeldProcess opener({QUARROW_HOLDER, "--open", file_});
  HeldProcess flocker({QUARROW_HOLDER, "--flock", shared, "--fork", "1"});
  HeldProcess posix({QUARROW_HOLDER, "--posix-lock", ranged, "--fork", "1"});
  ASSERT_TRUE(handedOver.ready() && opener.ready() && flocker.ready() && posix.ready());
  // Gives -1 for a missing line or a different first word, which the assertion below catches;
  // "heir 912" with the word "heir" gives 912.
  const auto pidAfter = [](HeldProcess& process, const std::string& word) {
    const auto line = process.ReadLine();
    return line && line->starts_with(word + " ") ? std::stoi(line->substr(word.size() + 1)) : -1;
  };
  const pid_t heir = pidAfter(handedOver, "heir");
  const pid_t flockChild = pidAfter(flocker, "child");
  const pid_t posixChild = pidAfter(posix, "child");
  ASSERT_TRUE(heir > 0 && flockChild > 0 && posixChild > 0);
  handedOver.Wait();  // the locker has ended, yet the table still names it
  // Proves the case is the intended one: the table names a process that has ended, so matching
  // locks by pid alone would miss the heir.
  ASSERT_FALSE(KernelLockLine(handedOver.pid(), file_).empty());

  const ProcessResult json = RunProcess({QUARROW_EXE, "--json", "--path", file_, "--path", shared, "--path", ranged});
  const std::string flock = "\"locks\":[{\"type\":\"FLOCK\",\"mode\":\"write\",\"start\":0,\"end\":null}]";
  const struct {
    pid_t pid;
    std::string locks;
  } cases[] = {
      {heir, flock},
      {opener.pid(), "\"locks\":[]"},
      {flocker.pid(), flock},  // named by the table and listed by its descriptor: once
      {flockChild, flock},
      {posix.pid(), "\"locks\":[{\"type\":\"POSIX\",\"mode\":\"write\",\"start\":0,\"end\":99}]"},
      {posixChild, "\"locks\":[]"},
  };
  // Each expected piece is the whole array with its closing bracket, so a lock listed twice fails
  // as surely as a missing one.
  for (const auto& c : cases) EXPECT_TRUE(Has(OwnerOf(json.out, c.pid), c.locks)) << OwnerOf(json.out, c.pid);
}

// The file's name is gone once the holder is ready, so the query names the directory or mount that
// contained it.
TEST_F(HoldWays, ADeletedFileFoundThroughItsDirectoryOrMount) {
  const std::string doomed = dir_.Write("workdir/doomed.txt", "data");
  HeldProcess holder({QUARROW_HOLDER, "--open", doomed, "--unlink", doomed});
  ASSERT_TRUE(holder.ready()) << holder.error();
  std::vector<std::string> targets = {workdir_};
  const std::string mountPoint = dir_.path() + "/mnt";
  testsupport::TmpfsMount mount(mountPoint);
  // Declared after mount, so it is destroyed before it. It stays null when the mount failed, and
  // mountPoint is then not among the targets.
  std::unique_ptr<HeldProcess> onMount;
  if (mount.mounted()) {
    const std::string gone = mountPoint + "/gone.txt";
    // The temporary stream closes at the end of this statement, so the data is written before the
    // holder opens the file.
    std::ofstream(gone) << "data";
    onMount = std::make_unique<HeldProcess>(std::vector<std::string>{QUARROW_HOLDER, "--open-rw", gone, "--unlink", gone});
    ASSERT_TRUE(onMount->ready()) << onMount->error();
    targets.push_back(mountPoint);
  }
  for (const std::string& target : targets) {
    const ProcessResult json = RunProcess({QUARROW_EXE, "--json", "--path", target});
    const pid_t pid = target == workdir_ ? holder.pid() : onMount->pid();
    EXPECT_TRUE(Has(OwnerOf(json.out, pid), "\"how\":[\"fd\",\"deleted\"]")) << target << "\n" << json.out;
  }
  // Comes last so that the directory case is still checked where mounting is not possible.
  if (!mount.mounted()) QUARROW_CANNOT_RUN(mount.error());
}

}  // namespace
}  // namespace quarrow
