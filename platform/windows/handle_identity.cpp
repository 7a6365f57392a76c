/*
 * Turns an open Windows handle into a Unix-like identity or a readable path, and Windows error
 * codes into errno values. IdentityOfHandle settles first what is not on a disk, then asks for the
 * full file information and falls back to IdentityWithoutAttributes when that query fails. Both
 * routes take the device from the volume serial number and the inode from the file index, so their
 * results can be compared. Errors stay Windows codes, 0 for success, until ErrnoOfWindowsError
 * translates them.
 */
#include "platform/windows/handle_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "base/text_utf16.h"

namespace quarrow::platform::windows {

namespace {

constexpr DWORD kPathUnits = 32768;

uint32_t ModeOfAttributes(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? (S_IFDIR | 0755) : (S_IFREG | 0644);
}

using NtQueryInformationFileFn = LONG(NTAPI*)(HANDLE, PVOID, PVOID, ULONG, ULONG);
constexpr ULONG kFileInternalInformation = 6;

struct IoStatus {
  union {
    LONG status;
    PVOID pointer;
  };
  ULONG_PTR information;
};

// For a handle that may not read attributes (opened for writing only):
// the volume serial, the file index and the standard facts need no right.
DWORD IdentityWithoutAttributes(HANDLE handle, FileIdentity& out) {
  // Looked up on the first call and kept for later ones; a null result is caught before use below.
  static const auto query = reinterpret_cast<NtQueryInformationFileFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  DWORD serial = 0;
  FILE_STANDARD_INFO standard = {};
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard)))
    return GetLastError();
  LARGE_INTEGER index = {};
  IoStatus io = {};
  // A negative NTSTATUS means failure. out is written only after this last query, so a failure
  // leaves it as the caller cleared it.
  if (query == nullptr || query(handle, &io, &index, sizeof(index), kFileInternalInformation) < 0)
    return ERROR_ACCESS_DENIED;
  out.dev = serial;
  out.ino = static_cast<uint64_t>(index.QuadPart);
  out.mode = standard.Directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  out.nlink = standard.DeletePending ? 0 : standard.NumberOfLinks;
  return 0;
}

}  // namespace

DWORD IdentityOfHandle(HANDLE handle, FileIdentity& out) {
  out = FileIdentity{};
  // GetFileType returns FILE_TYPE_UNKNOWN both on failure and for a type it cannot name; the last
  // error tells the two apart only if it was cleared beforehand.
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
  // The two halves form one 64-bit index: high 0x2 and low 0x10 give 0x200000010.
  out.ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.mode = ModeOfAttributes(info.dwFileAttributes);
  out.nlink = info.nNumberOfLinks;
  // A file waiting for deletion counts as having no links, like an unlinked file on Unix. If this
  // query fails, the link count above stands.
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
  // A successful length leaves out the terminator and so stays below kPathUnits; 0 is a failure
  // and a larger value is the size needed.
  if (length < 1 || length >= kPathUnits) return GetLastError() != 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
  std::wstring_view path(buffer.data(), length);
  std::wstring plain;
  // The UNC form is tested first because it also starts with the shorter prefix: \\?\UNC\srv\share
  // becomes \\srv\share, while \\?\C:\a becomes C:\a.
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

int ErrnoOfWindowsError(DWORD error) {
  // A code not listed becomes EIO, so an error never turns into 0.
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
