// --end-pid: lets a process go in steps and says, one line each, which
// steps were taken and how it ended.
#include <string>

#include "base/format_text.h"
#include "base/messages.h"
#include "cli/flows.h"
#include "cli/json_report.h"
#include "cli/output.h"
#include "engine/process_end.h"

namespace quarrow::cli {

namespace {

// The kill case leaves the switch for the shared return below, so the function returns a line even
// for a value outside the enumeration.
const char* StepLine(EndStepKind kind) {
  switch (kind) {
    case EndStepKind::kCloseWindows:
      return messages::EndStepWindowsLine();
    case EndStepKind::kTerminate:
      return messages::EndStepTerminateLine();
    case EndStepKind::kKill:
      break;
  }
  return messages::EndStepKillLine();
}

const char* EndedLine(const EndStep* endedBy) {
  // A null step means that the process was gone without any step having ended it.
  if (endedBy == nullptr) return messages::EndedBeforeSteps();
  switch (endedBy->kind) {
    case EndStepKind::kCloseWindows:
      return messages::EndedByWindows();
    case EndStepKind::kTerminate:
      return messages::EndedByTerminate();
    case EndStepKind::kKill:
      break;
  }
  return messages::EndedByKill();
}

void WriteSteps(uint32_t pid, const EndRequest& request, const EndOutcome& outcome) {
  for (const EndStep& step : outcome.steps) WriteOut(FormatText(256, StepLine(step.kind), {pid, step.windows}));
  if (outcome.result == EndResult::kEnded) {
    WriteOut(FormatText(256, EndedLine(outcome.endedBy()), {pid}));
    WriteOut("\n");
    return;
  }
  WriteOut(messages::ErrorPrefix());
  WriteOutShown(outcome.message);
  WriteOut("\n");
  // The hint about forcing is written only when the process outlived the steps and force was not
  // already set; other failures get the error line alone.
  if (outcome.result == EndResult::kStillRunning && !request.force) WriteOut(messages::EndForceHintLine());
}

}  // namespace

int RunEndFlow(const Options& options) {
  EndRequest request;
  request.graceMs = options.graceMs;
  request.force = options.force;
  const EndOutcome outcome = EndOwnerProcess(options.endPid, request);
  // Every result but kEnded gives 3, whether the process is still running or could not be ended at
  // all. The JSON document carries this same code.
  const int exitCode = outcome.result == EndResult::kEnded ? kExitNone : kExitDenied;
  if (options.json) {
    WriteOut(EndDocument(options.endPid, request, outcome, exitCode));
  } else {
    WriteSteps(options.endPid, request, outcome);
  }
  // The result of the flush is not looked at here: RunCommandLineFace flushes once more after the
  // flow and turns a reported failure into exit code 2.
  FlushOut();
  return exitCode;
}

}  // namespace quarrow::cli
