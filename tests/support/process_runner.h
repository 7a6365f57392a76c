// Test support: run a program and collect its output, keep a helper
// process running while a test asks about it, and make a scratch
// directory. Header-only so every test program can include it.
//
//   auto r = quarrow::testsupport::RunProcess({QUARROW_EXE, "--path", "/tmp"});
//   r.exitCode, r.out, r.err
//
//   quarrow::testsupport::HeldProcess h({QUARROW_HOLDER, "--open", file});
//   ASSERT_TRUE(h.ready()) << h.error();   // h.pid() is the holder's PID
//   h.Send("hang\n");                      // write to its standard input
//   h.ReadLine() == "hung"                 // and read a line it wrote
//   h.Stop();                              // or let the destructor end it
//
//   quarrow::testsupport::TempDir dir;       // removed with its contents
//   dir.path(), dir.Write("name", "bytes")
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quarrow::testsupport {

struct ProcessResult {
  int exitCode = -1;     // the exit status, or -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if any
  bool timedOut = false;  // killed after the time-out
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdinText;  // written to standard input, which is then closed
  std::string cwd;        // working directory of the child; empty keeps ours
  int timeoutMs = 60000;
};

// Runs argv as the root user of nobody: the command line prefix that drops
// every privilege (uid/gid 65534, no supplementary groups).
inline std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  std::vector<std::string> full = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

namespace detail {

inline std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> ptrs;
  for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  ptrs.push_back(nullptr);
  return ptrs;
}

// In the child after fork: only async-signal-safe calls until exec.
[[noreturn]] inline void ExecChild(char* const* argv, const char* cwd, int in, int out, int err) {
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
  execvp(argv[0], argv);
  _exit(127);
}

inline void Decode(int status, ProcessResult& r) {
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

}  // namespace detail

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  ProcessResult r;
  int in[2], out[2], err[2];
  if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return r;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  std::vector<char*> ptrs = detail::ArgvPointers(argv);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const pid_t pid = fork();
  if (pid == 0) detail::ExecChild(ptrs.data(), cwd, in[0], out[1], err[1]);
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
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  detail::Decode(status, r);
  return r;
}

// Reading a child's output: ReadMore appends what the pipe has, waiting
// until the deadline (false once the output ended or the time ran out);
// NextLine takes one line without its line feed out of what was read.
inline bool ReadMore(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0 || fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

inline std::optional<std::string> NextLine(int fd, std::string& pending, int timeoutMs) {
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

#ifdef QUARROW_HOLDER
// A helper program built beside the holder (tests/helpers).
inline std::string HelperPath(const char* name) {
  const std::string holder = QUARROW_HOLDER;
  return holder.substr(0, holder.rfind('/') + 1) + name;
}
#endif

// A helper process (normally QUARROW_HOLDER) that runs until the object is
// destroyed: it is started, its "ready <pid>" line is awaited, and at the
// end its standard input is closed and it is reaped.
class HeldProcess {
 public:
  explicit HeldProcess(const std::vector<std::string>& argv, int readyTimeoutMs = 10000) {
    int in[2], out[2];
    if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]), close(in[1]);
      return;
    }
    std::vector<char*> ptrs = detail::ArgvPointers(argv);
    pid_ = fork();
    if (pid_ == 0) detail::ExecChild(ptrs.data(), nullptr, in[0], out[1], -1);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (pid_ < 0) {
      close(out[0]);
      error_ = "fork failed";
      return;
    }
    out_ = out[0];
    const auto line = ReadLine(readyTimeoutMs);
    ready_ = line && line->rfind("ready ", 0) == 0;
    if (!ready_) error_ = "helper did not report ready: '" + line.value_or("") + "'";
  }

  ~HeldProcess() { Stop(); }
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // Writes to the helper's standard input (for helpers that take commands).
  bool Send(const std::string& text) {
    return stdin_ >= 0 && write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The helper's next line of standard output without its line feed;
  // nothing when the output ends or the time runs out first.
  std::optional<std::string> ReadLine(int timeoutMs = 10000) { return NextLine(out_, pending_, timeoutMs); }

  // Ends the helper: closing its input lets it exit; a helper that is
  // still there after two seconds is killed.
  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    if (out_ >= 0) close(out_);
    stdin_ = out_ = -1;
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int out_ = -1;
  std::string pending_;  // output read past the last line handed out
  bool ready_ = false;
  std::string error_;
};

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quarrow-test-XXXXXX";
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempDir() {
    if (!path_.empty()) {
      nftw(
          path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Creates (or replaces) a file below the directory; returns its path.
  std::string Write(const std::string& name, const std::string& bytes = "x") const {
    const std::string full = path_ + "/" + name;
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (write(fd, bytes.data(), bytes.size()) < 0) {
      }
      close(fd);
    }
    return full;
  }

  std::string MakeDir(const std::string& name, mode_t mode = 0755) const {
    const std::string full = path_ + "/" + name;
    mkdir(full.c_str(), mode);
    return full;
  }

 private:
  std::string path_;
};

}  // namespace quarrow::testsupport
