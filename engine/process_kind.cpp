#include "engine/process_kind.h"

#include <string_view>
#include <utility>

namespace quarrow {

bool IsSystemCritical(uint32_t pid, bool kernelThread) { return pid == 0 || pid == 1 || kernelThread; }

std::string SystemServiceName(const platform::ProcessFacts& facts) {
  constexpr std::string_view kSuffix = ".service";
  const std::string_view unit = facts.unit;
  if (facts.userOwned || unit.size() <= kSuffix.size() || !unit.ends_with(kSuffix)) return {};
  if (unit.starts_with("user@") || unit.starts_with("user-runtime-dir@")) return {};
  return std::string(unit.substr(0, unit.size() - kSuffix.size()));
}

ProcessKind ClassifyProcess(uint32_t pid, const platform::ProcessFacts& facts,
                            const std::function<bool()>& hasWindow) {
  ProcessKind kind;
  if (IsSystemCritical(pid, facts.kernelThread)) {
    kind.appType = kAppCritical;
    return kind;
  }
  std::string service = SystemServiceName(facts);
  if (!service.empty()) {
    kind.appType = kAppService;
    kind.service = std::move(service);
    kind.restartable = true;
    return kind;
  }
  if (hasWindow()) {
    kind.appType = kAppMainWindow;
  } else if (facts.controllingTerminal) {
    kind.appType = kAppConsole;
  }
  return kind;
}

}  // namespace quarrow
