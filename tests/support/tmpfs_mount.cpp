/*
 * Makes a directory, mounts a 1 MiB tmpfs on it and detaches it on destruction if the mount
 * succeeded.
 */
#include "support/tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quarrow::testsupport {

TmpfsMount::TmpfsMount(const std::string& where) : where_(where) {
  // Not reported here: without the directory mount fails too, and its errno fills error_.
  std::error_code ignored;
  std::filesystem::create_directories(where_, ignored);
  mounted_ = mount("quarrow-test", where_.c_str(), "tmpfs", 0, "size=1m") == 0;
  if (!mounted_) error_ = "cannot mount a tmpfs here: " + std::string(std::strerror(errno));
}

TmpfsMount::~TmpfsMount() {
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

}  // namespace quarrow::testsupport
