// What a file handle refers to, in the terms of platform/fd_scan.h: the
// identity is the volume serial number and the file index, the path the
// final path in its ordinary (drive letter or UNC) form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/fd_scan.h"

namespace quarrow::platform::windows {

// The device of everything that is not a file on a disk (pipes, consoles,
// other object types): no volume serial number reaches it.
inline constexpr uint64_t kNotOnDiskDevice = 1ull << 32;

// 0 or the error of the failing call (a Windows error code). A handle
// that is no disk file gets kNotOnDiskDevice and a FIFO or character mode.
DWORD IdentityOfHandle(HANDLE handle, FileIdentity& out);

// The final path, "\\?\" taken off ("\\?\UNC\" becomes "\\"). 0 or the
// Windows error.
DWORD FinalPathOfHandle(HANDLE handle, std::string& out);

// The errno value that stands for a Windows error code.
int ErrnoOfWindowsError(DWORD error);

}  // namespace quarrow::platform::windows
