#include "cli/command_line.h"

#include "base/messages.h"
#include "cli/flows.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/usage_text.h"
#include "platform/broken_pipe.h"
#include "platform/console.h"

namespace quarrow::cli {

namespace {

// Ending a process takes no path and needs --yes; the path check comes
// first. False (with the reason written) when either is missing.
bool EndingConfirmed(const Options& o, const char* withPathMessage) {
  const char* problem = !o.paths.empty() ? withPathMessage : !o.yes ? messages::KillNeedsYes() : nullptr;
  if (problem == nullptr) return true;
  WriteOut(problem);
  FlushOut();
  return false;
}

int RunAction(const std::vector<std::string>& args) {
  const ParseResult parsed = ParseOptions(args);
  if (!parsed.ok) {
    WriteOut(parsed.error);
    if (parsed.usageAfterError) WriteOut(UsageText());
    FlushOut();
    return kExitError;
  }
  const Options& o = parsed.options;
  if (o.help) {
    WriteOut(UsageText());
    FlushOut();
    return kExitNone;
  }
  if (o.killRequested && o.endRequested) {
    WriteOut(messages::KillAndEndTogether());
    FlushOut();
    return kExitError;
  }
  if (o.endRequested) return EndingConfirmed(o, messages::EndWithPath()) ? RunEndFlow(o) : kExitError;
  if (o.killRequested) return EndingConfirmed(o, messages::KillWithPath()) ? RunTerminationFlow(o) : kExitError;
  if (o.paths.empty()) {
    WriteOut(messages::NoPathOption());
    WriteOut(UsageText());
    FlushOut();
    return kExitError;
  }
  return o.wait ? RunWaitFlow(o) : RunQueryFlow(o);
}

// Output that did not reach its reader makes the run a failure whatever it
// found: a script must not take a cut report for the whole answer. A
// reader that has gone (a closed pipe) has nothing to be told.
int ExitCodeAfterOutput(int actionCode) {
  if (FlushOut()) return actionCode;
  if (OutputFailureSeen() != OutputFailure::ReaderGone) platform::WriteStandardError(messages::StdoutWriteFailed());
  return kExitError;
}

}  // namespace

int RunCommandLineFace(const std::vector<std::string>& args) {
  platform::FailWritesToClosedPipes();
  return ExitCodeAfterOutput(RunAction(args));
}

}  // namespace quarrow::cli
