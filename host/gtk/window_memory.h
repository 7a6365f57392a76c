// What the window remembers between runs: its placement, kept only as far
// as the two remember switches allow, and the page's zoom. The switches
// are read when the window is made and changed only when the page asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/gtk/host_settings.h"
#include "host/window_placement.h"

namespace quarrow::host {

class WindowMemory {
 public:
  WindowMemory(std::string settingsKey, const PlacementLimits& limits) : settings_(std::move(settingsKey)), limits_(limits) {}

  // Reads the switches and the stored placement: where the window starts.
  InitialPlacement Recall(const std::vector<MonitorArea>& monitors, const WinRect& primaryScreen);
  const PlacementLimits& Limits() const { return limits_; }

  // The restored rectangle and the maximised state, under the switches.
  void SavePlacement(const WinRect& restored, bool maximized) const;

  const WindowPrefs& Prefs() const { return prefs_; }
  // Changes the switches and stores them.
  void SetPrefs(const WindowPrefs& prefs);

  std::optional<double> RecallZoom() const;
  void SaveZoom(double zoom) const;

 private:
  HostSettings settings_;
  PlacementLimits limits_;
  WindowPrefs prefs_;
};

}  // namespace quarrow::host
