// Process facts (image path, name, start time) and the Chinese labels that
// every face shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/owner_model.h"

namespace quarrow {

// Fills exe, name and startTime where they are still empty; a process that
// cannot be read leaves the record unchanged.
void FillProcessFacts(uint32_t pid, LockOwner& owner);

std::string_view AppTypeLabel(int32_t appType);
std::string_view SourceLabel(uint32_t sources);
// Access text of a mask, cut to capacity - 1 UTF-16 units (the scan uses 160).
std::string AccessMaskText(uint32_t mask, std::size_t capacity = 160);
// Local time text of a FILETIME, or "" (callers use a capacity of 64).
std::string FormatLocalTime(uint64_t fileTime, std::size_t capacity = 64);

}  // namespace quarrow
