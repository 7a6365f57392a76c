// Test support: run a program to its end and collect its output, or keep
// a child process running while a test talks to it and asks about it.
//
//   auto r = quarrow::testsupport::RunProcess({QUARROW_EXE, "--path", "/tmp"});
//   r.exitCode, r.out, r.err
//
//   quarrow::testsupport::HeldProcess h({QUARROW_HOLDER, "--open", file});
//   ASSERT_TRUE(h.ready()) << h.error();   // its "ready <pid>" line came
//   h.Send("hang\n");                      // write to its standard input
//   h.ReadLine() == "hung"                 // and read a line it wrote
//   h.Stop();                              // or let the destructor end it
//
// ChildProcess is the same without the handshake, for programs that speak
// first in their own way (or not at all).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quarrow::testsupport {

struct ProcessResult {
  int exitCode = -1;      // the exit status, or -1 when the process did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed after the time-out
  std::string out{};
  std::string err{};
};

struct RunOptions {
  std::string stdinText{};  // written to standard input, which is then closed
  std::string cwd{};      // working directory of the child; empty keeps ours
  int timeoutMs = 60000;
};

// Runs argv (looked up on PATH) to its end and collects both outputs.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs argv as nobody: the command line prefix that drops every privilege
// (uid/gid 65534, no supplementary groups).
std::vector<std::string> AsNobody(std::vector<std::string> argv);

// A helper program built beside the holder (tests/helpers).
std::string HelperPath(const char* name);

// Reading a child's output: ReadMore appends what the pipe has, waiting
// until the deadline (false once the output ended or the time ran out);
// NextLine takes one line without its line feed out of what was read.
bool ReadMore(int fd, std::string& into, std::chrono::steady_clock::time_point deadline);
std::optional<std::string> NextLine(int fd, std::string& pending, int timeoutMs);

// A child with pipes on its standard input and output; standard error is
// inherited. pid() is -1 when the start failed. A child still running at
// the end is killed: it is our own unreaped child, so its PID cannot have
// been reused.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes all of text to the child's standard input.
  bool Send(const std::string& text);
  void CloseInput();

  // The child's next line of standard output without its line feed;
  // nothing when the output ends or the time runs out first.
  std::optional<std::string> ReadLine(int timeoutMs = 10000);
  // Everything the child writes until it closes its output.
  std::string ReadAll(int timeoutMs = 20000);

  // Waits for the child to end and returns its raw wait status.
  int Wait();
  // Like Wait, but gives up after timeoutMs (nothing then).
  std::optional<int> WaitFor(int timeoutMs);

  // Ends the child: closing its input lets it exit; a child that is still
  // there after two seconds is killed.
  void Stop();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string pending_;  // output read past the last line handed out
};

// A helper process (normally QUARROW_HOLDER) whose "ready <pid>" line is
// awaited before the constructor returns.
class HeldProcess : public ChildProcess {
 public:
  explicit HeldProcess(const std::vector<std::string>& argv, int readyTimeoutMs = 10000);
  // A helper ends when its input closes: it is given that chance first.
  ~HeldProcess() { Stop(); }
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

 private:
  bool ready_ = false;
  std::string error_;
};

}  // namespace quarrow::testsupport
