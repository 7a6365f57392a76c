// The inode numbers a query asks about, written into the placed
// instructions of the descriptor and mapping programs before they are
// loaded (the slots are described in bpf/road_record.h).
#pragma once

#include <cstdint>
#include <vector>

namespace quarrow::platform {
struct WalkFocus;
}

namespace quarrow::platform::detail {

// Writes inodes into every wanted slot of instructions; slots beyond the
// inodes given repeat the last one. false, changing nothing, when inodes
// is empty or longer than the slots, or when a slot is not found.
bool WriteWantedInodes(std::vector<uint64_t>& instructions, const std::vector<uint64_t>& inodes);

// Where a pass wants objects (the slots are described in bpf/road_record.h).
struct WantedPlaces {
  uint32_t how = 0;               // ROAD_PLACE_BY_MOUNT or _BY_DEVICE, with ROAD_PLACE_TALLY
  std::vector<uint32_t> keys;     // mount ids or devices (kernel encoding)
  // On this mount only what lies below the directory dirInode; kNoMount
  // (which no 32-bit mount id equals): nowhere.
  static constexpr uint64_t kNoMount = ~uint64_t{0};
  uint64_t dirMount = kNoMount;
  uint64_t dirInode = 0;
  // When the walk wants no inodes of its own: objects with other inode
  // numbers can be left out too (see WriteWantedInodes).
  std::vector<uint64_t> inodes{};
  bool operator==(const WantedPlaces&) const = default;
};

// Writes places into the place slots of instructions; slots beyond the
// keys given repeat the last one. false, changing nothing, when keys is
// empty or longer than the slots, or when a slot is not found.
bool WriteWantedPlaces(std::vector<uint64_t>& instructions, const WantedPlaces& places);

// The places of a scan's focus as the descriptor and mapping passes take
// them; a pass whose places the programs cannot hold gets no keys.
bool PlacesOf(const WalkFocus& focus, WantedPlaces& files, WantedPlaces& mappings);

}  // namespace quarrow::platform::detail
