/*
 * Converts text between the program's UTF-8 and the UTF-16 of the Windows API, turns Windows error
 * numbers into errno values and puts paths into long-path form. The text goes through char16_t
 * strings, copied unit by unit, which works only while wchar_t has the same size. The functions
 * share no state and can be called in any order.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cerrno>

#include "base/text_utf16.h"

namespace quarrow::platform::win {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Widen(std::string_view utf8) {
  const std::u16string units = text::ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view utf16) {
  const std::u16string units(utf16.begin(), utf16.end());
  return text::FromUtf16(units);
}

// Meant for a call that has failed: 0 is not treated as success but falls to the default and
// becomes EIO. A high code with no case, such as ERROR_CANCELLED (1223), comes back unchanged.
int ErrnoFromWin32(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case WAIT_TIMEOUT: return ETIMEDOUT;
    default:
      // Numbers that errno also uses (1, 12, 13, 20, 22, 38, ...) would be
      // read as that errno: such rare codes read as a plain I/O error.
      return error < 200 ? EIO : static_cast<int>(error);
  }
}

std::wstring ToLongPath(std::wstring_view path) {
  // Must be tested before the share form, since this prefix also starts with two backslashes and
  // would get a second prefix.
  if (path.starts_with(L"\\\\?\\")) return std::wstring(path);
  // Drops the two leading backslashes before adding the prefix: \\server\share becomes
  // \\?\UNC\server\share.
  if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + std::wstring(path.substr(2));
  return L"\\\\?\\" + std::wstring(path);
}

}  // namespace quarrow::platform::win
