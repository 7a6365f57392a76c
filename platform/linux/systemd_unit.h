// What sd-login says about the unit a process runs in.
#pragma once

#include <cstdint>
#include <string>

namespace quarrow::platform::detail {

struct SystemdUnit {
  std::string name;        // as sd-login names it ("cups.service"); empty for none
  bool userOwned = false;  // in a user's slice or started by a user's manager
};

// sd-login names a process's unit after a component of its cgroup path, so
// only a cgroup text that mentions ".service" (or none, when the file could
// not be read: cgroup is nullptr) can lead to a service; otherwise the
// library is not even loaded and the answer is empty.
SystemdUnit ReadSystemdUnit(uint32_t pid, const std::string* cgroup);

}  // namespace quarrow::platform::detail
