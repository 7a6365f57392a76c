// Shared pieces of the uicmd_* integration tests: the uicmd driver's path
// and small reply readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace quarrow::uitest {

// uicmd is built next to the holder program.
inline std::string UicmdPath() { return testsupport::HelperPath("uicmd"); }

inline testsupport::ProcessResult RunUicmd(const std::string& text, std::optional<std::size_t> capacity = std::nullopt) {
  std::vector<std::string> argv = {UicmdPath()};
  if (capacity) {
    argv.push_back("--capacity");
    argv.push_back(std::to_string(*capacity));
  }
  argv.push_back(text);
  testsupport::ProcessResult r = testsupport::RunProcess(argv);
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r;
}

// Quotes a path the way the page's quote() does, so the command splitter
// gives it back unchanged.
inline std::string PageQuote(const std::string& p) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : p) {
    if (c == '\\') {
      out += c;
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes, '\\');
      out += "\\\"";
      backslashes = 0;
    } else {
      out += c;
      backslashes = 0;
    }
  }
  out.append(backslashes, '\\');
  return out + '"';
}

// The integer after "key": in a reply, or nothing.
inline std::optional<int64_t> NumberMember(const std::string& reply, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const std::size_t at = reply.find(needle);
  if (at == std::string::npos) return std::nullopt;
  std::size_t pos = at + needle.size();
  bool negative = false;
  if (pos < reply.size() && reply[pos] == '-') {
    negative = true;
    ++pos;
  }
  int64_t value = 0;
  bool any = false;
  for (; pos < reply.size() && reply[pos] >= '0' && reply[pos] <= '9'; ++pos) {
    value = value * 10 + (reply[pos] - '0');
    any = true;
  }
  if (!any) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace quarrow::uitest
