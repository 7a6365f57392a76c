// A file system mounted on a directory (made if missing) for a test and
// detached again at the end. Mounting needs privilege a container or a
// plain user lacks:
//
//   TmpfsMount fs(dir.path() + "/vol");
//   if (!fs.mounted()) QUARROW_CANNOT_RUN(fs.error());
//   BindMount bound(dir.path() + "/vol", dir.path() + "/elsewhere");
#pragma once

#include <string>

namespace quarrow::testsupport {

class ScopedMount {
 public:
  ~ScopedMount();
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount failed; empty once it is mounted.
  const std::string& error() const { return error_; }

 protected:
  // error: 0 once mounted, else the errno of the mount; what names the
  // mount in the error text, as in "cannot mount a tmpfs here".
  ScopedMount(const std::string& where, int error, const char* what);

 private:
  std::string where_;
  bool mounted_ = false;
  std::string error_;
};

// A small tmpfs.
class TmpfsMount : public ScopedMount {
 public:
  explicit TmpfsMount(const std::string& where);
};

// source bound on where.
class BindMount : public ScopedMount {
 public:
  BindMount(const std::string& source, const std::string& where);
};

}  // namespace quarrow::testsupport
