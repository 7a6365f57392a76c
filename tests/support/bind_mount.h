// A directory bind-mounted on another one (made if missing) and detached
// again at the end; needs the same privilege as a tmpfs mount:
//
//   BindMount bound(dir.path() + "/vol", dir.path() + "/elsewhere");
//   if (!bound.mounted()) QUARROW_CANNOT_RUN(bound.error());
#pragma once

#include <string>

namespace quarrow::testsupport {

class BindMount {
 public:
  BindMount(const std::string& source, const std::string& where);
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount failed; empty once it is mounted.
  const std::string& error() const { return error_; }

 private:
  std::string where_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace quarrow::testsupport
