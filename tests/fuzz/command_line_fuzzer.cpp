// The command-line splitter reads launch arguments handed over by another
// instance and texts the page sends. Properties: splitting never yields a
// NUL byte, and quoting then splitting gives back exactly the arguments.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_check.h"
#include "base/command_line_quote.h"
#include "base/command_line_split.h"

using quarrow::fuzz::AsText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = AsText(data, size);

  // Any text, program name first.
  const std::vector<std::string> all = quarrow::SplitCommandLine(text);
  const std::string_view beforeNul = text.substr(0, text.find('\0'));
  FUZZ_CHECK(all.empty() == beforeNul.empty());
  for (const std::string& arg : all) FUZZ_CHECK(arg.find('\0') == std::string::npos);
  if (!all.empty()) FUZZ_CHECK(all.front().find('"') == std::string::npos);

  // Any text after a program name: what it splits into survives a round
  // trip through the quoted form.
  const std::vector<std::string> typed = quarrow::SplitCommandLineArguments(text);
  FUZZ_CHECK(quarrow::SplitCommandLineArguments(quarrow::JoinCommandLineArguments(typed)) == typed);

  // Any argument vector (NUL separates the arguments here, since an
  // argument can never hold one): join then split gives it back.
  const std::vector<std::string> args = quarrow::fuzz::SplitAt(text, '\0');
  const std::string joined = quarrow::JoinCommandLineArguments(args);
  FUZZ_CHECK(quarrow::SplitCommandLineArguments(joined) == args);
  for (const std::string& arg : args) {
    FUZZ_CHECK(quarrow::SplitCommandLineArguments(quarrow::QuoteCommandLineArgument(arg)) ==
               std::vector<std::string>{arg});
  }
  return 0;
}
