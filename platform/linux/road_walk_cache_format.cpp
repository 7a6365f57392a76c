// The bytes of a kept kernel-road program: a fixed head, the key, each
// program's name, attach type and instructions, and a checksum last.
#include <linux/bpf.h>

#include <cstring>

#include "platform/linux/road_walk_cache.h"

namespace quarrow::platform::detail {

namespace {

// Turns a CachedWalk into one flat string and back, and tells whether a program's instructions can
// be kept at all. Encoding appends fields through Put and PutText. Decoding checks the head and
// the checksum first, then takes the same fields in the same order through Reader, so both sides
// must change together. Numbers keep the machine's own byte order, and the limits below are
// applied when decoding.
constexpr char kMagic[8] = {'Q', 'R', 'W', 'A', 'L', 'K', '\x01', '\n'};
constexpr std::size_t kMostPrograms = 16;
constexpr std::size_t kLongestText = 64;
constexpr std::size_t kMostInstructions = 1u << 20;

template <typename T>
void Put(std::string& out, T value) {
  // The argument's type alone sets how many bytes are written, so callers cast sizes to uint32_t
  // to match what Get reads.
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const std::string& text) {
  Put(out, static_cast<uint32_t>(text.size()));
  out += text;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  template <typename T>
  bool Get(T& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }
  bool GetText(std::string& text) {
    uint32_t size = 0;
    // On a refused size the four length bytes are already consumed, so the reader can't be used
    // further after a failure.
    if (!Get(size) || size > kLongestText || rest_.size() < size) return false;
    text.assign(rest_.data(), size);
    rest_.remove_prefix(size);
    return true;
  }
  bool GetWords(std::vector<uint64_t>& words, uint32_t count) {
    // Dividing the bytes left avoids overflow in a product: with 20 left, 20 / 8 gives 2, so a
    // count of 3 is refused before resize allocates.
    if (count > kMostInstructions || rest_.size() / sizeof(uint64_t) < count) return false;
    words.resize(count);
    // Copied rather than cast, since names of any length before the words can leave them
    // unaligned.
    std::memcpy(words.data(), rest_.data(), count * sizeof(uint64_t));
    rest_.remove_prefix(count * sizeof(uint64_t));
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

uint64_t HashBytes(const void* bytes, std::size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::string EncodeCachedWalk(const CachedWalk& walk) {
  std::string out(kMagic, sizeof kMagic);
  Put(out, walk.key.objectHash);
  PutText(out, walk.key.bootId);
  Put(out, static_cast<uint32_t>(walk.programs.size()));
  for (const CachedProgram& program : walk.programs) {
    PutText(out, program.name);
    Put(out, program.attachTypeId);
    Put(out, static_cast<uint32_t>(program.instructions.size()));
    out.append(reinterpret_cast<const char*>(program.instructions.data()),
               program.instructions.size() * sizeof(uint64_t));
  }
  // The sum is computed before Put appends it, so it doesn't cover itself.
  Put(out, HashBytes(out.data(), out.size()));
  return out;
}

bool DecodeCachedWalk(std::string_view bytes, CachedWalk& out) {
  uint64_t sum = 0;
  // At least 16 bytes, head and sum, must be there, or the subtractions below would wrap.
  if (bytes.size() < sizeof kMagic + sizeof sum || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
  const std::string_view body = bytes.substr(0, bytes.size() - sizeof sum);
  if (HashBytes(body.data(), body.size()) != sum) return false;
  Reader in(body.substr(sizeof kMagic));
  CachedWalk walk;
  uint32_t count = 0;
  if (!in.Get(walk.key.objectHash) || !in.GetText(walk.key.bootId) || !in.Get(count) || count > kMostPrograms)
    return false;
  walk.programs.resize(count);
  for (CachedProgram& program : walk.programs) {
    uint32_t instructions = 0;
    if (!in.GetText(program.name) || !in.Get(program.attachTypeId) || !in.Get(instructions) ||
        !in.GetWords(program.instructions, instructions))
      return false;
  }
  // Bytes left over mean the counts don't describe the whole body.
  if (!in.done()) return false;
  // Assigned only after every check, so a failed decode leaves out untouched.
  out = std::move(walk);
  return true;
}

bool RefersOutside(const std::vector<uint64_t>& instructions) {
  // The second word of a wide load is tested too, but its code is zero and matches neither case.
  for (const uint64_t word : instructions) {
    bpf_insn insn;
    static_assert(sizeof insn == sizeof word);
    std::memcpy(&insn, &word, sizeof insn);
    // A 64-bit load of anything but a plain number (a map, a map value, a
    // kernel variable, another program), or a call into a module's kernel
    // function, names a descriptor or a number of the loading process.
    if (insn.code == (BPF_LD | BPF_IMM | BPF_DW) && insn.src_reg != 0) return true;
    if (insn.code == (BPF_JMP | BPF_CALL) && insn.src_reg == BPF_PSEUDO_KFUNC_CALL && insn.off != 0) return true;
  }
  return false;
}

}  // namespace quarrow::platform::detail
