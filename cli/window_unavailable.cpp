/*
 * Builds the line shown when no window can open; its middle part depends on whether a display was
 * named.
 */
#include "cli/window_unavailable.h"

#include "base/messages.h"
#include "cli/control_escape.h"

namespace quarrow::cli {

std::string WindowUnavailableLine(const platform::NamedDisplays& displays) {
  std::string line = messages::WindowUnavailableStart();
  if (!displays.any()) {
    line += messages::NoDisplayNamed();
  } else {
    line += messages::DisplayConnectFailedStart();
    if (!displays.x11.empty()) line += "DISPLAY=" + Shown(displays.x11);
    // The separator needs both names, so a single display is printed without one.
    if (!displays.x11.empty() && !displays.wayland.empty()) line += messages::DisplayListSeparator();
    if (!displays.wayland.empty()) line += "WAYLAND_DISPLAY=" + Shown(displays.wayland);
    line += messages::DisplayConnectFailedEnd();
  }
  return line + messages::WindowUnavailableHint();
}

}  // namespace quarrow::cli
