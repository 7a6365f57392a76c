// Real processes and mounts for the handle-view tests: a child that holds
// things open until its standard input closes, a tmpfs mount, and the
// FUSE helper that can be told to stop answering.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/process_runner.h"

extern char** environ;

namespace quarrow::testing {

// A child process started with a pipe on its standard input and output.
// It is ready once it printed "ready <pid>"; closing its input ends it.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    std::string line;
    char c;
    while (pid_ > 0 && read(output_, &c, 1) == 1 && c != '\n') line.push_back(c);
    ready_ = line.rfind("ready ", 0) == 0;
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool ready() const { return ready_; }
  uint32_t pid() const { return static_cast<uint32_t>(pid_); }
  void Send(const std::string& line) const {
    if (write(input_, line.data(), line.size()) < 0) std::perror("write to child");
  }
  // Reads the child's next output line (waiting at most 5 s) and says
  // whether it is `expected`.
  bool NextLineIs(const std::string& expected) const {
    std::string line;
    pollfd pfd{output_, POLLIN, 0};
    char c;
    while (poll(&pfd, 1, 5000) == 1 && read(output_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line == expected;
  }
  // Closes the child's input and waits for it; kills it after 3 s.
  void Stop() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    input_ = output_ = -1;
    if (pid_ <= 0) return;
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool ready_ = false;
};

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/quarrow-handle-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string Make(const std::string& name, const std::string& content = "x") const {
    const std::string full = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    FILE* f = std::fopen(full.c_str(), "w");
    if (f) {
      std::fputs(content.c_str(), f);
      std::fclose(f);
    }
    return full;
  }

 private:
  std::string path_;
};

// A tmpfs mounted on a directory; detached again at the end.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& where) : where_(where) {
    std::filesystem::create_directories(where_);
    mounted_ = mount("quarrow-test", where_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

struct ProgramResult {
  int exitCode = -1;
  std::string output;
};

// Runs a program to its end and collects its standard output.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
  ProgramResult result;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[4096];
  ssize_t n;
  while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

using testsupport::HelperPath;

inline bool IsRoot() { return geteuid() == 0; }

}  // namespace quarrow::testing
