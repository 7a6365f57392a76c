// The media host in a process of its own (tests/helpers/media_host.cpp)
// under a local user's attacks: a flood of idle connections, answers that
// are never read, and a process out of descriptors.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "support/process_runner.h"

namespace quarrow::host {
namespace {

// How soon after the flood a valid request must be served: half the
// host's shortest time-out (10 s for a request's head), so only a host
// that makes room at once meets it, while a loaded machine (or a
// sanitizer build) still does.
constexpr auto kServedWithin = std::chrono::seconds(5);

namespace fs = std::filesystem;
using namespace media_client;
using namespace std::chrono_literals;
using quarrow::testsupport::ChildProcess;

constexpr std::size_t kSmallSize = 1000;
constexpr std::size_t kBigSize = 16 * 1024 * 1024;

// Resident memory of a process in bytes, 0 when unknown.
uint64_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Makes room for count more descriptors in this process; false when the
// hard limit does not allow it.
bool AllowDescriptors(rlim_t count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

class MediaHostFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quarrow-media-flood-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "small.mp4", std::ios::binary) << std::string(kSmallSize, 's');
    std::ofstream(folder_ / "big.mp4", std::ios::binary) << std::string(kBigSize, 'b');
  }
  void TearDown() override {
    host_.reset();
    fs::remove_all(folder_);
  }

  // Starts the host, optionally with a lower descriptor limit.
  bool StartHost(std::optional<int> nofile = std::nullopt) {
    std::vector<std::string> argv{QUARROW_MEDIA_HOST, folder_.string()};
    if (nofile) argv.push_back(std::to_string(*nofile));
    host_ = std::make_unique<ChildProcess>(argv);
    const std::optional<std::string> baseUrl = host_->ReadLine();
    const std::string origin = "http://127.0.0.1:";
    if (!baseUrl || baseUrl->rfind(origin, 0) != 0) return false;
    const std::size_t pathStart = baseUrl->find('/', origin.size());
    port_ = static_cast<uint16_t>(std::stoi(baseUrl->substr(origin.size(), pathStart - origin.size())));
    base_ = baseUrl->substr(pathStart);
    return true;
  }

  std::optional<std::string> Command(const std::string& command) {
    host_->Send(command + "\n");
    return host_->ReadLine();
  }

  bool SmallFileServed() {
    const HttpReply reply = RawRequest(port_, "GET", base_ + "small.mp4", "");
    return reply.status == 200 && reply.body == std::string(kSmallSize, 's');
  }

  fs::path folder_;
  std::unique_ptr<ChildProcess> host_;
  uint16_t port_ = 0;
  std::string base_;
};

TEST_F(MediaHostFloodTest, RequestsAreServedRightAfterAFloodOfIdleConnections) {
  constexpr int kFlood = 3000;
  if (!AllowDescriptors(kFlood + 256)) GTEST_SKIP() << "the descriptor limit does not allow the flood";
  ASSERT_TRUE(StartHost());

  std::vector<int> flood;
  for (int i = 0; i < kFlood; ++i) {
    const int fd = Connect(port_);
    if (fd >= 0) flood.push_back(fd);
  }
  const auto floodEnd = std::chrono::steady_clock::now();
  // The flood's connections stay open: a request must get through anyway.
  const bool served = SmallFileServed();
  const auto servedAfter = std::chrono::steady_clock::now() - floodEnd;
  EXPECT_TRUE(served);
  // An availability bound, not a speed target: the host's own time-outs are
  // many seconds, so only making room at once can meet it.
  EXPECT_LT(servedAfter, kServedWithin);
  EXPECT_TRUE(SmallFileServed());

  std::size_t closedByHost = 0;
  for (const int fd : flood) {
    if (ClosedByServerWithin(fd, 0ms)) ++closedByHost;
    ::close(fd);
  }
  EXPECT_EQ(flood.size(), static_cast<std::size_t>(kFlood));
  EXPECT_GE(closedByHost, flood.size() - 100) << "the host keeps a bounded number of connections";
}

TEST_F(MediaHostFloodTest, UnreadRangeAnswersKeepTheHostsMemoryBounded) {
  constexpr int kRequests = 300;
  if (!AllowDescriptors(kRequests + 256)) GTEST_SKIP() << "the descriptor limit does not allow the requests";
  // Under AddressSanitizer freed memory waits in a quarantine (256 MiB by
  // default) that is the sanitizer's, not the host's; keep it small so the
  // measure stays the host's own.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string withSmallQuarantine =
      std::string(asanOptions != nullptr ? asanOptions : "") + ":quarantine_size_mb=16";
  const std::optional<std::string> previous =
      asanOptions != nullptr ? std::optional<std::string>(asanOptions) : std::nullopt;
  ::setenv("ASAN_OPTIONS", withSmallQuarantine.c_str(), 1);
  const bool started = StartHost();
  if (previous) {
    ::setenv("ASAN_OPTIONS", previous->c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  ASSERT_TRUE(started);

  std::vector<int> unread;
  for (int i = 0; i < kRequests; ++i) {
    const int fd = Connect(port_);
    if (fd < 0) continue;
    const std::string request = "GET " + base_ + "big.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                                std::to_string(i * 4096) + "-\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    unread.push_back(fd);
  }
  uint64_t peak = 0;
  for (int i = 0; i < 20; ++i) {
    peak = std::max(peak, ResidentBytes(host_->pid()));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, 300ull * 1024 * 1024) << "each answer holds at most one chunk, and answers are capped";
  EXPECT_TRUE(SmallFileServed());
  for (const int fd : unread) ::close(fd);
}

TEST_F(MediaHostFloodTest, AcceptingResumesOnceDescriptorsAreBack) {
  ASSERT_TRUE(StartHost(128));
  ASSERT_TRUE(SmallFileServed());

  const std::optional<std::string> hogged = Command("hog");
  ASSERT_TRUE(hogged && hogged->rfind("hogged ", 0) == 0) << hogged.value_or("(no answer)");
  // Asked while the host has no descriptor to accept with: the connection
  // waits in the kernel's queue while accept fails again and again.
  bool servedLate = false;
  std::thread waiting([&] { servedLate = SmallFileServed(); });
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Command("release").value_or(""), "released");
  waiting.join();
  EXPECT_TRUE(servedLate) << "the waiting request is answered once descriptors are free";
  EXPECT_TRUE(SmallFileServed()) << "and the host keeps accepting";
}

}  // namespace
}  // namespace quarrow::host
