// The real quarrow executable where its answer cannot go where it should:
// no window to open, standard output on a full device or on a pipe whose
// reader has gone, and names that would fake report lines or drive the
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace {

using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::ProcessResult;
using quarrow::testsupport::RunProcess;
using quarrow::testsupport::TempDir;

constexpr char kNoDisplayLine[] =
    "无法打开窗口：没有可用的图形显示（DISPLAY/WAYLAND_DISPLAY 未设置）。命令行用法: quarrow --path <路径>\n";
constexpr char kWriteFailedLine[] = "[错误] 无法写入标准输出\n";

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::string Canonical(const std::string& path) {
  char buf[4096];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// quarrow with the given environment changes (env(1) syntax) and arguments.
// A private runtime folder keeps a window of another test from taking the
// launch as a hand-over.
ProcessResult QuarrowWithEnv(const TempDir& runtime, std::vector<std::string> env, const std::vector<std::string>& args,
                             const std::string& shellPrefix = "") {
  std::vector<std::string> argv = {"env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back("XDG_RUNTIME_DIR=" + runtime.path());
  argv.push_back(QUARROW_EXE);
  argv.insert(argv.end(), args.begin(), args.end());
  if (shellPrefix.empty()) return RunProcess(argv, {.stdinText = "", .cwd = "", .timeoutMs = 30000});
  std::vector<std::string> shell = {"sh", "-c", shellPrefix + " exec \"$@\"", "sh"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return RunProcess(shell, {.stdinText = "", .cwd = "", .timeoutMs = 30000});
}

TEST(CliWindowUnavailable, NoDisplayNamedGivesOneLineAndExitCode2) {
  TempDir runtime;
  const std::vector<std::string> unset = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
  const std::vector<std::string> launches[] = {{}, {"/tmp"}, {"relative.txt"}, {"--gui"}, {"--GUI", "/tmp"}};
  for (const auto& args : launches) {
    const ProcessResult r = QuarrowWithEnv(runtime, unset, args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, kNoDisplayLine);
    EXPECT_EQ(r.out, "");
  }
  // Empty variables name no display either.
  EXPECT_EQ(QuarrowWithEnv(runtime, {"DISPLAY=", "WAYLAND_DISPLAY="}, {}).err, kNoDisplayLine);

  // Decided before the module is loaded: with writing its image made
  // impossible (file size limit 0) the answer is still the same line.
  const ProcessResult r = QuarrowWithEnv(runtime, unset, {}, "trap '' XFSZ; ulimit -f 0;");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, kNoDisplayLine);
}

#if QUARROW_WITH_HOST
// Only a build with the graphical face gets as far as opening a display.
TEST(CliWindowUnavailable, DisplayThatCannotBeOpenedGivesOneLineAndExitCode2) {
  struct stat st {};
  if (stat("/tmp/.X11-unix/X59999", &st) == 0) QUARROW_CANNOT_RUN("display :59999 exists here");
  TempDir runtime;
  const struct {
    std::vector<std::string> env;
    std::string named;
  } cases[] = {
      {{"-u", "WAYLAND_DISPLAY", "DISPLAY=:59999"}, "DISPLAY=:59999"},
      {{"-u", "DISPLAY", "WAYLAND_DISPLAY=quarrow-test-none"}, "WAYLAND_DISPLAY=quarrow-test-none"},
      {{"DISPLAY=:59999", "WAYLAND_DISPLAY=quarrow-test-none"}, "DISPLAY=:59999，WAYLAND_DISPLAY=quarrow-test-none"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = QuarrowWithEnv(runtime, c.env, {"/tmp"});
    EXPECT_EQ(r.signal, 0) << c.named;
    EXPECT_EQ(r.exitCode, 2) << c.named << "\n" << r.err;
    EXPECT_EQ(r.err, "无法打开窗口：无法连接图形显示（" + c.named + "）。命令行用法: quarrow --path <路径>\n");
    EXPECT_EQ(r.out, "");
  }
}
#endif

TEST(CliTextReport, NameThatWouldFakeLinesIsShownEscaped) {
  TempDir dir;
  const std::string file = dir.Write("evil\n[2] fake  (PID 1)\n\x1b[31mred\\dir.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready()) << holder.error();

  const ProcessResult r = RunProcess({QUARROW_EXE, "--path", file});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  const std::string shown = Canonical(dir.path()) + "/evil\\n[2] fake  (PID 1)\\n\\x1b[31mred\\dir.txt";
  EXPECT_TRUE(r.out.starts_with("路径: " + shown + "\n占用: 1 个进程（1 条记录）\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "  (PID " + std::to_string(holder.pid()) + ")\n    对象: " + shown + "\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "\n[2]")) << r.out;
  EXPECT_FALSE(Has(r.out, "\x1b")) << r.out;

  // The JSON document keeps its own escapes.
  const ProcessResult json = RunProcess({QUARROW_EXE, "--path", file, "--json"});
  EXPECT_TRUE(Has(json.out, "/evil\\n[2] fake  (PID 1)\\n\\u001b[31mred\\\\dir.txt\"")) << json.out;
}

// Runs in the shell: standard output goes to /dev/full.
ProcessResult QuarrowIntoFullDevice(std::vector<std::string> args) {
  std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" > /dev/full", "sh", QUARROW_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

TEST(CliOutputFailure, FullDeviceGivesExitCode2WhateverTheAnswer) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string held = dir.Write("held.txt");
  const std::string free = dir.Write("free.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", held});
  ASSERT_TRUE(holder.ready()) << holder.error();
  const std::vector<std::string> runs[] = {
      {"--help"},                   // 0 when written
      {"--path", free},             // 0
      {"--path", held},             // 1
      {"--path", held, "--json"},   // 1
      {"--path", dir.path() + "/missing"},  // already 2: stays 2
      {"--kill-pid", "1"},          // argument error text
  };
  for (const auto& args : runs) {
    const ProcessResult r = QuarrowIntoFullDevice(args);
    EXPECT_EQ(r.signal, 0) << args[0];
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_EQ(r.err, kWriteFailedLine) << args.back();
  }
}

// quarrow with standard output on a pipe that this test reads: readFirst
// bytes are read, then the reading end is closed (at once when 0). The
// pipe holds one page, so a longer answer meets the closed end. SIGPIPE
// reaches quarrow ignored or in its default action, as a caller may leave
// it either way.
ProcessResult QuarrowIntoClosingPipe(const std::vector<std::string>& args, std::size_t readFirst, bool sigpipeIgnored) {
  ProcessResult r;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  if (pipe2(err, O_CLOEXEC) != 0) return r;
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  if (readFirst == 0) close(out[0]);
  std::vector<std::string> argv = {QUARROW_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  struct sigaction action {};
  action.sa_handler = sigpipeIgnored ? SIG_IGN : SIG_DFL;
  const pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGPIPE, &action, nullptr);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execv(ptrs[0], ptrs.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (readFirst > 0) {
    std::string first(readFirst, '\0');
    std::size_t got = 0;
    while (got < readFirst) {
      const ssize_t n = read(out[0], first.data() + got, readFirst - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    r.out = first.substr(0, got);
    close(out[0]);
  }
  char buf[4096];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) != 0;) {
    if (n > 0) r.err.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

TEST(CliOutputFailure, ReaderThatHasGoneEndsTheRunQuietly) {
  TempDir dir;
  std::vector<std::string> holderArgs = {QUARROW_HOLDER};
  for (int i = 0; i < 60; ++i) {
    holderArgs.push_back("--open");
    holderArgs.push_back(dir.Write("held-" + std::to_string(i) + ".txt"));
  }
  HeldProcess holder(holderArgs);
  ASSERT_TRUE(holder.ready()) << holder.error();
  // Sixty records: far more than the one page the pipe holds.
  ASSERT_GT(RunProcess({QUARROW_EXE, "--path", dir.path()}).out.size(), 8192u);

  const struct {
    std::vector<std::string> args;
    std::size_t readFirst;
  } runs[] = {
      {{"--help"}, 0},
      {{"--path", dir.path()}, 0},
      {{"--path", dir.path()}, 1},  // a reader that stops after one byte, as head -c1 does
      {{"--path", dir.path(), "--json"}, 1},
  };
  for (const auto& run : runs) {
    for (const bool ignored : {false, true}) {
      const ProcessResult r = QuarrowIntoClosingPipe(run.args, run.readFirst, ignored);
      EXPECT_EQ(r.signal, 0) << run.args.back() << " read " << run.readFirst << " ignored " << ignored;
      EXPECT_EQ(r.exitCode, 2) << run.args.back() << " read " << run.readFirst << " ignored " << ignored;
      EXPECT_EQ(r.err, "") << run.args.back();
      EXPECT_EQ(r.out.size(), run.readFirst);
    }
  }
}

}  // namespace
