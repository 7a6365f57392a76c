// Visible top-level windows of a process (EnumWindows), and asking them to
// close with WM_CLOSE.
#include <windows.h>

#include <algorithm>

#include "platform/x11_windows.h"

namespace quarrow::platform {

namespace {

// A window a user sees as an application window: visible and owned by no
// other window.
bool IsApplicationWindow(HWND window) { return IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr; }

struct CloseRequest {
  DWORD pid = 0;
  int asked = 0;
};

BOOL CALLBACK CollectOwner(HWND window, LPARAM list) {
  if (!IsApplicationWindow(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  reinterpret_cast<std::vector<uint32_t>*>(list)->push_back(pid);
  return TRUE;
}

BOOL CALLBACK AskToClose(HWND window, LPARAM request) {
  auto* close = reinterpret_cast<CloseRequest*>(request);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == close->pid && IsApplicationWindow(window) && PostMessageW(window, WM_CLOSE, 0, 0)) ++close->asked;
  return TRUE;
}

}  // namespace

bool ViewableWindows::HasTopLevelWindow(uint32_t pid) {
  std::call_once(walked_, [this] {
    EnumWindows(CollectOwner, reinterpret_cast<LPARAM>(&pids_));
    std::sort(pids_.begin(), pids_.end());
  });
  return std::binary_search(pids_.begin(), pids_.end(), pid);
}

int CloseTopLevelWindows(uint32_t pid) {
  CloseRequest request{pid, 0};
  EnumWindows(AskToClose, reinterpret_cast<LPARAM>(&request));
  return request.asked;
}

// The desktop of this session takes window messages whenever a process
// runs in it: no display connection can be missing.
bool X11DisplayReachable() { return true; }

}  // namespace quarrow::platform
