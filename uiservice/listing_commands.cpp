// The copytext and drives commands.
#include <mutex>
#include <string>

#include "base/messages.h"
#include "platform/mounts.h"
#include "uiservice/drives_reply.h"
#include "uiservice/json_out.h"
#include "uiservice/last_result.h"
#include "uiservice/result_table.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

int32_t RunCopyTextCommand(const ArgList&, std::string& out, std::size_t capacity) {
  // Held until the reply is written, because the table is built from the kept owners by reference
  // and a finishing query could replace them meanwhile.
  const std::lock_guard<std::mutex> guard(LastResultLock());
  const LastQueryResult& kept = KeptResult();
  std::string payload;
  // True before the first query, after a refused one and after one that found no holders; all get
  // the same message.
  if (kept.owners.count() == 0) {
    AddMember(payload, "message", QuoteReplyText(messages::UiNothingToCopy()));
    return WriteReply(out, capacity, false, payload);
  }
  AddMember(payload, "text", QuoteReplyText(ResultTableText(kept.owners)));
  return WriteOkReply(out, capacity, payload);
}

int32_t RunDrivesCommand(const ArgList&, std::string& out, std::size_t capacity) {
  return WriteOkReply(out, capacity, DrivesPayload(platform::ListVolumes()));
}

}  // namespace quarrow::ui
