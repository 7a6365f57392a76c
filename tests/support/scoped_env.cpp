/*
 * Saves a variable's value, changes it, and restores it on destruction.
 */
#include "support/scoped_env.h"

#include <stdlib.h>

namespace quarrow::testsupport {

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  // Copied at once, because setenv may invalidate getenv's pointer. An empty value counts as set;
  // saved_ stays unset for a missing variable alone.
  if (const char* old = getenv(name_.c_str())) saved_ = old;
  if (value != nullptr) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), value.c_str()) {}

ScopedEnv::ScopedEnv(std::string name, std::nullopt_t) : ScopedEnv(std::move(name), nullptr) {}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace quarrow::testsupport
