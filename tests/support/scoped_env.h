// Sets or removes one environment variable for the life of the object and
// puts the old value back afterwards. Tests use it before they start
// threads or children.
//
//   quarrow::testsupport::ScopedEnv home("HOME", dir.path());
//   quarrow::testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);  // unset
#pragma once

#include <optional>
#include <string>

namespace quarrow::testsupport {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  // nullptr removes the variable for the scope.
  ScopedEnv(std::string name, const char* value);
  ScopedEnv(std::string name, std::nullopt_t);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace quarrow::testsupport
