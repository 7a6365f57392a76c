/*
 * Mounts a file system while the base class's arguments are evaluated, so ScopedMount receives
 * just the outcome as an errno and owns the detaching.
 */
#include "support/scoped_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quarrow::testsupport {
namespace {

// Returns its argument so that the directory is made inside the mount call's own argument list. A
// failure is left for mount to report.
const std::string& MadeDirectory(const std::string& where) {
  std::error_code ignored;
  std::filesystem::create_directories(where, ignored);
  return where;
}

int MountError(int result) { return result == 0 ? 0 : errno; }

}  // namespace

ScopedMount::ScopedMount(const std::string& where, int error, const char* what)
    : where_(where), mounted_(error == 0) {
  if (!mounted_) error_ = std::string("cannot ") + what + " here: " + std::strerror(error);
}

ScopedMount::~ScopedMount() {
  // Skipped after a failed mount, so that something else mounted there stays in place.
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

TmpfsMount::TmpfsMount(const std::string& where)
    : ScopedMount(where, MountError(mount("quarrow-test", MadeDirectory(where).c_str(), "tmpfs", 0, "size=1m")),
                  "mount a tmpfs") {}

BindMount::BindMount(const std::string& source, const std::string& where)
    : ScopedMount(where, MountError(mount(source.c_str(), MadeDirectory(where).c_str(), nullptr, MS_BIND, nullptr)),
                  "bind-mount") {}

}  // namespace quarrow::testsupport
