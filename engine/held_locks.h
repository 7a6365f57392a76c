// Which advisory locks each holder holds on its object: the kernel's lock
// table matched by object identity and process. An OFD lock belongs to an
// open file description, not a process: it is held by every process whose
// descriptor on the object lists it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/owner_model.h"
#include "platform/file_locks.h"

namespace quarrow {

// The locks descriptor fd of process pid lists (empty when unreadable).
using DescriptorLocks = std::function<std::vector<platform::FileLock>(uint32_t pid, int32_t fd)>;

// Adds to each record whose object is known the locks of table it holds.
// Waiters are not holders and are left out.
void MatchHeldLocks(OwnerList& owners, const std::vector<platform::FileLock>& table,
                    const DescriptorLocks& descriptorLocks);

// Reads the kernel's lock table and matches it; the descriptors' lock
// lists are read only for OFD locks on a holder's object.
void AttachHeldLocks(OwnerList& owners);

}  // namespace quarrow
