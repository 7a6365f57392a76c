#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/owner_codes.h"
#include "platform/fd_scan.h"

namespace quarrow {

inline constexpr int kMaxTargets = 64;
inline constexpr int kMaxFilesPerDirectory = 512;
inline constexpr std::size_t kHandleViewPathLength = 260;  // bytes of the path text
inline constexpr std::size_t kPathBufferUnits = 32768;
inline constexpr std::size_t kMessageBufferUnits = 512;

struct QueryTarget {
  QueryTarget() = default;
  QueryTarget(std::string targetPath, int32_t targetKind) : path(std::move(targetPath)), kind(targetKind) {}
  QueryTarget(std::string targetPath, int32_t targetKind, const platform::FileIdentity& identity)
      : path(std::move(targetPath)), kind(targetKind), id(identity), identityKnown(true) {}

  std::string path;  // full, normalised path
  int32_t kind = 0;
  // What the path reached when it was resolved; a target made from a path
  // text alone has none and is looked up again where it is matched.
  platform::FileIdentity id;
  bool identityKnown = false;
};

}  // namespace quarrow
