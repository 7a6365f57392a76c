/*
 * Exercises the single-instance channel with real folders, sockets and descriptors. The first
 * claim of a name makes a process the primary, which listens through the GLib main loop; a later
 * claim hands its launch arguments over and gets an acknowledgement. The fixture points the
 * environment variables for the folders at a scratch directory, and the tests vary their owner and
 * mode to see which one is picked. Handing over needs the default main loop to be running, so the
 * helpers iterate it on the test's thread while a second start runs on another.
 */
#include <glib.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/gtk/instance_channel.h"
#include "host/handover.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quarrow::host {
namespace {

namespace fs = std::filesystem;
using quarrow::testsupport::ScopedEnv;
using Outcome = InstanceChannel::Outcome;

constexpr char kInstanceName[] = "Test.Single.quarrow";
constexpr uid_t kOtherUid = 65534;

// Every folder the channel may pick lives under one scratch folder.
class InstanceChannelTest : public ::testing::Test {
 protected:
  // The initializers rely on the order of the members: base_ needs dir_, and the variables need
  // base_. The runtime folder is unset by default, so a test that wants one sets it itself.
  InstanceChannelTest()
      : base_(dir_.path()),
        runtime_("XDG_RUNTIME_DIR", std::nullopt),
        cache_("XDG_CACHE_HOME", (base_ / "cache").string()),
        tmp_("TMPDIR", (base_ / "tmp").string()),
        home_("HOME", (base_ / "home").string()) {
    fs::create_directories(base_ / "tmp");
  }

  fs::path CacheRunFolder() const { return base_ / "cache" / "quarrow" / "run"; }

  // A folder as another user would leave it (needs root to hand it over).
  fs::path FolderOfOtherUser(const std::string& name) const {
    // Needs root for the chown. The mode is 0700 as for a private folder, so the owner is the only
    // thing wrong with it.
    const fs::path folder = base_ / name;
    fs::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(::chown(folder.c_str(), kOtherUid, kOtherUid), 0);
    return folder;
  }

