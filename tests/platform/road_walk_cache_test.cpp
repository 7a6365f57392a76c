// The kept kernel-road program: its bytes come back exactly, and nothing
// cut, changed or referring outside itself is ever taken for a program.
#include "platform/linux/road_walk_cache.h"

#include <gtest/gtest.h>
#include <linux/bpf.h>

#include <cstring>
#include <string>
#include <vector>

namespace quarrow::platform::detail {
namespace {

// Builds small BPF programs word by word and checks how the cache encodes, decodes, classifies and
// keys them. Word packs one bpf_insn into the 64-bit form in which programs are held, and Sample
// assembles such words into the walk that the round-trip and damage tests share. The tests of
// outside references and of the key need no encoded bytes: they call RefersOutside and
// CurrentWalkCacheKey directly.
uint64_t Word(uint8_t code, uint8_t dst, uint8_t src, int16_t off, int32_t imm) {
  bpf_insn insn{};
  insn.code = code;
  insn.dst_reg = dst & 0xF;
  insn.src_reg = src & 0xF;
  insn.off = off;
  insn.imm = imm;
  uint64_t word = 0;
  std::memcpy(&word, &insn, sizeof word);
  return word;
}

const uint64_t kExit = Word(BPF_JMP | BPF_EXIT, 0, 0, 0, 0);
const uint64_t kMovZero = Word(BPF_ALU64 | BPF_MOV | BPF_K, 0, 0, 0, 0);

CachedWalk Sample() {
  CachedWalk walk;
  walk.key = {0x1234'5678'9ABC'DEF0ull, "3e231ad1-1ea4-4e1b-97df-a6d4e57040d8"};
  // The 64-bit load in road_files takes two words: the first carries the low half, 7, and the
  // second the high half, 0.
  walk.programs = {{"road_tasks", 63854, {kMovZero, kExit}},
                   {"road_files", 63860, {Word(BPF_LD | BPF_IMM | BPF_DW, 1, 0, 0, 7), 0, kMovZero, kExit}},
                   {"road_mappings", 63870, {kMovZero, kExit}}};
  return walk;
}

TEST(RoadWalkCache, BytesComeBackExactly) {
  const CachedWalk walk = Sample();
  CachedWalk back;
  ASSERT_TRUE(DecodeCachedWalk(EncodeCachedWalk(walk), back));
  EXPECT_EQ(back, walk);
}

TEST(RoadWalkCache, CutGrownOrChangedBytesAreRefused) {
  const std::string bytes = EncodeCachedWalk(Sample());
  CachedWalk out;
  // Covers each shorter length, from empty to one byte missing, so a cut inside any field must be
  // noticed.
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(DecodeCachedWalk(bytes.substr(0, size), out)) << "cut to " << size;
  EXPECT_FALSE(DecodeCachedWalk(bytes + '\0', out));
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    // Flipping one bit guarantees a different byte, whatever it held: 0x00 becomes 0x40.
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    EXPECT_FALSE(DecodeCachedWalk(changed, out)) << "byte " << at;
  }
}

TEST(RoadWalkCache, ProgramsThatReferOutsideThemselvesAreNotKept) {
  struct Case {
    const char* what;
    std::vector<uint64_t> instructions;
    bool outside;
  };
  // The opcode alone does not decide: the same wide load passes with src 0 but counts as outside
  // with BPF_PSEUDO_MAP_FD. For kernel function calls off decides, 0 passing and 1 not.
  const Case cases[] = {
      {"plain code", {kMovZero, kExit}, false},
      {"a 64-bit number", {Word(BPF_LD | BPF_IMM | BPF_DW, 1, 0, 0, 5), 0, kExit}, false},
      {"a helper call", {Word(BPF_JMP | BPF_CALL, 0, 0, 0, 14), kExit}, false},
      {"a call of a kernel function", {Word(BPF_JMP | BPF_CALL, 0, BPF_PSEUDO_KFUNC_CALL, 0, 900), kExit}, false},
      {"a map by descriptor", {Word(BPF_LD | BPF_IMM | BPF_DW, 1, BPF_PSEUDO_MAP_FD, 0, 3), 0, kExit}, true},
      {"a map value", {Word(BPF_LD | BPF_IMM | BPF_DW, 1, BPF_PSEUDO_MAP_VALUE, 0, 3), 0, kExit}, true},
      {"a kernel variable", {Word(BPF_LD | BPF_IMM | BPF_DW, 1, BPF_PSEUDO_BTF_ID, 0, 77), 0, kExit}, true},
      {"a module's kernel function",
       {Word(BPF_JMP | BPF_CALL, 0, BPF_PSEUDO_KFUNC_CALL, 1, 900), kExit}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(RefersOutside(c.instructions), c.outside) << c.what;
}

TEST(RoadWalkCache, KeyNamesTheProgramBuildAndTheBoot) {
  const char a[] = "one build";
  const char b[] = "another build";
  const WalkCacheKey ka = CurrentWalkCacheKey(HashBytes(a, sizeof a));
  EXPECT_EQ(ka, CurrentWalkCacheKey(HashBytes(a, sizeof a)));
  // Only the hashes are compared, since both keys are taken under the same boot.
  EXPECT_NE(ka.objectHash, CurrentWalkCacheKey(HashBytes(b, sizeof b)).objectHash);
  // A UUID in text form is 32 hex digits and 4 hyphens.
  EXPECT_EQ(ka.bootId.size(), 36u) << "the running boot has an id";
}

}  // namespace
}  // namespace quarrow::platform::detail
