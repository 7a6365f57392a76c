// Which GDK backend the window uses. With an X11 display named (on a
// Wayland desktop that is XWayland) the window opens through X11 first: its
// remembered position can only be restored there, and the close requests
// to other programs' windows go through X11 anyway. With only a Wayland
// display named it opens natively. A GDK_BACKEND the user set is left to
// GDK. Pure logic, no OS call.
#pragma once

#include <string>

#include "platform/display_env.h"

namespace quarrow::host {

// The backends for gdk_set_allowed_backends, in order; "" to leave GDK's
// own choice alone.
std::string GdkBackendOrder(const platform::NamedDisplays& displays);

}  // namespace quarrow::host
