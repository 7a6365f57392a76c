#include "platform/process_class.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process_runner.h"

namespace quarrow::platform {
namespace {

TEST(ClassifyProcess, CriticalProcesses) {
  EXPECT_EQ(ClassifyProcess(1).appType, 1000);
  if (IsKernelThread(2)) {
    EXPECT_EQ(ClassifyProcess(2).appType, 1000);
  }
}

// A process in a session of its own without a terminal is an ordinary
// background process; the same program with a controlling terminal is a
// console process.
TEST(ClassifyProcess, ControllingTerminalMakesAConsoleProcess) {
  testsupport::HeldProcess detached({"setsid", QUARROW_HOLDER});
  ASSERT_TRUE(detached.ready()) << detached.error();
  const ProcessClass plain = ClassifyProcess(static_cast<uint32_t>(detached.pid()));
  EXPECT_EQ(plain.appType, 0);
  EXPECT_FALSE(plain.restartable);
  EXPECT_EQ(plain.service, "");

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // New session; opening the terminal makes it the controlling one.
    if (setsid() < 0 || open(slave.c_str(), O_RDWR) < 0) _exit(1);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(ClassifyProcess(static_cast<uint32_t>(child)).appType, 5);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
}

// The scan's shortcut must answer as the full classification does, for
// the init process, kernel threads, services (on systems running systemd)
// and ordinary processes alike.
TEST(ClassifyProcess, ServiceShortcutAgreesWithClassification) {
  std::vector<uint32_t> pids = {1, 2, static_cast<uint32_t>(getpid()), static_cast<uint32_t>(getppid())};
  testsupport::HeldProcess detached({"setsid", QUARROW_HOLDER});
  ASSERT_TRUE(detached.ready()) << detached.error();
  pids.push_back(static_cast<uint32_t>(detached.pid()));
  for (const uint32_t pid : pids) EXPECT_EQ(IsSystemServiceProcess(pid), ClassifyProcess(pid).appType == 3) << pid;
}

TEST(ClassifyProcess, VanishedProcessIsUnknown) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const ProcessClass gone = ClassifyProcess(static_cast<uint32_t>(child));
  EXPECT_EQ(gone.appType, 0);
  EXPECT_EQ(gone.service, "");
}

}  // namespace
}  // namespace quarrow::platform
