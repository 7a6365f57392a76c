// Writing the wanted inodes into placed instructions: every slot gets its
// number, nothing else changes, and instructions without every slot are
// left as they are.
#include "platform/linux/road_wanted.h"

#include <gtest/gtest.h>
#include <linux/bpf.h>

#include <cstring>
#include <vector>

#include "platform/linux/bpf/road_record.h"

namespace quarrow::platform::detail {
namespace {

uint64_t Word(uint8_t code, uint8_t dst, uint8_t src, int32_t imm) {
  bpf_insn insn{};
  insn.code = code;
  insn.dst_reg = dst & 0xF;
  insn.src_reg = src & 0xF;
  insn.imm = imm;
  uint64_t word = 0;
  std::memcpy(&word, &insn, sizeof word);
  return word;
}

// A 64-bit load of value into register 3: two words.
void PushWideLoad(std::vector<uint64_t>& code, uint64_t value, uint8_t src = 0) {
  code.push_back(Word(BPF_LD | BPF_IMM | BPF_DW, 3, src, static_cast<int32_t>(static_cast<uint32_t>(value))));
  code.push_back(Word(0, 0, 0, static_cast<int32_t>(static_cast<uint32_t>(value >> 32))));
}

uint64_t WideAt(const std::vector<uint64_t>& code, std::size_t at) {
  bpf_insn low{}, high{};
  std::memcpy(&low, &code[at], sizeof low);
  std::memcpy(&high, &code[at + 1], sizeof high);
  return static_cast<uint32_t>(low.imm) | (uint64_t{static_cast<uint32_t>(high.imm)} << 32);
}

const uint64_t kExit = Word(BPF_JMP | BPF_EXIT, 0, 0, 0);

// The slots in an order of their own, between other instructions; a plain
// number one past the last slot and a map load with a slot's low half
// must stay as they are. Returns where each slot's load starts.
std::vector<uint64_t> Placed(std::vector<std::size_t>& slotAt, std::vector<std::size_t>& otherAt) {
  std::vector<uint64_t> code{Word(BPF_ALU64 | BPF_MOV | BPF_K, 0, 0, 0)};
  slotAt.assign(ROAD_WANTED_SLOTS, 0);
  for (const std::size_t slot : {2u, 0u, 3u, 1u}) {
    slotAt[slot] = code.size();
    PushWideLoad(code, ROAD_WANTED_MARK + slot);
    code.push_back(Word(BPF_JMP | BPF_JEQ | BPF_X, 2, 3, 0));
  }
  otherAt = {code.size(), code.size() + 2};
  PushWideLoad(code, ROAD_WANTED_MARK + ROAD_WANTED_SLOTS);
  PushWideLoad(code, ROAD_WANTED_MARK, BPF_PSEUDO_MAP_FD);
  code.push_back(kExit);
  return code;
}

TEST(RoadWanted, EverySlotGetsItsInodeAndTheLastFillsTheRest) {
  struct Case {
    std::vector<uint64_t> inodes;
    std::vector<uint64_t> expected;  // per slot
  };
  const Case cases[] = {
      {{42}, {42, 42, 42, 42}},
      {{7, 0xFFFF'FFFF'0000'0001ull}, {7, 0xFFFF'FFFF'0000'0001ull, 0xFFFF'FFFF'0000'0001ull, 0xFFFF'FFFF'0000'0001ull}},
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> slotAt, otherAt;
    std::vector<uint64_t> code = Placed(slotAt, otherAt);
    const std::vector<uint64_t> before = code;
    ASSERT_TRUE(WriteWantedInodes(code, c.inodes));
    ASSERT_EQ(code.size(), before.size());
    for (std::size_t slot = 0; slot < ROAD_WANTED_SLOTS; ++slot) EXPECT_EQ(WideAt(code, slotAt[slot]), c.expected[slot]);
    for (const std::size_t at : otherAt) EXPECT_EQ(WideAt(code, at), WideAt(before, at));
    // Only the immediates of the slots' loads changed.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < code.size(); ++i) changed += code[i] != before[i] ? 1 : 0;
    EXPECT_LE(changed, 2u * ROAD_WANTED_SLOTS);
  }
}

TEST(RoadWanted, NothingIsWrittenUnlessEverySlotTakesAnInode) {
  std::vector<std::size_t> slotAt, otherAt;
  const std::vector<uint64_t> placed = Placed(slotAt, otherAt);
  std::vector<uint64_t> missingSlot = placed;
  missingSlot.erase(missingSlot.begin() + static_cast<std::ptrdiff_t>(slotAt[3]),
                    missingSlot.begin() + static_cast<std::ptrdiff_t>(slotAt[3] + 2));
  struct Case {
    const char* what;
    std::vector<uint64_t> code;
    std::vector<uint64_t> inodes;
  };
  const Case cases[] = {
      {"no inode", placed, {}},
      {"more inodes than slots", placed, {1, 2, 3, 4, 5}},
      {"a slot missing", missingSlot, {1}},
      {"no instructions", {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> code = c.code;
    EXPECT_FALSE(WriteWantedInodes(code, c.inodes));
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace quarrow::platform::detail
