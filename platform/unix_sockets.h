// Unix domain sockets bound to a name in the file system. The object a
// socket file names is not the socket its owner holds: the kernel lists
// which socket (by its inode on the socket file system) is bound to which
// path in /proc/net/unix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarrow::platform {

struct BoundSocket {
  uint64_t inode = 0;  // on the socket file system
  std::string path;    // the name it was bound to
};

// Every socket of this network namespace bound to a name in the file
// system (abstract names left out).
std::vector<BoundSocket> ListBoundSockets();

// Inodes of the sockets bound to exactly path.
std::vector<uint64_t> BoundSocketInodes(const std::string& path);

// The device of the socket file system: a held socket's descriptor has it.
uint64_t SocketFileSystemDevice();

}  // namespace quarrow::platform
