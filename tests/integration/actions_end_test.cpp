// Letting a process go in steps (--end-pid, the window's end command) and
// waiting until nobody holds a path (--wait), with real holders: ones that
// die of SIGTERM, ones that take a while to exit on it, ones that ignore it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "integration/uicmd_support.h"
#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/quarrow_run.h"
#include "support/temp_dir.h"

namespace {

using quarrow::testsupport::ChildProcess;
using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::ProcessResult;
using quarrow::testsupport::RunProcess;
using quarrow::testsupport::RunQuarrow;
using quarrow::testsupport::TempDir;

// How the holder ended, once it has: "TERM", "KILL", "exit 0", or
// "running" when it is still there after a short wait.
std::string HowItEnded(ChildProcess& holder, int waitMs = 5000) {
  const std::optional<int> status = holder.WaitFor(waitMs);
  if (!status) return "running";
  if (WIFSIGNALED(*status)) return WTERMSIG(*status) == SIGKILL ? "KILL" : WTERMSIG(*status) == SIGTERM ? "TERM" : "other";
  return "exit " + std::to_string(WEXITSTATUS(*status));
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST(EndPid, EachKindOfHolderEndsAtTheRightStep) {
  const struct {
    const char* what;
    std::vector<std::string> holderOptions;
    // A process meant to outlive a grace gets a short one; one meant to
    // exit within it a long one, which costs nothing once it has gone.
    const char* grace;
    std::vector<std::string> extra;  // beyond --end-pid PID --yes --grace N
    int exitCode;
    std::vector<std::string> lines;  // "%" stands for the PID
    const char* ended;
  } cases[] = {
      {"dies of SIGTERM", {}, "5000", {}, 0, {"已向 PID % 发送 SIGTERM", "进程 PID % 已在 SIGTERM 后退出"}, "TERM"},
      {"exits a little after SIGTERM", {"--term-exit-ms", "150"}, "5000", {}, 0,
       {"已向 PID % 发送 SIGTERM", "进程 PID % 已在 SIGTERM 后退出"}, "exit 0"},
      {"ignores SIGTERM, no --force", {"--ignore-term"}, "400", {}, 3,
       {"已向 PID % 发送 SIGTERM", "[错误] 进程 PID % 收到 SIGTERM 后 400 ms 内未退出，仍在运行",
        "        加上 --force 可在宽限期后发送 SIGKILL。"},
       "running"},
      {"ignores SIGTERM, --force", {"--ignore-term"}, "400", {"--force"}, 0,
       {"已向 PID % 发送 SIGTERM", "已向 PID % 发送 SIGKILL", "进程 PID % 已被 SIGKILL 结束"}, "KILL"},
      // --force only ever comes after the grace: a process that goes on
      // SIGTERM is never sent SIGKILL.
      {"exits on SIGTERM, --force", {"--term-exit-ms", "100"}, "5000", {"--force"}, 0,
       {"已向 PID % 发送 SIGTERM", "进程 PID % 已在 SIGTERM 后退出"}, "exit 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{QUARROW_HOLDER};
    argv.insert(argv.end(), c.holderOptions.begin(), c.holderOptions.end());
    HeldProcess holder(argv);
    ASSERT_TRUE(holder.ready()) << holder.error();
    const std::string pid = std::to_string(holder.pid());
    std::vector<std::string> args{"--end-pid", pid, "--yes", "--grace", c.grace};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = RunQuarrow(args);
    std::string expected = Lines(c.lines);
    for (std::size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, pid);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(HowItEnded(holder, c.exitCode == 0 ? 5000 : 300), c.ended);
  }
}

TEST(EndPid, JsonDescribesTheStepsAndTheOutcome) {
  HeldProcess stubborn({QUARROW_HOLDER, "--ignore-term"});
  ASSERT_TRUE(stubborn.ready()) << stubborn.error();
  const std::string pid = std::to_string(stubborn.pid());
  ProcessResult r = RunQuarrow({"--end-pid", pid, "--yes", "--grace", "200", "--json"});
  EXPECT_EQ(r.exitCode, 3);
  const std::regex stillRunning(
      "\\{\"tool\":\"Orvanta\",\"action\":\"end\",\"pid\":" + pid +
      ",\"graceMs\":200,\"force\":false,\"steps\":\\[\\{\"step\":\"terminate\",\"windows\":0,\"waitedMs\":(\\d+),"
      "\"exited\":false\\}\\],\"outcome\":\"stillRunning\",\"endedBy\":\"\",\"ok\":false,\"exitCode\":3,"
      "\"error\":\"进程 PID " + pid + " 收到 SIGTERM 后 200 ms 内未退出，仍在运行\"\\}\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, stillRunning)) << r.out;
  EXPECT_GE(std::stoi(m[1]), 190) << "the whole grace was waited";

  r = RunQuarrow({"--end-pid", pid, "--yes", "--grace", "0", "--force", "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("\\{\"tool\":\"Orvanta\",\"action\":\"end\",\"pid\":" + pid +
                        ",\"graceMs\":0,\"force\":true,\"steps\":\\[\\{\"step\":\"terminate\",\"windows\":0,"
                        "\"waitedMs\":\\d+,\"exited\":false\\},\\{\"step\":\"kill\",\"windows\":0,\"waitedMs\":\\d+,"
                        "\"exited\":true\\}\\],\"outcome\":\"ended\",\"endedBy\":\"kill\",\"ok\":true,"
                        "\"exitCode\":0,\"error\":\"\"\\}\n")))
      << r.out;
  EXPECT_EQ(HowItEnded(stubborn), "KILL");
}

TEST(EndPid, RefusesWhatKillPidRefuses) {
  ProcessResult r = RunQuarrow({"--end-pid", "1", "--yes"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "[错误] 拒绝结束系统关键进程（PID 1 或内核线程）\n");
  r = RunQuarrow({"--end-pid", "1", "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.out.find("\"steps\":[],\"outcome\":\"refused\",\"endedBy\":\"\",\"ok\":false,\"exitCode\":3,"
                       "\"error\":\"拒绝结束系统关键进程（PID 1 或内核线程）\"}"),
            std::string::npos)
      << r.out;

  if (geteuid() != 0) QUARROW_CANNOT_RUN("needs root to run quarrow as another user");
  HeldProcess rootHolder({QUARROW_HOLDER});  // runs as root
  ASSERT_TRUE(rootHolder.ready()) << rootHolder.error();
  const std::string pid = std::to_string(rootHolder.pid());
  r = RunQuarrow({"--end-pid", pid, "--yes", "--force"}, true);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "[错误] 权限不足，无法结束 PID " + pid + "。请以管理员身份重试。\n") << "no step was taken";
  EXPECT_EQ(HowItEnded(rootHolder, 200), "running");
}

TEST(EndPid, ArgumentErrors) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--end-pid"}, "[错误] --end-pid 缺少参数\n"},
      {{"--end-pid", "0", "--yes"}, "[错误] --end-pid 需要有效的 PID\n"},
      {{"--end-pid", "12345", "--grace"}, "[错误] --grace 缺少参数\n"},
      {{"--end-pid", "12345", "--grace", "120001"}, "[错误] --grace 范围 0-120000 毫秒\n"},
      {{"--end-pid", "12345", "--grace", "-1"}, "[错误] --grace 范围 0-120000 毫秒\n"},
      {{"--end-pid", "12345", "--yes", "--path", "/tmp"}, "[错误] --end-pid 不能与 --path 同时使用\n"},
      {{"--end-pid", "12345", "--kill-pid", "12345", "--yes"}, "[错误] --kill-pid 与 --end-pid 只能选用一个\n"},
      {{"--end-pid", "12345", "--force"},
       "[错误] 结束进程必须显式提供 --yes 进行二次确认\n        未保存的数据会丢失，请确认目标 PID 后再执行。\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunQuarrow(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0];
    EXPECT_EQ(r.out, c.out);
  }
}

// The window's "请求退出": never SIGKILL, whatever the process does.
TEST(EndCommand, AsksToQuitAndReportsHowItWent) {
  HeldProcess polite({QUARROW_HOLDER});
  HeldProcess stubborn({QUARROW_HOLDER, "--ignore-term"});
  ASSERT_TRUE(polite.ready() && stubborn.ready());
  const std::string a = std::to_string(polite.pid());
  const std::string b = std::to_string(stubborn.pid());

  ProcessResult r = quarrow::uitest::RunUicmd("--ui end --pid " + a);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "{\"ok\":true,\"pid\":" + a + ",\"outcome\":\"ended\",\"steps\":[\"terminate\"],"
                   "\"endedBy\":\"terminate\",\"message\":\"进程 PID " + a + " 已在 SIGTERM 后退出\"}");
  EXPECT_EQ(HowItEnded(polite), "TERM");

  r = quarrow::uitest::RunUicmd("--ui end --pid " + b + " --grace 150");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "{\"ok\":false,\"pid\":" + b + ",\"outcome\":\"stillRunning\",\"steps\":[\"terminate\"],"
                   "\"endedBy\":\"\",\"message\":\"进程 PID " + b + " 收到 SIGTERM 后 150 ms 内未退出，仍在运行\"}");
  EXPECT_EQ(HowItEnded(stubborn, 200), "running");

  r = quarrow::uitest::RunUicmd("--ui end --pid x");
  EXPECT_EQ(r.out, "{\"ok\":false,\"message\":\"缺少有效的 --pid\"}");
}

// --wait, run as a real program next to a real holder.
class WaitFree : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.Write("held.txt");

