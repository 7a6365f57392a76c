// Paths as Windows reads them: GetFullPathNameW builds the full path (a
// bare drive letter meaning that drive's root), and every call that
// touches the file system gets the long-path form, so paths of 260
// characters and more work too.
#include "platform/fs.h"

#include <windows.h>

#include <cerrno>
#include <sys/stat.h>
#include <memory>
#include <thread>

#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

std::wstring FullPathOf(const std::string& spelling, DWORD& error) {
  std::wstring wide = win::Widen(spelling);
  if (wide.size() == 2 && wide[1] == L':') wide += L'\\';
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) {
    error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    return {};
  }
  full.resize(length);
  error = 0;
  return full;
}

// The identity of what the (long) path names; 0 or a Windows error.
DWORD IdentityOf(const std::wstring& longPath, FileIdentity& out) {
  const HANDLE file = CreateFileW(longPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (!ok) return error;
  out = FileIdentity{};
  out.dev = info.dwVolumeSerialNumber;
  out.ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? _S_IFDIR : _S_IFREG;
  out.nlink = info.nNumberOfLinks;
  return 0;
}

PathCheck CheckPath(const std::string& path) {
  PathCheck check;
  DWORD error = 0;
  const std::wstring full = FullPathOf(path, error);
  if (error != 0) {
    check.error = static_cast<int>(error);
    return check;
  }
  const std::wstring longPath = win::ToLongPath(full);
  const DWORD attributes = GetFileAttributesW(longPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    check.error = static_cast<int>(GetLastError());
    return check;
  }
  check.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  check.canonical = win::Narrow(full);
  // A file that cannot be opened even without access (a paging file) is
  // still a target: its identity is then unknown.
  if (IdentityOf(longPath, check.identity) != 0) {
    check.identity = FileIdentity{};
    check.identity.mode = check.isDirectory ? _S_IFDIR : _S_IFREG;
    check.identity.nlink = 1;
  }
  return check;
}

}  // namespace

bool CurrentDirectory(std::string& out, int& error) {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) {
    error = length == 0 ? static_cast<int>(GetLastError()) : ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  buffer.resize(length);
  out = win::Narrow(buffer);
  error = 0;
  return true;
}

PathAttributes ReadPathAttributes(const std::string& path) {
  PathAttributes result;
  const DWORD attributes = GetFileAttributesW(win::ToLongPath(win::Widen(path)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    result.error = static_cast<int>(GetLastError());
  } else {
    result.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return result;
}

bool CanonicalPath(const std::string& path, std::string& out, int& error) {
  DWORD failure = 0;
  const std::wstring full = FullPathOf(path, failure);
  error = static_cast<int>(failure);
  if (failure != 0) return false;
  out = win::Narrow(full);
  return true;
}

// Windows has no child to spare the caller a hung share: the check runs on
// the caller's (worker) thread, and a caller that stops waiting leaves it
// to finish on its own.
PathCheck CheckPathInChild(const std::string& path) { return CheckPath(path); }

bool CheckPathInProcess(const std::string&, PathCheck&, bool&) { return false; }

ChildPathCheck::ChildPathCheck(const std::string& path) : path_(path) {}
ChildPathCheck::~ChildPathCheck() = default;

PathCheck ChildPathCheck::Wait() {
  if (abandoned_.load()) {
    PathCheck check;
    check.error = ERROR_CANCELLED;
    return check;
  }
  return CheckPath(path_);
}

void ChildPathCheck::Abandon() { abandoned_.store(true); }

PathCheck CheckPathWithin(const std::string& path, uint32_t limitMs) {
  struct Shared {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PathCheck result;
    ~Shared() { CloseHandle(done); }
  };
  auto shared = std::make_shared<Shared>();
  PathCheck failed;
  if (shared->done == nullptr) {
    failed.error = static_cast<int>(GetLastError());
    return failed;
  }
  try {
    std::thread([shared, path] {
      shared->result = CheckPath(path);
      SetEvent(shared->done);
    }).detach();
  } catch (...) {
    failed.error = EAGAIN;
    return failed;
  }
  if (WaitForSingleObject(shared->done, limitMs) != WAIT_OBJECT_0) {
    failed.error = ETIMEDOUT;
    return failed;
  }
  return shared->result;
}

std::string PathForChildCheck(const std::string& path, uint32_t) { return path; }

// A volume is a drive root: letter, colon, backslash.
bool IsMountPoint(const std::string& path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

int ListDirectory(const std::string& dir, const std::function<bool(const DirectoryEntry&)>& visit) {
  std::wstring pattern = win::Widen(dir);
  if (pattern.empty() || (pattern.back() != L'\\' && pattern.back() != L'/')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW(win::ToLongPath(pattern).c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string utf8 = win::Narrow(name);
    if (!visit(DirectoryEntry{utf8, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0})) break;
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return 0;
}

int StatPath(const std::string& path, FileIdentity& out) {
  const DWORD error = IdentityOf(win::ToLongPath(win::Widen(path)), out);
  return error == 0 ? 0 : win::ErrnoFromWin32(error);
}

}  // namespace quarrow::platform
