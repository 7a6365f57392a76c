/*
 * Keeps the window's placement, remember switches and zoom as DWORD values under one per-user key.
 * Each method opens the key for itself and holds no state between calls, so a read sees what was
 * last stored. Reads fall back to defaults or nullopt when the key or a value is missing; writes
 * create the key first. Coordinates pass through uint32_t both ways, which keeps negative
 * positions intact.
 */
#include "host/gtk/host_settings.h"

#include "uiservice/registry.h"

namespace quarrow::host {

namespace {

using quarrow::ui::CRegistry;
using quarrow::ui::RegistryRoot;

// A value that exists as a DWORD of 4 bytes.
std::optional<uint32_t> ReadDword(CRegistry& key, const char* name) {
  uint32_t value = 0;
  // Holds the buffer's capacity going in and the stored size coming out, hence the check after the
  // call.
  uint32_t size = sizeof value;
  uint32_t type = 0;
  if (key.QueryValue(name, &value, size, type) != 0) return std::nullopt;
  if (type != quarrow::ui::REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

}  // namespace

WindowPrefs HostSettings::ReadWindowPrefs() const {
  WindowPrefs prefs;
  CRegistry key;
  if (!key.OpenKey(RegistryRoot::CurrentUser, key_)) return prefs;
  if (auto v = ReadDword(key, "SaveWinSize"); v && *v == 0) prefs.saveSize = false;
  if (auto v = ReadDword(key, "SaveWinPos"); v && *v == 0) prefs.savePos = false;
  return prefs;
}

void HostSettings::WriteWindowPrefs(const WindowPrefs& prefs) const {
  CRegistry key;
  if (!key.CreateKey(RegistryRoot::CurrentUser, key_)) return;
  key.SetDword("SaveWinSize", prefs.saveSize ? 1 : 0);
  key.SetDword("SaveWinPos", prefs.savePos ? 1 : 0);
}

std::optional<PlacementRecord> HostSettings::ReadPlacement() const {
  CRegistry key;
  if (!key.OpenKey(RegistryRoot::CurrentUser, key_)) return std::nullopt;
  PlacementRecord record;
  const auto x = ReadDword(key, "WinX");
  const auto y = ReadDword(key, "WinY");
  // A position needs both halves; one alone is ignored. A stored 0xFFFFFFF6 reads back as -10.
  if (x && y) {
    record.x = static_cast<int32_t>(*x);
    record.y = static_cast<int32_t>(*y);
    record.positionValid = true;
  }
  const auto w = ReadDword(key, "WinW");
  const auto h = ReadDword(key, "WinH");
  if (w && h && *w != 0 && *h != 0) {
    record.width = static_cast<int32_t>(*w);
    record.height = static_cast<int32_t>(*h);
    record.sizeValid = true;
  }
  // WinMax: any non-zero value counts, whatever its type or size.
  uint32_t raw[2] = {};
  uint32_t size = sizeof raw;
  uint32_t type = 0;
  if (key.QueryValue("WinMax", raw, size, type) == 0) {
    // Stops at the stored size or the end of the buffer, whichever comes first.
    for (uint32_t i = 0; i < size && i < sizeof raw; ++i)
      if (reinterpret_cast<const unsigned char*>(raw)[i] != 0) record.maximized = true;
  }
  // WinMax alone does not make a record: without a position or size it is dropped.
  if (!record.positionValid && !record.sizeValid) return std::nullopt;
  return record;
}

void HostSettings::SavePlacement(const WinRect& restored, bool maximized, const WindowPrefs& prefs) const {
  if (!prefs.saveSize && !prefs.savePos) return;
  // An empty rectangle would replace a usable size, so nothing is written.
  if (restored.width <= 0 || restored.height <= 0) return;
  CRegistry key;
  if (!key.CreateKey(RegistryRoot::CurrentUser, key_)) return;
  // Values of a switch that is off are left as stored, not deleted.
  if (prefs.savePos) {
    key.SetDword("WinX", static_cast<uint32_t>(restored.x));
    key.SetDword("WinY", static_cast<uint32_t>(restored.y));
  }
  if (prefs.saveSize) {
    key.SetDword("WinW", static_cast<uint32_t>(restored.width));
    key.SetDword("WinH", static_cast<uint32_t>(restored.height));
    // The maximised state belongs to the size switch: with only savePos on it is not updated.
    key.SetDword("WinMax", maximized ? 1 : 0);
  }
}

std::optional<uint32_t> HostSettings::ReadZoomPermille() const {
  CRegistry key;
  if (!key.OpenKey(RegistryRoot::CurrentUser, key_)) return std::nullopt;
  return ReadDword(key, "ZoomPermille");
}

void HostSettings::SaveZoom(double zoom) const {
  CRegistry key;
  if (!key.CreateKey(RegistryRoot::CurrentUser, key_)) return;
  key.SetDword("ZoomPermille", ZoomToPermille(zoom));
}

}  // namespace quarrow::host
