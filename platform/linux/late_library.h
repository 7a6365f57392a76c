// Libraries loaded when first needed rather than at start-up: the command
// line loads none of them unless its work calls for it.
#pragma once

#include <dlfcn.h>

#include <mutex>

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

// The entry points of one library, loaded at the first call: Api is a
// struct of function pointers that bindAll(library, api) fills, returning
// false when one is missing. nullptr when the library or an entry point is
// missing. One Api type per library.
template <typename Api, typename BindAll>
const Api* LoadLateLibraryOnce(const char* soname, BindAll bindAll) {
  static Api api;
  static const Api* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [&] {
    void* library = OpenLateLibrary(soname);
    if (library != nullptr && bindAll(library, api)) loaded = &api;
  });
  return loaded;
}

}  // namespace quarrow::platform::detail
