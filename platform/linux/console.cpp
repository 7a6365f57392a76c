/*
 * Passes on the arguments without the program name and writes text through C stdio. Output is
 * buffered, so a failed write may show only in FlushStandardOutput.
 */
#include "platform/console.h"

#include <cerrno>
#include <cstdio>

namespace quarrow::platform {

std::vector<std::string> ProcessArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool WriteStandardOutput(std::string_view text, int& error) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  error = errno;
  return written;
}

bool FlushStandardOutput(int& error) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  error = errno;
  return flushed;
}

void WriteStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace quarrow::platform
