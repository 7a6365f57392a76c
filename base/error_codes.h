// The error codes the engine reports. Exit codes and messages depend on
// these values, so they keep the numbering users of the tool already know;
// platform/linux/errno_map.cpp maps errno onto them in one place.
#pragma once

#include <cstdint>

namespace quarrow {

inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorInvalidParameter = 87;
inline constexpr int kErrorNameTooLong = 206;
inline constexpr int kErrorMoreData = 234;
inline constexpr int kErrorIoDevice = 1117;

}  // namespace quarrow
