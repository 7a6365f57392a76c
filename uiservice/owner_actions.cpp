// The close, kill and reveal commands: act on one holder the page selected.
#include <string>

#include "base/messages.h"
#include "base/format_text.h"
#include "engine/process_actions.h"
#include "engine/query_target.h"
#include "platform/display_env.h"
#include "platform/shell.h"
#include "platform/x11_windows.h"
#include "uiservice/json_out.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

namespace {

// The PID of --pid, or -1 unless it is exactly a whole number in range.
int32_t ReadPid(const ArgList& args) { return ArgPid(ArgValue(args, "--pid")); }

}  // namespace

int32_t RunCloseCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  const int32_t pid = ReadPid(args);
  std::string payload;
  if (pid <= 0) {
    AddMember(payload, "windows", "-1");
    AddMember(payload, "message", QuoteReplyText(messages::UiMissingPid()));
    return WriteReply(out, capacity, false, payload);
  }
  const int windows = CloseOwnerWindows(static_cast<uint32_t>(pid));
  std::string message;
  if (windows < 0) {
    message = messages::UiProcessProtected();
  } else if (windows > 0) {
    message = FormatText(kMessageBufferUnits, messages::UiCloseRequestsSent(), {windows});
  } else {
    message = platform::X11DisplayReachable() ? messages::UiNoWindowToClose() : messages::UiWindowsUnreachable();
  }
  AddMember(payload, "pid", ReplyNumber(pid));
  AddMember(payload, "windows", ReplyNumber(windows));
  AddMember(payload, "message", QuoteReplyText(message));
  return WriteReply(out, capacity, windows >= 0, payload);
}

int32_t RunKillCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  const int32_t pid = ReadPid(args);
  std::string payload;
  if (pid <= 0) {
    AddMember(payload, "message", QuoteReplyText(messages::UiMissingPid()));
    return WriteReply(out, capacity, false, payload);
  }
  std::string message;
  const bool ended = TerminateOwnerProcess(static_cast<uint32_t>(pid), &message, kMessageBufferUnits) != 0;
  if (ended) {
    message = FormatText(kMessageBufferUnits, messages::ProcessEnded(), {pid});
  } else if (message.empty()) {
    message = messages::UiKillFailed();
  }
  AddMember(payload, "pid", ReplyNumber(pid));
  AddMember(payload, "message", QuoteReplyText(message));
  return WriteReply(out, capacity, ended, payload);
}

int32_t RunRevealCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  const std::string path = ArgValue(args, "--path");
  std::string payload;
  if (path.empty()) {
    AddMember(payload, "message", QuoteReplyText(messages::UiMissingPath()));
    return WriteReply(out, capacity, false, payload);
  }
  const platform::RevealOutcome outcome = platform::RevealPath(path);
  AddMember(payload, "path", QuoteReplyText(path));
  if (outcome == platform::RevealOutcome::kRefused) {
    AddMember(payload, "message", QuoteReplyText(messages::UiRevealRefused()));
  } else if (outcome == platform::RevealOutcome::kNoResponse) {
    AddMember(payload, "message", QuoteReplyText(messages::UiRevealNoResponse()));
  }
  return WriteReply(out, capacity, outcome == platform::RevealOutcome::kShown, payload);
}

// What closing a holder's windows can reach on this desktop, for the page's
// confirmation: "x11" whether an X11 display accepts a connection (the only
// windows a close request reaches), "wayland" whether a Wayland display is
// named (whose native windows it never reaches).
int32_t RunDesktopCommand(const ArgList&, std::string& out, std::size_t capacity) {
  std::string payload;
  AddMember(payload, "x11", platform::X11DisplayReachable() ? "true" : "false");
  AddMember(payload, "wayland", platform::DisplaysFromEnvironment().wayland.empty() ? "false" : "true");
  return WriteOkReply(out, capacity, payload);
}

}  // namespace quarrow::ui
