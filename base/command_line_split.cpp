#include "base/command_line_split.h"

#include <cstddef>

namespace quarrow {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the program-name argument that starts at pos; returns the position
// just after it.
std::size_t ReadProgramName(std::string_view text, std::size_t pos, std::string& arg) {
  bool quoted = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      quoted = !quoted;
    } else if (IsBlank(c) && !quoted) {
      break;
    } else {
      arg += c;
    }
  }
  return pos;
}

// Reads one ordinary argument that starts at pos (not a blank); returns the
// position just after it.
std::size_t ReadArgument(std::string_view text, std::size_t pos, std::string& arg) {
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\\') {
      std::size_t run = 0;
      while (pos < text.size() && text[pos] == '\\') {
        ++run;
        ++pos;
      }
      if (pos < text.size() && text[pos] == '"') {
        arg.append(run / 2, '\\');
        if (run % 2 == 1) {
          arg += '"';  // escaped quote: literal, the quoted run goes on
          ++pos;
        }
        // An even run leaves the quote to the branch below.
      } else {
        arg.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
        arg += '"';
        quoted = false;
        pos += 2;
      } else {
        quoted = !quoted;
        ++pos;
      }
      continue;
    }
    if (IsBlank(c) && !quoted) break;
    arg += c;
    ++pos;
  }
  return pos;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> args;
  if (text.empty()) return args;

  std::string first;
  std::size_t pos = ReadProgramName(text, 0, first);
  args.push_back(std::move(first));

  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    std::string arg;
    pos = ReadArgument(text, pos, arg);
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace quarrow
