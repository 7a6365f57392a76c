#include "platform/linux/road_wanted.h"

#include <linux/bpf.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/bpf/road_record.h"

namespace quarrow::platform::detail {

namespace {

// A 64-bit load of a plain number takes two instruction words: the low
// half in the first one's immediate, the high half in the second's.
bool IsPlainWideLoad(const bpf_insn& insn) { return insn.code == (BPF_LD | BPF_IMM | BPF_DW) && insn.src_reg == 0; }

uint64_t WideValue(const bpf_insn& low, const bpf_insn& high) {
  return static_cast<uint32_t>(low.imm) | (uint64_t{static_cast<uint32_t>(high.imm)} << 32);
}

}  // namespace

bool WriteWantedInodes(std::vector<uint64_t>& instructions, const std::vector<uint64_t>& inodes) {
  if (instructions.empty() || inodes.empty() || inodes.size() > ROAD_WANTED_SLOTS) return false;
  static_assert(sizeof(bpf_insn) == sizeof(uint64_t));
  std::vector<bpf_insn> code(instructions.size());
  std::memcpy(code.data(), instructions.data(), instructions.size() * sizeof(uint64_t));
  bool found[ROAD_WANTED_SLOTS] = {};
  for (std::size_t i = 0; i + 1 < code.size(); ++i) {
    if (!IsPlainWideLoad(code[i])) continue;
    const uint64_t value = WideValue(code[i], code[i + 1]);
    if (value >= ROAD_WANTED_MARK && value < ROAD_WANTED_MARK + ROAD_WANTED_SLOTS) {
      const std::size_t slot = static_cast<std::size_t>(value - ROAD_WANTED_MARK);
      const uint64_t inode = inodes[std::min(slot, inodes.size() - 1)];
      code[i].imm = static_cast<int32_t>(static_cast<uint32_t>(inode));
      code[i + 1].imm = static_cast<int32_t>(static_cast<uint32_t>(inode >> 32));
      found[slot] = true;
    }
    ++i;  // the second word of the load
  }
  for (const bool slot : found)
    if (!slot) return false;
  std::memcpy(instructions.data(), code.data(), instructions.size() * sizeof(uint64_t));
  return true;
}

}  // namespace quarrow::platform::detail
