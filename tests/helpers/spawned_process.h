// Test support: start a real program as a child process, talk to it through
// pipes and reap it. Header-only so every test program can use it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/process_runner.h"

extern char** environ;

namespace quarrow::testing {

class SpawnedProcess {
 public:
  // Starts argv[0] with standard input and output connected to pipes;
  // standard error is inherited. pid() is -1 when the start failed.
  explicit SpawnedProcess(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }

  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  // A child still running at the end of a test is ended; it is our own
  // unreaped child, so its PID cannot have been reused.
  ~SpawnedProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  pid_t pid() const { return pid_; }

  // One line of standard output without its line feed; nothing when the
  // output ends or the time runs out first.
  std::optional<std::string> ReadLine(int timeoutMs = 10000) {
    return testsupport::NextLine(out_, buffer_, timeoutMs);
  }

  // Everything the child writes until it closes its output.
  std::string ReadAll(int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (testsupport::ReadMore(out_, buffer_, deadline)) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
  }

  void Write(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = write(in_, data.data() + done, data.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // Waits for the child to end and returns its raw wait status.
  int Wait() {
    if (reaped_) return status_;
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status_;
  }

  // Like Wait, but gives up after timeoutMs (nothing then).
  std::optional<int> WaitFor(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reaped_) {
      const pid_t r = waitpid(pid_, &status_, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      usleep(10000);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string buffer_;
};

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
};

// Runs a program to its end with empty standard input.
inline RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {}) {
  SpawnedProcess p(argv);
  RunResult result;
  if (p.pid() <= 0) return result;
  p.Write(input);
  p.CloseInput();
  result.out = p.ReadAll();
  const int status = p.Wait();
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace quarrow::testing
