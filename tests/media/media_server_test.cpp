// The media server over real HTTP: a client thread talks to the server over
// a loopback socket while the test thread runs the GLib main loop the
// server lives on.
#include "host/gtk/media_server.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "http_client.h"

namespace quarrow::host {
namespace {

namespace fs = std::filesystem;
using namespace media_client;

// The stream is closed when this returns, so the bytes are on disk before a test asks the server
// for the file.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Gives content that betrays lost or shifted bytes. 131 is odd, so 256 bytes in a row all differ,
// and the second term moves each 4096-byte block on by one: byte 0 is 0, byte 4096 is 1. The
// pattern starts over after 256 such blocks, that is, after 1 MiB.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return data;
}

// Each test gets its own tree: "media" is the folder to map, "outside" lies beside it and must
// stay out of reach. The server's work is done only while this thread iterates the default GLib
// context, so blocking client calls go through WhilePumping; made directly on this thread they
// would wait for a server that cannot run.
class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ID and test name keep test processes that run side by side out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("quarrow-media-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process ID may have left.
    fs::remove_all(root_);
    fs::create_directories(root_ / "media" / "sub");
    fs::create_directories(root_ / "outside");
    WriteFile(root_ / "outside" / "secret.txt", "secret");
    WriteFile(root_ / "media" / "small.mp4", Pattern(1000));
  }
  void TearDown() override {
    // Also reached after a test that has stopped the server itself, so Stop has to bear a second
    // call. The short pump gives sources that are still pending a chance to run before the files
    // go.
    server_->Stop();
    Pump(std::chrono::milliseconds(20));
    fs::remove_all(root_);
  }

  // Runs the main loop until the work on the other thread is done.
  template <typename Work>
  auto WhilePumping(Work work) {
    // The worker writes result first and sets done last; result is read only after the join. The
    // work must return a value, of a type that can be default constructed.
    std::atomic<bool> done{false};
    decltype(work()) result{};
    std::thread worker([&] {
      result = work();
      done = true;
    });
    // The deadline ends only the pumping. The join still waits for the worker, whose sockets give
    // up after the 10 seconds set in Connect. The iterations do not block, because a finished
    // worker does not wake the context.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    worker.join();
    return result;
  }

  // Runs the loop for a fixed time, for work that has no result to wait for. When nothing was
  // ready it sleeps a millisecond instead of spinning.
  void Pump(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The port is read here, before the worker starts, so the server object is used on the loop's
  // thread only. Extra headers are sent as they stand, so each one has to bring its own "\r\n".
  HttpReply Get(const std::string& target, const std::string& extraHeaders = "", const std::string& method = "GET") {
    const uint16_t port = server_->Port();
    return WhilePumping([&] { return RawRequest(port, method, target, extraHeaders); });
  }

  // Turns the callback into a return value. It works whether the callback comes before MapFolder
  // returns or from a later iteration, since result is checked before each iteration that may
  // block.
  MediaMapResult Map(const std::string& path) {
    std::optional<MediaMapResult> result;
    server_->MapFolder(path, [&](const MediaMapResult& r) { result = r; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    return result.value_or(MediaMapResult{false, "", "(no answer)"});
  }

  // The request target (path part) of a base URL plus a relative path.
  std::string Target(const MediaMapResult& mapped, const std::string& relative) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(server_->Port());
    EXPECT_EQ(mapped.baseUrl.rfind(origin, 0), 0u) << mapped.baseUrl;
    return mapped.baseUrl.substr(origin.size()) + relative;
  }

  fs::path root_;
  // Built with the default limits, so TearDown has an object even if a test fails early. Tests
  // that need other limits replace it before Start.
  std::unique_ptr<MediaServer> server_ = std::make_unique<MediaServer>();
};

TEST_F(MediaServerTest, MapsFoldersWithStableKeysAndThePageReadableMessages) {
  // Mapping before Start must fail with the "not ready" message instead of handing out a URL
  // without a port.
  EXPECT_EQ(Map((root_ / "media").string()).message, "媒体通道尚未就绪");
  ASSERT_TRUE(server_->Start());
  const std::string origin = server_->Origin();
  EXPECT_EQ(origin.rfind("http://127.0.0.1:", 0), 0u);
  // The prefix with a one-digit port has 19 characters; 32 for the token and one for the slash
  // after it make 52 the least length accepted.
  EXPECT_GE(origin.size(), std::string("http://127.0.0.1:1/").size() + 32 + 1) << "a long token";

  const MediaMapResult first = Map((root_ / "media").string());
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.baseUrl, origin + "1/");
  // Joining with an empty part leaves a trailing slash, so this asks for "media///". This spelling
  // and the ones below must all lead to the key given first.
  EXPECT_EQ(Map((root_ / "media" / "").string() + "//").baseUrl, first.baseUrl);
  EXPECT_EQ(Map((root_ / "media" / "sub" / "..").string()).baseUrl, first.baseUrl);
  EXPECT_EQ(Map((root_ / "media" / "small.mp4").string()).baseUrl, first.baseUrl) << "a file maps its folder";

  fs::create_directory_symlink(root_ / "media", root_ / "alias");
  EXPECT_EQ(Map((root_ / "alias").string()).baseUrl, first.baseUrl) << "one folder, one key";

  // The second distinct folder gets key 2, which also shows that the repeated requests above used
  // up no keys.
  EXPECT_EQ(Map((root_ / "outside").string()).baseUrl, origin + "2/");

  const MediaMapResult missing = Map((root_ / "nope").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message, "路径不存在");
  const MediaMapResult empty = Map("");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.message, "路径为空");
}