  quarrow::testsupport::TempDir dir_;
  fs::path base_;
  ScopedEnv runtime_;
  ScopedEnv cache_;
  ScopedEnv tmp_;
  ScopedEnv home_;
};

std::unique_ptr<InstanceChannel> ClaimPrimary() {
  // Starts with a value other than the expected one, so the check fails if Claim leaves it
  // untouched.
  Outcome outcome = Outcome::Unprotected;
  auto channel = InstanceChannel::Claim(kInstanceName, "", outcome);
  EXPECT_EQ(outcome, Outcome::Primary);
  return channel;
}

// Runs the default main loop for the given time.
void RunMainLoopFor(std::chrono::milliseconds time) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The source removes itself after its single run, so nothing keeps the loop pointer once the
  // loop has been released below.
  g_timeout_add(
      static_cast<unsigned int>(time.count()),
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// A second start on another thread while this thread runs the main loop of
// the first; the launch arguments the first one received, if any.
std::optional<std::string> SecondStart(InstanceChannel& primary, const std::string& args, Outcome& outcome) {
  std::optional<std::string> received;
  primary.Listen([&](std::string text, std::string) { received = std::move(text); });
  std::atomic<bool> done{false};
  std::thread second([&] {
    InstanceChannel::Claim(kInstanceName, args, outcome);
    done = true;
    // The loop below blocks inside an iteration. Without this wake-up, sent after the flag is set,
    // it could sleep on with no further event to make it look at the flag.
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  // The join also ensures that the outcome has been written before the caller reads it.
  second.join();
  return received;
}

// The clock counts only the CPU time of the calling thread, so it must be read on the thread that
// runs the main loop.
double MainThreadCpuSeconds() {
  timespec t {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The result includes the descriptor that the directory walk itself holds open.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(InstanceChannelTest, OnlyAPrivateFolderOfThisUserIsTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "making folders of another user needs root";
  const fs::path privateRuntime = base_ / "runtime";
  fs::create_directories(privateRuntime);
  ::chmod(privateRuntime.c_str(), 0700);
  const fs::path openRuntime = base_ / "open-runtime";
  fs::create_directories(openRuntime);
  ::chmod(openRuntime.c_str(), 0755);
  const fs::path linkedRuntime = base_ / "linked-runtime";
  // The link leads to the folder that is accepted in the first case, so a refusal can only come
  // from the link.
  fs::create_directory_symlink(privateRuntime, linkedRuntime);
  const fs::path foreignRuntime = FolderOfOtherUser("foreign-runtime");
  // The folder an earlier version used without a runtime folder, taken first
  // by another user.
  FolderOfOtherUser("tmp/quarrow-" + std::to_string(::getuid()));

  struct Case {
    const char* what;
    std::optional<fs::path> runtime;
    fs::path expected;
  };
  const Case cases[] = {
      {"private runtime folder", privateRuntime, privateRuntime},
      {"no runtime folder", std::nullopt, CacheRunFolder()},
      {"runtime folder of another user", foreignRuntime, CacheRunFolder()},
      {"runtime folder others may enter", openRuntime, CacheRunFolder()},
      {"runtime folder behind a link", linkedRuntime, CacheRunFolder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ScopedEnv> runtime;
    if (c.runtime) runtime.emplace("XDG_RUNTIME_DIR", c.runtime->string());
    // Several rounds use the same cache folder and name. The channel ends with each round, before
    // its environment variable is restored, so the next claim can be the primary again.
    auto primary = ClaimPrimary();
    ASSERT_TRUE(primary);
    EXPECT_TRUE(fs::exists(c.expected / (std::string(kInstanceName) + ".lock")));
    if (c.expected == CacheRunFolder()) {
      struct stat st {};
      // Here the channel made the folder itself, so its mode must be 0700. lstat looks at the
      // entry itself and would not follow a link.
      ASSERT_EQ(::lstat(c.expected.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    Outcome outcome = Outcome::Unprotected;
    // The space inside the arguments must survive, as the text is passed on as one string.
    EXPECT_EQ(SecondStart(*primary, "--gui /tmp/a b", outcome), "--gui /tmp/a b");
    EXPECT_EQ(outcome, Outcome::HandedOver);
    EXPECT_TRUE(fs::is_socket(c.expected / kInstanceName));
    EXPECT_TRUE(fs::is_empty(foreignRuntime));
    EXPECT_TRUE(fs::is_empty(openRuntime));
  }
}

TEST_F(InstanceChannelTest, AFallbackFolderAnotherUserMadeIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making folders of another user needs root";
  // The parent is made by the test's own user, so only the last folder belongs to someone else.
  fs::create_directories(CacheRunFolder().parent_path());
  const fs::path squatted = FolderOfOtherUser("cache/quarrow/run");
  Outcome outcome = Outcome::Primary;
  EXPECT_FALSE(InstanceChannel::Claim(kInstanceName, "", outcome));
  EXPECT_EQ(outcome, Outcome::Unprotected);  // runs as a plain window, trusting nothing there
  // Root is not held back by mode 0700, so the folder stays empty only because the channel
  // declines to use it.
  EXPECT_TRUE(fs::is_empty(squatted));
}

// While no descriptor is free a pending connection cannot be accepted; the
// listener rests instead of polling it again at once, and takes the
// connection once descriptors are back.
TEST_F(InstanceChannelTest, ListenerRestsWhileDescriptorsRunOut) {
  const fs::path runtime = base_ / "runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.string());
  auto primary = ClaimPrimary();
  ASSERT_TRUE(primary);
  std::optional<std::string> received;
  primary->Listen([&](std::string text, std::string) { received = std::move(text); });

  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (runtime / kInstanceName).string();
  // Strictly less, because the copy below includes the terminating zero byte.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Opened before descriptors run out; connecting and sending later need no new one in this
  // process.
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);

  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Lowers only the soft limit, so it can be raised again later, and leaves so little room that
  // the loop below fills it quickly.
  low.rlim_cur = OpenDescriptors() + 16;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(client)) >= 0;) fillers.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  // The kernel completes the connection and buffers the message before anyone accepts it, so both
  // calls succeed while the listener has no descriptor left.
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string message = EncodeHandover("--gui held");
  ASSERT_EQ(::send(client, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));

  const double cpuBefore = MainThreadCpuSeconds();
  RunMainLoopFor(std::chrono::milliseconds(1000));
  const double cpuSpent = MainThreadCpuSeconds() - cpuBefore;
  // A loop that polled the pending connection without rest would use close to the whole second of
  // CPU time.
  EXPECT_LT(cpuSpent, 0.25) << "the main loop spun on the pending connection";
  EXPECT_FALSE(received);

  for (const int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!received && std::chrono::steady_clock::now() < deadline) {
    // A blocking iteration might never return to the deadline check if no event came, so this one
    // does not block and pauses for 1 ms when idle.
    if (!g_main_context_iteration(nullptr, FALSE)) ::usleep(1000);
  }
  EXPECT_EQ(received, "--gui held");
  pollfd p {client, POLLIN, 0};
  char ack = 0;
  // The bounded wait keeps a missing acknowledgement from blocking the recv below forever.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_EQ(::recv(client, &ack, 1, 0), 1);
  EXPECT_EQ(ack, kHandoverAck);
  ::close(client);
}

}  // namespace
}  // namespace quarrow::host
