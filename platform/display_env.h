// The displays the environment names for a window.
#pragma once

#include <string>

namespace quarrow::platform {

struct NamedDisplays {
  std::string x11;      // $DISPLAY
  std::string wayland;  // $WAYLAND_DISPLAY
  std::string gdkBackend;  // $GDK_BACKEND: the user's own choice of GDK backend
  bool any() const { return !x11.empty() || !wayland.empty(); }
};

// Empty members for variables that are unset or empty.
NamedDisplays DisplaysFromEnvironment();

}  // namespace quarrow::platform
