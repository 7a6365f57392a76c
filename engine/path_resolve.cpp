#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/error_meaning.h"
#include "base/error_codes.h"
#include "base/format_text.h"
#include "base/messages.h"
#include "engine/path_lexical.h"
#include "engine/query_run.h"
#include "base/text_utf16.h"
#include "platform/errno_map.h"
#include "platform/fs.h"
#include "platform/path_rules.h"

namespace quarrow {

namespace {

constexpr uint32_t kDefaultResolveTimeoutMs = 8000;
// How often a wait looks at the cancel flag.
constexpr auto kCancelPollStep = std::chrono::milliseconds(25);
// A cancel ends a wait only after this long, so that a path on a healthy
// file system is still resolved when the query was cancelled early; only
// a slow or hung one fails.
constexpr auto kCancelGrace = std::chrono::milliseconds(250);

ResolvedPath Fail(int error, std::string message, std::size_t messageCapacity) {
  ResolvedPath r;
  r.error = error;
  r.message = text::CutUtf16(message, messageCapacity == 0 ? 0 : messageCapacity - 1);
  return r;
}

// The calls that touch the file system the path lies on. On a hung FUSE
// or network mount each of them can block for minutes, so they run on a
// worker thread that shares this record: when the caller stops waiting,
// the worker may finish much later and touches nothing but the record.
// The blocking calls themselves run in a child process (CheckPathInChild),
// so the worker waits interruptibly and never keeps the process alive.
struct FileSystemCheck {
  explicit FileSystemCheck(const std::string& full) : child(full) {}

  platform::ChildPathCheck child;  // started on the caller's thread

  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  platform::PathCheck result;
  bool isMountPoint = false;

  void Run() {
    platform::PathCheck check = child.Wait();
    const bool mountPoint = check.error == 0 && check.isDirectory && !check.deleted &&
                            platform::IsMountPoint(check.canonical);
    {
      const std::lock_guard<std::mutex> guard(lock);
      result = std::move(check);
      isMountPoint = mountPoint;
      done = true;
    }
    finished.notify_all();
  }
};

bool CancelRequested(const std::atomic<int32_t>* cancelFlag) {
  return cancelFlag != nullptr && cancelFlag->load() == 1;
}

// Waits for the worker until the deadline or a cancel; true when it finished.
bool WaitForCheck(FileSystemCheck& check, std::chrono::steady_clock::time_point deadline,
                  const std::atomic<int32_t>* cancelFlag) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(check.lock);
  for (;;) {
    if (check.done) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - start >= kCancelGrace && CancelRequested(cancelFlag)) return false;
    if (now >= deadline) return false;
    const auto step = cancelFlag != nullptr ? std::min<std::chrono::steady_clock::duration>(deadline - now, kCancelPollStep)
                                            : deadline - now;
    check.finished.wait_for(guard, step);
  }
}

}  // namespace

