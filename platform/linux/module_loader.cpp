// Loads an embedded shared object through memfd_create + dlopen.
#include "platform/module_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/file_io.h"
#include "base/owned_fd.h"

namespace quarrow::platform {

namespace {

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

}  // namespace

ModuleEntry LoadModuleFromMemory(std::span<const unsigned char> image, const char* moduleName,
                                 const char* entryName) {
  ModuleEntry result;
  if (image.empty()) {
    result.error = "the module image is empty";
    return result;
  }
  // MFD_CLOEXEC: programs the module starts must not inherit its image.
  OwnedFd fd(::memfd_create(moduleName, MFD_CLOEXEC));
  if (fd.get() < 0) {
    result.error = ErrnoText("memfd_create", errno);
    return result;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  if (const int err = WriteAll(fd.get(), bytes); err != 0) {
    result.error = ErrnoText("writing the module image", err);
    return result;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  // RTLD_LOCAL: the module's symbols serve the module alone. RTLD_NOW: an
  // unresolved symbol fails here, with a message, instead of mid-run.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    result.error = std::string("dlopen: ") + (why != nullptr ? why : "unknown error");
    return result;
  }
  ::dlerror();
  void* entry = ::dlsym(handle, entryName);
  if (entry == nullptr) {
    const char* why = ::dlerror();
    result.error = std::string("dlsym ") + entryName + ": " + (why != nullptr ? why : "no such symbol");
    ::dlclose(handle);
    return result;
  }
  // The loader records the module under the /proc/self/fd path; keeping the
  // descriptor open keeps that name valid for anything that later reads the
  // module's file by it (a sanitizer's symbolizer, a debugger). It closes on
  // exec and goes with the process.
  fd.release();
  result.address = entry;
  return result;
}

}  // namespace quarrow::platform
