// Ending a process through a handle taken on it: a PID reused meanwhile
// is never reached, since the handle keeps naming the process it was
// opened on.
#include "platform/process_kill.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

constexpr UINT kTerminatedExitCode = 1;

// ERROR_INVALID_PARAMETER from OpenProcess means no process has the PID.
int OpenFailure() {
  const DWORD error = GetLastError();
  return error == ERROR_INVALID_PARAMETER ? ESRCH : win::ErrnoFromWin32(error);
}

int WaitOn(HANDLE process, int waitMs) {
  switch (WaitForSingleObject(process, waitMs < 0 ? 0 : static_cast<DWORD>(waitMs))) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_TIMEOUT: return ETIMEDOUT;
    default: return win::ErrnoFromWin32(GetLastError());
  }
}

}  // namespace

uint32_t ThisProcessId() { return GetCurrentProcessId(); }

KillOutcome KillProcessAndWait(uint32_t pid, int waitMs) {
  ProcessHandle handle;
  if (const int error = handle.Open(pid); error != 0) return KillOutcome{KillResult::kOpenFailed, error};
  if (const int error = handle.Send(ProcessSignal::kKill); error != 0) return KillOutcome{KillResult::kFailed, error};
  const int waited = handle.WaitForExit(waitMs);
  if (waited == 0) return KillOutcome{KillResult::kExited, 0};
  if (waited == ETIMEDOUT) return KillOutcome{KillResult::kStillRunning, 0};
  return KillOutcome{KillResult::kFailed, waited};
}

void ProcessHandle::HandleCloser::operator()(void* handle) const { CloseHandle(handle); }

int ProcessHandle::Open(uint32_t pid) {
  process_.reset(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return process_ ? 0 : OpenFailure();
}

int ProcessHandle::Send(ProcessSignal signal) const {
  if (!process_) return EBADF;
  switch (signal) {
    case ProcessSignal::kProbe:
      // The handle was granted PROCESS_TERMINATE: ending it is allowed
      // unless it has ended already.
      return WaitOn(process_.get(), 0) == 0 ? ESRCH : 0;
    case ProcessSignal::kTerminate:
      // Windows has no request a process may catch and clean up after.
      return ENOSYS;
    case ProcessSignal::kKill:
      if (TerminateProcess(process_.get(), kTerminatedExitCode)) return 0;
      // A process that is already ending refuses with access denied.
      if (GetLastError() == ERROR_ACCESS_DENIED && WaitOn(process_.get(), 0) == 0) return ESRCH;
      return win::ErrnoFromWin32(GetLastError());
  }
  return EINVAL;
}

int ProcessHandle::WaitForExit(int waitMs) const {
  if (!process_) return EBADF;
  return WaitOn(process_.get(), waitMs);
}

}  // namespace quarrow::platform
