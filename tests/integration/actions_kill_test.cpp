// Ending a process: real holders, the refusals, processes that outlive
// SIGKILL, and the command line's "--kill-pid" with its text and JSON
// answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "engine/process_actions.h"
#include "integration/kill_blockers.h"
#include "integration/uicmd_support.h"
#include "support/cannot_run.h"
#include "support/kernel_thread.h"
#include "support/process_runner.h"
#include "uiservice/ui_command.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

using quarrow::killtest::Freezer;
using quarrow::killtest::FrozenCgroup;
using quarrow::killtest::HungFuseReader;
using quarrow::killtest::ProcessState;
using quarrow::killtest::WaitUntil;
using quarrow::testsupport::ProcessResult;
using quarrow::testsupport::RunProcess;
using quarrow::testsupport::ChildProcess;

constexpr char kRefusedCritical[] = "拒绝结束系统关键进程（PID 1 或内核线程）";
constexpr char kRefusedSelf[] = "拒绝结束本程序自身";

// Waits a little for the child; a child still running was not ended.
bool EndedBySigkill(ChildProcess& process) {
  const auto status = process.WaitFor(5000);
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

std::string StillRunning(pid_t pid) {
  return "进程 PID " + std::to_string(pid) +
         " 已收到结束信号，但在 3 秒内仍未退出（可能已暂停、被冻结或处于不可中断的等待中）";
}

// Everything a forked child writes to readEnd (which is closed here),
// and its wait status once it has exited.
std::string ReadUntilExit(int readEnd, pid_t child, int& status) {
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(readEnd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(readEnd);
  waitpid(child, &status, 0);
  return out;
}

// TerminateOwnerProcess(target) called from a forked child of this test
// process: the holders here are this process's own children, which it
// refuses to end, while a sibling may. dropToNobody makes the caller an
// unprivileged user first. {-1, why} when the caller itself failed.
std::pair<int, std::string> TerminateFromSibling(pid_t target, bool dropToNobody = false) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe"};
  const pid_t child = fork();
  if (child < 0) return {-1, "fork"};
  if (child == 0) {
    close(fds[0]);
    if (dropToNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
    std::string message;
    const int ended = TerminateOwnerProcess(static_cast<uint32_t>(target), &message);
    const std::string reply = std::to_string(ended) + " " + message;
    (void)!write(fds[1], reply.data(), reply.size());
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  const std::string reply = ReadUntilExit(fds[0], child, status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.size() < 2) return {-1, "caller failed: " + reply};
  return {reply[0] - '0', reply.substr(2)};
}

// A PID no process can have: PIDs stay below pid_max.
uint32_t UnusedPid() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  uint32_t pidMax = 4194304;
  in >> pidMax;
  return pidMax;
}

TEST(ActionsKill, EndsARealHolder) {
  ChildProcess holder({QUARROW_HOLDER});
  ASSERT_TRUE(holder.ReadLine().has_value());
  EXPECT_EQ(TerminateFromSibling(holder.pid()), std::make_pair(1, std::string()));
  EXPECT_TRUE(EndedBySigkill(holder));
}

TEST(ActionsKill, RefusesCriticalProcessesAndItself) {
  const auto kthread = quarrow::testsupport::FindKernelThread();
  if (!kthread) QUARROW_CANNOT_RUN("no kernel thread is visible here (a PID namespace hides them)");
  const struct {
    uint32_t pid;
    const char* message;
  } cases[] = {
      {0, kRefusedCritical},
      {1, kRefusedCritical},
      {*kthread, kRefusedCritical},  // kernel threads keep the system running
      {static_cast<uint32_t>(getpid()), kRefusedSelf},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(TerminateOwnerProcess(c.pid, &message), 0) << c.pid;
    EXPECT_EQ(message, c.message) << c.pid;
  }
  EXPECT_EQ(TerminateOwnerProcess(1, nullptr), 0);  // no message wanted
}

// The window's own helpers, its web content process first, are its
// children: ending one would break the window from inside. Neither the
// engine nor the window's kill command (which runs in the window process)
// ends a child or a grandchild of the calling process.
TEST(ActionsKill, RefusesProcessesThisProgramStarted) {
  ChildProcess child({QUARROW_HOLDER});
  ASSERT_TRUE(child.ReadLine().has_value());
  // The holder keeps the shell's input: an asynchronous command of a
  // shell would otherwise read /dev/null and exit at once.
  ChildProcess shell({"/bin/sh", "-c", "exec 3<&0; \"$0\" <&3 3<&- & wait", QUARROW_HOLDER});
  const auto ready = shell.ReadLine();
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << ready.value_or("no line");
  const pid_t grandchild = std::stoi(ready->substr(6));
  ASSERT_NE(grandchild, shell.pid());

  for (const pid_t pid : {child.pid(), grandchild}) {
    const std::string number = std::to_string(pid);
    const std::string refused = "拒绝结束本程序自己的进程（PID " + number + "）";
    std::string message;
    EXPECT_EQ(TerminateOwnerProcess(static_cast<uint32_t>(pid), &message), 0) << pid;
    EXPECT_EQ(message, refused);
    std::string reply;
    EXPECT_EQ(RunUiCommand("--ui kill --pid " + number, reply, 4096), 1);
    EXPECT_EQ(reply, "{\"ok\":false,\"pid\":" + number + ",\"message\":\"" + refused + "\"}");
    EXPECT_EQ(kill(pid, 0), 0) << "PID " << pid << " was ended";
  }
  EXPECT_FALSE(child.WaitFor(0).has_value());
}

TEST(ActionsKill, ReportsProcessesThatCannotBeOpened) {
  const uint32_t unused = UnusedPid();
  std::string message;
  EXPECT_EQ(TerminateOwnerProcess(unused, &message), 0);
  EXPECT_EQ(message, "无法打开进程 PID " + std::to_string(unused) + "（参数无效，错误 87）");
  // Past INT_MAX a PID would turn negative in the system call: no process
  // may be addressed by it.
  EXPECT_EQ(TerminateOwnerProcess(4294967295u, &message), 0);
  EXPECT_EQ(message, "无法打开进程 PID 4294967295（参数无效，错误 87）");
  EXPECT_EQ(TerminateOwnerProcess(static_cast<uint32_t>(INT_MAX) + 1, &message), 0);
  EXPECT_EQ(message, "无法打开进程 PID 2147483648（参数无效，错误 87）");
}

TEST(ActionsKill, MessageIsCutToCapacity) {
  std::string message;
  EXPECT_EQ(TerminateOwnerProcess(1, &message, 7), 0);
  EXPECT_EQ(message, "拒绝结束系统");  // six units and the terminator
  EXPECT_EQ(TerminateOwnerProcess(1, &message, 0), 0);
  EXPECT_EQ(message, "");
}

TEST(ActionsKill, LackOfRightsIsReportedAsSuch) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("needs root to drop to another user");
  ChildProcess holder({QUARROW_HOLDER});  // runs as root
  ASSERT_TRUE(holder.ReadLine().has_value());
  EXPECT_EQ(TerminateFromSibling(holder.pid(), true),
            std::make_pair(0, "权限不足，无法结束 PID " + std::to_string(holder.pid()) + "。请以管理员身份重试。"));
  EXPECT_FALSE(holder.WaitFor(200).has_value());  // still running
}

// The command line, run as a real program.
ProcessResult Quarrow(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUARROW_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// SIGKILL ends a stopped process; a process that has exited but was never
// reaped holds nothing any more. Both count as ended.
TEST(ActionsKill, EndsAStoppedProcessAndAcceptsAnUnreapedZombie) {
  ChildProcess stopped({QUARROW_HOLDER});
  ASSERT_TRUE(stopped.ReadLine().has_value());
  ASSERT_EQ(kill(stopped.pid(), SIGSTOP), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(stopped.pid()) == 'T'; }));
  EXPECT_EQ(TerminateFromSibling(stopped.pid()), std::make_pair(1, std::string()));
  EXPECT_TRUE(EndedBySigkill(stopped));

  ChildProcess zombie({QUARROW_HOLDER});
  ASSERT_TRUE(zombie.ReadLine().has_value());
  zombie.CloseInput();  // the holder exits at the end of its input
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(zombie.pid()) == 'Z'; }));
  EXPECT_EQ(TerminateFromSibling(zombie.pid()), std::make_pair(1, std::string()));
  const int status = zombie.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the zombie had exited on its own";
}

