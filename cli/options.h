// Options of the command-line face and their parsing rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/process_end.h"

namespace quarrow::cli {

inline constexpr uint32_t kDefaultTimeoutMs = 8000;
inline constexpr uint32_t kMinTimeoutMs = 500;
inline constexpr uint32_t kMaxTimeoutMs = 120000;
inline constexpr std::size_t kMaxPaths = 64;
inline constexpr uint32_t kMaxGraceMs = 120000;

struct Options {
  std::vector<std::string> paths;
  bool handles = false;
  bool json = false;
  bool yes = false;
  bool help = false;
  uint32_t timeoutMs = kDefaultTimeoutMs;
  bool killRequested = false;
  uint32_t killPid = 0;
  // Waiting until free (--wait: --timeout then bounds the whole wait) and
  // letting a process go in steps (--end-pid, --grace, --force).
  bool wait = false;
  bool timeoutGiven = false;
  bool endRequested = false;
  uint32_t endPid = 0;
  uint32_t graceMs = kDefaultGraceMs;
  bool force = false;
};

struct ParseResult {
  bool ok = false;
  std::string error;         // the whole error text, line end included
  bool usageAfterError = false;  // an unknown argument also shows the usage text
  Options options;
};

// args excludes the program name. Stops at the first error.
ParseResult ParseOptions(const std::vector<std::string>& args);

// A non-empty run of ASCII digits whose value never passes 4294967295.
bool ParseDecimalU32(std::string_view text, uint32_t& value);

}  // namespace quarrow::cli
