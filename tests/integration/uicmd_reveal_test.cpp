// reveal with hostile path names: the path travels as one argument or as a
// URI, never through a shell. The desktop side is played by a recording
// xdg-open on PATH and by a file manager object on a private session bus.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"
#include "uicmd_support.h"
#include "uiservice/json_out.h"

namespace quarrow {
namespace {

using quarrow::testsupport::ChildProcess;
using quarrow::testsupport::TempDir;
using quarrow::testsupport::ScopedEnv;
using namespace quarrow::uitest;

// Each call appends its argument count and arguments, NUL-separated, and
// succeeds only for a path that exists.
constexpr char kRecordingXdgOpen[] =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$#\" \"$@\" >> \"$QUARROW_TEST_REVEAL_LOG\"\n"
    "[ -e \"$1\" ]\n";

class UicmdReveal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    bin_ = dir_.path() + "/bin";
    data_ = dir_.path() + "/data";
    log_ = dir_.path() + "/xdg-open.log";
    std::filesystem::create_directory(bin_);
    std::filesystem::create_directory(data_);
    std::ofstream(bin_ + "/xdg-open") << kRecordingXdgOpen;
    chmod((bin_ + "/xdg-open").c_str(), 0755);
  }

  // The xdg-open calls recorded so far, one argument list per call.
  std::vector<std::vector<std::string>> Calls() const {
    std::ifstream in(log_, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t nul = all.find('\0'); nul != std::string::npos; nul = all.find('\0', start)) {
      fields.push_back(all.substr(start, nul - start));
      start = nul + 1;
    }
    std::vector<std::vector<std::string>> calls;
    for (std::size_t i = 0; i < fields.size();) {
      const std::size_t n = std::stoul(fields[i++]);
      calls.emplace_back(fields.begin() + static_cast<long>(i), fields.begin() + static_cast<long>(i + n));
      i += n;
    }
    return calls;
  }

  // Markers a shell would have made from the hostile names.
  std::vector<std::string> Markers() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (e.path().filename().string().rfind("MARK", 0) == 0) found.push_back(e.path());
    }
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path())) {
      if (e.path().filename().string().rfind("MARK", 0) == 0) found.push_back(e.path());
    }
    return found;
  }

  TempDir dir_;
  std::string bin_;
  std::string data_;
  std::string log_;
};

std::string OkReply(const std::string& path) { return "{\"ok\":true,\"path\":" + ui::QuoteReplyText(path) + "}"; }

TEST_F(UicmdReveal, HostileNamesReachXdgOpenAsOnePlainArgument) {
  ScopedEnv path("PATH", (bin_ + ":/usr/bin:/bin").c_str());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.path() + "/no-bus").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv log("QUARROW_TEST_REVEAL_LOG", log_.c_str());

  const std::vector<std::string> files = {"a;touch MARK1", "$(touch MARK2)", "`touch MARK3`", "-rf",
                                          "q\"uote's \\\"", "new\nline", "x' ; touch 'MARK5"};
  for (const auto& name : files) std::ofstream(data_ + "/" + name) << "x";
  const std::string hostileDir = data_ + "/$(touch MARK4) dir";
  std::filesystem::create_directory(hostileDir);

  std::size_t expectedCalls = 0;
  for (const auto& name : files) {
    const std::string full = data_ + "/" + name;
    const auto r = RunUicmd("--ui reveal --path " + PageQuote(full));
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_EQ(r.out, OkReply(full)) << name;
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), ++expectedCalls) << name;
    EXPECT_EQ(calls.back(), std::vector<std::string>{data_}) << name;  // the folder that holds it
  }
  // A folder is opened itself.
  const auto dirReply = RunUicmd("--ui reveal --path " + PageQuote(hostileDir));
  EXPECT_EQ(dirReply.out, OkReply(hostileDir));
  ASSERT_EQ(Calls().size(), ++expectedCalls);
  EXPECT_EQ(Calls().back(), std::vector<std::string>{hostileDir});

  // A relative name that starts with '-' is made absolute, so it can never
  // pass for an option; it does not exist, so the shell side refuses it.
  const auto dash = RunUicmd("--ui reveal --path -rf");
  EXPECT_EQ(dash.exitCode, 1);
  EXPECT_EQ(dash.out, "{\"ok\":false,\"path\":\"-rf\",\"message\":\"无法打开位置（可能权限不足或对象已不存在）。\"}");
  ASSERT_EQ(Calls().size(), ++expectedCalls);
  EXPECT_EQ(Calls().back(), std::vector<std::string>{std::filesystem::current_path().string() + "/-rf"});

  EXPECT_EQ(Markers(), std::vector<std::string>{});
}

