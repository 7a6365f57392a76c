// The window's commands other than the query, with a FUSE mount whose
// server has stopped answering: reveal of a path on it and the volume list
// answer within a bound, and the control lane goes on answering after them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "integration/uicmd_support.h"
#include "support/cannot_run.h"
#include "support/fuse_server.h"
#include "support/process_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "uiservice/json_out.h"
#include "uiservice/ui_command.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

using quarrow::testsupport::ChildProcess;
using quarrow::testsupport::HelperPath;
using quarrow::uitest::PageQuote;
using quarrow::testsupport::ScopedEnv;

struct Answer {
  bool inTime = false;
  int32_t code = -1;
  std::string out;
};

class HungMountControls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testsupport::FuseUnavailableReason(); !why.empty()) QUARROW_CANNOT_RUN(why);
    const std::string helper = HelperPath("quarrow_test_fuse");
    mnt_ = dir_.MakeDir("fuse");
    server_.emplace(std::vector<std::string>{helper, mnt_});
    const auto ready = server_->ReadLine();
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the FUSE server did not start";
    server_->Send("hang\n");
    ASSERT_EQ(server_->ReadLine(), "hung");
  }

  void TearDown() override {
    // Ending the server fails the pending requests, which frees whatever
    // still waits on the mount.
    server_.reset();
    for (const std::string& m : mounts_) umount2(m.c_str(), MNT_DETACH);
    if (!link_.empty()) unlink(link_.c_str());
    if (!mnt_.empty()) umount2(mnt_.c_str(), MNT_DETACH);
  }

  // Runs one command as the control lane does, in this process. A command
  // still blocked after limitMs is freed by ending the server, so the test
  // fails instead of hanging.
  Answer RunBounded(const std::string& command, int limitMs = 10000) {
    Answer answer;
    std::atomic<bool> done{false};
    std::thread lane([&] {
      answer.code = RunUiCommand(command, answer.out, 262144);
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool inTime = done;
    if (!inTime) server_.reset();
    lane.join();
    answer.inTime = inTime;
    return answer;
  }

  testsupport::TempDir dir_;
  std::string mnt_;
  std::optional<ChildProcess> server_;
  std::vector<std::string> mounts_;
  std::string link_;
};

TEST_F(HungMountControls, RevealAnswersAndTheControlLaneGoesOn) {
  // A desktop that records what it is handed; no file manager on the bus.
  const std::string bin = dir_.MakeDir("bin");
  const std::string log = dir_.path() + "/xdg-open.log";
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$QUARROW_TEST_REVEAL_LOG\"\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.path() + "/no-bus").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv logEnv("QUARROW_TEST_REVEAL_LOG", log.c_str());

  const std::string hung = mnt_ + "/held";
  const Answer reveal = RunBounded("--ui reveal --path " + PageQuote(hung));
  ASSERT_TRUE(reveal.inTime) << "reveal blocked on the hung mount";
  EXPECT_EQ(reveal.code, 1);
  EXPECT_EQ(reveal.out, "{\"ok\":false,\"path\":" + ui::QuoteReplyText(hung) +
                            ",\"message\":\"无法打开位置：该位置所在的文件系统没有响应。\"}");

  // The next commands of the lane are answered.
  const Answer state = RunBounded("--ui state");
  ASSERT_TRUE(state.inTime);
  EXPECT_EQ(state.code, 0) << state.out;
  const Answer kill = RunBounded("--ui kill --pid 1");
  ASSERT_TRUE(kill.inTime);
  EXPECT_EQ(kill.out, "{\"ok\":false,\"pid\":1,\"message\":\"拒绝结束系统关键进程（PID 1 或内核线程）\"}");
  const std::string local = dir_.MakeDir("local");
  const Answer shown = RunBounded("--ui reveal --path " + PageQuote(local));
  ASSERT_TRUE(shown.inTime);
  EXPECT_EQ(shown.out, "{\"ok\":true,\"path\":" + ui::QuoteReplyText(local) + "}");

  // The hung path never reached the desktop, which would only hang on it.
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), local + "\n");
}

TEST_F(HungMountControls, DrivesAnswersWhenMountSourcesLeadIntoTheHungMount) {
  // Whoever mounts chooses the source text. These two start with /dev/
  // and lead onto the hung mount: by "..", and by a link in /dev/shm,
  // where any user may create one.
  link_ = "/dev/shm/quarrow-hung-" + std::to_string(getpid());
  ASSERT_EQ(symlink((mnt_ + "/held").c_str(), link_.c_str()), 0);
  const std::vector<std::string> sources = {"/dev/.." + mnt_ + "/held", link_};
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string point = dir_.MakeDir("vol" + std::to_string(i));
    if (mount(sources[i].c_str(), point.c_str(), "tmpfs", 0, "size=64k") != 0) {
      QUARROW_CANNOT_RUN("cannot mount a tmpfs here: " + std::string(std::strerror(errno)));
    }
    mounts_.push_back(point);
  }

  const Answer drives = RunBounded("--ui drives");
  ASSERT_TRUE(drives.inTime) << "drives blocked on the hung mount";
  EXPECT_EQ(drives.code, 0);
  for (const std::string& point : mounts_) {
    EXPECT_NE(drives.out.find("{\"root\":" + ui::QuoteReplyText(point) + ",\"type\":\"内存盘\"}"), std::string::npos)
        << drives.out;
  }
}

}  // namespace
}  // namespace quarrow
