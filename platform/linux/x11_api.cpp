/*
 * Fills a table of Xlib function pointers by name at run time, which the window code then calls
 * through.
 */
#include "platform/linux/x11_api.h"

#include "platform/linux/late_library.h"

namespace quarrow::platform {

// OpenPrivateDisplay checks this result for null, and X() later dereferences it unchecked, so
// repeated calls must keep giving the same answer.
const X11Api* LoadX11() {
  return detail::LoadLateLibraryOnce<X11Api>("libX11.so.6", [](void* library, X11Api& api) {
    using detail::BindEntry;
    // The && chain stops at the first name that fails to bind and makes the lambda return false. A
    // member added to X11Api needs its own BindEntry here, or it stays nullptr.
    return BindEntry(library, "XOpenDisplay", api.OpenDisplay) &&
           BindEntry(library, "XCloseDisplay", api.CloseDisplay) &&
           BindEntry(library, "XESetWireToError", api.SetWireToError) && BindEntry(library, "XFree", api.Free) &&
           BindEntry(library, "XInternAtom", api.InternAtom) && BindEntry(library, "XInternAtoms", api.InternAtoms) &&
           BindEntry(library, "XQueryTree", api.QueryTree) &&
           BindEntry(library, "XGetWindowProperty", api.GetWindowProperty) &&
           BindEntry(library, "XGetWindowAttributes", api.GetWindowAttributes) &&
           BindEntry(library, "XGetWMProtocols", api.GetWMProtocols) &&
           BindEntry(library, "XSendEvent", api.SendEvent) && BindEntry(library, "XSync", api.Sync);
  });
}

}  // namespace quarrow::platform
