// Libraries loaded when first needed rather than at start-up: the command
// line loads none of them unless its work calls for it.
#pragma once

#include <dlfcn.h>

namespace quarrow::platform::detail {

// Opens a library for the rest of the process (never closed: libraries
// such as libX11 keep process-wide state). nullptr when it is missing.
inline void* OpenLateLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Looks name up in library and stores it in slot; false when it is absent.
template <typename Fn>
bool BindEntry(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  return slot != nullptr;
}

}  // namespace quarrow::platform::detail
