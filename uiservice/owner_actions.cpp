// The close, kill and reveal commands: act on one holder the page selected.
#include <string>

#include "engine/process_actions.h"
#include "engine/query_target.h"
#include "platform/shell.h"
#include "uiservice/json_out.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

namespace {

constexpr std::string_view kMissingPid = "缺少有效的 --pid";

// The PID of --pid, or -1 unless it is exactly a whole number in range.
int32_t ReadPid(const ArgList& args) { return ArgPid(ArgValue(args, "--pid")); }

}  // namespace

int32_t RunCloseCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  const int32_t pid = ReadPid(args);
  std::string payload;
  if (pid <= 0) {
    AddMember(payload, "windows", "-1");
    AddMember(payload, "message", QuoteReplyText(kMissingPid));
    return WriteReply(out, capacity, false, payload);
  }
  const int windows = CloseOwnerWindows(static_cast<uint32_t>(pid));
  std::string message;
  if (windows < 0) {
    message = "该进程受系统保护，无法发送关闭请求。";
  } else if (windows > 0) {
    message = "已向 " + ReplyNumber(windows) + " 个窗口发送关闭请求，请稍后重新查询";
  } else {
    message = "未找到可关闭的顶层窗口。如果该进程是服务或后台程序，请改用“结束进程”。";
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
    AddMember(payload, "message", QuoteReplyText(kMissingPid));
    return WriteReply(out, capacity, false, payload);
  }
  std::string message;
  const bool ended = TerminateOwnerProcess(static_cast<uint32_t>(pid), &message, kMessageBufferUnits) != 0;
  if (ended) {
    message = "已结束进程 PID " + ReplyNumber(pid);
  } else if (message.empty()) {
    message = "结束进程失败";
  }
  AddMember(payload, "pid", ReplyNumber(pid));
  AddMember(payload, "message", QuoteReplyText(message));
  return WriteReply(out, capacity, ended, payload);
}

int32_t RunRevealCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  const std::string path = ArgValue(args, "--path");
  std::string payload;
  if (path.empty()) {
    AddMember(payload, "message", QuoteReplyText("缺少 --path"));
    return WriteReply(out, capacity, false, payload);
  }
  const platform::RevealOutcome outcome = platform::RevealPath(path);
  AddMember(payload, "path", QuoteReplyText(path));
  if (outcome == platform::RevealOutcome::kRefused) {
    AddMember(payload, "message", QuoteReplyText("无法打开位置（可能权限不足或对象已不存在）。"));
  } else if (outcome == platform::RevealOutcome::kNoResponse) {
    AddMember(payload, "message", QuoteReplyText("无法打开位置：该位置所在的文件系统没有响应。"));
  }
  return WriteReply(out, capacity, outcome == platform::RevealOutcome::kShown, payload);
}

}  // namespace quarrow::ui
