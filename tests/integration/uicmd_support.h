// Shared pieces of the uicmd_* integration tests: the uicmd driver's path,
// environment overrides for child processes, small reply readers.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers/spawned_process.h"

namespace quarrow::uitest {

// uicmd is built next to the holder program.
inline std::string UicmdPath() {
  std::string holder = QUARROW_HOLDER;
  return holder.substr(0, holder.rfind('/') + 1) + "uicmd";
}

inline testing::RunResult RunUicmd(const std::string& text, std::optional<std::size_t> capacity = std::nullopt) {
  std::vector<std::string> argv = {UicmdPath()};
  if (capacity) {
    argv.push_back("--capacity");
    argv.push_back(std::to_string(*capacity));
  }
  argv.push_back(text);
  testing::RunResult r = testing::RunProgram(argv);
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r;
}

// Sets (or with nullptr removes) one environment variable for the lifetime
// of the object. Tests use it before they start threads or children.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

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

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/quarrow-uicmd-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) testing::RunProgram({"/bin/rm", "-rf", "--", path_});
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quarrow::uitest
