// The kernel road's program as this boot's kernel accepted it, kept in a
// root-only folder under /run so that later queries load it in a few
// milliseconds instead of placing every field access against the kernel's
// whole type information again (about 0.1 s). /run empties at every boot,
// and each entry also names the boot and the program build it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::platform::detail {

// One iterator program: its instructions with every field access placed
// for this kernel, and the kernel type (the iterator) it attaches to.
struct CachedProgram {
  std::string name;
  uint32_t attachTypeId = 0;
  std::vector<uint64_t> instructions;
  bool operator==(const CachedProgram&) const = default;
};

// What an entry is valid for: one build of the program on one boot.
struct WalkCacheKey {
  uint64_t objectHash = 0;
  std::string bootId;
  bool operator==(const WalkCacheKey&) const = default;
};

struct CachedWalk {
  WalkCacheKey key;
  std::vector<CachedProgram> programs;
  bool operator==(const CachedWalk&) const = default;
};

// The entry's bytes, and back. Decoding rejects anything cut, grown or
// changed (a checksum covers every byte before it).
std::string EncodeCachedWalk(const CachedWalk& walk);
bool DecodeCachedWalk(std::string_view bytes, CachedWalk& out);

// 64-bit FNV-1a of bytes: the entry's checksum.
uint64_t HashBytes(const void* bytes, std::size_t size);

// True when an instruction refers to something outside itself (a map, a
// kernel symbol, another program's descriptor) that only the loader that
// placed it could resolve: such a program cannot be kept.
bool RefersOutside(const std::vector<uint64_t>& instructions);

// The key for the program build objectHash names (made from the compiled
// program as it was built) on the running boot; an empty boot id when the boot cannot be named (nothing is kept then).
WalkCacheKey CurrentWalkCacheKey(uint64_t objectHash);

// The entry for key, when this process runs as root and a root-owned,
// root-only entry for exactly this key is there.
bool ReadCachedWalk(const WalkCacheKey& key, CachedWalk& out);

// Keeps walk for later queries of this boot (as root only), replacing
// entries of other builds. Failing to keep it changes nothing else.
void StoreCachedWalk(const CachedWalk& walk);

}  // namespace quarrow::platform::detail
