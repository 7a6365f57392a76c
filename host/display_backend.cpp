/*
 * Returns the first matching backend order; x11 brings wayland as second choice even when
 * displays.wayland is empty.
 */
#include "host/display_backend.h"

namespace quarrow::host {

std::string GdkBackendOrder(const platform::NamedDisplays& displays) {
  if (!displays.gdkBackend.empty()) return {};
  if (!displays.x11.empty()) return "x11,wayland";
  if (!displays.wayland.empty()) return "wayland";
  return {};
}

}  // namespace quarrow::host
