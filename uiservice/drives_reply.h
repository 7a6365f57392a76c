// The reply text of the drives command: pure logic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mounts.h"

namespace quarrow::ui {

std::string_view VolumeKindLabel(platform::VolumeKind kind);

// The member "drives": an array of {"root":...,"type":...} in list order.
std::string DrivesPayload(const std::vector<platform::VolumeInfo>& volumes);

}  // namespace quarrow::ui
