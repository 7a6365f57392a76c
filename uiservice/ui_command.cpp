#include "uiservice/ui_command.h"

#include <array>
#include <atomic>

#include "base/text_utf16.h"
#include "base/shutdown_hook.h"
#include "base/command_line_split.h"
#include "base/messages.h"
#include "uiservice/json_out.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {


namespace {

std::atomic<int32_t> queryCancelFlag{0};
std::atomic<bool> hookRegistered{false};

// Matched in this order against argument 1, ASCII letter case ignored.
constexpr std::array<UiCommand, 12> kCommands{{
    {"query", &RunQueryCommand},
    {"cancel", &RunCancelCommand},
    {"state", &RunStateCommand},
    {"kill", &RunKillCommand},
    {"close", &RunCloseCommand},
    {"reveal", &RunRevealCommand},
    {"copytext", &RunCopyTextCommand},
    {"drives", &RunDrivesCommand},
    {"config", &RunConfigCommand},
    {"desktop", &RunDesktopCommand},
    {"end", &RunEndCommand},
    {"progress", &RunProgressCommand},
}};

}  // namespace

std::atomic<int32_t>& QueryCancelFlag() { return queryCancelFlag; }

QueryProgress& RunningQueryProgress() {
  static QueryProgress progress;
  return progress;
}

int32_t RunCancelCommand(const ArgList&, std::string& out, std::size_t capacity) {
  queryCancelFlag.exchange(1);
  std::string payload;
  AddMember(payload, "canceled", "true");
  return WriteOkReply(out, capacity, payload);
}


void CancelRunningQuery() { QueryCancelFlag().exchange(1); }

int32_t RunUiCommand(std::string_view args, std::string& out, std::size_t capacity) {
  // The first call, whatever it asks, puts the cancel function into the
  // host's shutdown hook so closing the window stops a running query.
  if (!ui::hookRegistered.exchange(true)) quarrow::host::SetShutdownHook(&CancelRunningQuery);

  if (capacity == 0) return 2;
  out.clear();

  try {
    const ArgList list = SplitCommandLine(args);
    if (list.size() < 2 || !text::EqualsIgnoreAsciiCase(list[0], "--ui")) {
      std::string payload;
      AddMember(payload, "message", QuoteReplyText(messages::UiNotUiCommand()));
      WriteReply(out, capacity, false, payload);
      return 2;
    }

    for (const UiCommand& command : ui::kCommands) {
      if (text::EqualsIgnoreAsciiCase(list[1], command.name)) return command.run(list, out, capacity);
    }
    std::string payload;
    AddMember(payload, "message", QuoteReplyText(messages::UiUnknownSubcommand()));
    return WriteReply(out, capacity, false, payload);
  } catch (...) {
    // Memory ran out while a reply was built: no exception leaves the
    // service; the caller gets a failure with as little text as possible.
    try {
      WriteReply(out, capacity, false, "");
    } catch (...) {
      out.clear();
    }
    return 1;
  }
}

}  // namespace quarrow::ui
