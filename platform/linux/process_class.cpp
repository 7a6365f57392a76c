#include "platform/process_class.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/fs_read.h"
#include "platform/linux/systemd_api.h"
#include "platform/x11_windows.h"

namespace quarrow::platform {

namespace {

using CString = std::unique_ptr<char, decltype(&std::free)>;

// The system service unit of pid, or "" when the process does not run in
// one. Processes of a user's session (its scope, its user manager and the
// units that manager starts) belong to the user and do not count.
// sd-login names a process's unit after a component of its cgroup path, so
// a service unit needs ".service" in /proc/PID/cgroup. Without it (session
// scopes, containers, machines without systemd) there is nothing to ask,
// and the library need not even be loaded. Unreadable: ask.
bool CgroupMayNameService(uint32_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/cgroup";
  std::string text;
  if (detail::ReadWholeFile(AT_FDCWD, path.c_str(), text) != 0) return true;
  return text.find(".service") != std::string::npos;
}

std::string SystemServiceUnit(uint32_t pid) {
  if (!CgroupMayNameService(pid)) return {};
  const SystemdApi* sd = LoadSystemd();
  if (sd == nullptr) return {};
  const auto p = static_cast<pid_t>(pid);
  char* raw = nullptr;
  if (sd->pid_get_unit(p, &raw) < 0 || raw == nullptr) return {};
  const CString unit(raw, &std::free);
  const std::string_view name(unit.get());
  constexpr std::string_view kSuffix = ".service";
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return {};
  uid_t owner = 0;
  if (sd->pid_get_owner_uid(p, &owner) >= 0) return {};  // inside a user's slice
  char* userUnit = nullptr;
  if (sd->pid_get_user_unit(p, &userUnit) >= 0) {
    std::free(userUnit);
    return {};
  }
  if (name.starts_with("user@") || name.starts_with("user-runtime-dir@")) return {};
  return std::string(name.substr(0, name.size() - kSuffix.size()));
}

// tty_nr, field 7 of /proc/PID/stat, counted after the command name's ')'.
bool HasControllingTerminal(uint32_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::string text;
  if (detail::ReadWholeFile(AT_FDCWD, path.c_str(), text) != 0) return false;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::size_t pos = close + 2;  // at field 3 (state)
  for (int field = 3; field < 7; ++field) {
    pos = text.find(' ', pos);
    if (pos == std::string::npos) return false;
    ++pos;
  }
  return std::strtol(text.c_str() + pos, nullptr, 10) != 0;
}

}  // namespace

ProcessClass ClassifyProcess(uint32_t pid) {
  ProcessClass c;
  if (pid == 1 || IsKernelThread(pid)) {
    c.appType = 1000;
    return c;
  }
  std::string service = SystemServiceUnit(pid);
  if (!service.empty()) {
    c.appType = 3;
    c.service = std::move(service);
    c.restartable = true;
    return c;
  }
  if (HasViewableTopLevelWindow(pid)) {
    c.appType = 1;
  } else if (HasControllingTerminal(pid)) {
    c.appType = 5;
  }
  return c;
}

bool IsSystemServiceProcess(uint32_t pid) {
  // The unit first: it rules out nearly every holder, kernel threads too.
  return !SystemServiceUnit(pid).empty() && pid != 1 && !IsKernelThread(pid);
}

}  // namespace quarrow::platform
