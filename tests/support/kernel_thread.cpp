#include "support/kernel_thread.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace quarrow::testsupport {
namespace {

constexpr unsigned long kPfKthread = 0x00200000;  // PF_KTHREAD in include/linux/sched.h

bool StatSaysKernelThread(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // The command name may hold blanks and parentheses: fields start after
  // the last ')'. From there: state ppid pgrp session tty_nr tpgid flags.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string skipped;
  unsigned long flags = 0;
  for (int i = 0; i < 6; ++i) fields >> skipped;
  return static_cast<bool>(fields >> flags) && (flags & kPfKthread) != 0;
}

}  // namespace

std::optional<uint32_t> FindKernelThread() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<uint32_t> lowest;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == 0) continue;
    if ((!lowest || pid < *lowest) && StatSaysKernelThread(entry->d_name)) lowest = static_cast<uint32_t>(pid);
  }
  closedir(proc);
  return lowest;
}

}  // namespace quarrow::testsupport
