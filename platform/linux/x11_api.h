// libX11, loaded the first time a window look-up needs an X server. Most
// command-line runs never talk to one, and mapping the library and the
// five it pulls in would cost every run before main.
#pragma once

// Xlibint.h (for XESetWireToError) defines min and max as macros; they go
// straight away.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
// clang-format on
#undef min
#undef max

namespace quarrow::platform {

// The libX11 entry points this program uses.
struct X11Api {
  decltype(&::XOpenDisplay) OpenDisplay = nullptr;
  decltype(&::XCloseDisplay) CloseDisplay = nullptr;
  decltype(&::XESetWireToError) SetWireToError = nullptr;
  decltype(&::XFree) Free = nullptr;
  decltype(&::XInternAtom) InternAtom = nullptr;
  decltype(&::XInternAtoms) InternAtoms = nullptr;
  decltype(&::XQueryTree) QueryTree = nullptr;
  decltype(&::XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XGetWMProtocols) GetWMProtocols = nullptr;
  decltype(&::XSendEvent) SendEvent = nullptr;
  decltype(&::XSync) Sync = nullptr;
};

// Loads libX11 once; nullptr when it cannot be loaded or lacks an entry
// point (then no window can be looked up, as without a display).
const X11Api* LoadX11();

}  // namespace quarrow::platform
