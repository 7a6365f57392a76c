#include "host/gtk/startup_trace.h"

#include <glib.h>

#include <charconv>
#include <cstdlib>
#include <string>

#include "base/file_io.h"

namespace quarrow::host {

namespace {

int TraceDescriptor() {
  static const int fd = [] {
    const char* text = std::getenv(kStartupTraceVariable);
    if (!text || !*text) return -1;
    const std::string_view digits(text);
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The standard streams are never the trace: a stray value must not
    // write into the user's terminal.
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 2) return -1;
    return value;
  }();
  return fd;
}

}  // namespace

bool StartupTracing() { return TraceDescriptor() >= 0; }

void StartupMark(std::string_view label) {
  const int fd = TraceDescriptor();
  if (fd < 0) return;
  std::string line(label);
  line += ' ';
  line += std::to_string(g_get_monotonic_time());
  line += '\n';
  quarrow::WriteAll(fd, line);
}

}  // namespace quarrow::host