// The cgroup v2 freezer lets fatal signals through: a frozen process ends.
TEST(ActionsKill, EndsAProcessFrozenByCgroupV2) {
  ChildProcess holder({QUARROW_HOLDER});
  ASSERT_TRUE(holder.ReadLine().has_value());
  FrozenCgroup frozen(Freezer::kCgroupV2, holder.pid());
  QUARROW_REQUIRE_READY(frozen);
  EXPECT_EQ(TerminateFromSibling(holder.pid()), std::make_pair(1, std::string()));
  EXPECT_TRUE(EndedBySigkill(holder));
}

// The cgroup v1 freezer holds a process, SIGKILL or not, until it is
// thawed: it is not reported as ended.
TEST(ActionsKill, AProcessFrozenByCgroupV1IsNotReportedEnded) {
  ChildProcess holder({QUARROW_HOLDER});
  ASSERT_TRUE(holder.ReadLine().has_value());
  FrozenCgroup frozen(Freezer::kCgroupV1, holder.pid());
  QUARROW_REQUIRE_READY(frozen);
  EXPECT_EQ(TerminateFromSibling(holder.pid()), std::make_pair(0, StillRunning(holder.pid())));
  EXPECT_FALSE(holder.WaitFor(0).has_value());
  frozen.Thaw();  // the pending SIGKILL now ends it
  EXPECT_TRUE(EndedBySigkill(holder));
}

