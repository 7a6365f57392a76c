// The query and state commands.
#include <chrono>
#include <string>
#include <vector>

#include "base/messages.h"
#include "engine/query_run.h"
#include "engine/query_target.h"
#include "uiservice/json_out.h"
#include "uiservice/last_result.h"
#include "uiservice/query_reply.h"
#include "uiservice/settings.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

namespace {

const std::string_view kNoValidPath = messages::untranslated::NoValidQueryPath();
constexpr uint32_t kMinTimeoutMs = 500;
constexpr uint32_t kMaxTimeoutMs = 120000;

// Stores the refusal before answering, so a later state command reports this error rather than an
// older result.
int32_t AnswerRefused(std::string_view message, std::string& out, std::size_t capacity) {
  RecordRefusedQuery(message);
  return WriteReply(out, capacity, false, RefusedPayload(message));
}

// The progress of one query command: running from its start until its reply
// is written.
class RunningQuery {
 public:
  // Ties the phase to a scope, so that each way out of RunQueryCommand, early return or exception
  // unwinding, puts it back to idle.
  explicit RunningQuery(QueryProgress& progress) : progress_(progress) { progress_.Start(); }
  ~RunningQuery() { progress_.Enter(QueryPhase::kIdle); }
  // A copy would set the phase to idle when destroyed, while the query was still running.
  RunningQuery(const RunningQuery&) = delete;
  RunningQuery& operator=(const RunningQuery&) = delete;

 private:
  QueryProgress& progress_;
};

// Keeps only the low 32 bits, so the count wraps after about 49.7 days. Unsigned subtraction of
// two readings stays right across a wrap: 10 - 4294967290 gives 16.
uint32_t TickMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

int32_t RunQueryCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  std::vector<std::string> entries;
  SplitPathList(ArgValue(args, "--paths"), entries);
  // Refused before the progress is started, so an empty list never shows up as a running query.
  if (entries.empty()) return AnswerRefused(messages::UiNoPathsGiven(), out, capacity);

  bool includeHandles = false;
  uint32_t timeoutMs = 8000;
  LoadSettings(includeHandles, timeoutMs);
  // The option overrides the stored setting for this query only. Given without a usable number, it
  // leaves the setting as it was.
  if (FindArg(args, "--handles", 2) >= 0) {
    includeHandles = ArgInt(ArgValue(args, "--handles"), includeHandles ? 1 : 0) != 0;
  }
  if (FindArg(args, "--timeout", 2) >= 0) {
    // Read as unsigned: a negative number becomes a huge one and so the maximum.
    const auto asked = static_cast<uint32_t>(ArgInt(ArgValue(args, "--timeout"), static_cast<int32_t>(timeoutMs)));
    // Asking for 100 gives 500, and -1 gives 120000. A timeout taken from the settings without
    // --timeout does not pass through these limits.
    timeoutMs = asked < kMinTimeoutMs ? kMinTimeoutMs : (asked > kMaxTimeoutMs ? kMaxTimeoutMs : asked);
  }

  std::atomic<int32_t>& cancelFlag = QueryCancelFlag();
  const RunningQuery running(RunningQueryProgress());
  QueryControl control;
  control.progress = &RunningQueryProgress();
  control.includeHandles = includeHandles;
  control.handleTimeoutMs = timeoutMs;
  control.cancelFlag = &cancelFlag;
  // Has to stay ahead of RunPathQuery: cleared any later, it could wipe out a cancel meant for
  // this query.
  cancelFlag.exchange(0);  // a cancel that came before this query is forgotten

  const uint32_t started = TickMs();
  QueryOutcome q = RunPathQuery(entries, &control, kMessageBufferUnits);
  const uint32_t totalMs = TickMs() - started;
  // With no path left there is no result to show, so the query counts as refused and the first
  // failure's message, if not empty, explains why.
  if (q.paths.empty()) {
    const std::string_view first = !q.failures.empty() ? std::string_view(q.failures.front().message) : kNoValidPath;
    return AnswerRefused(first.empty() ? kNoValidPath : first, out, capacity);
  }
  // Reached with at least one path. A query that failed here is still answered and kept with its
  // owners, with ok false and a non-empty error unless the fallback text is empty.
  const std::string error =
      q.ok ? std::string() : (q.message.empty() ? std::string(messages::UiQueryFailed()) : q.message);
  const std::string failures = FailuresJson(q.failures);

  std::string reply = BeginReply(q.ok);
  AppendResultPayload(reply, true, error, q.paths, q.owners, q.stats, totalMs);
  AddMember(reply, "failures", failures);
  // Written before the owners are moved into the kept result, since the payload reads them from q.
  const int32_t code = EndReply(out, capacity, q.ok, std::move(reply));

  // The result is kept for the commands that follow; the records it
  // replaces are freed after the lock is given back.
  OwnerList replaced;
  {
    const std::lock_guard<std::mutex> guard(LastResultLock());
    LastQueryResult& kept = KeptResult();
    // The old owners are moved out before the new ones take their place, so only moves and small
    // copies happen under the lock and ReleaseOwners runs after it.
    replaced = std::move(kept.owners);
    kept.owners = std::move(q.owners);
    kept.stats = q.stats;
    kept.paths = q.paths;
    kept.has = true;
    kept.error = error;
    kept.totalMs = totalMs;
    kept.failuresJson = failures;
  }
  ReleaseOwners(replaced);
  return code;
}

// Always answers ok, even when the kept query failed; that shows in the error instead. The lock
// covers the whole reply because its fields are read by reference.
int32_t RunStateCommand(const ArgList&, std::string& out, std::size_t capacity) {
  const std::lock_guard<std::mutex> guard(LastResultLock());
  const LastQueryResult& kept = KeptResult();
  std::string reply = BeginReply(true);
  AppendResultPayload(reply, kept.has, kept.error, kept.paths, kept.owners, kept.stats, kept.totalMs);
  // The text is empty before the first query and after a refused one, and adding it then would
  // leave a member without a value.
  if (!kept.failuresJson.empty()) AddMember(reply, "failures", kept.failuresJson);
  return EndReply(out, capacity, true, std::move(reply));
}

}  // namespace quarrow::ui
