// Loads an embedded shared object through memfd_create + dlopen.
#include "platform/module_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarrow::platform {

namespace {

class FdOwner {
 public:
  explicit FdOwner(int fd) : fd_(fd) {}
  FdOwner(const FdOwner&) = delete;
  FdOwner& operator=(const FdOwner&) = delete;
  ~FdOwner() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor over for good; it is no longer closed here.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

bool WriteAll(int fd, std::span<const unsigned char> bytes, int& err) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ModuleEntry LoadModuleFromMemory(std::span<const unsigned char> image, const char* moduleName,
                                 const char* entryName) {
  ModuleEntry result;
  if (image.empty()) {
    result.error = "the module image is empty";
    return result;
  }
  // MFD_CLOEXEC: programs the module starts must not inherit its image.
  FdOwner fd(::memfd_create(moduleName, MFD_CLOEXEC));
  if (fd.get() < 0) {
    result.error = ErrnoText("memfd_create", errno);
    return result;
  }
  int err = 0;
  if (!WriteAll(fd.get(), image, err)) {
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
