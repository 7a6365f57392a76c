// Asking a process's windows to close, on a real X server (Xvfb) with real
// client windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/process_actions.h"
#include "platform/x11_windows.h"
#include "support/cannot_run.h"
#include "support/process_runner.h"

extern char** environ;

namespace quarrow {
namespace {

using quarrow::testsupport::ChildProcess;

// What a fresh look at the window tree says.
bool HasViewableWindow(uint32_t pid) { return platform::ViewableWindows().HasTopLevelWindow(pid); }

std::string WindowHelper() {
  const std::string holder = QUARROW_HOLDER;
  return holder.substr(0, holder.rfind('/') + 1) + "quarrow_test_x11_window";
}

std::optional<std::string> FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/Xvfb";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// One private X server for the whole suite, on a display number it picks
// itself (-displayfd), so parallel runs never collide.
class XServer {
 public:
  bool Start() {
    const auto xvfb = FindXvfb();
    if (!xvfb) {
      reason_ = "Xvfb is not installed";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {*xvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      reason_ = "Xvfb did not start";
      return false;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      reason_ = "Xvfb did not report a display";
      return false;
    }
    if (const char* old = std::getenv("DISPLAY")) savedDisplay_ = old;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (savedDisplay_) setenv("DISPLAY", savedDisplay_->c_str(), 1);
    else unsetenv("DISPLAY");
  }

  const std::string& reason() const { return reason_; }

 private:
  pid_t pid_ = -1;
  std::string reason_;
  std::optional<std::string> savedDisplay_;
};

XServer* gServer = nullptr;
bool gServerUp = false;

class ActionsWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gServer = new XServer;
    gServerUp = gServer->Start();
  }
  static void TearDownTestSuite() {
    gServer->Stop();
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    if (!gServerUp) QUARROW_CANNOT_RUN("no X server for window tests: " + gServer->reason());
  }
};

struct Client {
  explicit Client(std::vector<std::string> options) : process([&] {
    options.insert(options.begin(), WindowHelper());
    return options;
  }()) {}

  // Reads "ready <pid> <window>".
  bool Ready() {
    const auto line = process.ReadLine();
    if (!line) return false;
    std::istringstream in(*line);
    std::string word;
    in >> word >> pid >> window;
    return word == "ready" && pid == static_cast<uint32_t>(process.pid());
  }

