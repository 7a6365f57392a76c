/*
 * Asks sd-login for a process's unit, then whether a user owns it; a failed step leaves the
 * defaults, an empty name and false.
 */
#include "platform/linux/systemd_unit.h"

#include <sys/types.h>

#include <cstdlib>
#include <memory>

#include "platform/linux/systemd_api.h"

namespace quarrow::platform::detail {

SystemdUnit ReadSystemdUnit(uint32_t pid, const std::string* cgroup) {
  SystemdUnit found;
  if (cgroup != nullptr && cgroup->find(".service") == std::string::npos) return found;
  const SystemdApi* sd = LoadSystemd();
  if (sd == nullptr) return found;
  const auto p = static_cast<pid_t>(pid);
  char* raw = nullptr;
  if (sd->pid_get_unit(p, &raw) < 0 || raw == nullptr) return found;
  const std::unique_ptr<char, decltype(&std::free)> unit(raw, &std::free);
  found.name = unit.get();
  uid_t owner = 0;
  char* userUnit = nullptr;
  if (sd->pid_get_owner_uid(p, &owner) >= 0) {
    found.userOwned = true;
  } else if (sd->pid_get_user_unit(p, &userUnit) >= 0) {
    // Only the existence of a user unit matters, but the string was allocated for the caller and
    // has to be freed.
    std::free(userUnit);
    found.userOwned = true;
  }
  return found;
}

}  // namespace quarrow::platform::detail
