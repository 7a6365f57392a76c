// The query, state and copytext commands against real holders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "uiservice/ui_command.h"
#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"
#include "uicmd_support.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

using quarrow::testsupport::ChildProcess;
using quarrow::testsupport::TempDir;
using quarrow::testsupport::ScopedEnv;
using namespace quarrow::uitest;

struct Reply {
  int32_t code;
  std::string out;
};

Reply Ui(const std::string& args) {
  Reply r{0, {}};
  r.code = RunUiCommand(args, r.out, 262144);
  return r;
}

void WriteFile(const std::string& path) { std::ofstream(path) << "data\n"; }

TEST(UicmdQuery, FreshServiceHasNoResult) {
  const auto state = RunUicmd("--ui state");
  EXPECT_EQ(state.exitCode, 0);
  EXPECT_EQ(state.out,
            "{\"ok\":true,\"has\":false,\"error\":\"\",\"paths\":[],\"owners\":[],\"stats\":{\"rmMs\":0,"
            "\"handleMs\":0,\"handlesTotal\":0,\"fileHandles\":0,\"probed\":0,\"matched\":0,\"accessDenied\":0,"
            "\"timedOut\":false,\"unavailable\":false,\"totalMs\":0,\"uninspected\":0},\"ownerCount\":0}");
  const auto copy = RunUicmd("--ui copytext");
  EXPECT_EQ(copy.exitCode, 1);
  EXPECT_EQ(copy.out, "{\"ok\":false,\"message\":\"没有可复制的结果。\"}");
  // A reply that does not fit a small buffer is not written (cut, it would
  // be no JSON); the exit code stays.
  const auto cut = RunUicmd("--ui state", 12);
  EXPECT_EQ(cut.exitCode, 0);
  EXPECT_EQ(cut.out, "");
}

TEST(UicmdQuery, FindsTheHolderAndKeepsTheResult) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // A name the command text has to quote: blanks, a double quote, a backslash.
  const std::string file = dir.path() + "/held \"one\" \\ file.txt";
  WriteFile(file);
  ChildProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ReadLine().has_value());
  const std::string pid = std::to_string(holder.pid());

  const std::string missing = dir.path() + "/missing.txt";
  const Reply query = Ui("--ui query --paths " + PageQuote(file + ";" + missing + "\n" + file) +
                         " --handles 0 --timeout 3000");
  ASSERT_EQ(query.code, 0) << query.out;
  const std::string escapedFile = dir.path() + "/held \\\"one\\\" \\\\ file.txt";
  EXPECT_EQ(query.out.rfind("{\"ok\":true,\"has\":true,\"error\":\"\",\"paths\":[\"" + escapedFile + "\"],", 0), 0u)
      << query.out;
  EXPECT_NE(query.out.find("{\"file\":\"" + escapedFile + "\",\"pid\":" + pid + ","), std::string::npos) << query.out;
  EXPECT_GE(NumberMember(query.out, "ownerCount").value_or(0), 1);
  EXPECT_EQ(NumberMember(query.out, "handlesTotal"), 0);  // the handle view was off

  // state answers the kept result: the same members as the query's reply.
  EXPECT_EQ(Ui("--ui state").out, query.out);

  const Reply copy = Ui("--ui copytext");
  ASSERT_EQ(copy.code, 0) << copy.out;
  EXPECT_EQ(copy.out.rfind("{\"ok\":true,\"text\":\"对象路径\\t进程名\\tPID\\t", 0), 0u) << copy.out;
  EXPECT_NE(copy.out.find("\\n" + escapedFile + "\\tquarrow_test_ho"), std::string::npos) << copy.out;
  EXPECT_NE(copy.out.find("\\t" + pid + "\\t"), std::string::npos) << copy.out;
}

TEST(UicmdQuery, HandlesOptionFallsBackOnTheStoredSetting) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  const std::string file = dir.path() + "/held.txt";
  WriteFile(file);
  ChildProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ReadLine().has_value());

  // Whether the handle view ran shows in its statistics.
  auto scanned = [&](const std::string& options) {
    const Reply r = Ui("--ui query --paths " + PageQuote(file) + options);
    EXPECT_EQ(r.code, 0) << r.out;
    return NumberMember(r.out, "handlesTotal").value_or(0) > 0;
  };
  ASSERT_EQ(Ui("--ui config set IncludeHandles 1").code, 0);
  EXPECT_TRUE(scanned(""));
  EXPECT_TRUE(scanned(" --handles x"));  // not a number: the setting stays
  EXPECT_FALSE(scanned(" --handles 0"));
  ASSERT_EQ(Ui("--ui config set IncludeHandles 0").code, 0);
  EXPECT_FALSE(scanned(""));
  EXPECT_FALSE(scanned(" --handles"));  // no value: the setting stays
  EXPECT_TRUE(scanned(" --handles 2"));
}

