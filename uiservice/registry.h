// CRegistry: a small key wrapper over the per-user typed value store
// (platform/typed_store.h). Key paths ("Software\Tamsel\Orvanta") and value
// names are UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/typed_store.h"

namespace quarrow::ui {

// Registry value types.
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// A stored text value that is not valid UTF-8 cannot be converted.
inline constexpr int32_t kErrorInvalidData = 13;

enum class RegistryRoot { CurrentUser, LocalMachine };

class CRegistry {
 public:
  // The current key starts as the predefined LocalMachine root, which is
  // read only on this system (see platform/typed_store.h).
  CRegistry() = default;
  virtual ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Opens an existing key (read and write under CurrentUser, read only
  // under LocalMachine). On success the key becomes the current key, and a
  // key this object opened before is closed.
  bool OpenKey(RegistryRoot root, std::string_view subKey);
  // Opens or creates the key; fails under LocalMachine.
  bool CreateKey(RegistryRoot root, std::string_view subKey);

  // Reads a value into data (size bytes). On return size holds the bytes of
  // data (or the bytes needed when the answer is 234) and type the value
  // type. Text values (REG_SZ, REG_EXPAND_SZ) come back as UTF-8 with a
  // terminating NUL; others as their raw bytes. Returns 0, 2 (absent),
  // 234 (buffer too small), 13 (text not valid UTF-8) or another error.
  // data may be null when size is 0.
  int32_t QueryValue(std::string_view name, void* data, uint32_t& size, uint32_t& type);

  // Writes a REG_DWORD of 4 bytes; true when it was stored.
  bool SetDword(std::string_view name, uint32_t value);

 private:
  bool Assign(RegistryRoot root, std::string_view subKey, bool create);
  // The current key, opening the predefined root on demand.
  const platform::StoreKey* Current(platform::StoreKey& scratch) const;

  std::optional<platform::StoreKey> handle_;  // set once a key was opened
  bool owned_ = false;
};

}  // namespace quarrow::ui
