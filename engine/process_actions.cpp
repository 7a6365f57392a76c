#include "engine/process_actions.h"

#include <string>

#include "base/error_meaning.h"
#include "base/error_codes.h"
#include "base/text_utf16.h"
#include "base/messages.h"
#include "base/format_text.h"
#include "engine/process_kind.h"
#include "platform/errno_map.h"
#include "platform/proc_facts.h"
#include "platform/process_class.h"
#include "platform/process_kill.h"
#include "platform/x11_windows.h"

namespace quarrow {

namespace {

// The processes a query labels critical are never ended; this program
// does not end itself either.
bool IsCriticalProcess(uint32_t pid) { return IsSystemCritical(pid, platform::IsKernelThread(pid)); }

// Every PID has a parent of a lower generation, so a walk up the tree
// ends at init or at 0 (the top of this PID namespace) well before this.
constexpr int kMaxAncestry = 4096;

// Whether pid was started by this program, directly or further down: the
// window's web content process, a helper it runs. Ending one would break
// the program from inside.
bool IsDescendantOfThisProcess(uint32_t pid) {
  const uint32_t self = platform::ThisProcessId();
  uint32_t current = pid;
  for (int step = 0; step < kMaxAncestry; ++step) {
    uint32_t parent = 0;
    if (!platform::ReadParentProcessId(current, parent) || parent == 0) return false;
    if (parent == self) return true;
    if (parent == current) return false;
    current = parent;
  }
  return false;
}

void SetMessage(std::string* message, std::size_t capacity, const std::string& text) {
  if (message == nullptr) return;
  *message = capacity == 0 ? std::string() : text::CutUtf16(text, capacity - 1);
}

}  // namespace

bool RefuseToEnd(uint32_t pid, std::string* message, std::size_t capacity) {
  if (IsCriticalProcess(pid)) {
    SetMessage(message, capacity, messages::untranslated::KillRefusedCritical());
    return true;
  }
  if (pid == platform::ThisProcessId()) {
    SetMessage(message, capacity, messages::untranslated::KillRefusedSelf());
    return true;
  }
  if (IsDescendantOfThisProcess(pid)) {
    SetMessage(message, capacity, FormatText(capacity, messages::untranslated::KillRefusedOwnChild(), {pid}));
    return true;
  }
  return false;
}

std::string SignalFailureMessage(uint32_t pid, bool handleTaken, int error, std::size_t capacity) {
  const int code = platform::MapErrno(error);
  // Linux checks the right to signal when signalling, not when the handle
  // is taken, so a refusal at either step is the same lack of rights.
  if (code == kErrorAccessDenied) return FormatText(capacity, messages::untranslated::KillAccessDenied(), {pid});
  if (!handleTaken) return FormatText(capacity, messages::untranslated::KillOpenFailed(), {pid, ErrorMeaning(code), code});
  return FormatText(capacity, messages::untranslated::KillFailed(), {ErrorMeaning(code), code});
}

int TerminateOwnerProcess(uint32_t pid, std::string* message, std::size_t capacity) {
  if (message != nullptr) message->clear();
  if (RefuseToEnd(pid, message, capacity)) return 0;
  const platform::KillOutcome outcome = platform::KillProcessAndWait(pid, kKillWaitMs);
  switch (outcome.result) {
    case platform::KillResult::kExited:
      return 1;
    case platform::KillResult::kStillRunning:
      // Signalled is not ended: until the process is gone it keeps what it holds.
      SetMessage(message, capacity,
                 FormatText(capacity, messages::untranslated::KillStillRunning(), {pid, kKillWaitMs / 1000}));
      return 0;
    case platform::KillResult::kOpenFailed:
    case platform::KillResult::kFailed:
      break;
  }
  SetMessage(message, capacity,
             SignalFailureMessage(pid, outcome.result != platform::KillResult::kOpenFailed, outcome.error, capacity));
  return 0;
}

int CloseOwnerWindows(uint32_t pid) {
  if (IsCriticalProcess(pid) || pid == platform::ThisProcessId()) return -1;
  return platform::CloseTopLevelWindows(pid);
}

}  // namespace quarrow
