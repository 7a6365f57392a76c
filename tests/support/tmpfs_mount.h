// A tmpfs mounted on a directory (made if missing) and detached again at
// the end. Mounting needs privilege a container or a plain user lacks:
//
//   TmpfsMount fs(dir.path() + "/vol");
//   if (!fs.mounted()) QUARROW_CANNOT_RUN(fs.error());
#pragma once

#include <string>

namespace quarrow::testsupport {

class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& where);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount failed; empty once it is mounted.
  const std::string& error() const { return error_; }

 private:
  std::string where_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace quarrow::testsupport
