#include "platform/process_class.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <systemd/sd-login.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cannot_run.h"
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

// A cgroup of its own on the cgroup2 hierarchy, removed again at the end;
// valid() is false where none can be made (not root, no cgroup2).
class ServiceCgroup {
 public:
  explicit ServiceCgroup(const std::string& unit) {
    const std::string root = Cgroup2Mount();
    if (root.empty()) return;
    slice_ = root + "/quarrow-test-" + std::to_string(getpid()) + ".slice";
    dir_ = slice_ + "/" + unit;
    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
    if (!std::filesystem::exists(dir_ + "/cgroup.procs")) dir_.clear();
  }
  ~ServiceCgroup() {
    if (slice_.empty()) return;
    // A process that has just been killed may take a moment to leave.
    for (int i = 0; i < 100 && rmdir(dir_.c_str()) != 0 && errno == EBUSY; ++i) usleep(10000);
    rmdir(slice_.c_str());
  }
  ServiceCgroup(const ServiceCgroup&) = delete;
  ServiceCgroup& operator=(const ServiceCgroup&) = delete;

  bool valid() const { return !dir_.empty(); }
  bool Move(pid_t pid) const {
    std::ofstream procs(dir_ + "/cgroup.procs");
    procs << pid << std::flush;
    return static_cast<bool>(procs);
  }

 private:
  static std::string Cgroup2Mount() {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, type;
    while (mounts >> device >> point >> type) {
      if (type == "cgroup2" && access(point.c_str(), W_OK) == 0) return point;
      mounts.ignore(4096, '\n');
    }
    return {};
  }
  std::string slice_;
  std::string dir_;
};

// A process in a system service's cgroup is that service: code 3, the unit
// name without ".service", restartable. Its neighbour outside is not.
TEST(ClassifyProcess, ProcessInAServiceCgroupIsAService) {
  const std::string unit = "quarrow-probe-" + std::to_string(getpid()) + ".service";
  const ServiceCgroup cgroup(unit);
  {
    testsupport::HeldProcess service({QUARROW_HOLDER});
    testsupport::HeldProcess bystander({QUARROW_HOLDER});
    ASSERT_TRUE(service.ready() && bystander.ready());
    if (!cgroup.valid() || !cgroup.Move(service.pid()))
      QUARROW_CANNOT_RUN("needs root and a writable cgroup2 hierarchy to make a service cgroup");

    char* seen = nullptr;
    const bool visible = sd_pid_get_unit(service.pid(), &seen) >= 0 && seen != nullptr && seen == unit;
    std::free(seen);
    if (!visible) QUARROW_CANNOT_RUN("sd-login does not read units from the cgroup2 hierarchy here");

    const ProcessClass cls = ClassifyProcess(static_cast<uint32_t>(service.pid()));
    EXPECT_EQ(cls.appType, 3);
    EXPECT_EQ(cls.service, unit.substr(0, unit.size() - 8));
    EXPECT_TRUE(cls.restartable);
    EXPECT_TRUE(IsSystemServiceProcess(static_cast<uint32_t>(service.pid())));
    EXPECT_FALSE(IsSystemServiceProcess(static_cast<uint32_t>(bystander.pid())));
    EXPECT_NE(ClassifyProcess(static_cast<uint32_t>(bystander.pid())).appType, 3);
  }  // the holders end before their cgroup is removed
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
