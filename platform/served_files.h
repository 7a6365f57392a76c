// What serving a file out of a folder needs from the OS: the kind of a
// path, opening a file so that a name swapped meanwhile cannot mislead,
// the name the kernel gives an open file, reading a part of it, and random
// tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/owned_fd.h"

namespace quarrow::platform {

enum class PathKind { Missing, Directory, RegularFile, Other };

// What path leads to, following symbolic links.
PathKind KindOfPath(const std::string& path);

// Opens path for reading without following a final symbolic link and
// without waiting on a pipe or device; error receives errno on failure.
OwnedFd OpenForServing(const std::string& path, int& error);

struct OpenFileFacts {
  bool regular = false;
  uint64_t size = 0;
  std::string path;  // the kernel's name of the open file: what was really opened
};
// The facts of an open file; nullopt when they cannot be read.
std::optional<OpenFileFacts> FactsOfOpenFile(int fd);

// Reads exactly length bytes at offset; false on an error or a short file.
bool ReadExactlyAt(int fd, uint64_t offset, uint64_t length, std::string& out);

// byteCount bytes from the kernel's random source as lower-case hex; ""
// when the source fails.
std::string RandomHex(std::size_t byteCount);

}  // namespace quarrow::platform
