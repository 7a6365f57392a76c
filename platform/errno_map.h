#pragma once

namespace quarrow::platform {

// errno -> the engine's error codes: ENOENT 2, ENOTDIR 3, EACCES/EPERM 5,
// ENOMEM 8, EINVAL/ESRCH 87, ENAMETOOLONG 206, EIO 1117; anything else
// unchanged.
int MapErrno(int err);

}  // namespace quarrow::platform
