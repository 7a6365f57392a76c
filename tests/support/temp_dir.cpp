/*
 * Makes a uniquely named directory and fills it for a test; the destructor removes the whole tree.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quarrow::testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the unique name over the X's in place, so
  // pattern has to be a modifiable string.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quarrow-test-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string full = path_ + "/" + name;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ignored);
  const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (write(fd, bytes.data(), bytes.size()) < 0) {
    }
    close(fd);
  }
  return full;
}

// Makes one level only, unlike Write: the parent has to exist. The umask still narrows mode.
std::string TempDir::MakeDir(const std::string& name, mode_t mode) const {
  const std::string full = path_ + "/" + name;
  mkdir(full.c_str(), mode);
  return full;
}

}  // namespace quarrow::testsupport
