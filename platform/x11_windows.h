// Top-level X11 client windows of a process (by _NET_WM_PID).
#pragma once

#include <cstdint>

namespace quarrow::platform {

// True when the process owns a viewable top-level client window on the
// display in $DISPLAY; false without a display.
bool HasViewableTopLevelWindow(uint32_t pid);

// Asks each viewable top-level client window of pid to close
// (WM_DELETE_WINDOW, or _NET_CLOSE_WINDOW); returns how many were asked.
// No display: 0.
int CloseTopLevelWindows(uint32_t pid);

}  // namespace quarrow::platform
