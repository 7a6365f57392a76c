// The inode numbers a query asks about, written into the placed
// instructions of the descriptor and mapping programs before they are
// loaded (the slots are described in bpf/road_record.h).
#pragma once

#include <cstdint>
#include <vector>

namespace quarrow::platform::detail {

// Writes inodes into every wanted slot of instructions; slots beyond the
// inodes given repeat the last one. false, changing nothing, when inodes
// is empty or longer than the slots, or when a slot is not found.
bool WriteWantedInodes(std::vector<uint64_t>& instructions, const std::vector<uint64_t>& inodes);

}  // namespace quarrow::platform::detail
