#include "base/error_meaning.h"

#include <cerrno>

#include "base/error_codes.h"
#include "base/messages.h"

namespace quarrow {

const char* ErrorMeaning(int code) {
  namespace m = messages::untranslated;
  switch (code) {
    // The engine's codes first: errno values that the platform layer maps
    // onto them (ENOENT, ENOTDIR, EACCES, ENOMEM, EINVAL, ENAMETOOLONG, EIO)
    // never reach a message under their own number.
    case kErrorFileNotFound: return m::ErrorFileNotFound();
    case kErrorPathNotFound: return m::ErrorPathNotFound();
    case kErrorAccessDenied: return m::ErrorAccessDenied();
    case kErrorNotEnoughMemory: return m::ErrorNotEnoughMemory();
    case kErrorInvalidParameter: return m::ErrorInvalidParameter();
    case kErrorNameTooLong: return m::ErrorNameTooLong();
    case kErrorMoreData: return m::ErrorMoreData();
    case kErrorIoDevice: return m::ErrorIoDevice();
    case EINTR: return m::ErrorInterrupted();
    case ENXIO: return m::ErrorNoDeviceOrAddress();
    case EBADF: return m::ErrorBadDescriptor();
    case EAGAIN: return m::ErrorTryAgain();
    case EBUSY: return m::ErrorBusy();
    case ENODEV: return m::ErrorNoDevice();
    case ENFILE: return m::ErrorSystemFileTable();
    case EMFILE: return m::ErrorProcessFileTable();
    case ENOSYS:
    case EOPNOTSUPP: return m::ErrorNotSupported();
    case ELOOP: return m::ErrorSymlinkLoop();
    case ENOTCONN: return m::ErrorNotConnected();
    case ETIMEDOUT: return m::ErrorTimedOut();
    // Not every C library has the network file-system errors.
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH: return m::ErrorHostUnreachable();
#ifdef ESTALE
    case ESTALE: return m::ErrorStaleHandle();
#endif
#ifdef EREMOTEIO
    case EREMOTEIO: return m::ErrorRemoteIo();
#endif
    case ECANCELED: return m::ErrorCanceled();
    default: return m::ErrorUnknown();
  }
}

}  // namespace quarrow