TEST_F(UicmdReveal, NoDesktopAtAllIsAFailure) {
  ScopedEnv path("PATH", (dir_.path() + "/empty").c_str());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.path() + "/no-bus").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const auto r = RunUicmd("--ui reveal --path " + PageQuote(data_));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "{\"ok\":false,\"path\":" + ui::QuoteReplyText(data_) +
                       ",\"message\":\"无法打开位置（可能权限不足或对象已不存在）。\"}");
}

// A file manager object on a private session bus that records ShowItems.
struct FileManagerStub {
  std::vector<std::string> uris;
  std::string startupId;

  static int ShowItems(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FileManagerStub*>(userdata);
    char** list = nullptr;
    const char* startup = nullptr;
    if (sd_bus_message_read_strv(m, &list) < 0) return -EINVAL;
    for (char** p = list; p != nullptr && *p != nullptr; ++p) {
      self->uris.emplace_back(*p);
      free(*p);
    }
    free(list);
    if (sd_bus_message_read(m, "s", &startup) < 0) return -EINVAL;
    self->startupId = startup;
    return sd_bus_reply_method_return(m, "");
  }
};

const sd_bus_vtable kFileManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ShowItems", "ass", "", &FileManagerStub::ShowItems, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

TEST_F(UicmdReveal, AskTheFileManagerOnTheSessionBusFirst) {
  ChildProcess daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
  ASSERT_GT(daemon.pid(), 0);
  const auto address = daemon.ReadLine();
  ASSERT_TRUE(address.has_value()) << "dbus-daemon did not start";

  sd_bus* server = nullptr;
  ASSERT_GE(sd_bus_new(&server), 0);
  ASSERT_GE(sd_bus_set_address(server, address->c_str()), 0);
  ASSERT_GE(sd_bus_set_bus_client(server, 1), 0);
  ASSERT_GE(sd_bus_start(server), 0);
  FileManagerStub stub;
  ASSERT_GE(sd_bus_add_object_vtable(server, nullptr, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                     kFileManagerVtable, &stub),
            0);
  ASSERT_GE(sd_bus_request_name(server, "org.freedesktop.FileManager1", 0), 0);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop) {
      const int r = sd_bus_process(server, nullptr);
      if (r < 0) break;
      if (r == 0) sd_bus_wait(server, 50'000);
    }
  });

  const std::string target = data_ + "/100% \"sure\" #1 中.txt";
  std::ofstream(target) << "x";
  {
    ScopedEnv path("PATH", (bin_ + ":/usr/bin:/bin").c_str());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address->c_str());
    ScopedEnv log("QUARROW_TEST_REVEAL_LOG", log_.c_str());
    const auto r = RunUicmd("--ui reveal --path " + PageQuote(target));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, OkReply(target));
  }
  stop = true;
  loop.join();
  sd_bus_flush_close_unref(server);

  // The folder name is letters, digits, '-' and '/' only, so it stays as it is.
  EXPECT_EQ(stub.uris, std::vector<std::string>{"file://" + data_ + "/100%25%20%22sure%22%20%231%20%E4%B8%AD.txt"});
  EXPECT_EQ(stub.startupId, "");
  EXPECT_TRUE(Calls().empty());  // the fallback was not needed
}

}  // namespace
}  // namespace quarrow
