// Test helper: splits command texts with the host's own splitter and prints
// the arguments, so tests in other languages can check their quoting
// against it. Reads standard input as NUL-separated texts and prints one
// JSON array of strings per text, one per line.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/command_line_split.h"

namespace {

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
      out += buf;
    } else {
      out += c;  // UTF-8 passes through unchanged
    }
  }
  return out + '"';
}

}  // namespace

int main() {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::string_view rest = input;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view text = rest.substr(0, end);
    std::string line = "[";
    bool first = true;
    for (const std::string& arg : quarrow::SplitCommandLine(text)) {
      if (!first) line += ',';
      first = false;
      line += JsonString(arg);
    }
    line += "]\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