  std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> argv{QUARROW_EXE, "--path", file, "--wait"};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }
};

TEST_F(WaitFree, AFreePathEndsAtOnceWithItsReport) {
  const ProcessResult r = RunProcess(Args({}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("占用: 无\n"), std::string::npos) << r.out;
}

TEST_F(WaitFree, EndsWithZeroOnceTheLastHolderLetsGo) {
  HeldProcess first({QUARROW_HOLDER, "--open", file});
  HeldProcess second({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(first.ready() && second.ready());
  ChildProcess waiter(Args({"--json"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  first.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(waiter.WaitFor(0).has_value()) << "one holder is left";
  second.Stop();
  const std::string out = waiter.ReadAll();
  const std::optional<int> status = waiter.WaitFor(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // One document, written at the end.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  EXPECT_NE(out.find("\"exitCode\":0,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"ownerCount\":0,"), std::string::npos) << out;
}

TEST_F(WaitFree, TimeOutEndsWithOneAndTheLastReport) {
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());
  const std::string pid = "(PID " + std::to_string(holder.pid()) + ")";
  ProcessResult r = RunProcess(Args({"--timeout", "600"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(pid), std::string::npos) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n提示: 等待 (6\\d\\d|[7-9]\\d\\d|\\d{4,}) ms 后仍有进程占用\n$")))
      << r.out;

  r = RunProcess(Args({"--timeout", "500", "--json"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one document: " << r.out;
  EXPECT_NE(r.out.find("\"exitCode\":1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"pid\":" + std::to_string(holder.pid()) + ","), std::string::npos) << r.out;
}

TEST_F(WaitFree, AnErrorEndsTheWaitAtOnce) {
  const ProcessResult r = RunProcess({QUARROW_EXE, "--path", dir.path() + "/missing", "--wait"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "[错误] 路径不存在：" + dir.path() + "/missing\n");
}

// Whether pid catches SIGINT (SigCgt of /proc/PID/status) within ten
// seconds: the wait has then begun.
bool CatchesSigintSoon(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGINT - 1))) != 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Ctrl+C ends the wait with 130 and writes nothing, also while a query
// with the descriptor scan runs.
TEST_F(WaitFree, CtrlCEndsItWith130) {
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());
  for (const char* handles : {"", "--handles"}) {
    SCOPED_TRACE(handles);
    ChildProcess waiter(*handles ? Args({handles}) : Args({}));
    ASSERT_TRUE(CatchesSigintSoon(waiter.pid())) << "the wait never took Ctrl+C over";
    ASSERT_FALSE(waiter.WaitFor(0).has_value());
    ASSERT_EQ(kill(waiter.pid(), SIGINT), 0);
    const std::optional<int> status = waiter.WaitFor(5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 130);
    EXPECT_EQ(waiter.ReadAll(), "");
  }
  EXPECT_EQ(HowItEnded(holder, 0), "running");
}

}  // namespace
