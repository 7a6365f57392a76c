// Stream sockets bound to a path, between processes of the same user, and
// the lock file that says which process holds a name: what one running
// instance needs to take the launch arguments of later starts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/owned_fd.h"

namespace quarrow::platform {

using Deadline = std::chrono::steady_clock::time_point;

// Whether path fits in a socket address.
bool FitsSocketPath(const std::string& path);

// Opens (creating with mode 0600, never through a link) the lock file at
// path and takes its exclusive lock without waiting. held says whether the
// lock was taken; the descriptor is invalid when the file could not be
// opened.
OwnedFd OpenExclusiveLock(const std::string& path, bool& held);

// Removes the file at path if it is there.
void RemovePath(const std::string& path);

// Connects to the socket at path, waiting until the deadline at most, and
// accepts it only when the process on the other side runs as this user.
// The descriptor is non-blocking; invalid when no such peer answered.
OwnedFd ConnectToOwnUser(const std::string& path, Deadline deadline);

// Sends all bytes before the deadline; false when they could not all go.
bool SendAllBefore(int fd, std::string_view bytes, Deadline deadline);

// Waits until the deadline for one byte and reads it (the byte is dropped).
void AwaitOneByte(int fd, Deadline deadline);

// Sends one byte without waiting; a failure is ignored.
void SendByteNoWait(int fd, char byte);

// A non-blocking listening socket at path (mode 0600), replacing whatever
// was there; invalid on failure.
OwnedFd ListenAt(const std::string& path);

enum class AcceptOutcome {
  Accepted,  // connection holds a peer that runs as this user
  Drained,   // nothing more is pending
  Shortage,  // no descriptor or memory: the pending connection waits
};
// Takes the next pending connection, dropping peers of other users.
AcceptOutcome AcceptFromOwnUser(int listenFd, OwnedFd& connection);

enum class ReceiveOutcome { Data, WouldBlock, Ended };
// Reads what is there (at most size bytes) without blocking; count is set
// for Data. Ended: closed by the peer or failed.
ReceiveOutcome ReceiveSome(int fd, char* buffer, std::size_t size, std::size_t& count);

}  // namespace quarrow::platform
