// The tool's two remembered choices, kept in the per-user store under
// "Software\Tamsel\Orvanta": IncludeHandles (0/1) and HandleTimeoutMs.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrow::ui {

inline constexpr std::string_view kSettingsKey = "Software\\Tamsel\\Orvanta";
inline constexpr std::string_view kSettingIncludeHandles = "IncludeHandles";
inline constexpr std::string_view kSettingHandleTimeoutMs = "HandleTimeoutMs";
inline constexpr uint32_t kDefaultHandleTimeoutMs = 8000;
inline constexpr uint32_t kMinHandleTimeoutMs = 500;
inline constexpr uint32_t kMaxHandleTimeoutMs = 120000;

// The result table's column widths in pixels, one DWORD each, stored only
// once the user has resized that column; a width outside the range is
// clamped when stored.
inline constexpr std::string_view kColumnWidthSettings[] = {
    "ColWidthFile", "ColWidthName",   "ColWidthPid",   "ColWidthHow",    "ColWidthType",
    "ColWidthRestart", "ColWidthStart", "ColWidthHandle", "ColWidthSource", "ColWidthExe"};
inline constexpr uint32_t kMinColumnWidth = 32;
inline constexpr uint32_t kMaxColumnWidth = 2000;

// Fills both outputs from the store; anything missing, of the wrong type or
// size, or unreadable leaves the default (false, 8000). A stored time-out
// outside 500..120000 is clamped. Never fails: returns true.
bool LoadSettings(bool& includeHandles, uint32_t& handleTimeoutMs);

// The stored column widths by setting name, in kColumnWidthSettings order;
// a width that is absent or unusable is left out.
std::vector<std::pair<std::string_view, uint32_t>> LoadColumnWidths();

// Stores one DWORD under the settings key, creating the key when needed;
// true when it was stored.
bool SaveSetting(std::string_view name, uint32_t value);

}  // namespace quarrow::ui
