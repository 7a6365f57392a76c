/*
 * Turns the argument list into an Options value in one pass from left to right. ParseOptions
 * matches names without regard to ASCII case, takes the next argument as the value where an option
 * needs one, and leaves through Error at the first problem. Repeated --path options add up, while
 * a repeated --timeout or --grace overwrites the earlier value. Whether the options fit together
 * is not checked here.
 */
#include "cli/options.h"

#include "base/messages.h"
#include "cli/control_escape.h"
#include "base/text_utf16.h"

namespace quarrow::cli {

namespace {

bool Is(std::string_view arg, std::string_view name) { return text::EqualsIgnoreAsciiCase(arg, name); }

// ok stays false and options keep their defaults, so nothing parsed before the error reaches the
// caller.
ParseResult Error(std::string text, bool usageAfter = false) {
  ParseResult r;
  r.error = std::move(text);
  r.usageAfterError = usageAfter;
  return r;
}

}  // namespace

bool ParseDecimalU32(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so v * 10 + 9 can't overflow 64 bits: "4294967295" passes and
    // "4294967296" fails at its last digit. On failure value is left untouched.
    if (v > UINT32_MAX) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (Is(arg, "--path") || Is(arg, "-p")) {
      if (!hasValue) return Error(messages::OptionPathMissingValue());
      if (o.paths.size() >= kMaxPaths) return Error(messages::OptionTooManyPaths());
      // Stepping i past the value keeps the loop from reading it as an option, so even a path that
      // starts with '-' is accepted here.
      o.paths.push_back(args[++i]);
    } else if (Is(arg, "--handles")) {
      o.handles = true;
    } else if (Is(arg, "--timeout")) {
      if (!hasValue) return Error(messages::OptionTimeoutMissingValue());
      uint32_t ms = 0;
      if (!ParseDecimalU32(args[++i], ms) || ms < kMinTimeoutMs || ms > kMaxTimeoutMs) {
        return Error(messages::OptionTimeoutOutOfRange());
      }
      o.timeoutMs = ms;
      o.timeoutGiven = true;
    } else if (Is(arg, "--json")) {
      o.json = true;
    } else if (Is(arg, "--kill-pid")) {
      if (!hasValue) return Error(messages::OptionKillPidMissingValue());
      uint32_t pid = 0;
      if (!ParseDecimalU32(args[++i], pid) || pid == 0) return Error(messages::OptionKillPidInvalid());
      o.killRequested = true;
      o.killPid = pid;
    } else if (Is(arg, "--yes")) {
      o.yes = true;
    } else if (Is(arg, "--wait")) {
      o.wait = true;
    } else if (Is(arg, "--end-pid")) {
      if (!hasValue) return Error(messages::OptionEndPidMissingValue());
      uint32_t pid = 0;
      if (!ParseDecimalU32(args[++i], pid) || pid == 0) return Error(messages::OptionEndPidInvalid());
      o.endRequested = true;
      o.endPid = pid;
    } else if (Is(arg, "--grace")) {
      if (!hasValue) return Error(messages::OptionGraceMissingValue());
      uint32_t ms = 0;
      // Unlike --timeout there is no lower bound: 0 is a valid grace.
      if (!ParseDecimalU32(args[++i], ms) || ms > kMaxGraceMs) return Error(messages::OptionGraceOutOfRange());
      o.graceMs = ms;
    } else if (Is(arg, "--force")) {
      o.force = true;
    } else if (Is(arg, "--help") || Is(arg, "-h") || arg == "/?") {
      o.help = true;
    } else {
      return Error(messages::OptionUnknownStart() + Shown(arg) + "\n", true);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace quarrow::cli
