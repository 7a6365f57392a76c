#include "cli/control_escape.h"

#include <cstdint>
#include <cstring>

namespace quarrow::cli {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

constexpr bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Nonzero when one of the eight bytes at p is below 0x20 or is 0x7F.
// Only bytes below 0x80 can set their high bit here, and a borrow runs
// upwards only from a byte that is itself below 0x20, so the answer is
// exact for the word as a whole.
uint64_t ControlBits8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const uint64_t below20 = (word - kEveryByte * 0x20) & ~word;
  const uint64_t del = word ^ (kEveryByte * 0x7F);
  const uint64_t isDel = (del - kEveryByte) & ~del;
  return (below20 | isDel) & kHighBits;
}

// The same for sixteen bytes, compared as one vector.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

bool HasControl16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const auto hits = (bytes < 0x20) | (bytes == 0x7F);
  uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

// Names are checked field by field on every report, so whole blocks are
// compared at a time; the last block overlaps the one before it instead of
// falling back to single bytes.
bool HasControlByte(std::string_view text) {
  const char* p = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
    for (std::size_t at = 0; at + 16 <= size; at += 16) {
      if (HasControl16(p + at)) return true;
    }
    return size % 16 != 0 && HasControl16(p + size - 16);
  }
  if (size >= 8) return (ControlBits8(p) | ControlBits8(p + size - 8)) != 0;
  for (std::size_t at = 0; at < size; ++at) {
    if (IsControl(static_cast<unsigned char>(p[at]))) return true;
  }
  return false;
}

void AppendEscapedControls(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsControl(c)) continue;
    out.append(text.substr(plainFrom, i - plainFrom));
    plainFrom = i + 1;
    out += '\\';
    switch (c) {
      case '\n': out += 'n'; break;
      case '\t': out += 't'; break;
      case '\r': out += 'r'; break;
      default:
        out += 'x';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(plainFrom));
}

std::string Shown(std::string_view text) {
  std::string shown;
  AppendShown(shown, text);
  return shown;
}

}  // namespace quarrow::cli