TEST_F(MediaServerTest, AnswersOnlyInsideMappedFoldersAndWithTheToken) {
  ASSERT_TRUE(server_->Start());
  const MediaMapResult mapped = Map((root_ / "media").string());
  ASSERT_TRUE(mapped.ok);
  fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "media" / "escape.txt");
  fs::create_directory_symlink(root_ / "outside", root_ / "media" / "escapedir");
  fs::create_symlink(root_ / "media" / "small.mp4", root_ / "media" / "sub" / "inside.mp4");
  // A plain blocking open of a pipe without a writer would wait, and on the loop's thread that
  // would hold up every connection. The request for it below must be refused promptly.
  ASSERT_EQ(::mkfifo((root_ / "media" / "pipe.mp4").c_str(), 0600), 0);

  const HttpReply ok = Get(Target(mapped, "small.mp4"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, Pattern(1000));

  const std::string token = mapped.baseUrl.substr(mapped.baseUrl.find('/', 7) + 1, 32);
  // All of these get the same 404, so the reply does not tell a wrong token from a missing file or
  // a forbidden path. The wrong token has the right length and key 9 was never given out, so each
  // case fails for the one reason named.
  const struct {
    std::string target;
    const char* why;
  } refused[] = {
      {"/1/small.mp4", "no token"},
      {"/" + std::string(32, 'a') + "/1/small.mp4", "wrong token"},
      {"/" + token + "/9/small.mp4", "unknown key"},
      {Target(mapped, ""), "empty relative path"},
      {Target(mapped, "sub"), "a directory"},
      {Target(mapped, "missing.mp4"), "missing file"},
      {Target(mapped, "%2E%2E/outside/secret.txt"), "encoded dot-dot"},
      {Target(mapped, "sub/%2e%2e/%2e%2e/outside/secret.txt"), "encoded dot-dot, lower case"},
      {Target(mapped, "../outside/secret.txt"), "literal dot-dot"},
      {Target(mapped, "escape.txt"), "link to a file outside"},
      {Target(mapped, "escapedir/secret.txt"), "link to a folder outside"},
      {Target(mapped, "pipe.mp4"), "a named pipe"},
      {Target(mapped, "a%3Ab"), "colon"},
  };
  for (const auto& c : refused) {
    const HttpReply reply = Get(c.target);
    EXPECT_EQ(reply.status, 404) << c.why << ": " << c.target;
    EXPECT_NE(reply.body, "secret") << c.why;
  }
  const HttpReply notFound = Get("/nothing");
  EXPECT_EQ(notFound.body, "not found");
  EXPECT_EQ(notFound.Header("content-type"), "text/plain");

  const HttpReply linkedInside = Get(Target(mapped, "sub/inside.mp4"));
  EXPECT_EQ(linkedInside.status, 200) << "a link that stays inside is served";

  // The path is valid and would be served to a GET, so the 405 comes from the method alone.
  const HttpReply post = Get(Target(mapped, "small.mp4"), "Content-Length: 0\r\n", "POST");
  EXPECT_EQ(post.status, 405);
}

