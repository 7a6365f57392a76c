#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/control_escape.h"

namespace quarrow::cli {

namespace {

// The first failure of standard output; the command line is one thread.
OutputFailure failure = OutputFailure::None;

void Remember(int error) {
  if (failure == OutputFailure::None) failure = error == EPIPE ? OutputFailure::ReaderGone : OutputFailure::Other;
}

}  // namespace

void WriteOut(std::string_view bytes) {
  if (bytes.empty() || failure != OutputFailure::None) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Remember(errno);
}

void WriteOutShown(std::string_view text) {
  if (!HasControlByte(text)) return WriteOut(text);
  std::string shown;
  AppendEscapedControls(shown, text);
  WriteOut(shown);
}

bool FlushOut() {
  errno = 0;
  if (std::fflush(stdout) != 0) Remember(errno);
  return failure == OutputFailure::None;
}

OutputFailure OutputFailureSeen() { return failure; }

}  // namespace quarrow::cli
