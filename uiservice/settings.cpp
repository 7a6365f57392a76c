/*
 * Loads and stores the tool's settings as DWORD values under one per-user key. Each function opens
 * its own CRegistry, so nothing is kept between calls. Loading only opens the key and falls back
 * to defaults, while saving creates it if needed.
 */
#include "uiservice/settings.h"

#include <cstring>

#include "base/error_codes.h"
#include "uiservice/registry.h"

namespace quarrow::ui {

namespace {

// A usable setting is a REG_DWORD with at least 4 bytes; anything else
// leaves the caller's default.
bool ReadDword(CRegistry& key, std::string_view name, uint32_t& value) {
  unsigned char buffer[4] = {};
  uint32_t size = sizeof buffer;
  uint32_t type = 0;
  if (key.QueryValue(name, buffer, size, type) != kErrorSuccess) return false;
  // The type must be checked as well: a stored text "abc" with its NUL also fills exactly 4 bytes
  // and reads without error.
  if (type != REG_DWORD || size < sizeof buffer) return false;
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

}  // namespace

bool LoadSettings(bool& includeHandles, uint32_t& handleTimeoutMs) {
  // Set before the key is opened, so the early return already leaves usable values.
  includeHandles = false;
  handleTimeoutMs = kDefaultHandleTimeoutMs;
  CRegistry key;
  if (!key.OpenKey(RegistryRoot::CurrentUser, kSettingsKey)) return true;
  uint32_t value = 0;
  if (ReadDword(key, kSettingIncludeHandles, value)) includeHandles = value != 0;
  if (ReadDword(key, kSettingHandleTimeoutMs, value)) {
    // A stored 100 becomes 500 and 200000 becomes 120000; 8000 stays.
    handleTimeoutMs = value < kMinHandleTimeoutMs   ? kMinHandleTimeoutMs
                      : value > kMaxHandleTimeoutMs ? kMaxHandleTimeoutMs
                                                    : value;
  }
  return true;
}

std::vector<std::pair<std::string_view, uint32_t>> LoadColumnWidths() {
  std::vector<std::pair<std::string_view, uint32_t>> widths;
  CRegistry key;
  if (!key.OpenKey(RegistryRoot::CurrentUser, kSettingsKey)) return widths;
  for (const std::string_view name : kColumnWidthSettings) {
    uint32_t value = 0;
    // Unlike the time-out, a width out of range is left out, not clamped: 20 gives no entry. The
    // names in the result view constants, so they stay valid.
    if (ReadDword(key, name, value) && value >= kMinColumnWidth && value <= kMaxColumnWidth) {
      widths.emplace_back(name, value);
    }
  }
  return widths;
}

bool SaveSetting(std::string_view name, uint32_t value) {
  CRegistry key;
  if (!key.CreateKey(RegistryRoot::CurrentUser, kSettingsKey)) return false;
  // The number is stored unchanged; the load functions apply the ranges.
  return key.SetDword(name, value);
}

}  // namespace quarrow::ui
