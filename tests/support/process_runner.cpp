/*
 * Starts child programs with fork and exec over pipes, in two ways that share the child-side
 * setup. RunProcess feeds the input, gathers both outputs and reaps the child before it returns.
 * ChildProcess keeps its pipes open: reads go through a buffer that holds what came beyond the
 * line asked for, and the stored status answers waits made after the child was reaped. HeldProcess
 * adds a wait for the first line.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quarrow::testsupport {
namespace {

// The pointers borrow from argv, which has to outlive them. Both callers build them before the
// fork, since growing a vector allocates and the child must not.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> ptrs;
  for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  ptrs.push_back(nullptr);
  return ptrs;
}

// In the child after fork: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(char* const* argv, const char* cwd, int in, int out, int err) {
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  // The child starts with the standard descriptors only, whatever the test
  // runner left open: tests that lower the descriptor limit count on it.
  close_range(3, ~0U, 0);
  // The codes tell a bad working directory (126) from a program that could not be run (127). _exit
  // skips the exit handlers and the unflushed output copied from the test.
  if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
  execvp(argv[0], argv);
  _exit(127);
}

// One field is filled and the other keeps its default: a normal exit with 3 gives exitCode 3 and
// signal 0, a SIGKILL gives -1 and 9.
void Decode(int status, ProcessResult& r) {
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

// Never negative: poll takes a negative time-out as no limit.
int MsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  ProcessResult r;
  int in[2], out[2], err[2];
  if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return r;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  std::vector<char*> ptrs = ArgvPointers(argv);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const pid_t pid = fork();
  if (pid == 0) ExecChild(ptrs.data(), cwd, in[0], out[1], err[1]);
  // The parent must drop its copies of the child's ends: while it held a write end, the output
  // pipes would never report their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]), close(err[0]);
    return r;
  }
  // The input is small; a child that does not read it gets EPIPE, not us.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  while (written < options.stdinText.size()) {
    const ssize_t n = write(in[1], options.stdinText.data() + written, options.stdinText.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(in[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    const int left = MsUntil(deadline);
    if (left <= 0) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, left) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also sets revents; the read then returns 0 and the stream is
      // closed. Its fd becomes -1, which poll skips, so the loop goes on with the other one.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        CloseFd(fds[i].fd);
        --open;
      }
    }
  }
  for (auto& f : fds) CloseFd(f.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Decode(status, r);
  return r;
}

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  std::vector<std::string> full = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// Keeps the holder's folder with its slash: /b/tests/holder gives /b/tests/ plus name. Without a
// slash, npos + 1 wraps to 0 and name stands alone.
std::string HelperPath(const char* name) {
  const std::string holder = QUARROW_HOLDER;
  return holder.substr(0, holder.rfind('/') + 1) + name;
}

bool ReadMore(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  const int left = MsUntil(deadline);
  if (left <= 0 || fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, left) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

// One deadline covers all the reads a line takes. With "a\nb" pending it returns a and leaves b;
// on a time-out the partial line stays pending for the next call.
std::optional<std::string> NextLine(int fd, std::string& pending, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto nl = pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      return line;
    }
    if (!ReadMore(fd, pending, deadline)) return std::nullopt;
  }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2], out[2];
  if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return;
  }
  std::vector<char*> ptrs = ArgvPointers(argv);
  const pid_t pid = fork();
  if (pid == 0) ExecChild(ptrs.data(), nullptr, in[0], out[1], -1);
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]);
    return;
  }
  pid_ = pid;
  in_ = in[1];
  out_ = out[0];
}

// HeldProcess has run Stop by now, so the kill here serves a plain ChildProcess.
ChildProcess::~ChildProcess() {
  CloseFd(in_);
  CloseFd(out_);
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

bool ChildProcess::Send(const std::string& text) {
  std::size_t done = 0;
  while (in_ >= 0 && done < text.size()) {
    const ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return in_ >= 0;
}

void ChildProcess::CloseInput() { CloseFd(in_); }

std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) { return NextLine(out_, pending_, timeoutMs); }

std::string ChildProcess::ReadAll(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ReadMore(out_, pending_, deadline)) {
  }
  std::string all;
  all.swap(pending_);
  return all;
}

// Reaps at most once, as the PID may be reused afterwards. The status is raw: an exit with 3 reads
// 768 and needs WEXITSTATUS. A child that never started gives 0.
int ChildProcess::Wait() {
  if (reaped_ || pid_ <= 0) return status_;
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status_;
}

std::optional<int> ChildProcess::WaitFor(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reaped_ && pid_ > 0) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    usleep(10000);  // polling the child's state: there is nothing to wait on
  }
  return status_;
}

void ChildProcess::Stop() {
  CloseFd(in_);
  CloseFd(out_);
  if (pid_ <= 0 || reaped_) return;
  if (!WaitFor(2000)) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

HeldProcess::HeldProcess(const std::vector<std::string>& argv, int readyTimeoutMs) : ChildProcess(argv) {
  if (pid() <= 0) {
    error_ = "the helper did not start";
    return;
  }
  const auto line = ReadLine(readyTimeoutMs);
  // rfind from position 0 tests the prefix alone: "ready 42" passes, "ready" without the blank
  // does not. A missing line shows as empty quotes in the error.
  ready_ = line && line->rfind("ready ", 0) == 0;
  if (!ready_) error_ = "helper did not report ready: '" + line.value_or("") + "'";
}

}  // namespace quarrow::testsupport
