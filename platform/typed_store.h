// The per-user typed value store that stands in for the registry.
//
// Layout: a store root folder holds one folder per key; key "A\B\C" is the
// folder <root>/A/B/C. A key's values live in the file ".values" inside its
// folder; subkeys are its subfolders. Besides ".values" a key folder may hold
// ".lock" (the writers' flock target), ".values.tmp.<unique>" (a replacement
// being written) and ".values.corrupt" (an unreadable value file kept aside,
// or ".values.corrupt.<unique>" when that name is taken by something it
// cannot replace).
// Key name components therefore may not begin with '.', and may not be
// empty, contain '/' or NUL, or exceed 255 bytes: a key name can never leave
// the store folder. Symbolic links inside the store are not followed.
//
// Roots:
//   CurrentUser   $XDG_CONFIG_HOME/quarrow/registry (default ~/.config/...),
//                 readable and writable.
//   LocalMachine  <first entry of $XDG_CONFIG_DIRS, default /etc/xdg>/
//                 quarrow/registry, read only: users cannot write a
//                 machine-wide store, so creating keys or writing values
//                 there answers "access denied" (5).
//
// The value file is text, one value per line, framed by a versioned header
// and a trailer that counts the values, so a truncated file is recognised:
//
//   quarrow-typed-store 1
//   dword IncludeHandles 1
//   sz Greeting hello%20world
//   hex(3) Blob 00ff10
//   end 3
//
// "dword" is a 4-byte value of type 4 in decimal; "sz"/"expand_sz" are text
// of types 1/2 with '%', white space, control and non-ASCII bytes written as
// %XX; "hex(T)" is any other type or size as hex bytes. Value names use the
// same %XX form; an empty name or empty data is an empty field. Names are
// case-sensitive.
//
// Writes take an exclusive flock on ".lock", remove temporaries that a
// writer which died left behind, read the current file, change one value,
// write a new temporary (created exclusively under a name of its own, so no
// leftover of any kind stands in its way), fsync it, rename it over
// ".values" and fsync the folder: readers (who take no lock) see the old or
// the new file, never a mix, and concurrent writers (threads or processes)
// never lose each other's values. A value file that is missing its header
// or trailer, has a malformed line or is no regular file reads as "no
// values"; the next write first moves it aside to ".values.corrupt" (an
// empty folder is simply removed) and then starts a fresh file, so nothing
// is destroyed silently and no leftover blocks writing for good.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quarrow::platform {

enum class StoreRoot { CurrentUser, LocalMachine };

struct StoredValue {
  uint32_t type = 0;
  std::string data;  // raw bytes; text types hold UTF-8 without a terminator
};

// The value file's text form (pure functions, no file access).
using ValueMap = std::map<std::string, StoredValue>;
std::string SerializeValues(const ValueMap& values);
// False when the text is not a complete value file of this format.
bool ParseValues(std::string_view text, ValueMap& values);

// Store root folder of a root; empty when it cannot be determined (no
// usable $XDG_CONFIG_HOME and no home folder).
std::string StoreRootFolder(StoreRoot root);

// True when every backslash-separated component of keyPath is a valid key
// name (see above). The empty path names the root itself.
bool IsValidKeyPath(std::string_view keyPath);

// An open key: owns a descriptor of the key's folder, so it keeps naming
// the same key while it is open. Move-only; closes on destruction.
class StoreKey {
 public:
  StoreKey() = default;
  ~StoreKey();
  StoreKey(const StoreKey&) = delete;
  StoreKey& operator=(const StoreKey&) = delete;
  StoreKey(StoreKey&& other) noexcept;
  StoreKey& operator=(StoreKey&& other) noexcept;

  // Opens keyPath under root; with create, missing folders are made (0700).
  // Returns 0 or an error code: 2 no such key, 87 invalid key path,
  // 5 access denied (also for create under LocalMachine), others mapped
  // from errno.
  static int Open(StoreRoot root, std::string_view keyPath, bool create, StoreKey& out);

#ifdef _WIN32
  bool isOpen() const { return key_ != nullptr; }
#else
  bool isOpen() const { return dirFd_ >= 0; }
#endif
  bool writable() const { return writable_; }

  // 0 and the value, or 2 when the value is absent (or the file is
  // unusable), or another error code when the file cannot be read.
  int ReadValue(std::string_view name, StoredValue& out) const;

  // Sets one value, keeping every other value of the key. 0 or an error.
  int WriteValue(std::string_view name, uint32_t type, std::string_view data) const;

  void Close();

 private:
#ifdef _WIN32
  void* key_ = nullptr;  // an open HKEY
#else
  int dirFd_ = -1;
#endif
  bool writable_ = false;
};

}  // namespace quarrow::platform