TEST_F(MediaServerTest, ServesNamesWithDotsAndNonAsciiCharacters) {
  ASSERT_TRUE(server_->Start());
  // Two dots inside a name are harmless; only a whole ".." segment climbs. This guards against a
  // check that merely looks for "..".
  WriteFile(root_ / "media" / "a..b.mp4", "dots");
  // The bytes are the UTF-8 form of the name requested below as %E4%B8%AD. The upper-case
  // extension must still give image/png.
  WriteFile(root_ / "media" / "\xE4\xB8\xAD.PNG", "png");
  // An empty file must give a plain 200 with length 0, not an error, and an extension without a
  // media type falls back to application/octet-stream.
  WriteFile(root_ / "media" / "notes.txt", "");
  const MediaMapResult mapped = Map((root_ / "media").string());

  EXPECT_EQ(Get(Target(mapped, "a..b.mp4")).body, "dots");
  const HttpReply png = Get(Target(mapped, "%E4%B8%AD.PNG"));
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.Header("content-type"), "image/png");
  const HttpReply empty = Get(Target(mapped, "notes.txt"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.Header("content-length"), "0");
  EXPECT_EQ(empty.Header("content-type"), "application/octet-stream");
  EXPECT_TRUE(empty.body.empty());
}

TEST_F(MediaServerTest, DecodesThePathExactlyOnce) {
  ASSERT_TRUE(server_->Start());
  // The two files tell the decodings apart: "x%2541.txt" decoded once is "x%41.txt", and decoded a
  // second time it would be "xA.txt" and return the other content.
  WriteFile(root_ / "media" / "x%41.txt", "literal name");
  WriteFile(root_ / "media" / "xA.txt", "decoded twice");
  const MediaMapResult mapped = Map((root_ / "media").string());

  EXPECT_EQ(Get(Target(mapped, "x%2541.txt")).body, "literal name");
  EXPECT_EQ(Get(Target(mapped, "x%41.txt")).body, "decoded twice") << "one decoding of %41 is an A";
  const HttpReply doubled = Get(Target(mapped, "%252E%252E/outside/secret.txt"));
  EXPECT_EQ(doubled.status, 404) << "%252E is a name with a percent sign, never a dot";
  EXPECT_NE(doubled.body, "secret");
}

