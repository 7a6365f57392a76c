// The end command: the window's "请求退出", letting one holder go in steps
// (its windows, then SIGTERM and the grace). Never SIGKILL: the page asks
// for that separately, with the kill command.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format_text.h"
#include "base/messages.h"
#include "engine/process_end.h"
#include "engine/query_target.h"
#include "uiservice/json_out.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

namespace {

constexpr int32_t kMaxGraceMs = 120000;

// Called only once the process has ended, so a null step here means that it was gone without any
// step being credited. A kind other than closing windows is reported as the terminate step.
const char* EndedMessage(const EndStep* endedBy) {
  if (endedBy == nullptr) return messages::EndedBeforeSteps();
  return endedBy->kind == EndStepKind::kCloseWindows ? messages::EndedByWindows() : messages::EndedByTerminate();
}

}  // namespace

int32_t RunEndCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  const int32_t pid = ArgPid(ArgValue(args, "--pid"));
  std::string payload;
  // ArgPid gives -1 for a missing or malformed number, so both get the missing PID message and no
  // process is touched.
  if (pid <= 0) {
    AddMember(payload, "message", QuoteReplyText(messages::UiMissingPid()));
    return WriteReply(out, capacity, false, payload);
  }
  EndRequest request;
  // Clamped while still signed, so -1 becomes 0 and not a huge unsigned wait; 500000 becomes
  // 120000. Text without digits falls back to the default grace.
  request.graceMs = static_cast<uint32_t>(
      std::clamp(ArgInt(ArgValue(args, "--grace"), static_cast<int32_t>(kDefaultGraceMs)), 0, kMaxGraceMs));
  const EndOutcome outcome = EndOwnerProcess(static_cast<uint32_t>(pid), request, kMessageBufferUnits);
  const bool ended = outcome.result == EndResult::kEnded;
  std::string message = outcome.message;
  if (ended) {
    // On success the text is chosen by the step that worked and replaces the engine's; on failure
    // the engine's message is kept if it has one.
    message = FormatText(kMessageBufferUnits, EndedMessage(outcome.endedBy()), {pid});
  } else if (message.empty()) {
    message = messages::UiEndFailed();
  }
  std::vector<std::string> steps;
  for (const EndStep& step : outcome.steps) steps.emplace_back(EndStepName(step.kind));
  const EndStep* endedBy = outcome.endedBy();
  AddMember(payload, "pid", ReplyNumber(pid));
  AddMember(payload, "outcome", QuoteReplyText(EndResultName(outcome.result)));
  AddMember(payload, "steps", ReplyStringArray(steps));
  // Empty when no step is credited, whether or not the process ended; "outcome" tells the two
  // apart.
  AddMember(payload, "endedBy", QuoteReplyText(endedBy != nullptr ? EndStepName(endedBy->kind) : ""));
  AddMember(payload, "message", QuoteReplyText(message));
  return WriteReply(out, capacity, ended, payload);
}

}  // namespace quarrow::ui
