#include "platform/errno_map.h"

#include <cerrno>

namespace quarrow::platform {

int MapErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    case EINVAL:
    case ESRCH: return 87;
    case ENAMETOOLONG: return 206;
    default: return err;
  }
}

}  // namespace quarrow::platform
