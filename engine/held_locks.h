// Which advisory locks each holder holds on its object: the kernel's lock
// table matched by object identity. A POSIX lock belongs to the process that
// took it. A FLOCK or OFD lock belongs to an open file description: it is
// held by every process whose descriptor on the object lists it, whether or
// not the process the table names still runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/owner_model.h"
#include "platform/file_locks.h"

namespace quarrow {

// The locks descriptor fd of process pid lists; none when it cannot be read.
using DescriptorLocks = std::function<std::optional<std::vector<platform::FileLock>>(uint32_t pid, int32_t fd)>;

// Adds to each record whose object is known the locks of table it holds.
// Waiters are not holders and are left out. A FLOCK or OFD lock goes to the
// process the table names only where none of its descriptors could be read
// (or it holds none, as with a mapping that keeps the description alive).
void MatchHeldLocks(OwnerList& owners, const std::vector<platform::FileLock>& table,
                    const DescriptorLocks& descriptorLocks);

// Matches the kernel's lock table, read by the caller; the descriptors'
// lock lists are read only for holders of an object with a FLOCK or OFD
// lock.
void AttachHeldLocks(OwnerList& owners, const std::vector<platform::FileLock>& table);

}  // namespace quarrow
