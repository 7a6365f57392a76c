// What kind of process a holder is, decided from the facts the platform
// reports: the app-type code every face shows, and for a system service
// its unit name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/owner_codes.h"
#include "platform/proc_facts.h"

namespace quarrow {

struct ProcessKind {
  int32_t appType = kAppUnknown;
  std::string service;       // the system unit's name without ".service"
  bool restartable = false;  // true for system service units
};

// PID 0, init (PID 1) and kernel threads keep the system running.
bool IsSystemCritical(uint32_t pid, bool kernelThread);

// The name of the system service unit the process runs in, without
// ".service"; empty when it runs in none. Processes of a user's session
// (its scope, its user manager and the units that manager starts) belong to
// the user and do not count.
std::string SystemServiceName(const platform::ProcessFacts& facts);

// In this order: critical, system service, a viewable top-level window
// (hasWindow is asked only here, as it may walk the window tree), a
// controlling terminal, else unknown.
ProcessKind ClassifyProcess(uint32_t pid, const platform::ProcessFacts& facts,
                            const std::function<bool()>& hasWindow);

}  // namespace quarrow
