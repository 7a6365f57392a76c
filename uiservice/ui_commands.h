// The --ui subcommands behind RunUiCommand. Each reads its arguments from
// the split list (argument 0 "--ui", 1 the subcommand name), writes exactly
// one reply into out and returns its exit code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/query_progress.h"
#include "uiservice/json_out.h"

namespace quarrow::ui {

using UiCommandFn = int32_t (*)(const ArgList& args, std::string& out, std::size_t capacity);

struct UiCommand {
  const char* name;
  UiCommandFn run;
};

// 1 asks a running query to stop. Changed only by atomic exchange.
std::atomic<int32_t>& QueryCancelFlag();
// The phase and counts of the running query, idle when none runs.
QueryProgress& RunningQueryProgress();

int32_t RunQueryCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunCancelCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunStateCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunKillCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunCloseCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunRevealCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunCopyTextCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunDrivesCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunConfigCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunDesktopCommand(const ArgList& args, std::string& out, std::size_t capacity);
// The window's "请求退出": windows, SIGTERM and the grace (uiservice/end_command.cpp).
int32_t RunEndCommand(const ArgList& args, std::string& out, std::size_t capacity);
int32_t RunProgressCommand(const ArgList& args, std::string& out, std::size_t capacity);

}  // namespace quarrow::ui
