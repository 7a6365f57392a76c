#include "engine/process_end.h"

#include <cerrno>
#include <chrono>

#include "base/error_codes.h"
#include "base/format_text.h"
#include "base/messages.h"
#include "base/text_utf16.h"
#include "engine/process_actions.h"
#include "platform/errno_map.h"
#include "platform/process_kill.h"

namespace quarrow {

namespace {

using Clock = std::chrono::steady_clock;

// A process this program has no right to signal is refused like a
// protected one; any other failure is a failure.
EndResult ResultOfFailure(int error) {
  return platform::MapErrno(error) == kErrorAccessDenied ? EndResult::kRefused : EndResult::kFailed;
}

// Carries out the steps on one handle, recording each as it is taken, and
// makes the outcome once a step settles it.
class StepRunner {
 public:
  StepRunner(uint32_t pid, std::size_t capacity) : pid_(pid), capacity_(capacity) {}

  platform::ProcessHandle& process() { return process_; }

  // Records the step and waits up to waitMs; true when that settled the
  // outcome (the process is gone, or the wait failed).
  bool Wait(EndStepKind kind, int windows, uint32_t waitMs) {
    EndStep step;
    step.kind = kind;
    step.windows = windows;
    const auto start = Clock::now();
    const int waited = process_.WaitForExit(static_cast<int>(waitMs));
    step.waitedMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    step.exited = waited == 0;
    outcome_.steps.push_back(step);
    if (waited == 0) return Settle(EndResult::kEnded, "");
    if (waited != ETIMEDOUT) return Settle(EndResult::kFailed, SignalFailureMessage(pid_, true, waited, capacity_));
    return false;
  }

  // Sends the signal of a step and waits; true when that settled the outcome.
  bool SignalAndWait(platform::ProcessSignal signal, EndStepKind kind, uint32_t waitMs) {
    if (const int error = process_.Send(signal); error != 0) return SettleSendError(error);
    return Wait(kind, 0, waitMs);
  }

  // ESRCH: the process ended and was reaped before the signal, so no step
  // of this run ended it.
  bool SettleSendError(int error) {
    if (error == ESRCH) return Settle(EndResult::kEnded, "");
    return Settle(ResultOfFailure(error), SignalFailureMessage(pid_, true, error, capacity_));
  }

  bool Settle(EndResult result, const std::string& message) {
    outcome_.result = result;
    outcome_.message = capacity_ == 0 ? std::string() : text::CutUtf16(message, capacity_ - 1);
    return true;
  }

  EndOutcome Take() { return std::move(outcome_); }

 private:
  uint32_t pid_;
  std::size_t capacity_;
  platform::ProcessHandle process_;
  EndOutcome outcome_;
};

}  // namespace

const EndStep* EndOutcome::endedBy() const {
  if (result != EndResult::kEnded || steps.empty() || !steps.back().exited) return nullptr;
  return &steps.back();
}

const char* EndStepName(EndStepKind kind) {
  switch (kind) {
    case EndStepKind::kCloseWindows:
      return "closeWindows";
    case EndStepKind::kTerminate:
      return "terminate";
    case EndStepKind::kKill:
      break;
  }
  return "kill";
}

const char* EndResultName(EndResult result) {
  switch (result) {
    case EndResult::kEnded:
      return "ended";
    case EndResult::kStillRunning:
      return "stillRunning";
    case EndResult::kRefused:
      return "refused";
    case EndResult::kFailed:
      break;
  }
  return "failed";
}

EndOutcome EndOwnerProcess(uint32_t pid, const EndRequest& request, std::size_t capacity) {
  StepRunner run(pid, capacity);
  std::string refusal;
  if (RefuseToEnd(pid, &refusal, capacity)) {
    run.Settle(EndResult::kRefused, refusal);
    return run.Take();
  }
  if (const int error = run.process().Open(pid); error != 0) {
    run.Settle(ResultOfFailure(error), SignalFailureMessage(pid, false, error, capacity));
    return run.Take();
  }
  // Nothing is asked of a process this program may not signal, not even
  // to close its windows.
  if (const int error = run.process().Send(platform::ProcessSignal::kProbe); error != 0) {
    run.SettleSendError(error);
    return run.Take();
  }
  const int windows = CloseOwnerWindows(pid);
  if (windows > 0 && run.Wait(EndStepKind::kCloseWindows, windows, request.graceMs)) return run.Take();
  if (run.SignalAndWait(platform::ProcessSignal::kTerminate, EndStepKind::kTerminate, request.graceMs)) {
    return run.Take();
  }
  if (!request.force) {
    run.Settle(EndResult::kStillRunning,
               FormatText(capacity, messages::untranslated::EndStillRunning(), {pid, request.graceMs}));
    return run.Take();
  }
  if (run.SignalAndWait(platform::ProcessSignal::kKill, EndStepKind::kKill, kKillWaitMs)) return run.Take();
  // Signalled is not ended: until the process is gone it keeps what it holds.
  run.Settle(EndResult::kStillRunning,
             FormatText(capacity, messages::untranslated::KillStillRunning(), {pid, kKillWaitMs / 1000}));
  return run.Take();
}

}  // namespace quarrow
