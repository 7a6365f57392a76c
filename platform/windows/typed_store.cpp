// The settings store is the registry itself: a key path is a registry key
// below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, values keep their
// registry types, and text values are UTF-16 there and UTF-8 here.
#include "platform/typed_store.h"

#include <windows.h>

#include "base/error_codes.h"
#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

constexpr std::size_t kMaxKeyNameLength = 255;

HKEY RootKey(StoreRoot root) { return root == StoreRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

bool IsTextType(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

std::string StoreRootFolder(StoreRoot root) {
  return root == StoreRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Checks the path name by name between backslashes. The empty path is valid and means the root
// itself, but a leading, doubled or trailing backslash leaves an empty name and fails: "Software\"
// splits into "Software" and "". A NUL is refused because the API takes the path as a C string and
// would stop there, opening a different key.
bool IsValidKeyPath(std::string_view keyPath) {
  if (keyPath.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = keyPath.find('\\', start);
    const std::string_view name = keyPath.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty() || name.size() > kMaxKeyNameLength || name.find('\0') != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

StoreKey::~StoreKey() { Close(); }

// The source gives up its handle, or both destructors would close the same key.
StoreKey::StoreKey(StoreKey&& other) noexcept : key_(other.key_), writable_(other.writable_) { other.key_ = nullptr; }

StoreKey& StoreKey::operator=(StoreKey&& other) noexcept {
  if (this != &other) {
    // The key held so far is closed first; overwriting key_ would leak it.
    Close();
    key_ = other.key_;
    writable_ = other.writable_;
    other.key_ = nullptr;
  }
  return *this;
}

// Asks for read and write access, then for read alone if that is denied and nothing was to be
// created. The result is a Windows error number, not an errno.
int StoreKey::Open(StoreRoot root, std::string_view keyPath, bool create, StoreKey& out) {
  if (!IsValidKeyPath(keyPath)) return kErrorInvalidParameter;
  const std::wstring path = win::Widen(keyPath);
  HKEY key = nullptr;
  bool writable = true;
  LSTATUS status = create ? RegCreateKeyExW(RootKey(root), path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                          : RegOpenKeyExW(RootKey(root), path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (status == ERROR_ACCESS_DENIED && !create) {
    // A key this user may only read (most of HKEY_LOCAL_MACHINE).
    writable = false;
    status = RegOpenKeyExW(RootKey(root), path.c_str(), 0, KEY_READ, &key);
  }
  if (status != ERROR_SUCCESS) return static_cast<int>(status);
  // Reached only after a successful open, so a failed call leaves the key that out already held
  // untouched.
  out.Close();
  out.key_ = key;
  out.writable_ = writable;
  return kErrorSuccess;
}

// Asks for the size first, then for the data, and starts over if the value grew in between. An
// error leaves out as it was.
int StoreKey::ReadValue(std::string_view name, StoredValue& out) const {
  if (key_ == nullptr) return ERROR_INVALID_HANDLE;
  const std::wstring wideName = win::Widen(name);
  const HKEY key = static_cast<HKEY>(key_);
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    std::string data(size, '\0');
    status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    // The second call sets size to the bytes it really stored, which may be fewer than asked for
    // if the value shrank.
    data.resize(size);
    out.type = type;
    if (IsTextType(type)) {
      // Registry text may be stored with or without its terminator, so trailing NULs are trimmed
      // rather than assumed. Six bytes holding "ab" and a NUL give 3 units, then 2; an odd last
      // byte is dropped by the division.
      std::wstring text(data.size() / sizeof(wchar_t), L'\0');
      data.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      out.data = win::Narrow(text);
    } else {
      out.data = std::move(data);
    }
    return kErrorSuccess;
  }
}

// The writable_ check turns away a key that Open could get for reading only, without asking the
// registry. An existing value of that name is replaced, type included.
int StoreKey::WriteValue(std::string_view name, uint32_t type, std::string_view data) const {
  if (key_ == nullptr) return ERROR_INVALID_HANDLE;
  if (!writable_) return kErrorAccessDenied;
  const std::wstring wideName = win::Widen(name);
  std::string bytes;
  if (IsTextType(type)) {
    const std::wstring text = win::Widen(data);
    // The registry wants the size of a text value in bytes with the terminator counted: "ab" is
    // stored as (2 + 1) * 2 = 6 bytes.
    bytes.assign(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
  } else {
    bytes.assign(data);
  }
  return static_cast<int>(RegSetValueExW(static_cast<HKEY>(key_), wideName.c_str(), 0, type,
                                         reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
}

// Resets both fields, so a second call, such as the destructor's after an explicit Close, does
// nothing.
void StoreKey::Close() {
  if (key_ != nullptr) RegCloseKey(static_cast<HKEY>(key_));
  key_ = nullptr;
  writable_ = false;
}

}  // namespace quarrow::platform
