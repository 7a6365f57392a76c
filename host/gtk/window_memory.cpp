/*
 * Carries placement, switches and zoom between the window and the settings store. The switches are
 * held in a copy that Recall or SetPrefs fills and SavePlacement then uses, so a save before
 * either of them runs under the defaults of WindowPrefs.
 */
#include "host/gtk/window_memory.h"

namespace quarrow::host {

InitialPlacement WindowMemory::Recall(const std::vector<MonitorArea>& monitors, const WinRect& primaryScreen) {
  prefs_ = settings_.ReadWindowPrefs();
  return ComputeInitialPlacement(settings_.ReadPlacement(), prefs_.saveSize, prefs_.savePos, limits_, monitors,
                                 primaryScreen);
}

void WindowMemory::SavePlacement(const WinRect& restored, bool maximized) const {
  settings_.SavePlacement(restored, maximized, prefs_);
}

void WindowMemory::SetPrefs(const WindowPrefs& prefs) {
  prefs_ = prefs;
  settings_.WriteWindowPrefs(prefs_);
}

std::optional<double> WindowMemory::RecallZoom() const {
  if (const auto permille = settings_.ReadZoomPermille()) return PermilleToZoom(*permille);
  return std::nullopt;
}

void WindowMemory::SaveZoom(double zoom) const { settings_.SaveZoom(zoom); }

}  // namespace quarrow::host
