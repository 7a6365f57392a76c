#pragma once

#include <cstdint>
#include <string>

namespace quarrow {

inline constexpr int32_t kTargetFile = 1;
inline constexpr int32_t kTargetDirectory = 2;
inline constexpr int32_t kTargetVolume = 3;  // on Linux: a mount point

inline constexpr int kMaxTargets = 64;
inline constexpr int kMaxFilesPerDirectory = 512;
inline constexpr std::size_t kHandleViewPathLength = 260;  // bytes of the path text
inline constexpr std::size_t kPathBufferUnits = 32768;
inline constexpr std::size_t kMessageBufferUnits = 512;

struct QueryTarget {
  std::string path;  // full, normalised path
  int32_t kind = 0;
};

}  // namespace quarrow
