#include "engine/query_run.h"

#include <atomic>
#include <chrono>
#include <new>

#include "engine/error_codes.h"
#include "engine/format_text.h"
#include "engine/handle_scan.h"
#include "platform/fs.h"
#include "platform/x11_windows.h"

namespace quarrow {

namespace {

constexpr uint32_t kDefaultHandleTimeoutMs = 8000;

bool Cancelled(const QueryControl* control) {
  return control != nullptr && control->cancelFlag != nullptr && control->cancelFlag->load() == 1;
}

uint32_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return static_cast<uint32_t>(ms);
}

void SetFailure(int code, std::string_view text, int* errorCode, std::string* message, std::size_t capacity) {
  if (errorCode) *errorCode = code;
  if (message) *message = text::CutUtf16(text, capacity == 0 ? 0 : capacity - 1);
}

// What failed probes leave for the verdict.
struct ProbeOutcome {
  bool deniedSeen = false;
  int firstError = 0;
  void Note(int error) {
    if (error == 0) return;
    if (error == kErrorAccessDenied) deniedSeen = true;
    if (firstError == 0) firstError = error;
  }
};

void ProbeOne(UsageProbe& probe, const std::string& path, OwnerList& owners, ProbeOutcome& outcome) {
  int error = 0;
  if (!ProbeRestartManager(probe, path, owners, &error, nullptr, 0)) outcome.Note(error);
}

// The directory itself, then at most 512 non-directory entries directly in
// it; subdirectories are never entered.
void ProbeDirectory(UsageProbe& probe, const QueryTarget& target, const QueryControl* control, OwnerList& owners,
                    ProbeOutcome& outcome) {
  ProbeOne(probe, target.path, owners, outcome);
  const std::string prefix = target.path.ends_with('/') ? target.path : target.path + '/';
  int probed = 0;
  std::string full;
  const int listError = platform::ListDirectory(target.path, [&](const platform::DirectoryEntry& entry) {
    if (entry.isDirectory) return true;
    if (probed >= kMaxFilesPerDirectory || Cancelled(control)) return false;
    full.assign(prefix).append(entry.name);
    if (full.size() >= kHandleViewPathLength) return true;
    ProbeOne(probe, full, owners, outcome);
    ++probed;
    return true;
  });
  outcome.Note(listError);
}

// Resolves at most kMaxTargets paths, in order.
std::vector<ResolvedPath> ResolveAll(const std::vector<std::string>& paths, const QueryControl* control) {
  std::vector<ResolvedPath> resolved;
  const std::size_t count = std::min<std::size_t>(paths.size(), kMaxTargets);
  resolved.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    resolved.push_back(ResolveQueryPath(paths[i], control, kPathBufferUnits, kMessageBufferUnits));
  return resolved;
}

bool RunQuery(std::vector<ResolvedPath> resolvedPaths, const QueryControl* control, OwnerList& owners,
              int* errorCode, std::string* message, std::size_t messageCapacity, QueryStats& stats) {
  std::vector<QueryTarget> targets;
  int firstCode = 0;
  std::string firstMessage;
  bool failureSeen = false;
  const std::size_t count = std::min<std::size_t>(resolvedPaths.size(), kMaxTargets);
  for (std::size_t i = 0; i < count; ++i) {
    ResolvedPath& resolved = resolvedPaths[i];
    if (resolved.kind == 0) {
      if (!failureSeen) {
        failureSeen = true;
        firstCode = resolved.error != 0 ? resolved.error : kErrorFileNotFound;
        firstMessage = std::move(resolved.message);
      }
      continue;
    }
    std::string normalized = NormalizePath(resolved.fullPath);
    if (!normalized.empty()) targets.push_back(QueryTarget{std::move(normalized), resolved.kind});
  }
  if (targets.empty()) {
    SetFailure(firstCode, firstMessage.empty() ? std::string_view("没有有效的查询路径") : firstMessage, errorCode,
               message, messageCapacity);
    return false;
  }

  const auto rmStart = std::chrono::steady_clock::now();
  bool handlesNeeded = control != nullptr && control->includeHandles;
  for (const auto& t : targets) handlesNeeded = handlesNeeded || t.path.size() >= kHandleViewPathLength;

  UsageProbe probe;
  ProbeOutcome outcome;
  for (const auto& target : targets) {
    if (target.kind == kTargetVolume || target.path.size() >= kHandleViewPathLength) continue;
    if (Cancelled(control)) break;
    if (target.kind == kTargetFile) {
      ProbeOne(probe, target.path, owners, outcome);
    } else {
      ProbeDirectory(probe, target, control, owners, outcome);
    }
  }
  stats.rmMs = MillisecondsSince(rmStart);

  if (handlesNeeded) {
    const uint32_t timeoutMs = control != nullptr ? control->handleTimeoutMs : kDefaultHandleTimeoutMs;
    ScanSystemHandles(targets, timeoutMs == 0 ? kDefaultHandleTimeoutMs : timeoutMs,
                      control != nullptr ? control->cancelFlag : nullptr, owners, stats);
  }

  SortOwners(owners);

  if (owners.count() == 0) {
    if (outcome.deniedSeen) {
      SetFailure(kErrorAccessDenied, "权限不足，无法读取占用信息。请尝试以管理员身份运行。", errorCode, message,
                 messageCapacity);
      return false;
    }
    if (outcome.firstError != 0 && outcome.firstError != kErrorFileNotFound) {
      SetFailure(outcome.firstError, FormatText(messageCapacity, "查询未返回结果（错误 %d）", {outcome.firstError}),
                 errorCode, message, messageCapacity);
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// Both entry points: resets the results, refuses an empty request, keeps
// out-of-memory a failure like any other.
template <typename Paths, typename Resolve>
bool RunGuarded(const Paths& paths, Resolve&& resolve, const QueryControl* control, OwnerList& owners,
                int* errorCode, std::string* message, std::size_t messageCapacity, QueryStats& stats) {
  if (errorCode) *errorCode = 0;
  if (message) message->clear();
  stats = QueryStats{};
  try {
    if (paths.empty()) {
      SetFailure(kErrorInvalidParameter, "未指定查询路径", errorCode, message, messageCapacity);
      return false;
    }
    ClearOwners(owners);
    const platform::ViewableWindowScope windows;  // one window-tree walk per query
    return RunQuery(resolve(), control, owners, errorCode, message, messageCapacity, stats);
  } catch (const std::bad_alloc&) {
    // Out of memory is a failure like any other; the owners found so far stay.
    if (errorCode) *errorCode = kErrorNotEnoughMemory;
    if (message) message->clear();
    if (message) *message = FormatText(messageCapacity, "查询未返回结果（错误 %d）", {kErrorNotEnoughMemory});
    return false;
  }
}

}  // namespace

bool RunLockQuery(const std::vector<std::string>& paths, const QueryControl* control, OwnerList& owners,
                  int* errorCode, std::string* message, std::size_t messageCapacity, QueryStats& stats) {
  return RunGuarded(
      paths, [&] { return ResolveAll(paths, control); }, control, owners, errorCode, message, messageCapacity, stats);
}

bool RunResolvedLockQuery(const std::vector<ResolvedPath>& resolved, const QueryControl* control,
                          OwnerList& owners, int* errorCode, std::string* message, std::size_t messageCapacity,
                          QueryStats& stats) {
  return RunGuarded(
      resolved, [&] { return resolved; }, control, owners, errorCode, message, messageCapacity, stats);
}

}  // namespace quarrow
