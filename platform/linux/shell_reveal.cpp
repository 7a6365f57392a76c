// Revealing a path: the file manager's D-Bus interface first, xdg-open as
// the fallback. Both take the path as data; no shell is ever involved.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/errno_map.h"
#include "platform/fs.h"
#include "platform/helper_environment.h"
#include "platform/linux/systemd_api.h"
#include "platform/shell.h"

namespace quarrow::platform {

namespace {

// A file manager that has to be started by bus activation may take a while.
constexpr uint64_t kShowItemsTimeoutUsec = 5'000'000;
// xdg-open normally hands over and exits quickly; one that is still running
// after this long is taken as having accepted the request.
constexpr auto kOpenWaitLimit = std::chrono::seconds(10);
// The path was just examined by a query; one that does not answer within
// this long lies on a mount that has stopped answering.
constexpr uint32_t kPathCheckLimitMs = 3000;

struct BusCloser {
  void operator()(sd_bus* bus) const { LoadSystemd()->bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { LoadSystemd()->bus_message_unref(m); }
};

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
}

bool ShowItemsOverSessionBus(const std::string& uri) {
  const SystemdApi* sd = LoadSystemd();
  if (sd == nullptr) return false;
  sd_bus* raw = nullptr;
  if (sd->bus_open_user(&raw) < 0) return false;
  std::unique_ptr<sd_bus, BusCloser> bus(raw);

  sd_bus_message* rawCall = nullptr;
  if (sd->bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.FileManager1",
                                      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems") < 0) {
    return false;
  }
  std::unique_ptr<sd_bus_message, MessageUnref> call(rawCall);
  char* uris[] = {const_cast<char*>(uri.c_str()), nullptr};
  if (sd->bus_message_append_strv(call.get(), uris) < 0) return false;
  if (sd->bus_message_append(call.get(), "s", "") < 0) return false;

  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  const int r = sd->bus_call(bus.get(), call.get(), kShowItemsTimeoutUsec, &error, &rawReply);
  std::unique_ptr<sd_bus_message, MessageUnref> reply(rawReply);
  sd->bus_error_free(&error);
  return r >= 0;
}

// Runs "xdg-open target" with the standard streams on /dev/null and no other
// descriptor inherited; true when it exits with 0.
bool RunXdgOpen(const std::string& target) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  UserEnvironment environment;
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, &attr, argv, environment.Entries());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + kOpenWaitLimit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: it has taken the request; reap it whenever it ends.
  try {
    std::thread([child] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child stays a zombie until this process ends.
  }
  return true;
}

}  // namespace

RevealOutcome RevealPath(std::string_view path) {
  if (path.empty()) return RevealOutcome::kRefused;
  const std::string absolute = AbsolutePath(path, CurrentDirectory());
  const PathCheck check = CheckPathWithin(absolute, kPathCheckLimitMs);
  if (check.error == MapErrno(ETIMEDOUT)) return RevealOutcome::kNoResponse;
  if (ShowItemsOverSessionBus(FileUriFromPath(absolute))) return RevealOutcome::kShown;

  // Open the folder that holds the item; a directory is opened itself, and a
  // path that could not be examined is handed over as it is so the failure
  // is reported.
  const std::string target = check.error == 0 && !check.isDirectory ? ParentFolder(absolute) : absolute;
  return RunXdgOpen(target) ? RevealOutcome::kShown : RevealOutcome::kRefused;
}

}  // namespace quarrow::platform
