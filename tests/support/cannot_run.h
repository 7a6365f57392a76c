// A test that cannot run on this machine (not root, no /dev/fuse, a helper
// or tool missing) says why and stops:
//
//   if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
//
// Elsewhere it is skipped with that reason. Under CI=true it fails instead:
// a green CI run has to mean that every test ran.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace quarrow::testsupport {

inline bool SkipsAreFailures() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace quarrow::testsupport

#define QUARROW_CANNOT_RUN(reason)                                              \
  do {                                                                          \
    if (::quarrow::testsupport::SkipsAreFailures())                             \
      GTEST_FAIL() << "cannot run, and CI=true allows no skip: " << (reason);   \
    else                                                                        \
      GTEST_SKIP() << (reason);                                                 \
  } while (false)
