// Reading this process's mount table. The parsing itself (ParseMountInfo,
// DecodeMountField) is declared in platform/mounts.h for its tests.
#pragma once

#include <vector>

#include "platform/mounts.h"

namespace quarrow::platform {

// Reads /proc/self/mountinfo in one go and parses it; false (and no lines)
// when the file cannot be read.
bool ReadMountInfo(std::vector<MountInfoLine>& lines);

}  // namespace quarrow::platform
