/*
 * Reads and writes typed values under one current key, on top of StoreKey. OpenKey and CreateKey
 * both go through Assign, which replaces the current key only on success. While no key has been
 * opened, each read or write opens the LocalMachine root for that call alone. Key paths and names
 * are checked as UTF-8 before they reach the store.
 */
#include "uiservice/registry.h"

#include <cstring>
#include <string>

#include "base/error_codes.h"
#include "base/text_utf16.h"

namespace quarrow::ui {

namespace {

using platform::StoredValue;
using platform::StoreKey;
using platform::StoreRoot;

StoreRoot ToStoreRoot(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? StoreRoot::CurrentUser : StoreRoot::LocalMachine;
}

// Key paths and value names must be valid UTF-8, as a strict conversion to
// the system's text form would demand.
bool IsValidUtf8(std::string_view text) {
  // Each step moves on by the length of the decoded character, and the first invalid one ends the
  // check. Empty text is valid.
  for (std::size_t pos = 0; pos < text.size();) {
    const text::DecodedChar c = text::DecodeUtf8(text, pos);
    if (!c.valid) return false;
    pos += c.bytes;
  }
  return true;
}

}  // namespace

CRegistry::~CRegistry() {
  if (handle_ && owned_) handle_->Close();
  handle_.reset();
  owned_ = false;
}

bool CRegistry::OpenKey(RegistryRoot root, std::string_view subKey) { return Assign(root, subKey, false); }

bool CRegistry::CreateKey(RegistryRoot root, std::string_view subKey) { return Assign(root, subKey, true); }

bool CRegistry::Assign(RegistryRoot root, std::string_view subKey, bool create) {
  if (!IsValidUtf8(subKey)) return false;
  // Opened into a local first, so a failed attempt leaves the current key usable.
  StoreKey key;
  if (StoreKey::Open(ToStoreRoot(root), subKey, create, key) != kErrorSuccess) return false;
  handle_ = std::move(key);  // a key opened before is closed here
  owned_ = true;
  return true;
}

// The result may point into scratch, so the caller must keep scratch alive while it uses the
// pointer. Null means the root could not be opened.
const StoreKey* CRegistry::Current(StoreKey& scratch) const {
  if (handle_) return &*handle_;
  if (StoreKey::Open(StoreRoot::LocalMachine, "", false, scratch) != kErrorSuccess) return nullptr;
  return &scratch;
}

int32_t CRegistry::QueryValue(std::string_view name, void* data, uint32_t& size, uint32_t& type) {
  if (!IsValidUtf8(name)) return kErrorInvalidParameter;
  StoreKey scratch;
  const StoreKey* key = Current(scratch);
  if (key == nullptr) return kErrorFileNotFound;
  StoredValue value;
  // On this and the earlier error returns size and type keep the caller's values; after it both
  // are set.
  if (const int rc = key->ReadValue(name, value); rc != kErrorSuccess) return rc;
  type = value.type;
  // A null data counts as no room whatever size says, so nothing is copied through it and a text
  // value answers with the size needed.
  const uint32_t capacity = data == nullptr ? 0 : size;

  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    // Text ends at its first NUL and comes back terminated.
    std::string_view textValue = value.data;
    // Cut before the UTF-8 check, so bytes after the first NUL do not matter. Without a NUL, find
    // gives npos and the whole text is kept.
    textValue = textValue.substr(0, textValue.find('\0'));
    if (!IsValidUtf8(textValue)) {
      size = 0;
      return kErrorInvalidData;
    }
    // The NUL counts: "File" needs 5 bytes, so a buffer of 4 gets kErrorMoreData with size 5 and
    // nothing is written.
    const std::size_t needed = textValue.size() + 1;
    if (needed > capacity) {
      size = static_cast<uint32_t>(needed);
      return kErrorMoreData;
    }
    std::memcpy(data, textValue.data(), textValue.size());
    static_cast<char*>(data)[textValue.size()] = '\0';
    size = static_cast<uint32_t>(needed);
    return kErrorSuccess;
  }

  // Other types: raw bytes; a value larger than the buffer is not read.
  size = static_cast<uint32_t>(value.data.size());
  if (value.data.size() > capacity) return kErrorMoreData;
  // An empty value succeeds even with a null data, and memcpy must not be given a null pointer,
  // not even for zero bytes.
  if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
  return kErrorSuccess;
}

bool CRegistry::SetDword(std::string_view name, uint32_t value) {
  if (!IsValidUtf8(name)) return false;
  StoreKey scratch;
  const StoreKey* key = Current(scratch);
  if (key == nullptr) return false;
  // The four bytes are in the machine's own order; ReadDword in settings.cpp copies them back the
  // same way.
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return key->WriteValue(name, REG_DWORD, bytes) == kErrorSuccess;
}

}  // namespace quarrow::ui
