#include <chrono>
#include <new>
#include <utility>

#include "cli/flows.h"
#include "cli/json_report.h"
#include "cli/output.h"
#include "cli/query_answer.h"
#include "cli/text_report.h"
#include "base/error_codes.h"
#include "base/messages.h"
#include "platform/heap_growth.h"

namespace quarrow::cli {

namespace {

// A path that could not be resolved leaves the answer open: with nobody
// found elsewhere, that is an error, not "no holder".
int QueryExitCode(const QueryOutcome& q) {
  if (q.paths.empty()) {
    const int firstCode = q.failures.empty() ? q.errorCode : q.failures.front().error;
    return firstCode == kErrorAccessDenied ? kExitDenied : kExitError;
  }
  if (q.ok) {
    if (q.owners.count() > 0) return kExitFound;
    return q.failures.empty() ? kExitNone : kExitError;
  }
  return q.errorCode == kErrorAccessDenied ? kExitDenied : kExitError;
}

// The command line ends right after its answer is written. Freeing tens of
// thousands of records one by one would cost more than the rest of the
// ending, so they are kept, still reachable, until the process's end gives
// their memory back at once.
void KeepUntilExit(OwnerList& owners) {
  static OwnerList* const kept = new OwnerList;
  *kept = std::move(owners);
}

}  // namespace

QueryAnswer AskQuery(const Options& options, uint32_t timeoutMs, std::atomic<int32_t>* cancelFlag) {
  QueryControl control;
  control.includeHandles = options.handles;
  control.includeHandlesWithVolume = true;
  control.handleTimeoutMs = timeoutMs;
  control.cancelFlag = cancelFlag;
  const auto start = std::chrono::steady_clock::now();
  QueryAnswer answer;
  answer.outcome = RunPathQuery(options.paths, &control, kMessageBufferUnits);
  answer.totalMs = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  answer.exitCode = QueryExitCode(answer.outcome);
  return answer;
}

void WriteQueryAnswer(const Options& options, QueryAnswer& answer) {
  QueryOutcome& q = answer.outcome;
  std::vector<std::string> failureMessages;
  failureMessages.reserve(q.failures.size());
  for (const auto& failure : q.failures) failureMessages.push_back(failure.message);

  if (q.paths.empty()) {
    // No usable path: every reason, as text even with --json.
    if (failureMessages.empty()) failureMessages.push_back(q.message.empty() ? std::string(messages::NoValidQueryPath()) : q.message);
    for (const auto& message : failureMessages) {
      WriteOut(messages::ErrorPrefix());
      WriteOutShown(messages::Translated(message));
      WriteOut("\n");
    }
    FlushOut();
    return;
  }

  if (options.json) {
    static const OwnerList kNoOwners;
    EmitQueryDocument(answer.exitCode, q.paths, q.ok ? q.owners : kNoOwners, q.stats, answer.totalMs,
                      q.ok ? "" : q.message, &q.failures, WriteOut);
  } else {
    QueryReport report;
    report.targetPaths = &q.paths;
    report.ok = q.ok;
    report.message = q.message;
    report.owners = &q.owners;
    report.stats = &q.stats;
    report.totalMs = answer.totalMs;
    report.includeHandles = q.handleViewRan;
    report.failureMessages = &failureMessages;
    EmitQueryReport(report, WriteOut);
  }
  FlushOut();
}

int RunQueryFlow(const Options& options) {
  // The process ends after this one answer.
  platform::GrowHeapInLargeSteps();
  try {
    QueryAnswer answer = AskQuery(options, options.timeoutMs, nullptr);
    WriteQueryAnswer(options, answer);
    KeepUntilExit(answer.outcome.owners);
    return answer.exitCode;
  } catch (const std::bad_alloc&) {
    WriteOut(messages::OutOfMemoryLine());
    FlushOut();
    return kExitError;
  }
}

}  // namespace quarrow::cli
