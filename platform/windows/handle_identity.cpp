#include "platform/windows/handle_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/text_utf16.h"

namespace quarrow::platform::windows {

namespace {

constexpr DWORD kPathUnits = 32768;

uint32_t ModeOfAttributes(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? (S_IFDIR | 0755) : (S_IFREG | 0644);
}

// For a handle that may not read attributes: the file id and the standard
// facts need no access right.
DWORD IdentityWithoutAttributes(HANDLE handle, FileIdentity& out) {
  FILE_ID_INFO id = {};
  FILE_STANDARD_INFO standard = {};
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof(id)) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard)))
    return GetLastError();
  out.dev = static_cast<uint32_t>(id.VolumeSerialNumber);
  uint64_t low = 0;
  static_assert(sizeof(id.FileId.Identifier) >= sizeof(low));
  memcpy(&low, id.FileId.Identifier, sizeof(low));
  out.ino = low;
  out.mode = standard.Directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  out.nlink = standard.DeletePending ? 0 : standard.NumberOfLinks;
  return 0;
}

}  // namespace

DWORD IdentityOfHandle(HANDLE handle, FileIdentity& out) {
  out = FileIdentity{};
  SetLastError(0);
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != 0) return GetLastError();
    out.dev = kNotOnDiskDevice;
    out.mode = type == FILE_TYPE_CHAR ? S_IFCHR : S_IFIFO;
    out.nlink = 1;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle, &info)) return IdentityWithoutAttributes(handle, out);
  out.dev = info.dwVolumeSerialNumber;
  out.ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.mode = ModeOfAttributes(info.dwFileAttributes);
  out.nlink = info.nNumberOfLinks;
  FILE_STANDARD_INFO standard = {};
  if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard)) && standard.DeletePending)
    out.nlink = 0;
  return 0;
}

DWORD FinalPathOfHandle(HANDLE handle, std::string& out) {
  std::wstring buffer(kPathUnits, L'\0');
  DWORD length = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    length = GetFinalPathNameByHandleW(handle, buffer.data(), kPathUnits, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= 1 && length < kPathUnits) break;
  }
  if (length < 1 || length >= kPathUnits) return GetLastError() != 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
  std::wstring_view path(buffer.data(), length);
  std::wstring plain;
  if (path.size() >= 8 && CompareStringOrdinal(path.data(), 8, L"\\\\?\\UNC\\", 8, TRUE) == CSTR_EQUAL) {
    plain.assign(L"\\\\");
    plain.append(path.substr(8));
  } else if (path.starts_with(L"\\\\?\\")) {
    plain.assign(path.substr(4));
  } else {
    plain.assign(path);
  }
  out = text::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(plain.data()), plain.size()));
  return 0;
}

std::wstring ToLongPathText(const std::string& path) {
  const std::u16string wide = text::ToUtf16(path);
  std::wstring plain(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
  if (plain.starts_with(L"\\\\?\\")) return plain;
  if (plain.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + plain.substr(2);
  if (plain.size() >= 3 && plain[1] == L':' && (plain[2] == L'\\' || plain[2] == L'/')) return L"\\\\?\\" + plain;
  return plain;  // relative: the system resolves it against the current directory
}

int ErrnoOfWindowsError(DWORD error) {
  switch (error) {
    case 0: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TIMEOUT: return ETIMEDOUT;
    default: return EIO;
  }
}

}  // namespace quarrow::platform::windows