TEST(UicmdQuery, CancelBeforeAQueryIsForgotten) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.path() + "/held.txt";
  WriteFile(file);
  ChildProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ReadLine().has_value());
  EXPECT_EQ(Ui("--ui cancel").out, "{\"ok\":true,\"canceled\":true}");
  // The query clears the flag before its engine starts, so it runs to the end.
  const Reply r = Ui("--ui query --paths " + PageQuote(file) + " --handles 1");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\"pid\":" + std::to_string(holder.pid()) + ","), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"source\":\"文件+句柄\""), std::string::npos) << r.out;
}

TEST(UicmdActions, KillEndsARealHolder) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.path() + "/held.txt";
  WriteFile(file);
  ChildProcess holder({QUARROW_HOLDER, "--open-rw", file});
  ASSERT_TRUE(holder.ReadLine().has_value());
  const std::string pid = std::to_string(holder.pid());
  const auto r = RunUicmd("--ui kill --pid " + pid);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "{\"ok\":true,\"pid\":" + pid + ",\"message\":\"已结束进程 PID " + pid + "\"}");
  const int status = holder.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(UicmdActions, CloseOfAProcessWithoutWindows) {
  ChildProcess holder({QUARROW_HOLDER});
  ASSERT_TRUE(holder.ReadLine().has_value());
  const std::string pid = std::to_string(holder.pid());
  ScopedEnv noDisplay("DISPLAY", nullptr);
  // A PID with anything after its digits is refused: a typo must not act
  // on some other process.
  for (const std::string& typo : std::vector<std::string>{pid + "abc", pid + "x", " " + pid, "2147483648"}) {
    const auto refused = RunUicmd("--ui kill --pid \"" + typo + "\"");
    EXPECT_EQ(refused.exitCode, 1) << typo;
    EXPECT_EQ(refused.out, "{\"ok\":false,\"message\":\"缺少有效的 --pid\"}") << typo;
  }
  EXPECT_FALSE(holder.WaitFor(100).has_value());  // untouched
  // No X11 display (a Wayland desktop without XWayland): the reply says the
  // windows could not be reached rather than that there are none.
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  const auto r = RunUicmd("--ui close --pid " + pid);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "{\"ok\":true,\"pid\":" + pid +
                       ",\"windows\":0,\"message\":\"无法连接 X11 显示，关闭请求无法送达该进程的窗口（Wayland "
                       "原生窗口不接受其他程序的关闭请求）。如需结束它，请改用“结束进程”。\"}");
  EXPECT_FALSE(holder.WaitFor(100).has_value());  // still running
}

// What the window's close confirmation is told about this desktop, and the
// close reply on a display the holder has no window on.
TEST(UicmdActions, DesktopSaysWhetherWindowsCanBeReached) {
  const char* xvfb = std::getenv("DISPLAY");
  if (xvfb == nullptr || *xvfb == '\0') QUARROW_CANNOT_RUN("no X display (run under xvfb-run)");
  const std::string display = xvfb;
  struct Case {
    const char* display;
    const char* wayland;
    const char* reply;
  };
  const Case cases[] = {
      {display.c_str(), nullptr, R"({"ok":true,"x11":true,"wayland":false})"},
      {display.c_str(), "wayland-0", R"({"ok":true,"x11":true,"wayland":true})"},
      {nullptr, "wayland-0", R"({"ok":true,"x11":false,"wayland":true})"},
      {":59998", "wayland-0", R"({"ok":true,"x11":false,"wayland":true})"},  // named, nobody listening
  };
  // A busy X server (the window tests run beside this one) may refuse
  // connections for a while; each reply is asked again for up to five
  // seconds before it counts.
  const auto settled = [](const std::string& command, const std::string& want) {
    std::string reply;
    for (int attempt = 0; attempt < 20 && reply != want; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      reply = RunUicmd(command).out;
    }
    return reply;
  };
  for (const Case& c : cases) {
    ScopedEnv x11("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(settled("--ui desktop", c.reply), c.reply) << (c.display ? c.display : "-");
  }

  ChildProcess holder({QUARROW_HOLDER});
  ASSERT_TRUE(holder.ReadLine().has_value());
  ScopedEnv x11("DISPLAY", display);
  const std::string pid = std::to_string(holder.pid());
  const std::string noWindow = "{\"ok\":true,\"pid\":" + pid +
                               ",\"windows\":0,\"message\":\"未找到可关闭的顶层窗口。如果该进程是服务或后台程序，请改用“结束进程”。\"}";
  EXPECT_EQ(settled("--ui close --pid " + pid, noWindow), noWindow);
}

}  // namespace
}  // namespace quarrow
