#include "engine/error_codes.h"
#include "engine/format_text.h"
#include "engine/process_facts.h"
#include "engine/query_run.h"
#include "platform/process_class.h"

namespace quarrow {

bool ProbeRestartManager(UsageProbe& probe, const std::string& path, OwnerList& owners, int* errorCode,
                         std::string* message, std::size_t messageCapacity) {
  if (errorCode) *errorCode = 0;
  if (message) message->clear();
  std::vector<uint32_t> pids;
  const int error = probe.index().Users(path, pids);
  if (error != 0) {
    if (errorCode) *errorCode = error;
    if (message) *message = FormatText(messageCapacity, "枚举占用进程失败（错误 %d）", {error});
    return false;
  }
  for (const uint32_t pid : pids) {
    LockOwner* owner = FindOrAdd(owners, pid, &path);
    if (owner == nullptr) continue;
    owner->sources |= kSourceRestartManager;
    const platform::ProcessClass cls = platform::ClassifyProcess(pid);
    if (owner->service.empty()) owner->service = cls.service;
    owner->appType = cls.appType;
    owner->restartable = cls.restartable;
    FillProcessFacts(pid, *owner);
  }
  return true;
}

}  // namespace quarrow