// A process blocked on a FUSE server that stopped answering outlives
// SIGKILL. Every face says so: the engine, the command line in text and
// JSON, and the window's kill command. They run at once, as each waits the
// full three seconds.
TEST(ActionsKill, AProcessInAnUninterruptibleWaitIsNotReportedEnded) {
  HungFuseReader reader;
  QUARROW_REQUIRE_READY(reader);
  const std::string pid = std::to_string(reader.pid());
  const std::string message = StillRunning(reader.pid());
  auto engine = std::async(std::launch::async, [&] { return TerminateFromSibling(reader.pid()); });
  auto text = std::async(std::launch::async, [&] { return Quarrow({"--kill-pid", pid, "--yes"}); });
  auto json = std::async(std::launch::async, [&] { return Quarrow({"--kill-pid", pid, "--yes", "--json"}); });
  auto ui = std::async(std::launch::async, [&] { return uitest::RunUicmd("--ui kill --pid " + pid); });

  EXPECT_EQ(engine.get(), std::make_pair(0, message));
  const ProcessResult t = text.get();
  EXPECT_EQ(t.exitCode, 3);
  EXPECT_EQ(t.out, "[错误] " + message + "\n");
  const ProcessResult j = json.get();
  EXPECT_EQ(j.exitCode, 3);
  EXPECT_EQ(j.out, "{\"tool\":\"Orvanta\",\"action\":\"kill\",\"pid\":" + pid +
                       ",\"ok\":false,\"exitCode\":3,\"error\":\"" + message + "\"}\n");
  const ProcessResult u = ui.get();
  EXPECT_EQ(u.exitCode, 1);
  EXPECT_EQ(u.out, "{\"ok\":false,\"pid\":" + pid + ",\"message\":\"" + message + "\"}");

  EXPECT_EQ(ProcessState(reader.pid()), 'D');
  reader.Release();  // the failed request lets the pending SIGKILL through
  const int status = reader.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(ActionsKillCommandLine, EndsAHolder) {
  for (const bool json : {false, true}) {
    ChildProcess holder({QUARROW_HOLDER});
    ASSERT_TRUE(holder.ReadLine().has_value());
    const std::string pid = std::to_string(holder.pid());
    std::vector<std::string> args{"--kill-pid", pid, "--yes"};
    if (json) args.push_back("--json");
    const ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, json ? "{\"tool\":\"Orvanta\",\"action\":\"kill\",\"pid\":" + pid +
                                ",\"ok\":true,\"exitCode\":0,\"error\":\"\"}\n"
                          : "已结束进程 PID " + pid + "\n");
    EXPECT_TRUE(EndedBySigkill(holder));
  }
}

TEST(ActionsKillCommandLine, RefusesInitWithExitCode3) {
  ProcessResult r = Quarrow({"--kill-pid", "1", "--yes"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, std::string("[错误] ") + kRefusedCritical + "\n");
  r = Quarrow({"--kill-pid", "1", "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, std::string("{\"tool\":\"Orvanta\",\"action\":\"kill\",\"pid\":1,\"ok\":false,\"exitCode\":3,"
                               "\"error\":\"") +
                       kRefusedCritical + "\"}\n");
}

TEST(ActionsKillCommandLine, RefusesItself) {
  // The PID survives exec: the child names its own PID, then becomes quarrow.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string exe = QUARROW_EXE;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    char pid[24];
    int len = 0;
    for (auto v = static_cast<unsigned>(getpid()); v != 0 || len == 0; v /= 10) pid[len++] = static_cast<char>('0' + v % 10);
    for (int i = 0; i < len / 2; ++i) std::swap(pid[i], pid[len - 1 - i]);
    pid[len] = '\0';
    char a1[] = "--kill-pid";
    char a3[] = "--yes";
    char* argv[] = {const_cast<char*>(exe.c_str()), a1, pid, a3, nullptr};
    execv(argv[0], argv);
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  const std::string out = ReadUntilExit(fds[0], child, status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(out, std::string("[错误] ") + kRefusedSelf + "\n");
}

}  // namespace
}  // namespace quarrow
