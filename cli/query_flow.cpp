#include <chrono>
#include <new>

#include "cli/flows.h"
#include "cli/json_report.h"
#include "cli/output.h"
#include "cli/text_report.h"
#include "engine/error_codes.h"
#include "engine/query_run.h"

namespace quarrow::cli {

namespace {

int QueryExitCode(bool ok, int errorCode, const OwnerList& owners) {
  if (ok) return owners.count() > 0 ? kExitFound : kExitNone;
  return errorCode == kErrorAccessDenied ? kExitDenied : kExitError;
}

int RunQuery(const Options& options) {
  std::vector<ResolvedPath> checked;  // the paths that resolved, for the engine
  std::vector<std::string> resolved;  // their full paths, for the report
  bool firstFailureSeen = false;
  int firstCode = 0;
  std::string firstMessage;
  bool volumeSeen = false;
  QueryControl resolveBound;
  resolveBound.handleTimeoutMs = options.timeoutMs;
  for (const auto& path : options.paths) {
    ResolvedPath r = ResolveQueryPath(path, &resolveBound, kPathBufferUnits, kMessageBufferUnits);
    if (r.kind == 0) {
      if (!firstFailureSeen) {
        firstFailureSeen = true;
        firstCode = r.error != 0 ? r.error : kErrorInvalidParameter;
        firstMessage = std::move(r.message);
      }
      continue;
    }
    volumeSeen = volumeSeen || r.kind == kTargetVolume;
    resolved.push_back(r.fullPath);
    checked.push_back(std::move(r));
  }
  if (resolved.empty()) {
    WriteOut("[错误] ");
    WriteOutShown(firstMessage.empty() ? std::string_view("没有有效的查询路径") : std::string_view(firstMessage));
    WriteOut("\n");
    FlushOut();
    return firstCode == kErrorAccessDenied ? kExitDenied : kExitError;
  }

  QueryControl control;
  control.includeHandles = options.handles || volumeSeen;
  control.handleTimeoutMs = options.timeoutMs;
  OwnerList owners;
  QueryStats stats;
  int errorCode = 0;
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = RunResolvedLockQuery(checked, &control, owners, &errorCode, &message, kMessageBufferUnits, stats);
  const auto totalMs = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  const int exitCode = QueryExitCode(ok, errorCode, owners);

  if (options.json) {
    static const OwnerList kNoOwners;
    WriteOut(QueryDocument(exitCode, resolved, ok ? owners : kNoOwners, stats, totalMs, ok ? "" : message));
  } else {
    QueryReport report;
    report.targetPaths = &resolved;
    report.ok = ok;
    report.message = message;
    report.owners = &owners;
    report.stats = &stats;
    report.totalMs = totalMs;
    report.includeHandles = control.includeHandles;
    EmitQueryReport(report, WriteOut);
  }
  FlushOut();
  ReleaseOwners(owners);
  return exitCode;
}

}  // namespace

int RunQueryFlow(const Options& options) {
  try {
    return RunQuery(options);
  } catch (const std::bad_alloc&) {
    WriteOut("[错误] 内存不足\n");
    FlushOut();
    return kExitError;
  }
}

}  // namespace quarrow::cli
