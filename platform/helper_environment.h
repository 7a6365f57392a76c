// Settings the window gives its web view's helper processes travel in this
// process's environment, the only place the web view reads them. Programs
// started for the user (xdg-open, a file manager) get the environment as
// the user gave it, without those settings.
#pragma once

#include <string>
#include <vector>

namespace quarrow::platform {

// Sets name to value unless the environment already has name (the user's
// own choice stands). Call while this process still has one thread.
void SetForHelperProcesses(const char* name, const char* value);

// This process's environment without the variables SetForHelperProcesses
// added, as a null-terminated list for posix_spawn and g_spawn.
class UserEnvironment {
 public:
  UserEnvironment();
  UserEnvironment(const UserEnvironment&) = delete;
  UserEnvironment& operator=(const UserEnvironment&) = delete;

  char** Entries() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Pure part, exposed for tests: the "NAME=value" entries whose NAME is not
// one of names.
std::vector<std::string> WithoutVariables(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& names);

}  // namespace quarrow::platform