TEST_F(MediaServerTest, RangesAndLargeFiles) {
  ASSERT_TRUE(server_->Start());
  const std::string big = Pattern(10 * 1024 * 1024);
  WriteFile(root_ / "media" / "big.mp4", big);
  const MediaMapResult mapped = Map((root_ / "media").string());

  const HttpReply whole = Get(Target(mapped, "big.mp4"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.Header("content-length"), "10485760");
  EXPECT_EQ(whole.Header("content-type"), "video/mp4");
  EXPECT_EQ(whole.Header("accept-ranges"), "bytes");
  EXPECT_EQ(whole.Header("cache-control"), "no-cache");
  EXPECT_EQ(whole.Header("access-control-allow-origin"), "*");
  EXPECT_TRUE(whole.complete);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(whole.body == big) << "streamed body differs from the file";

  const HttpReply head = Get(Target(mapped, "big.mp4"), "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), "10485760");
  EXPECT_TRUE(head.body.empty());

  // An open-ended range is answered with at most 4 MiB: 4 * 1024 * 1024 = 4194304 bytes, hence 0
  // to 4194303. The client has to ask again for the rest.
  const HttpReply first = Get(Target(mapped, "big.mp4"), "Range: bytes=0-\r\n");
  EXPECT_EQ(first.status, 206);
  EXPECT_EQ(first.Header("content-range"), "bytes 0-4194303/10485760");
  EXPECT_EQ(first.Header("content-length"), "4194304");
  EXPECT_TRUE(first.body == big.substr(0, 4194304));

  // The unit is matched without regard to case. Both ends are inclusive, so 9000000-9000009 is 10
  // bytes.
  const HttpReply seek = Get(Target(mapped, "big.mp4"), "Range: BYTES=9000000-9000009\r\n");
  EXPECT_EQ(seek.status, 206);
  EXPECT_EQ(seek.body, big.substr(9000000, 10));

  // Edge cases on a 1000-byte file, whose last byte is 999. A start of 1000 is past the end and
  // gives 416; an end before the start is raised to the start, leaving one byte; 990 to the end is
  // 10 bytes. An empty contentRange means the header is absent.
  const struct {
    const char* range;
    int status;
    const char* contentRange;
    std::string body;
  } small[] = {
      {"bytes=1000-", 416, "bytes */1000", ""},
      {"bytes=100-50", 206, "bytes 100-100/1000", Pattern(1000).substr(100, 1)},
      {"bytes=-500", 200, "", Pattern(1000)},  // suffix ranges get the whole file
      {"bytes=990-", 206, "bytes 990-999/1000", Pattern(1000).substr(990)},
  };
  for (const auto& c : small) {
    const HttpReply reply = Get(Target(mapped, "small.mp4"), std::string("Range: ") + c.range + "\r\n");
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(reply.Header("content-range"), c.contentRange) << c.range;
    EXPECT_TRUE(reply.body == c.body) << c.range;
  }
}

TEST_F(MediaServerTest, ClientLeavingMidStreamLeavesTheServerWorking) {
  ASSERT_TRUE(server_->Start());
  WriteFile(root_ / "media" / "big.mp4", Pattern(12 * 1024 * 1024));
  const MediaMapResult mapped = Map((root_ / "media").string());
  const uint16_t port = server_->Port();
  const std::string target = Target(mapped, "big.mp4");

  // The client closes its socket after one read, with most of the 12 MiB not taken, so the server
  // meets the broken connection in the middle of its answer.
  const bool sent = WhilePumping([&] {
    const int fd = Connect(port);
    if (fd < 0) return false;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    char buffer[4096];
    if (ok) (void)::recv(fd, buffer, sizeof buffer, 0);  // the head and a little body, then leave
    ::close(fd);
    return ok;
  });
  ASSERT_TRUE(sent);
  // Gives the server time to notice the lost client and clean up before the next request checks
  // that it still works.
  Pump(std::chrono::milliseconds(200));

  const HttpReply after = Get(Target(mapped, "small.mp4"));
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, Pattern(1000));
}

TEST_F(MediaServerTest, FileThatShrinksWhileStreamingCutsTheConnection) {
  ASSERT_TRUE(server_->Start());
  const fs::path big = root_ / "media" / "big.mp4";
  // The file has to be larger than what server and kernel buffer together; otherwise the whole
  // answer could be on its way before the file is cut.
  constexpr std::size_t kSize = 24 * 1024 * 1024;
  WriteFile(big, Pattern(kSize));
  const MediaMapResult mapped = Map((root_ / "media").string());
  const uint16_t port = server_->Port();
  const std::string target = Target(mapped, "big.mp4");

  struct Outcome {
    std::size_t received = 0;
    bool closedByServer = false;  // not a receive time-out
  };
  const Outcome outcome = WhilePumping([&]() -> Outcome {
    Outcome o;
    const int fd = Connect(port);
    if (fd < 0) return o;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      // The first bytes prove that the answer has begun, status and length included, so the server
      // can no longer turn the failure into an error status.
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got > 0) {
        o.received = static_cast<std::size_t>(got);
        fs::resize_file(big, 0);  // the file loses its bytes mid-answer
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) o.received += static_cast<std::size_t>(got);
        // An orderly end gives 0 and a reset gives ECONNRESET. A server that stalled would run
        // into the receive time-out instead, which leaves this false.
        o.closedByServer = got == 0 || errno == ECONNRESET;
      }
    }
    ::close(fd);
    return o;
  });
  EXPECT_GT(outcome.received, 0u);
  EXPECT_LT(outcome.received, kSize) << "a cut body, never padding or a false end";
  EXPECT_TRUE(outcome.closedByServer) << "the server ends the connection instead of stalling";

  const HttpReply after = Get(Target(mapped, "small.mp4"));
  EXPECT_EQ(after.status, 200);
}

