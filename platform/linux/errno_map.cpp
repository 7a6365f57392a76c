#include "platform/errno_map.h"

#include <cerrno>

#include "base/error_codes.h"

namespace quarrow::platform {

int MapErrno(int err) {
  switch (err) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EINVAL:
    case ESRCH: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorNameTooLong;
    // EIO is 5, which unmapped would read as the engine's "access denied".
    case EIO: return kErrorIoDevice;
    default: return err;
  }
}

}  // namespace quarrow::platform
