// What kind of process a PID is: kernel thread, system service, console...
#pragma once

#include <cstdint>
#include <string>

namespace quarrow::platform {

// True for PID 2 and every thread the kernel runs (PF_KTHREAD), also when
// the process has gone (then false).
bool IsKernelThread(uint32_t pid);

struct ProcessClass {
  int32_t appType = 0;       // engine codes: 0, 1, 3, 5 or 1000
  std::string service;       // systemd system unit name without ".service"
  bool restartable = false;  // true for system service units
};

// The per-file view's classification of a holder.
ProcessClass ClassifyProcess(uint32_t pid);

// Whether ClassifyProcess would answer code 3 (a system service unit),
// without its window and terminal look-ups.
bool IsSystemServiceProcess(uint32_t pid);

}  // namespace quarrow::platform