TEST_F(MediaServerTest, ConnectionsThatStallAreClosed) {
  using namespace std::chrono_literals;
  // Both time limits are cut to 300 ms so that stalls end quickly; the cap of 8 stays above the
  // connections used here, so closures come from the time limits.
  server_ = std::make_unique<MediaServer>(MediaConnectionLimits{8, 300ms, 300ms});
  ASSERT_TRUE(server_->Start());
  constexpr std::size_t kSize = 24 * 1024 * 1024;
  WriteFile(root_ / "media" / "big.mp4", Pattern(kSize));
  const MediaMapResult mapped = Map((root_ / "media").string());
  const uint16_t port = server_->Port();
  const std::string bigTarget = Target(mapped, "big.mp4");

  const bool silentClosed = WhilePumping([&] {
    const int fd = Connect(port);
    // Nothing is sent. Five seconds leave ample room over the 300 ms limit for a slow machine.
    const bool closed = fd >= 0 && ClosedByServerWithin(fd, 5s);
    if (fd >= 0) ::close(fd);
    return closed;
  });
  EXPECT_TRUE(silentClosed) << "a connection that never asks is closed";

  const bool trickleClosed = WhilePumping([&] {
    const int fd = Connect(port);
    if (fd < 0) return false;
    // The head lacks the blank line that would end it. The loop below sends it byte by byte for up
    // to 100 rounds, about 5 seconds. Gaps of 50 ms never reach 300 ms, so only a limit on the
    // whole head, not one restarted by each byte, closes this connection.
    const std::string head = "GET " + bigTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    bool closed = false;
    // One byte every 50 ms keeps the connection busy but never finishes
    // the request head.
    for (int i = 0; i < 100 && !closed; ++i) {
      (void)::send(fd, head.data() + (i % head.size()), 1, MSG_NOSIGNAL);
      // This wait is also the pause between two bytes.
      closed = ClosedByServerWithin(fd, 50ms);
    }
    ::close(fd);
    return closed;
  });
  EXPECT_TRUE(trickleClosed) << "a request head that never ends is cut off";

  struct Unread {
    std::size_t received = 0;
    bool closedByServer = false;
  };
  const Unread unread = WhilePumping([&]() -> Unread {
    Unread u;
    const int fd = Connect(port);
    if (fd < 0) return u;
    const std::string request = "GET " + bigTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      // Five times the limit without a read. The loop afterwards drains what the kernel had
      // already buffered and then has to meet the end of the connection, short of the full size.
      std::this_thread::sleep_for(1500ms);  // the answer is not taken
      char buffer[65536];
      ssize_t got;
      while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) u.received += static_cast<std::size_t>(got);
      u.closedByServer = got == 0 || errno == ECONNRESET;
    }
    ::close(fd);
    return u;
  });
  EXPECT_TRUE(unread.closedByServer) << "an answer nobody reads ends the connection";
  EXPECT_LT(unread.received, kSize);

  EXPECT_EQ(Get(Target(mapped, "small.mp4")).body, Pattern(1000));
}

TEST_F(MediaServerTest, BeyondTheConnectionCapTheQuietestConnectionGoes) {
  using namespace std::chrono_literals;
  // Room for two connections, with time limits of a minute, so a closure within this test's few
  // seconds can only come from the cap.
  server_ = std::make_unique<MediaServer>(MediaConnectionLimits{2, 60s, 60s});
  ASSERT_TRUE(server_->Start());
  const MediaMapResult mapped = Map((root_ / "media").string());
  const uint16_t port = server_->Port();
  const std::string target = Target(mapped, "small.mp4");

  struct Outcome {
    int firstStatus = 0;
    bool oldestClosed = false;
    bool youngerKept = false;
    int secondStatus = 0;
    bool youngerStillKept = false;
  };
  const Outcome o = WhilePumping([&]() -> Outcome {
    Outcome r;
    const int oldest = Connect(port);
    // Connect can succeed before the server has accepted; the pause lets it accept and gives the
    // two idle connections clearly different ages.
    std::this_thread::sleep_for(100ms);
    const int younger = Connect(port);
    std::this_thread::sleep_for(100ms);
    // This is the third connection at a cap of two, so the oldest idle one has to make way.
    r.firstStatus = RawRequest(port, "GET", target, "").status;
    r.oldestClosed = ClosedByServerWithin(oldest, 2s);
    r.youngerKept = !ClosedByServerWithin(younger, 200ms);
    // With the oldest gone and the first request finished, only the younger connection holds a
    // slot. This request fits beside it, and nothing more may be closed.
    r.secondStatus = RawRequest(port, "GET", target, "").status;
    r.youngerStillKept = !ClosedByServerWithin(younger, 200ms);
    ::close(oldest);
    ::close(younger);
    return r;
  });
  EXPECT_EQ(o.firstStatus, 200) << "a request gets through although the cap is reached";
  EXPECT_TRUE(o.oldestClosed);
  EXPECT_TRUE(o.youngerKept);
  EXPECT_EQ(o.secondStatus, 200);
  EXPECT_TRUE(o.youngerStillKept) << "an answered request gives its slot back";
}

TEST_F(MediaServerTest, StopForgetsMappingsAndClosesThePort) {
  ASSERT_TRUE(server_->Start());
  // Kept from before Stop, since the port is needed afterwards to see that it is closed.
  const uint16_t port = server_->Port();
  const MediaMapResult mapped = Map((root_ / "media").string());
  ASSERT_TRUE(mapped.ok);
  server_->Stop();
  EXPECT_FALSE(server_->IsRunning());
  EXPECT_EQ(server_->Origin(), "");
  EXPECT_EQ(Map((root_ / "media").string()).message, "媒体通道尚未就绪");
  // Needs no pumping: the kernel completes connections to a listening socket by itself, so a
  // failure here means that the socket is really closed, not that the loop was idle.
  const int fd = Connect(port);
  EXPECT_LT(fd, 0) << "nothing listens after Stop";
  if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace quarrow::host
