#include "cli/command_line.h"

#include "cli/flows.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/usage_text.h"

namespace quarrow::cli {

int RunCommandLineFace(const std::vector<std::string>& args) {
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

}  // namespace quarrow::cli
