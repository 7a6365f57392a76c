#include "cli/command_line.h"

#include <cstdio>

#include "cli/flows.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/usage_text.h"
#include "platform/broken_pipe.h"

namespace quarrow::cli {

namespace {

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
  if (o.killRequested) {
    if (!o.paths.empty()) {
      WriteOut("[错误] --kill-pid 不能与 --path 同时使用\n");
      FlushOut();
      return kExitError;
    }
    if (!o.yes) {
      WriteOut("[错误] 结束进程必须显式提供 --yes 进行二次确认\n");
      WriteOut("        未保存的数据会丢失，请确认目标 PID 后再执行。\n");
      FlushOut();
      return kExitError;
    }
    return RunTerminationFlow(o);
  }
  if (o.paths.empty()) {
    WriteOut("[错误] 未指定 --path\n\n");
    WriteOut(UsageText());
    FlushOut();
    return kExitError;
  }
  return RunQueryFlow(o);
}

// Output that did not reach its reader makes the run a failure whatever it
// found: a script must not take a cut report for the whole answer. A
// reader that has gone (a closed pipe) has nothing to be told.
int ExitCodeAfterOutput(int actionCode) {
  if (FlushOut()) return actionCode;
  if (OutputFailureSeen() != OutputFailure::ReaderGone) std::fputs("[错误] 无法写入标准输出\n", stderr);
  return kExitError;
}

}  // namespace

int RunCommandLineFace(const std::vector<std::string>& args) {
  platform::FailWritesToClosedPipes();
  return ExitCodeAfterOutput(RunAction(args));
}

}  // namespace quarrow::cli
