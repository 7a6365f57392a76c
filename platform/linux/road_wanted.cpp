#include "platform/linux/road_wanted.h"

#include <linux/bpf.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/linux/bpf/road_record.h"

namespace quarrow::platform::detail {

namespace {

// A 64-bit load of a plain number takes two instruction words: the low
// half in the first one's immediate, the high half in the second's.
bool IsPlainWideLoad(const bpf_insn& insn) { return insn.code == (BPF_LD | BPF_IMM | BPF_DW) && insn.src_reg == 0; }

uint64_t WideValue(const bpf_insn& low, const bpf_insn& high) {
  return static_cast<uint32_t>(low.imm) | (uint64_t{static_cast<uint32_t>(high.imm)} << 32);
}

// Writes value(mark) into every plain 64-bit load of a mark from first to
// first + marks; false, changing nothing, unless each of them is met.
template <typename Value>
bool WriteMarked(std::vector<uint64_t>& instructions, uint64_t first, std::size_t marks, const Value& value) {
  if (instructions.empty()) return false;
  static_assert(sizeof(bpf_insn) == sizeof(uint64_t));
  std::vector<bpf_insn> code(instructions.size());
  std::memcpy(code.data(), instructions.data(), instructions.size() * sizeof(uint64_t));
  std::vector<bool> found(marks, false);
  for (std::size_t i = 0; i + 1 < code.size(); ++i) {
    if (!IsPlainWideLoad(code[i])) continue;
    const uint64_t mark = WideValue(code[i], code[i + 1]);
    if (mark >= first && mark < first + marks) {
      const uint64_t written = value(static_cast<std::size_t>(mark - first));
      code[i].imm = static_cast<int32_t>(static_cast<uint32_t>(written));
      code[i + 1].imm = static_cast<int32_t>(static_cast<uint32_t>(written >> 32));
      found[static_cast<std::size_t>(mark - first)] = true;
    }
    ++i;  // the second word of the load
  }
  if (std::find(found.begin(), found.end(), false) != found.end()) return false;
  std::memcpy(instructions.data(), code.data(), instructions.size() * sizeof(uint64_t));
  return true;
}

}  // namespace

bool WriteWantedInodes(std::vector<uint64_t>& instructions, const std::vector<uint64_t>& inodes) {
  if (inodes.empty() || inodes.size() > ROAD_WANTED_SLOTS) return false;
  return WriteMarked(instructions, ROAD_WANTED_MARK, ROAD_WANTED_SLOTS,
                     [&](std::size_t slot) { return inodes[std::min(slot, inodes.size() - 1)]; });
}

bool WriteWantedPlaces(std::vector<uint64_t>& instructions, const WantedPlaces& places) {
  if (places.keys.empty() || places.keys.size() > ROAD_PLACE_SLOTS) return false;
  static_assert(ROAD_PLACE_DIR_MOUNT == ROAD_PLACE_HOW + 1 && ROAD_PLACE_DIR_INODE == ROAD_PLACE_HOW + 2);
  const uint64_t rest[] = {places.how, places.dirMount, places.dirInode};
  std::vector<uint64_t> written = instructions;
  if (!WriteMarked(written, ROAD_PLACE_MARK, ROAD_PLACE_SLOTS,
                   [&](std::size_t slot) { return uint64_t{places.keys[std::min(slot, places.keys.size() - 1)]}; }) ||
      !WriteMarked(written, ROAD_PLACE_HOW, 3, [&](std::size_t at) { return rest[at]; }))
    return false;
  instructions = std::move(written);
  return true;
}

}  // namespace quarrow::platform::detail
