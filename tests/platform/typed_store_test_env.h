// Points $XDG_CONFIG_HOME (and $XDG_CONFIG_DIRS) at fresh temporary folders
// for one test, and restores both afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quarrow::testing_env {

class TempConfigHome : public ::testing::Test {
 protected:
  TempConfigHome()
      : base_(dir_.path()),
        userEnv_("XDG_CONFIG_HOME", (base_ / "user").string()),
        machineEnv_("XDG_CONFIG_DIRS", (base_ / "machine").string()) {}

  std::filesystem::path UserStore() const { return base_ / "user" / "quarrow" / "registry"; }
  std::filesystem::path MachineStore() const { return base_ / "machine" / "quarrow" / "registry"; }

  testsupport::TempDir dir_;
  std::filesystem::path base_;
  testsupport::ScopedEnv userEnv_;
  testsupport::ScopedEnv machineEnv_;
};

}  // namespace quarrow::testing_env
