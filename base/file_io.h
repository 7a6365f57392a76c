// Reading a whole file, writing all bytes and replacing a file atomically:
// the plain file primitives every layer uses. Each returns 0 or the errno
// of the step that failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "base/owned_fd.h"

namespace quarrow {

// Reads from fd up to its end into out (replacing what out held). A file
// longer than maxBytes fails with EFBIG. EINTR is retried.
int ReadAll(int fd, std::string& out, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Opens path relative to dirFd (AT_FDCWD for the current folder or an
// absolute path) and reads all of it into out.
int ReadWholeFile(int dirFd, const char* path, std::string& out);

// Writes every byte, retrying after EINTR and short writes; a write that
// moves nothing fails with EIO.
int WriteAll(int fd, std::string_view bytes);

// Puts bytes in place of the file `name` in the folder dirFd through the
// temporary file `tempName`, created and opened as `temp` by the caller: the
// bytes are written and synced, the temporary closed and renamed over name.
// A failure removes the temporary and leaves name as it was.
int CommitReplacement(OwnedFd temp, int dirFd, const char* tempName, const char* name, std::string_view bytes);

// Replaces the file at path with bytes through path + ".new" (created with
// mode, never through a link).
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace quarrow
