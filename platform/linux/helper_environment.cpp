/*
 * Puts variables meant for helper processes into this process's own environment and remembers
 * their names, so that a UserEnvironment built later is a copy of environ without them. The list
 * of names is shared and guarded by one mutex.
 */
#include "platform/helper_environment.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <unistd.h>  // environ

namespace quarrow::platform {

namespace {

std::mutex& AddedLock() {
  static std::mutex lock;
  return lock;
}

// Names set by SetForHelperProcesses; lives until the process ends.
std::vector<std::string>& Added() {
  static auto* names = new std::vector<std::string>();
  return *names;
}

}  // namespace

void SetForHelperProcesses(const char* name, const char* value) {
  // A variable that already exists keeps its value and is not recorded, so UserEnvironment still
  // passes it on.
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, value, 0) != 0) return;
  const std::lock_guard<std::mutex> hold(AddedLock());
  Added().emplace_back(name);
}

std::vector<std::string> WithoutVariables(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  kept.reserve(entries.size());
  for (const std::string& entry : entries) {
    // The name ends at the first '=': "A=b=c" gives "A", and an entry without one counts whole.
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (std::find(names.begin(), names.end(), name) == names.end()) kept.push_back(entry);
  }
  return kept;
}

UserEnvironment::UserEnvironment() {
  std::vector<std::string> all;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) all.emplace_back(*entry);
  {
    const std::lock_guard<std::mutex> hold(AddedLock());
    entries_ = WithoutVariables(all, Added());
  }
  pointers_.reserve(entries_.size() + 1);
  // These point into the strings of entries_, which must therefore stay unchanged while pointers_
  // is in use.
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace quarrow::platform
