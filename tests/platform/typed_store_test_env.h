// Points $XDG_CONFIG_HOME (and $XDG_CONFIG_DIRS) at fresh temporary folders
// for one test, and restores both afterwards; ScopedEnv and MakeTempFolder
// serve other tests that set variables or need a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quarrow::testing_env {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Unsets the variable for the scope.
  ScopedEnv(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-store-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

class TempConfigHome : public ::testing::Test {
 protected:
  TempConfigHome()
      : base_(MakeTempFolder()),
        userEnv_("XDG_CONFIG_HOME", (base_ / "user").string()),
        machineEnv_("XDG_CONFIG_DIRS", (base_ / "machine").string()) {}
  ~TempConfigHome() override {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  std::filesystem::path UserStore() const { return base_ / "user" / "quarrow" / "registry"; }
  std::filesystem::path MachineStore() const { return base_ / "machine" / "quarrow" / "registry"; }

  std::filesystem::path base_;
  ScopedEnv userEnv_;
  ScopedEnv machineEnv_;
};

}  // namespace quarrow::testing_env
