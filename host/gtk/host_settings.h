// The host's window values under its settings key ("Software\Tamsel\" +
// application name): placement, the two remember switches and the zoom.
// Failures to read or write are silent: defaults apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/window_placement.h"

namespace quarrow::host {

struct WindowPrefs {
  bool saveSize = true;
  bool savePos = true;
};

class HostSettings {
 public:
  explicit HostSettings(std::string key) : key_(std::move(key)) {}

  // Each switch is on unless stored as a DWORD equal to 0.
  WindowPrefs ReadWindowPrefs() const;
  void WriteWindowPrefs(const WindowPrefs& prefs) const;

  // nullopt when neither the position nor the size is valid.
  std::optional<PlacementRecord> ReadPlacement() const;
  // The restored rectangle and whether the window was maximised; only the
  // parts whose switch is on are written.
  void SavePlacement(const WinRect& restored, bool maximized, const WindowPrefs& prefs) const;

  std::optional<uint32_t> ReadZoomPermille() const;
  void SaveZoom(double zoom) const;

 private:
  std::string key_;
};

}  // namespace quarrow::host
