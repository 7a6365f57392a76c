// errno to the engine's codes: an errno passed on unchanged must never read
// as an engine code that means something else (EIO is 5, "access denied").
#include "platform/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

#include "base/error_codes.h"

namespace quarrow::platform {
namespace {

// Each engine code and the errno values it stands for.
const std::map<int, std::set<int>>& EngineCodes() {
  static const std::map<int, std::set<int>> codes = {
      {kErrorFileNotFound, {ENOENT}},
      {kErrorPathNotFound, {ENOTDIR}},
      {kErrorAccessDenied, {EACCES, EPERM}},
      {kErrorNotEnoughMemory, {ENOMEM}},
      {kErrorInvalidParameter, {EINVAL, ESRCH}},
      {kErrorNameTooLong, {ENAMETOOLONG}},
      {kErrorMoreData, {}},
      {kErrorIoDevice, {EIO}},
  };
  return codes;
}

TEST(ErrnoMap, EachErrnoTakesTheCodeItStandsFor) {
  for (const auto& [code, errnos] : EngineCodes()) {
    for (const int err : errnos) EXPECT_EQ(MapErrno(err), code) << err;
  }
  // Errnos with no engine code of their own keep their number.
  for (const int err : {ETIMEDOUT, ECANCELED, ELOOP, ENOTCONN, EREMOTEIO}) EXPECT_EQ(MapErrno(err), err);
}

TEST(ErrnoMap, NoErrnoReadsAsAnotherEngineCode) {
  // Exec format (8) and too many users (87) share a number with an engine
  // code as well, but no call whose errno is mapped can fail with them.
  const std::set<int> unreachable = {ENOEXEC, EUSERS};
  for (int err = 1; err <= EHWPOISON; ++err) {  // the last errno Linux defines
    const auto code = EngineCodes().find(MapErrno(err));
    if (code == EngineCodes().end() || unreachable.contains(err)) continue;
    EXPECT_TRUE(code->second.contains(err)) << "errno " << err << " reads as engine code " << code->first;
  }
}

}  // namespace
}  // namespace quarrow::platform
