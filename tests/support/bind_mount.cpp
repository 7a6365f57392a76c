/*
 * Bind-mounts one folder on another, which is made if missing; the destructor detaches only a
 * mount that succeeded.
 */
#include "support/bind_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quarrow::testsupport {

BindMount::BindMount(const std::string& source, const std::string& where) : where_(where) {
  std::error_code ignored;
  // A failure here is not reported by itself: the mount that follows then fails and sets the
  // error.
  std::filesystem::create_directories(where_, ignored);
  mounted_ = mount(source.c_str(), where_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  if (!mounted_) error_ = "cannot bind-mount here: " + std::string(std::strerror(errno));
}

BindMount::~BindMount() {
  // MNT_DETACH works even while the folder is in use.
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

}  // namespace quarrow::testsupport