  ChildProcess process;
  uint32_t pid = 0;
  unsigned long window = 0;
};

TEST_F(ActionsWindows, MappedWindowIsFoundAndClosesOnRequest) {
  for (const char* layout : {"plain", "--framed"}) {
    SCOPED_TRACE(layout);
    Client client(std::string(layout) == "plain" ? std::vector<std::string>{} : std::vector<std::string>{layout});
    ASSERT_TRUE(client.Ready());
    EXPECT_TRUE(HasViewableWindow(client.pid));
    EXPECT_EQ(CloseOwnerWindows(client.pid), 1);
    EXPECT_EQ(client.process.ReadLine(), "deleted " + std::to_string(client.window));
    const auto status = client.process.WaitFor(5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
}

// --end-pid asks the windows first: a client that closes on request ends
// there; one whose request goes to a window manager nobody runs is sent
// SIGTERM after the grace.
TEST_F(ActionsWindows, EndPidAsksTheWindowsFirst) {
  const struct {
    std::vector<std::string> options;
    const char* grace;  // long where the client goes within it, short where it must outlast it
    std::vector<std::string> lines;  // after "已请求 PID % 的 1 个窗口关闭"
    bool diedOfSigterm;
  } cases[] = {
      {{}, "5000", {"进程 PID % 已在关闭窗口后退出"}, false},
      {{"--no-delete"}, "300", {"已向 PID % 发送 SIGTERM", "进程 PID % 已在 SIGTERM 后退出"}, true},
  };
  for (const auto& c : cases) {
    Client client(c.options);
    ASSERT_TRUE(client.Ready());
    const std::string pid = std::to_string(client.pid);
    const auto r = testsupport::RunProcess({QUARROW_EXE, "--end-pid", pid, "--yes", "--grace", c.grace});
    std::string expected = "已请求 PID % 的 1 个窗口关闭\n";
    for (const auto& line : c.lines) expected += line + "\n";
    for (std::size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, pid);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected);
    const auto status = client.process.WaitFor(5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM, c.diedOfSigterm);
  }
}

TEST_F(ActionsWindows, UnmappedWindowIsNeitherFoundNorAsked) {
  Client client({"--unmapped"});
  ASSERT_TRUE(client.Ready());
  EXPECT_FALSE(HasViewableWindow(client.pid));
  EXPECT_EQ(CloseOwnerWindows(client.pid), 0);
  EXPECT_FALSE(client.process.WaitFor(300).has_value());  // still running
}

TEST_F(ActionsWindows, OnlyTheGivenProcessIsAsked) {
  Client target({});
  Client bystander({});
  ASSERT_TRUE(target.Ready());
  ASSERT_TRUE(bystander.Ready());
  EXPECT_EQ(CloseOwnerWindows(target.pid), 1);
  EXPECT_TRUE(target.process.WaitFor(5000).has_value());
  EXPECT_TRUE(HasViewableWindow(bystander.pid));
  EXPECT_FALSE(bystander.process.WaitFor(300).has_value());
}

TEST_F(ActionsWindows, ASnapshotWalksTheWindowTreeOnce) {
  Client first({});
  ASSERT_TRUE(first.Ready());
  platform::ViewableWindows snapshot;
  EXPECT_TRUE(snapshot.HasTopLevelWindow(first.pid));
  // A window mapped after the walk is not seen by that snapshot...
  Client later({});
  ASSERT_TRUE(later.Ready());
  EXPECT_FALSE(snapshot.HasTopLevelWindow(later.pid));
  // ...but by the next one.
  EXPECT_TRUE(HasViewableWindow(later.pid));
}

TEST_F(ActionsWindows, WindowWithoutDeleteProtocolGoesToTheWindowManager) {
  Client wm({"--watch-root"});
  ASSERT_TRUE(wm.Ready());
  Client client({"--no-delete"});
  ASSERT_TRUE(client.Ready());
  EXPECT_EQ(CloseOwnerWindows(client.pid), 1);
  EXPECT_EQ(wm.process.ReadLine(), "close-request " + std::to_string(client.window));
  EXPECT_FALSE(client.process.WaitFor(300).has_value());  // nobody acted on it
}

TEST_F(ActionsWindows, RefusedPidsAreNotLookedAt) {
  for (const uint32_t pid : {0u, 1u, 2u, static_cast<uint32_t>(getpid())}) {
    EXPECT_EQ(CloseOwnerWindows(pid), -1) << pid;
  }
  // A process without windows: nothing to ask.
  ChildProcess holder({QUARROW_HOLDER});
  ASSERT_TRUE(holder.ReadLine().has_value());
  EXPECT_EQ(CloseOwnerWindows(static_cast<uint32_t>(holder.pid())), 0);
}

TEST_F(ActionsWindows, VanishingWindowsDoNotEndTheCaller) {
  // Windows are destroyed while they are being looked at, so requests on
  // them fail with BadWindow. Xlib's default error handler would end this
  // test program; the lookups must swallow those errors themselves.
  Client churn({"--churn"});
  ASSERT_TRUE(churn.Ready());
  int seen = 0;
  for (int i = 0; i < 300; ++i) {
    if (HasViewableWindow(churn.pid)) ++seen;
    EXPECT_GE(platform::CloseTopLevelWindows(churn.pid), 0);
  }
  EXPECT_GT(seen, 0);
  churn.process.CloseInput();
  EXPECT_TRUE(churn.process.WaitFor(30000).has_value());
}

TEST_F(ActionsWindows, NoDisplayMeansNoWindows) {
  Client client({});
  ASSERT_TRUE(client.Ready());
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_FALSE(HasViewableWindow(client.pid));
  EXPECT_EQ(platform::CloseTopLevelWindows(client.pid), 0);
  setenv("DISPLAY", ":59999", 1);  // nothing listens there
  EXPECT_FALSE(HasViewableWindow(client.pid));
  EXPECT_EQ(CloseOwnerWindows(client.pid), 0);
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_TRUE(HasViewableWindow(client.pid));
}

}  // namespace
}  // namespace quarrow
