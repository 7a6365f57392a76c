// Runs the quarrow executable the test program was built with (its
// QUARROW_EXE) to its end, as the tests of the command line do:
//
//   const ProcessResult r = quarrow::testsupport::RunQuarrow({"--path", file});
//   RunQuarrow({"--path", file}, true);   // as nobody, with no privilege
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/process_runner.h"

namespace quarrow::testsupport {

inline ProcessResult RunQuarrow(std::vector<std::string> args, bool asNobody = false) {
  args.insert(args.begin(), QUARROW_EXE);
  return RunProcess(asNobody ? AsNobody(std::move(args)) : args);
}

}  // namespace quarrow::testsupport
