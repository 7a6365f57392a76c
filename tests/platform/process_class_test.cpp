// The facts a holder is classified by: kernel thread, controlling
// terminal, systemd unit.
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

#include "platform/proc_facts.h"
#include "support/cannot_run.h"
#include "support/process_runner.h"

namespace quarrow::platform {
namespace {

ProcessFacts FactsOf(pid_t pid) {
  ProcessFacts facts;
  EXPECT_TRUE(ReadProcessFacts(static_cast<uint32_t>(pid), facts)) << pid;
  return facts;
}

// The scans' own question and the holder facts answer alike: for init,
// kthreadd, the threads it started and ordinary processes.
TEST(FactsKernelThread, BothReadersAgree) {
  std::vector<uint32_t> pids = {1, 2, static_cast<uint32_t>(getpid())};
  std::ifstream children("/proc/2/task/2/children");
  for (uint32_t pid = 0; children >> pid;) pids.push_back(pid);
  if (pids.size() == 3) QUARROW_CANNOT_RUN("no kernel threads visible (a PID namespace of its own?)");
  for (const uint32_t pid : pids) {
    ProcessFacts facts;
    if (!ReadProcessFacts(pid, facts)) continue;  // a kernel thread that has just ended
    EXPECT_EQ(facts.kernelThread, IsKernelThread(pid)) << pid;
    EXPECT_EQ(facts.kernelThread, pid != 1 && pid != static_cast<uint32_t>(getpid())) << pid;
  }
}

// A process in a session of its own has no terminal; the same program
// with a controlling terminal has one.
TEST(FactsTerminal, ControllingTerminalIsSeen) {
  testsupport::HeldProcess detached({"setsid", QUARROW_HOLDER});
  ASSERT_TRUE(detached.ready()) << detached.error();
  EXPECT_FALSE(FactsOf(detached.pid()).controllingTerminal);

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
  EXPECT_TRUE(FactsOf(child).controllingTerminal);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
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

// A process in a system service's cgroup reports that unit, as no user's;
// its neighbour outside does not.
TEST(FactsUnit, ProcessInAServiceCgroupReportsTheUnit) {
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

    const ProcessFacts facts = FactsOf(service.pid());
    EXPECT_EQ(facts.unit, unit);
    EXPECT_FALSE(facts.userOwned);
    EXPECT_NE(FactsOf(bystander.pid()).unit, unit);
  }  // the holders end before their cgroup is removed
}

}  // namespace
}  // namespace quarrow::platform