namespace {

bool IsNotFound(int error) { return error == kErrorFileNotFound || error == kErrorPathNotFound; }

// One spelling of the path, as the kernel reads it.
ResolvedPath ResolveSpelling(std::string_view spelling, const QueryControl* control,
                             std::chrono::steady_clock::time_point deadline, std::size_t fullPathCapacity,
                             std::size_t messageCapacity) {
  std::string cwd;
  int error = 0;
  const bool relative = !platform::IsFullPath(spelling);
  if (relative && !platform::CurrentDirectory(cwd, error)) {
    return Fail(error, FormatText(messageCapacity, messages::untranslated::PathUnresolvable(), {ErrorMeaning(error), error}),
                messageCapacity);
  }
  const std::string full = relative ? JoinToDirectory(cwd, spelling) : std::string(spelling);
  if (text::Utf16Length(full) >= fullPathCapacity) {
    return Fail(kErrorNameTooLong, messages::untranslated::PathTooLong(), messageCapacity);
  }

  platform::PathCheck found;
  bool mountPoint = false;
  if (platform::CheckPathInProcess(full, found, mountPoint)) {
    // Nothing on the way can hang: no child, no worker, no wait.
    mountPoint = mountPoint && found.error == 0 && found.isDirectory && !found.deleted;
  } else {
    auto check = std::make_shared<FileSystemCheck>(full);
    bool started = true;
    try {
      std::thread([check] { check->Run(); }).detach();
    } catch (const std::system_error&) {
      started = false;
    }
    if (!started) {
      check->Run();  // no thread to spare: check on this one, as before the bound existed
    } else {
      const std::atomic<int32_t>* cancelFlag = control != nullptr ? control->cancelFlag : nullptr;
      if (!WaitForCheck(*check, deadline, cancelFlag)) {
        // The child is stuck on the mount: it is ended (at the latest when
        // the mount lets it go), and the worker, which owns its share of
        // check, reaps it.
        check->child.Abandon();
        const int code = platform::MapErrno(CancelRequested(cancelFlag) ? ECANCELED : ETIMEDOUT);
        return Fail(code, FormatText(messageCapacity, messages::untranslated::PathInaccessible(), {ErrorMeaning(code), code, full}),
                    messageCapacity);
      }
    }
    // The worker has finished: it no longer touches check.
    found = std::move(check->result);
    mountPoint = check->isMountPoint;
  }
  error = found.error;
  if (IsNotFound(error)) {
    return Fail(error, FormatText(messageCapacity, messages::untranslated::PathNotFound(), {full}), messageCapacity);
  }
  if (error != 0) {
    return Fail(error, FormatText(messageCapacity, messages::untranslated::PathInaccessible(), {ErrorMeaning(error), error, full}),
                messageCapacity);
  }
  if (text::Utf16Length(found.canonical) >= fullPathCapacity) {
    return Fail(kErrorNameTooLong, messages::untranslated::PathTooLong(), messageCapacity);
  }

  ResolvedPath r;
  r.fullPath = std::move(found.canonical);
  r.id = found.identity;
  r.deleted = found.deleted;
  if (!found.isDirectory) {
    r.kind = kTargetFile;
  } else {
    r.kind = mountPoint ? kTargetVolume : kTargetDirectory;
  }
  return r;
}

bool UsableLength(std::string_view spelling) {
  const std::size_t units = text::Utf16Length(spelling);
  return units >= 1 && units <= 32767;
}

}  // namespace

ResolvedPath ResolveQueryPathBy(std::string_view input, const QueryControl* control,
                                std::chrono::steady_clock::time_point deadline, std::size_t fullPathCapacity,
                                std::size_t messageCapacity) {
  if (fullPathCapacity < 8) return Fail(kErrorInvalidParameter, messages::untranslated::PathEmpty(), messageCapacity);
  // A NUL would silently cut the path the system sees: refuse it.
  if (input.find('\0') != std::string_view::npos) {
    return Fail(kErrorInvalidParameter,
                FormatText(messageCapacity, messages::untranslated::PathUnresolvable(),
                           {ErrorMeaning(kErrorInvalidParameter), kErrorInvalidParameter}),
                messageCapacity);
  }
  // The path as given comes first: a file may well be named with blanks
  // or quotes around it. The trimmed form is for pasted and typed lists.
  const std::string_view trimmed = TrimQueryInput(input);
  if (UsableLength(input)) {
    ResolvedPath literal = ResolveSpelling(input, control, deadline, fullPathCapacity, messageCapacity);
    if (literal.kind != 0 || !IsNotFound(literal.error) || trimmed == input) return literal;
  }
  if (!UsableLength(trimmed)) {
    return Fail(kErrorInvalidParameter, messages::untranslated::PathEmptyOrTooLong(), messageCapacity);
  }
  return ResolveSpelling(trimmed, control, deadline, fullPathCapacity, messageCapacity);
}

std::chrono::steady_clock::time_point ResolveDeadline(const QueryControl* control) {
  const uint32_t asked = control != nullptr ? control->handleTimeoutMs : 0;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(asked == 0 ? kDefaultResolveTimeoutMs : asked);
}

ResolvedPath ResolveQueryPath(std::string_view input, const QueryControl* control, std::size_t fullPathCapacity,
                              std::size_t messageCapacity) {
  return ResolveQueryPathBy(input, control, ResolveDeadline(control), fullPathCapacity, messageCapacity);
}

ResolvedPath ResolveQueryPath(std::string_view input, std::size_t fullPathCapacity, std::size_t messageCapacity) {
  return ResolveQueryPath(input, nullptr, fullPathCapacity, messageCapacity);
}

}  // namespace quarrow
