// The progress command: how far the running query has come, read from the
// query's own counters without waiting for it.
#include <string_view>

#include "uiservice/json_out.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

namespace {

std::string_view PhaseWord(QueryPhase phase) {
  switch (phase) {
    case QueryPhase::kResolving: return "resolve";
    case QueryPhase::kFileView: return "fileView";
    case QueryPhase::kDescriptorScan: return "scan";
    case QueryPhase::kFinishing: return "finish";
    case QueryPhase::kIdle: break;
  }
  return "idle";
}

}  // namespace

// {"ok":true,"running":B,"phase":"idle|resolve|fileView|scan|finish",
//  "processes":N,"descriptors":N,"matched":N}
int32_t RunProgressCommand(const ArgList&, std::string& out, std::size_t capacity) {
  const QueryProgress& progress = RunningQueryProgress();
  const QueryPhase phase = progress.Phase();
  std::string payload;
  AddMember(payload, "running", phase == QueryPhase::kIdle ? "false" : "true");
  AddMember(payload, "phase", QuoteReplyText(PhaseWord(phase)));
  AddMember(payload, "processes", ReplyNumber(progress.processes.load()));
  AddMember(payload, "descriptors", ReplyNumber(progress.descriptors.load()));
  AddMember(payload, "matched", ReplyNumber(progress.matched.load()));
  return WriteOkReply(out, capacity, payload);
}

}  // namespace quarrow::ui
