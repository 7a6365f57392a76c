// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
//
//   quarrow::testsupport::TempDir dir;
//   dir.path(), dir.Write("sub/name", "bytes"), dir.MakeDir("folder")
#pragma once

#include <sys/types.h>

#include <string>

namespace quarrow::testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when no directory could be made.
  const std::string& path() const { return path_; }

  // Creates (or replaces) a file below the directory, with any folders on
  // the way; returns its path.
  std::string Write(const std::string& name, const std::string& bytes = "x") const;

  std::string MakeDir(const std::string& name, mode_t mode = 0755) const;

 private:
  std::string path_;
};

}  // namespace quarrow::testsupport
