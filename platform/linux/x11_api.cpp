#include "platform/linux/x11_api.h"

#include <mutex>

#include "platform/linux/late_library.h"

namespace quarrow::platform {

const X11Api* LoadX11() {
  static X11Api api;
  static const X11Api* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    using detail::BindEntry;
    void* library = detail::OpenLateLibrary("libX11.so.6");
    if (library == nullptr) return;
    const bool complete =
        BindEntry(library, "XOpenDisplay", api.OpenDisplay) && BindEntry(library, "XCloseDisplay", api.CloseDisplay) &&
        BindEntry(library, "XESetWireToError", api.SetWireToError) && BindEntry(library, "XFree", api.Free) &&
        BindEntry(library, "XInternAtom", api.InternAtom) && BindEntry(library, "XInternAtoms", api.InternAtoms) &&
        BindEntry(library, "XQueryTree", api.QueryTree) &&
        BindEntry(library, "XGetWindowProperty", api.GetWindowProperty) &&
        BindEntry(library, "XGetWindowAttributes", api.GetWindowAttributes) &&
        BindEntry(library, "XGetWMProtocols", api.GetWMProtocols) && BindEntry(library, "XSendEvent", api.SendEvent) &&
        BindEntry(library, "XSync", api.Sync);
    if (complete) loaded = &api;
  });
  return loaded;
}

}  // namespace quarrow::platform
