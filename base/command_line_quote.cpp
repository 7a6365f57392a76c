#include "base/command_line_quote.h"

#include <cstddef>

#include "base/command_line_split.h"

namespace quarrow {

namespace {

bool NeedsQuotes(std::string_view arg) {
  if (arg.empty()) return true;
  return arg.find_first_of(" \t\n\v\r\"") != std::string_view::npos;
}

}  // namespace

std::string QuoteCommandLineArgument(std::string_view arg) {
  if (!NeedsQuotes(arg)) return std::string(arg);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes before a quote give n backslashes and the quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote are doubled so they stay literal.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string JoinCommandLineArguments(const std::vector<std::string>& args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += QuoteCommandLineArgument(args[i]);
  }
  return joined;
}

std::vector<std::string> SplitCommandLineArguments(std::string_view text) {
  // A stand-in program name keeps the first real argument under the rules
  // of later arguments.
  std::string line = "p ";
  line += text;
  std::vector<std::string> args = SplitCommandLine(line);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace quarrow
