// Letting a process go in steps: its windows are asked to close, then it
// is sent SIGTERM, and only when asked for, SIGKILL at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarrow {

inline constexpr uint32_t kDefaultGraceMs = 3000;

struct EndRequest {
  uint32_t graceMs = kDefaultGraceMs;  // the wait after each polite step
  bool force = false;                  // SIGKILL when the polite steps did not end it
};

enum class EndStepKind {
  kCloseWindows,  // its viewable top-level windows were asked to close
  kTerminate,     // SIGTERM was delivered
  kKill,          // SIGKILL was delivered
};

struct EndStep {
  EndStepKind kind = EndStepKind::kTerminate;
  int windows = 0;        // windows asked (kCloseWindows only)
  uint32_t waitedMs = 0;  // how long the process was waited for after the step
  bool exited = false;    // it had ended when the wait was over
};

enum class EndResult {
  kEnded,         // the process is gone
  kStillRunning,  // every step taken, and it is still there
  kRefused,       // not touched: protected, or no right to signal it
  kFailed,        // no handle on it, or a step could not be carried out
};

struct EndOutcome {
  EndResult result = EndResult::kFailed;
  std::vector<EndStep> steps;  // the steps taken, in order
  std::string message;         // empty once ended; otherwise why not (untranslated)

  // The step after which the process was gone; nullptr when it was ended
  // by none (it had exited before the first one) or not ended at all.
  const EndStep* endedBy() const;
};

// Takes a handle on pid first, so no step can reach a process that took
// over the PID meanwhile. Windows are only asked when the process has any;
// each polite step is followed by a wait of up to graceMs, SIGKILL by one
// of kKillWaitMs. The refusals are those of TerminateOwnerProcess, and a
// process this program may not signal is refused before anything is sent.
EndOutcome EndOwnerProcess(uint32_t pid, const EndRequest& request, std::size_t messageCapacity = 512);

// The name of a step in the JSON document and the --ui reply.
const char* EndStepName(EndStepKind kind);
// The name of a result in the JSON document and the --ui reply.
const char* EndResultName(EndResult result);

}  // namespace quarrow
