/*
 * Ends the process named by killPid, writes the result as a JSON document or a line of text, and
 * turns it into the exit code.
 */
#include <string>

#include "base/messages.h"
#include "cli/flows.h"
#include "cli/json_report.h"
#include "cli/output.h"
#include "base/format_text.h"
#include "engine/process_actions.h"

namespace quarrow::cli {

int RunTerminationFlow(const Options& options) {
  std::string message;
  // Only a return of exactly 1 counts as success; otherwise message supplies the error text for
  // both output forms.
  const bool ok = TerminateOwnerProcess(options.killPid, &message, 512) == 1;
  if (options.json) {
    WriteOut(TerminationDocument(options.killPid, ok, ok ? "" : message));
  } else if (ok) {
    WriteOut(FormatText(256, messages::ProcessEnded(), {options.killPid}));
    WriteOut("\n");
  } else {
    WriteOut(messages::ErrorPrefix());
    WriteOut(messages::Translated(message));
    WriteOut("\n");
  }
  FlushOut();
  return ok ? kExitNone : kExitDenied;
}

}  // namespace quarrow::cli
